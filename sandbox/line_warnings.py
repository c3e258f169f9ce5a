"""The service's warnings over a 3.0 invoice's lines: the parts a line of
its kind must or must not carry, references to other lines, and the VAT
marks of a line against its VAT amounts and against the customer."""

from .amount_warnings import AGGREGATE, NORMAL, SIMPLIFIED, child, number_of
from .business_rules import AMENDING, _path_of, _true

NORMAL_KINDS = (NORMAL, AGGREGATE)
ALL_KINDS = (NORMAL, SIMPLIFIED, AGGREGATE)
NORMAL_AMOUNTS, SIMPLIFIED_AMOUNTS = "lineAmountsNormal", "lineAmountsSimplified"
TRAVEL_AGENCY = "TRAVEL_AGENCY"


def _text(element):
    return (element.text or "").strip() if element is not None else None


def _created(inv, line):
    """Whether the rules over what a line carries read it: in a
    modification, only the lines it adds (lineOperation CREATE)."""
    operation = child(line, "lineModificationReference/lineOperation")
    return inv.request.operation not in AMENDING or operation is None or _text(operation) == "CREATE"


def _mandatory(code, name, what):
    def rule(inv):
        for line in inv.lines:
            if _created(inv, line) and child(line, name) is None:
                yield inv.finding(code, f"The line carries no {what} ({name}).", tag=_path_of(line) + "/" + name)
    rule.__name__ = code.lower()
    return rule


def _not_allowed(code, path, what):
    def rule(inv):
        for line in inv.lines:
            element = child(line, path)
            if element is not None:
                yield inv.finding(code, f"A line of this invoice category cannot carry {what}.", element)
    rule.__name__ = code.lower()
    return rule


def self_line_number(inv):
    for line in inv.lines:
        own = _text(child(line, "lineNumber"))
        references = child(line, "referencesToOtherLines")
        for reference in references if references is not None else []:
            if _text(reference) == own:
                yield inv.finding("INCORRECT_LINE_DATA_SELF_LINE_NUMBER", f"Line {own} refers to itself.", reference)


def unit_of_measure_own(inv):
    for line in inv.lines:
        unit = child(line, "unitOfMeasure")
        if _text(unit) == "OWN" and child(line, "unitOfMeasureOwn") is None:
            yield inv.finding("INCORRECT_LINE_DATA_UOM_INCOMPLETE", "The unit of measure is OWN, but the line names "
                                                                    "none (unitOfMeasureOwn).", unit)


def _charges_vat(amounts):
    vat_data = child(amounts, "lineVatData")
    return any((number_of(child(vat_data, name)) or 0) != 0 for name in ("lineVatAmount", "lineVatAmountHUF"))


def _mark_with_vat(code, mark, applies=lambda element: True):
    """A normal line whose VAT mark says it charges no VAT, with VAT in its amounts."""
    def rule(inv):
        for line in inv.lines:
            amounts = child(line, NORMAL_AMOUNTS)
            element = child(amounts, f"lineVatRate/{mark}")
            if element is not None and applies(element) and _charges_vat(amounts):
                yield inv.finding(code, f"The line is marked {mark}, yet it states VAT.", element)
    rule.__name__ = code.lower()
    return rule


def domestic_reverse_charge(inv):
    if inv.customer_status == "DOMESTIC":
        return
    for line in inv.lines:
        for amounts in (NORMAL_AMOUNTS, SIMPLIFIED_AMOUNTS):
            flag = child(line, f"{amounts}/lineVatRate/vatDomesticReverseCharge")
            if flag is not None and _true(_text(flag)):
                yield inv.finding("INCORRECT_LINE_DATA_VAT_DOMESTIC_REVERSE_CHARGE",
                                  "The line is marked domestic reverse charge, but the customer is not a domestic "
                                  "taxpayer.", flag)


def _customer_vat_data(inv):
    return child(inv.customer, "customerVatData")


def _case_rule(code, amounts, mark, case, applies, what):
    """A line's exemption or out-of-scope case against what the customer is."""
    def rule(inv):
        if not applies(inv):
            return
        for line in inv.lines:
            element = child(line, f"{amounts}/lineVatRate/{mark}/case")
            if _text(element) == case:
                yield inv.finding(code, f"The line's case {case} does not go with {what}.", element)
    rule.__name__ = code.lower()
    return rule


def _status_not(status):
    return lambda inv: inv.customer_status != status


def _status_is(status):
    return lambda inv: inv.customer_status == status


def _has_number(*names):
    return lambda inv: any(child(_customer_vat_data(inv), name) is not None for name in names)


NOT_OTHER = "a customer who is not OTHER"
EXEMPTION, OUT_OF_SCOPE = "vatExemption", "vatOutOfScope"
OTHER_NUMBER = ("customerTaxNumber", "thirdStateTaxId")

