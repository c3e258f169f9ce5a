"""The service's warnings over a 3.0 invoice's product fee data: the codes
a line or the summary names, the obligated party's tax number, the lines'
fee data against the summary's, and the fee arithmetic."""

from collections import defaultdict
from decimal import Decimal

from .amount_warnings import AGGREGATE, HUF, NORMAL, SIMPLIFIED, _exchange_rate, beyond_tolerance, child, number_of
from .business_rules import AMENDING, _b, _d, _path_of, _true
from .head_warnings import COUNTY_CODES, SUPPLIER_VAT_CODES

ALL_KINDS = (NORMAL, SIMPLIFIED, AGGREGATE)
NORMAL_KINDS = (NORMAL, AGGREGATE)
FEE_CATEGORIES = {"CSK", "KT"}
TAKEOVER_BY_CUSTOMER = "01"
PETROLEUM_PREFIXES = ("271019", "3403", "3819")
TAKEN_OVER_KT_VALUE = "601"


def _text(element):
    return (element.text or "").strip() if element is not None else None


def _summary(inv):
    return inv.invoice.find(_d("productFeeSummary"))


def _summary_fees(inv):
    summary = _summary(inv)
    return summary.findall(_d("productFeeData")) if summary is not None else []


def _line_fees(line):
    return line.findall(_d("lineProductFeeContent"))


def _created(inv, line):
    operation = child(line, "lineModificationReference/lineOperation")
    return inv.request.operation not in AMENDING or operation is None or _text(operation) == "CREATE"


def _code_key(fee):
    code = child(fee, "productFeeCode")
    value = child(code, "productCodeValue")
    return _text(child(code, "productCodeCategory")), _text(value if value is not None else
                                                             child(code, "productCodeOwnValue"))


def _obligated_number(inv, name):
    summary = _summary(inv)
    if summary is None:
        return None
    return summary.find(f"{_d('paymentEvidenceDocumentData')}/{_d('obligatedTaxNumber')}/{_b(name)}")


def obligated_vat_code(inv):
    vat_code = _obligated_number(inv, "vatCode")
    if vat_code is not None and _text(vat_code) not in SUPPLIER_VAT_CODES:
        yield inv.finding("INCORRECT_VAT_CODE_TAXNUMBEROFOBLIGATOR", "The VAT code of the party obligated to pay the "
                                                                     "product fee can be 1, 2, 3 or 5.", vat_code)


def obligated_county_code(inv):
    county = _obligated_number(inv, "countyCode")
    if county is not None and _text(county) not in COUNTY_CODES:
        yield inv.finding("INCORRECT_COUNTY_CODE_TAXNUMBEROFOBLIGATOR", f"{_text(county)} is not a county code "
                                                                        "(02-20, 22-44, 51).", county)


def _takeover(line):
    return _text(child(line, "productFeeClause/productFeeTakeoverData/takeoverReason"))


def _line_category_rule(code, breaks, message):
    """Each fee code of a line that `breaks(line, category, value)`."""
    def rule(inv):
        for line in inv.lines:
            for fee in _line_fees(line):
                category, value = _code_key(fee)
                if breaks(line, category, value or ""):
                    yield inv.finding(code, message, child(fee, "productFeeCode/productCodeCategory"))
    rule.__name__ = code.lower()
    return rule


def own_code_value(inv):
    for line in inv.lines:
        for fee in _line_fees(line):
            value = child(fee, "productFeeCode/productCodeValue")
            if _code_key(fee)[0] == "OWN" and value is not None:
                yield inv.finding("INCORRECT_PRODUCT_CODE_VALUE_OWN", "An own product code belongs in "
                                                                      "productCodeOwnValue.", value)


def summary_category(inv):
    for fee in _summary_fees(inv):
        category = child(fee, "productFeeCode/productCodeCategory")
        if _text(category) not in FEE_CATEGORIES:
            yield inv.finding("INCORRECT_PRODUCT_CODE_FEE_SUMMARY_CATEGORY", "A product fee code of the summary can "
                                                                             "only be CSK or KT.", category)


def category_missing(inv):
    if _summary(inv) is None:
        return
    summary = {_code_key(fee)[0] for fee in _summary_fees(inv)}
    for line in inv.lines:
        for fee in _line_fees(line):
            if _code_key(fee)[0] not in summary:
                yield inv.finding("INCORRECT_PRODUCT_CODE_FEE_CATEGORY_MISSING", "The line's product code type is "
                                  "not in the product fee summary.", child(fee, "productFeeCode/productCodeCategory"))


def _obligated(line):
    return _true(_text(child(line, "obligatedForProductFee")))


def obligated_content_empty(inv):
    for line in inv.lines:
        if _obligated(line) and not _line_fees(line):
            yield inv.finding("MISSING_PRODUCT_FEE_DATA_LINE_OBLIGATED_CONTENT_EMPTY", "The line is obligated for "
                              "product fee, but carries no product fee data.",
                              tag=_path_of(line) + "/lineProductFeeContent")


def _summary_tag(inv):
    return _path_of(inv.invoice) + "/productFeeSummary"


def obligated_summary_empty(inv):
    if _summary(inv) is None and any(_obligated(line) for line in inv.lines):
        yield inv.finding("MISSING_PRODUCT_FEE_DATA_LINE_OBLIGATED_SUMMARY_EMPTY", "A line is obligated for product "
                          "fee, but the invoice has no product fee summary.", tag=_summary_tag(inv))


def content_summary_empty(inv):
    if _summary(inv) is None and any(_line_fees(line) for line in inv.lines):
        yield inv.finding("MISSING_PRODUCT_FEE_DATA_LINE_CONTENT_SUMMARY_EMPTY", "Lines carry product fee data, but "
                          "the invoice has no product fee summary.", tag=_summary_tag(inv))


def _summary_without_lines(code):
    def rule(inv):
        summary = _summary(inv)
        if summary is not None and not any(_line_fees(line) for line in inv.lines):
            yield inv.finding(code, "The invoice has a product fee summary, but no line carries product fee data.",
                              summary)
    rule.__name__ = code.lower()
    return rule


def obligated_line(inv):
    for line in inv.lines:
        if _line_fees(line) and not _obligated(line):
            flag = child(line, "obligatedForProductFee")
            yield inv.finding("INCORRECT_PRODUCT_FEE_DATA_OBLIGATED_LINE", "A line with product fee data must be "
                              "obligated for product fee.", flag, tag=_path_of(line) + "/obligatedForProductFee")


def _lines_by_code(inv, name):
    """The values at `name` of the created lines' fee data, by product code."""
    values = defaultdict(list)
    for line in inv.lines:
        if _created(inv, line):
            for fee in _line_fees(line):
                values[_code_key(fee)].append(child(fee, name))
    return values


def line_quantity(inv):
    lines = _lines_by_code(inv, "productFeeQuantity")
    for fee in _summary_fees(inv):
        stated = child(fee, "productFeeQuantity")
        quantities = [number_of(element) for element in lines.get(_code_key(fee), [])]
        if stated is None or not quantities or None in quantities:
            continue
        if sum(quantities, Decimal(0)) != number_of(stated):
            yield inv.finding("MISSING_PRODUCT_FEE_DATA_LINE_QUANTITY_SUMMARY_QUANTITY", "The lines' quantities of "
                              "this product code are not the summary's.", stated)


def line_measuring_unit(inv):
    lines = _lines_by_code(inv, "productFeeMeasuringUnit")
    for fee in _summary_fees(inv):
        stated = child(fee, "productFeeMeasuringUnit")
        units = {_text(element) for element in lines.get(_code_key(fee), [])}
        if stated is not None and units and units != {_text(stated)}:
            yield inv.finding("MISSING_PRODUCT_FEE_DATA_LINE_MEASURING_SUMMARY", "The lines' measuring units of this "
                              "product code are not the summary's.", stated)


def fee_amount(inv):
    for fee in _summary_fees(inv):
        quantity, rate = number_of(child(fee, "productFeeQuantity")), number_of(child(fee, "productFeeRate"))
        stated = child(fee, "productFeeAmount")
        amount = number_of(stated)
        if quantity is None or rate is None or amount is None:
            continue
        if beyond_tolerance(amount, quantity * rate, quantity * rate, _exchange_rate(inv), HUF):
            yield inv.finding("INCORRECT_PRODUCT_FEE_CALCULATION_PRODUCT_FEE_AMOUNT", f"Quantity x rate is "
                              f"{quantity * rate}; the summary states {amount}.", stated)


def charge_sum(inv):
    summary = _summary(inv)
    stated = child(summary, "productChargeSum")
    total = number_of(stated)
    if total is None:
        return
    amounts = [number_of(child(fee, "productFeeAmount")) for fee in _summary_fees(inv)]
    calculated = sum((amount for amount in amounts if amount is not None), Decimal(0))
    if beyond_tolerance(total, calculated, total, _exchange_rate(inv), HUF):
        yield inv.finding("INCORRECT_PRODUCT_FEE_CALCULATION_AGGREGATE_PRODUCT_CHARGE_SUM", f"The product fees by "
                          f"product code sum to {calculated}; the summary's total is {total}.", stated)