# (code, invoice categories, rule), in the service's order.
RULES = [
    ("INCORRECT_LINE_DATA_UOM_INCOMPLETE", ALL_KINDS, unit_of_measure_own),
    ("INCORRECT_LINE_DATA_SELF_LINE_NUMBER", ALL_KINDS, self_line_number),
    ("INCORRECT_LINE_DATA_VAT_EXEMPTION_NORMAL", NORMAL_KINDS,
     _mark_with_vat("INCORRECT_LINE_DATA_VAT_EXEMPTION_NORMAL", EXEMPTION)),
    ("INCORRECT_LINE_DATA_VAT_OUT_OF_SCOPE_NORMAL", NORMAL_KINDS,
     _mark_with_vat("INCORRECT_LINE_DATA_VAT_OUT_OF_SCOPE_NORMAL", OUT_OF_SCOPE)),
    ("INCORRECT_LINE_DATA_VAT_DOMESTIC_REVERSE_CHARGE_NORMAL", NORMAL_KINDS,
     _mark_with_vat("INCORRECT_LINE_DATA_VAT_DOMESTIC_REVERSE_CHARGE_NORMAL", "vatDomesticReverseCharge",
                    lambda element: _true(_text(element)))),
    ("INCORRECT_LINE_DATA_VAT_DOMESTIC_REVERSE_CHARGE", ALL_KINDS, domestic_reverse_charge),
    ("INCORRECT_LINE_DATA_MARGIN_SCHEME_INDICATOR_NORMAL", NORMAL_KINDS,
     _mark_with_vat("INCORRECT_LINE_DATA_MARGIN_SCHEME_INDICATOR_NORMAL", "marginSchemeIndicator",
                    lambda element: _text(element) != TRAVEL_AGENCY)),
    ("INCORRECT_LINE_DATA_LINE_AMOUNTS_NORMAL_MANDATORY", NORMAL_KINDS,
     _mandatory("INCORRECT_LINE_DATA_LINE_AMOUNTS_NORMAL_MANDATORY", NORMAL_AMOUNTS, "normal amounts")),
    ("INCORRECT_LINE_DATA_LINE_AMOUNTS_SIMPLIFIED_MANDATORY", (SIMPLIFIED,),
     _mandatory("INCORRECT_LINE_DATA_LINE_AMOUNTS_SIMPLIFIED_MANDATORY", SIMPLIFIED_AMOUNTS, "simplified amounts")),
    ("INCORRECT_LINE_DATA_AGGREGATE_INV_LINE_DATA_MANDATORY", (AGGREGATE,),
     _mandatory("INCORRECT_LINE_DATA_AGGREGATE_INV_LINE_DATA_MANDATORY", "aggregateInvoiceLineData",
                "aggregate invoice data")),
    ("INCORRECT_LINE_DATA_LINE_AMOUNTS_SIMPLIFIED_NOT_ALLOWED", NORMAL_KINDS,
     _not_allowed("INCORRECT_LINE_DATA_LINE_AMOUNTS_SIMPLIFIED_NOT_ALLOWED", SIMPLIFIED_AMOUNTS, "simplified amounts")),
    ("INCORRECT_LINE_DATA_AGGREGATE_INVOICE_LINE_DATA", (NORMAL, SIMPLIFIED),
     _not_allowed("INCORRECT_LINE_DATA_AGGREGATE_INVOICE_LINE_DATA", "aggregateInvoiceLineData",
                  "aggregate invoice data")),
    ("INCORRECT_LINE_DATA_VAT_STATUS_VAT_DATA_MISMATCH_KBAET", NORMAL_KINDS,
     _case_rule("INCORRECT_LINE_DATA_VAT_STATUS_VAT_DATA_MISMATCH_KBAET", NORMAL_AMOUNTS, EXEMPTION, "KBAET",
                _status_not("OTHER"), NOT_OTHER)),
    ("INCORRECT_LINE_DATA_VAT_STATUS_VAT_DATA_MISMATCH_KBAET_SIMPLIFIED", (SIMPLIFIED,),
     _case_rule("INCORRECT_LINE_DATA_VAT_STATUS_VAT_DATA_MISMATCH_KBAET_SIMPLIFIED", SIMPLIFIED_AMOUNTS, EXEMPTION,
                "KBAET", _status_not("OTHER"), NOT_OTHER)),
    ("INCORRECT_LINE_DATA_VAT_STATUS_VAT_DATA_MISMATCH_KBAUK", (NORMAL,),
     _case_rule("INCORRECT_LINE_DATA_VAT_STATUS_VAT_DATA_MISMATCH_KBAUK", NORMAL_AMOUNTS, EXEMPTION, "KBAUK",
                _status_is("DOMESTIC"), "a domestic customer")),
    ("INCORRECT_LINE_DATA_VAT_STATUS_VAT_DATA_MISMATCH_KBAUK_SIMPLIFIED", (SIMPLIFIED,),
     _case_rule("INCORRECT_LINE_DATA_VAT_STATUS_VAT_DATA_MISMATCH_KBAUK_SIMPLIFIED", SIMPLIFIED_AMOUNTS, EXEMPTION,
                "KBAUK", _status_is("DOMESTIC"), "a domestic customer")),
    ("INCORRECT_LINE_DATA_VAT_STATUS_VAT_DATA_MISMATCH_EUFAD37", (NORMAL,),
     _case_rule("INCORRECT_LINE_DATA_VAT_STATUS_VAT_DATA_MISMATCH_EUFAD37", NORMAL_AMOUNTS, OUT_OF_SCOPE, "EUFAD37",
                _status_not("OTHER"), NOT_OTHER)),
    ("INCORRECT_LINE_DATA_VAT_STATUS_VAT_DATA_MISMATCH_EUFADE", (NORMAL,),
     _case_rule("INCORRECT_LINE_DATA_VAT_STATUS_VAT_DATA_MISMATCH_EUFADE", NORMAL_AMOUNTS, OUT_OF_SCOPE, "EUFADE",
                _status_not("OTHER"), NOT_OTHER)),
    ("INCORRECT_LINE_DATA_VAT_DATA_MISMATCH_KBAET", (NORMAL,),
     _case_rule("INCORRECT_LINE_DATA_VAT_DATA_MISMATCH_KBAET", NORMAL_AMOUNTS, EXEMPTION, "KBAET",
                _has_number(*OTHER_NUMBER), "a customer number other than an EU VAT number")),
    ("INCORRECT_LINE_DATA_VAT_DATA_MISMATCH_KBAET_SIMPLIFIED", (SIMPLIFIED,),
     _case_rule("INCORRECT_LINE_DATA_VAT_DATA_MISMATCH_KBAET_SIMPLIFIED", SIMPLIFIED_AMOUNTS, EXEMPTION, "KBAET",
                _has_number(*OTHER_NUMBER), "a customer number other than an EU VAT number")),
    ("INCORRECT_LINE_DATA_VAT_DATA_MISMATCH_KBAUK", (NORMAL,),
     _case_rule("INCORRECT_LINE_DATA_VAT_DATA_MISMATCH_KBAUK", NORMAL_AMOUNTS, EXEMPTION, "KBAUK",
                _has_number(*OTHER_NUMBER), "a customer number other than an EU VAT number")),
    ("INCORRECT_LINE_DATA_VAT_DATA_MISMATCH_KBAUK_SIMPLIFIED", (SIMPLIFIED,),
     _case_rule("INCORRECT_LINE_DATA_VAT_DATA_MISMATCH_KBAUK_SIMPLIFIED", SIMPLIFIED_AMOUNTS, EXEMPTION, "KBAUK",
                _has_number(*OTHER_NUMBER), "a customer number other than an EU VAT number")),
    ("INCORRECT_LINE_DATA_VAT_DATA_MISMATCH_EAM", NORMAL_KINDS,
     _case_rule("INCORRECT_LINE_DATA_VAT_DATA_MISMATCH_EAM", NORMAL_AMOUNTS, EXEMPTION, "EAM",
                _has_number("communityVatNumber"), "a customer's EU VAT number")),
    ("INCORRECT_LINE_DATA_VAT_DATA_MISMATCH_EAM_SIMPLIFIED", (SIMPLIFIED,),
     _case_rule("INCORRECT_LINE_DATA_VAT_DATA_MISMATCH_EAM_SIMPLIFIED", SIMPLIFIED_AMOUNTS, EXEMPTION, "EAM",
                _has_number("communityVatNumber"), "a customer's EU VAT number")),
    ("INCORRECT_LINE_DATA_VAT_DATA_MISMATCH_EUFAD37", (NORMAL,),
     _case_rule("INCORRECT_LINE_DATA_VAT_DATA_MISMATCH_EUFAD37", NORMAL_AMOUNTS, OUT_OF_SCOPE, "EUFAD37",
                _has_number(*OTHER_NUMBER), "a customer number other than an EU VAT number")),
    ("INCORRECT_LINE_DATA_VAT_DATA_MISMATCH_EUFADE", (NORMAL,),
     _case_rule("INCORRECT_LINE_DATA_VAT_DATA_MISMATCH_EUFADE", NORMAL_AMOUNTS, OUT_OF_SCOPE, "EUFADE",
                _has_number("thirdStateTaxId"), "a customer's non-EU tax number")),
    ("INCORRECT_LINE_DATA_VAT_DATA_MISMATCH_EUE", (NORMAL,),
     _case_rule("INCORRECT_LINE_DATA_VAT_DATA_MISMATCH_EUE", NORMAL_AMOUNTS, OUT_OF_SCOPE, "EUE",
                _has_number("thirdStateTaxId"), "a customer's non-EU tax number")),
]