def fee_amount_summary(inv):
    lines = _lines_by_code(inv, "productFeeAmount")
    for fee in _summary_fees(inv):
        stated = child(fee, "productFeeAmount")
        amounts = [number_of(element) for element in lines.get(_code_key(fee), [])]
        amount = number_of(stated)
        if amount is None or not amounts or None in amounts:
            continue
        calculated = sum(amounts, Decimal(0))
        if beyond_tolerance(amount, calculated, amount, _exchange_rate(inv), HUF):
            yield inv.finding("INCORRECT_PRODUCT_FEE_CALCULATION_PRODUCT_FEE_AMOUNT_SUMMARY",
                              f"The lines' fees of this product code sum to {calculated}; the summary states "
                              f"{amount}.", stated)


P = "INCORRECT_PRODUCT_CODE_"

# (code, invoice categories, rule), in the service's order.
RULES = [
    ("INCORRECT_VAT_CODE_TAXNUMBEROFOBLIGATOR", ALL_KINDS, obligated_vat_code),
    ("INCORRECT_COUNTY_CODE_TAXNUMBEROFOBLIGATOR", ALL_KINDS, obligated_county_code),
    (P + "CATEGORY_TAKEOVER_01", ALL_KINDS,
     _line_category_rule(P + "CATEGORY_TAKEOVER_01", lambda line, category, value:
                         _takeover(line) == TAKEOVER_BY_CUSTOMER and category not in FEE_CATEGORIES,
                         "A fee taken over by the customer (01) needs a CSK or KT product code.")),
    (P + "VALUE_TAKEOVER_01", ALL_KINDS,
     _line_category_rule(P + "VALUE_TAKEOVER_01", lambda line, category, value:
                         _takeover(line) == TAKEOVER_BY_CUSTOMER and category == "VTSZ"
                         and not value.startswith(PETROLEUM_PREFIXES),
                         "A fee taken over by the customer (01) under a VTSZ code is for petroleum products only.")),
    (P + "VALUE_OWN", NORMAL_KINDS, own_code_value),
    (P + "CATEGORY_VALUE_TAKEOVER_01", ALL_KINDS,
     _line_category_rule(P + "CATEGORY_VALUE_TAKEOVER_01", lambda line, category, value:
                         _takeover(line) == TAKEOVER_BY_CUSTOMER and category == "KT"
                         and value != TAKEN_OVER_KT_VALUE,
                         "A fee taken over by the customer (01) under a KT code is for code 601 only.")),
    (P + "FEE_WEIGHT", ALL_KINDS,
     _line_category_rule(P + "FEE_WEIGHT", lambda line, category, value:
                         child(line, "productFeeClause/customerDeclaration/productFeeWeight") is not None
                         and category not in FEE_CATEGORIES,
                         "A product fee weight in kilograms goes with a CSK or KT product code only.")),
    (P + "FEE_CATEGORY", ALL_KINDS,
     _line_category_rule(P + "FEE_CATEGORY", lambda line, category, value: category not in FEE_CATEGORIES,
                         "A line's product fee code can only be CSK or KT.")),
    (P + "FEE_SUMMARY_CATEGORY", ALL_KINDS, summary_category),
    (P + "FEE_CATEGORY_MISSING", ALL_KINDS, category_missing),
    ("MISSING_PRODUCT_FEE_DATA_LINE_OBLIGATED_CONTENT_EMPTY", ALL_KINDS, obligated_content_empty),
    ("MISSING_PRODUCT_FEE_DATA_LINE_OBLIGATED_SUMMARY_EMPTY", ALL_KINDS, obligated_summary_empty),
    ("MISSING_PRODUCT_FEE_DATA_LINE_CONTENT_SUMMARY_EMPTY", ALL_KINDS, content_summary_empty),
    ("MISSING_LINE_PRODUCT_FEE_CONTENT", ALL_KINDS, _summary_without_lines("MISSING_LINE_PRODUCT_FEE_CONTENT")),
    ("MISSING_PRODUCT_FEE_DATA_LINE_QUANTITY_SUMMARY_QUANTITY", ALL_KINDS, line_quantity),
    ("MISSING_PRODUCT_FEE_DATA_LINE_MEASURING_SUMMARY", ALL_KINDS, line_measuring_unit),
    ("INCORRECT_PRODUCT_FEE_DATA_OBLIGATED_LINE", ALL_KINDS, obligated_line),
    ("INCORRECT_PRODUCT_FEE_DATA_CHARGE_SUM", ALL_KINDS,
     _summary_without_lines("INCORRECT_PRODUCT_FEE_DATA_CHARGE_SUM")),
    ("INCORRECT_PRODUCT_FEE_CALCULATION_PRODUCT_FEE_AMOUNT", ALL_KINDS, fee_amount),
    ("INCORRECT_PRODUCT_FEE_CALCULATION_AGGREGATE_PRODUCT_CHARGE_SUM", ALL_KINDS, charge_sum),
    ("INCORRECT_PRODUCT_FEE_CALCULATION_PRODUCT_FEE_AMOUNT_SUMMARY", ALL_KINDS, fee_amount_summary),
]
