"""The service's warnings over a 3.0 invoice's head: the parties' tax
numbers, VAT codes and names against each other, the currency and its
exchange rate, and the dates."""

import datetime
from decimal import Decimal

from .amount_warnings import AGGREGATE, NORMAL, SIMPLIFIED, child, number_of
from .business_rules import ALL, AMENDING, CREATE, MODIFY, _b, _d, _date
from .interfaces import BASE_3_0 as BASE, DATA_3_0 as DATA

ALL_KINDS = (NORMAL, SIMPLIFIED, AGGREGATE)
SUPPLIER_VAT_CODES = {"1", "2", "3", "5"}
FISCAL_REPRESENTATIVE_VAT_CODES = {"1", "2", "4"}
GROUP_MEMBER = "5"
FOREIGN_SUPPLIER_COUNTY = "51"
LATE_DELIVERY = datetime.timedelta(days=397)
ISSUE_DATE_TOLERANCE = datetime.timedelta(days=5)
LATE_MODIFICATION_REPORT = datetime.timedelta(days=15)
UNREAL_MODIFICATION_INDEX = 1000
VAT_GROUP_PREFIX = "177"
COUNTY_CODES = {f"{number:02d}" for number in (*range(2, 21), *range(22, 45), 51)}
EARLY_DELIVERY_YEARS = 6
# The exchange rates the service holds plausible, in HUF per unit; it may
# change them without notice.
EXCHANGE_RATE_LIMITS = {
    "EUR": (250, 500), "USD": (200, 500), "GBP": (250, 600), "CHF": (200, 500), "BGN": (120, 300),
    "RON": (50, 150), "PLN": (50, 150), "UAH": (2, 30), "SEK": (20, 60), "NOK": (20, 60), "MKD": (2, 20),
    "CZK": (5, 40), "ILS": (40, 200), "DKK": (20, 100), "RSD": (1, 9), "BAM": (100, 300), "HRK": (30, 90),
}


def _tax_number(holder, name):
    """The taxpayerId element of the tax number `name` under `holder`, or None."""
    if holder is None:
        return None
    return holder.find(f"{_d(name)}/{_b('taxpayerId')}")


def _supplier(inv):
    return inv.head.find(_d("supplierInfo"))


def _fiscal_representative(inv):
    return inv.head.find(_d("fiscalRepresentativeInfo"))


def _text(element):
    return (element.text or "").strip() if element is not None else None


def supplier_customer_taxpayer(inv):
    supplier = _tax_number(_supplier(inv), "supplierTaxNumber")
    customer = _tax_number(child(inv.customer, "customerVatData"), "customerTaxNumber")
    if supplier is not None and customer is not None and _text(supplier)[:8] == _text(customer)[:8]:
        yield inv.finding("SUPPLIER_CUSTOMER_MATCH_TAXPAYER", "The seller's and customer's tax numbers cannot be "
                                                              "identical.", supplier)


def supplier_customer_bank_account(inv):
    if inv.customer_status != "OTHER":
        return
    supplier = child(_supplier(inv), "supplierBankAccountNumber")
    customer = child(inv.customer, "customerBankAccountNumber")
    if supplier is not None and customer is not None and _text(supplier) == _text(customer):
        yield inv.finding("SUPPLIER_CUSTOMER_MATCH_BANKACCOUNT", "The seller's and customer's bank account numbers "
                                                                 "cannot be identical.", customer)


def supplier_fiscal_taxpayer(inv):
    supplier = _tax_number(_supplier(inv), "supplierTaxNumber")
    fiscal = _tax_number(_fiscal_representative(inv), "fiscalRepresentativeTaxNumber")
    if supplier is not None and fiscal is not None and _text(supplier)[:8] == _text(fiscal)[:8]:
        yield inv.finding("SUPPLIER_FISCAL_MATCH_TAXPAYER", "The seller's and fiscal representative's tax numbers "
                                                            "cannot be identical.", supplier)


def supplier_fiscal_name(inv):
    supplier = child(_supplier(inv), "supplierName")
    fiscal = child(_fiscal_representative(inv), "fiscalRepresentativeName")
    if supplier is not None and fiscal is not None and _text(supplier) == _text(fiscal):
        yield inv.finding("SUPPLIER_FISCAL_MATCH_NAME", "The seller's and fiscal representative's names cannot be "
                                                        "identical.", fiscal)


def fiscal_representative_county(inv):
    county = _supplier(inv).find(f"{_d('supplierTaxNumber')}/{_b('countyCode')}")
    fiscal = _tax_number(_fiscal_representative(inv), "fiscalRepresentativeTaxNumber")
    if county is not None and fiscal is not None and _text(county) != FOREIGN_SUPPLIER_COUNTY:
        yield inv.finding("INCORRECT_HEAD_DATA_FISCALREPRESENTATIVE", "A fiscal representative can be named only "
                                                                      "where the seller's county code is 51.", county)


def _vat_code_rule(code, holder_of, number, allowed, message):
    def rule(inv):
        holder = holder_of(inv)
        vat_code = holder.find(f"{_d(number)}/{_b('vatCode')}") if holder is not None else None
        if vat_code is not None and _text(vat_code) not in allowed:
            yield inv.finding(code, message, vat_code)
    rule.__name__ = code.lower()
    return rule


def supplier_group_member_missing(inv):
    vat_code = _supplier(inv).find(f"{_d('supplierTaxNumber')}/{_b('vatCode')}")
    if _text(vat_code) == GROUP_MEMBER and child(_supplier(inv), "groupMemberTaxNumber") is None:
        yield inv.finding("INCORRECT_VAT_CODE_SUPPLIER_GROUPMEMBER_MISSING", "The seller is a VAT group member: its "
                                                                             "groupMemberTaxNumber is missing.",
                          vat_code)


def _customer_vat_data(inv):
    return child(inv.customer, "customerVatData")


def _currency(inv):
    return child(inv.detail, "currencyCode"), child(inv.detail, "exchangeRate")


def currency_huf(inv):
    currency, rate = _currency(inv)
    if _text(currency) == "HUF" and rate is not None and number_of(rate) != 1:
        yield inv.finding("INCORRECT_HEAD_DATA_CURRENCY_CODE_HUF", "The currency is HUF, but the exchange rate is "
                                                                   "not 1.", rate)


def exchange_rate_one(inv):
    currency, rate = _currency(inv)
    if currency is not None and _text(currency) != "HUF" and number_of(rate) == 1:
        yield inv.finding("INCORRECT_HEAD_DATA_EXCHANGE_RATE_1", "The exchange rate is 1, but the currency is not "
                                                                 "HUF.", currency)


def exchange_rate_extreme(inv):
    currency, rate = _currency(inv)
    limits = EXCHANGE_RATE_LIMITS.get(_text(currency))
    value = number_of(rate)
    if limits is not None and value is not None and not Decimal(limits[0]) <= value <= Decimal(limits[1]):
        yield inv.finding("INCORRECT_HEAD_DATA_EXCHANGERATE_EXTREME", f"{value} is outside the exchange rates "
                          f"plausible for {_text(currency)} ({limits[0]} to {limits[1]}).", rate)


def delivery_date_early(inv):
    delivery = child(inv.detail, "invoiceDeliveryDate")
    delivered, today = _date(_text(delivery)), inv.request.today
    if delivered and today and delivered < datetime.date(today.year - EARLY_DELIVERY_YEARS, 1, 1):
        yield inv.finding("INCORRECT_DATE_INVOICE_DELIVERY_DATE_EARLY", "The delivery date is before the first day "
                                                                        "of the sixth year before reporting.", delivery)


def delivery_date_late(inv):
    delivery = child(inv.detail, "invoiceDeliveryDate")
    delivered = _date(_text(delivery))
    issued = _date(inv.document.findtext(_d("invoiceIssueDate")))
    if delivered and issued and delivered >= issued + LATE_DELIVERY:
        yield inv.finding("INCORRECT_DATE_INVOICE_DELIVERY_DATE_LATE", "The delivery date is 397 days or more after "
                                                                       "the issue date.", delivery)


def _latest_line_delivery(inv):
    dates = [_date(_text(child(line, "aggregateInvoiceLineData/lineDeliveryDate"))) for line in inv.lines]
    dates = [day for day in dates if day]
    return max(dates) if dates else None


def aggregate_issue_date(inv):
    issue = inv.document.find(_d("invoiceIssueDate"))
    issued, latest = _date(_text(issue)), _latest_line_delivery(inv)
    if issued and latest and issued < latest:
        yield inv.finding("INCORRECT_DATE_AGGREGATE_INVOICE_ISSUE_DATE",
                          f"The aggregate invoice is issued before its latest line's delivery, {latest}.", issue)


def aggregate_delivery_date(inv):
    delivery = child(inv.detail, "invoiceDeliveryDate")
    delivered, latest = _date(_text(delivery)), _latest_line_delivery(inv)
    if delivered and latest and delivered != latest:
        yield inv.finding("INCORRECT_DATE_AGGREGATE_INVOICE_DELIVERY_DATE", f"The aggregate invoice's delivery date "
                                                                            f"is not its latest line's, {latest}.",
                          delivery)


def delivery_period(inv):
    start = _date(_text(child(inv.detail, "invoiceDeliveryPeriodStart")))
    end = child(inv.detail, "invoiceDeliveryPeriodEnd")
    ended = _date(_text(end))
    if start and ended and ended < start:
        yield inv.finding("INCORRECT_DATE_INVOICE_DELIVERY_TO_FROM", "The delivery period ends before it starts.", end)


def _county_rule(code, holder_of, path):
    """A tax number's county code outside the ones there are."""
    def rule(inv):
        holder = holder_of(inv)
        county = holder.find(path.format(d="{" + DATA + "}", b="{" + BASE + "}")) if holder is not None else None
        if county is not None and _text(county) not in COUNTY_CODES:
            yield inv.finding(code, f"{_text(county)} is not a county code (02-20, 22-44, 51).", county)
    rule.__name__ = code.lower()
    return rule


def fiscal_representative_country(inv):
    fiscal = _fiscal_representative(inv)
    address = child(fiscal, "fiscalRepresentativeAddress")
    for country in address.iter(_b("countryCode")) if address is not None else []:
        if _text(country) != "HU":
            yield inv.finding("INCORRECT_COUNTRY_CODE_FISCALREPRESENTATIVEADDRESS",
                              "A fiscal representative's address must be in Hungary (HU).", country)


def supplier_community_vat_number(inv):
    supplier = _tax_number(_supplier(inv), "supplierTaxNumber")
    community = child(_supplier(inv), "communityVatNumber")
    if supplier is not None and community is not None and _text(community)[-8:] != _text(supplier)[:8]:
        yield inv.finding("INCORRECT_HEAD_DATA_SUPPLIER_COMMUNITY_VAT_NUMBER", "The seller's EU VAT number does not "
                                                                               "end in its tax number.", community)


def issue_date_future(inv):
    issue = inv.document.find(_d("invoiceIssueDate"))
    issued, today = _date(_text(issue)), inv.request.today
    if issued and today and issued > today + ISSUE_DATE_TOLERANCE:
        yield inv.finding("INCORRECT_DATE_INVOICE_ISSUE_DATE_LATE", "The invoice's date is in the future.", issue)


def periodical_settlement(inv):
    dated = any(child(inv.detail, name) is not None for name in ("invoiceDeliveryPeriodStart",
                                                                   "invoiceDeliveryPeriodEnd"))
    flag = child(inv.detail, "periodicalSettlement")
    if dated and flag is not None and _text(flag) not in ("true", "1"):
        yield inv.finding("INCORRECT_HEAD_DATA_PERIODICAL_SETTLEMENT", "A delivery period is given, but "
                                                                       "periodicalSettlement is not true.", flag)


def modification_issue_date(code, breaks, message):
    def rule(inv):
        issue = inv.document.find(_d("invoiceIssueDate"))
        issued, today = _date(_text(issue)), inv.request.today
        if issued and today and breaks(issued, today):
            yield inv.finding(code, message, issue)
    rule.__name__ = code.lower()
    return rule


def modification_numbered_as_original(inv):
    original = child(inv.reference, "originalInvoiceNumber")
    number = inv.document.find(_d("invoiceNumber"))
    utility = _text(child(inv.detail, "utilitySettlementIndicator"))
    if utility not in ("true", "1") and original is not None and _text(original) == number.text:
        yield inv.finding("INCORRECT_HEAD_DATA_MOD_REF_INVOICE_NUMBER", "The modifying document bears the number of "
                                                                        "the invoice it modifies.", number)


def modification_index_unreal(inv):
    index = child(inv.reference, "modificationIndex")
    value = number_of(index)
    if value is not None and value > UNREAL_MODIFICATION_INDEX:
        yield inv.finding("INCONSISTENT_MODIFICATION_DATA_MODIFICATIONINDEX_UNREAL", f"The modification index {value} "
                          "is unrealistically large.", index)


def customer_group_member_is_group(inv):
    member = _customer_vat_data(inv)
    taxpayer = member.find(f"{_d('customerTaxNumber')}/{_d('groupMemberTaxNumber')}/{_b('taxpayerId')}") \
        if member is not None else None
    if taxpayer is not None and _text(taxpayer).startswith(VAT_GROUP_PREFIX):
        yield inv.finding("INCORRECT_HEAD_DATA_CUSTOMER_GROUPMEMBER_TAXNUMBER", "The customer's group member tax "
                          "number is a VAT group's (177...).", taxpayer.getparent())


SUPPLIER_NUMBER, GROUP_MEMBER_NUMBER = "{d}supplierTaxNumber/{b}countyCode", "{d}groupMemberTaxNumber/{b}countyCode"

# (code, operations, invoice categories, rule), in the service's order.
RULES = [
    ("SUPPLIER_CUSTOMER_MATCH_TAXPAYER", ALL, ALL_KINDS, supplier_customer_taxpayer),
    ("SUPPLIER_CUSTOMER_MATCH_BANKACCOUNT", ALL, ALL_KINDS, supplier_customer_bank_account),
    ("SUPPLIER_FISCAL_MATCH_TAXPAYER", ALL, ALL_KINDS, supplier_fiscal_taxpayer),
    ("SUPPLIER_FISCAL_MATCH_NAME", ALL, ALL_KINDS, supplier_fiscal_name),
    ("INCORRECT_HEAD_DATA_FISCALREPRESENTATIVE", ALL, ALL_KINDS, fiscal_representative_county),
    ("INCORRECT_HEAD_DATA_CUSTOMER_GROUPMEMBER_TAXNUMBER", ALL, ALL_KINDS, customer_group_member_is_group),
    ("INCORRECT_VAT_CODE_SUPPLIER", ALL, ALL_KINDS,
     _vat_code_rule("INCORRECT_VAT_CODE_SUPPLIER", _supplier, "supplierTaxNumber", SUPPLIER_VAT_CODES,
                    "The seller's VAT code can be 1, 2, 3 or 5.")),
    ("INCORRECT_VAT_CODE_SUPPLIER_GROUPMEMBER_MISSING", ALL, ALL_KINDS, supplier_group_member_missing),
    ("INCORRECT_VAT_CODE_FISCALREPRESENTATIVE", ALL, ALL_KINDS,
     _vat_code_rule("INCORRECT_VAT_CODE_FISCALREPRESENTATIVE", _fiscal_representative,
                    "fiscalRepresentativeTaxNumber", FISCAL_REPRESENTATIVE_VAT_CODES,
                    "The fiscal representative's VAT code can be 1, 2 or 4.")),
    ("INCORRECT_COUNTY_CODE_SUPPLIER", ALL, ALL_KINDS,
     _county_rule("INCORRECT_COUNTY_CODE_SUPPLIER", _supplier, SUPPLIER_NUMBER)),
    ("INCORRECT_COUNTY_CODE_SUPPLIER_GROUPMEMBER", ALL, ALL_KINDS,
     _county_rule("INCORRECT_COUNTY_CODE_SUPPLIER_GROUPMEMBER", _supplier, GROUP_MEMBER_NUMBER)),
    ("INCORRECT_COUNTY_CODE_CUSTOMER", ALL, ALL_KINDS,
     _county_rule("INCORRECT_COUNTY_CODE_CUSTOMER", _customer_vat_data, "{d}customerTaxNumber/{b}countyCode")),
    ("INCORRECT_COUNTY_CODE_CUSTOMER_GROUPMEMBER", ALL, ALL_KINDS,
     _county_rule("INCORRECT_COUNTY_CODE_CUSTOMER_GROUPMEMBER", _customer_vat_data,
                  "{d}customerTaxNumber/{d}groupMemberTaxNumber/{b}countyCode")),
    ("INCORRECT_COUNTY_CODE_FISCALREPRESENTATIVE", ALL, ALL_KINDS,
     _county_rule("INCORRECT_COUNTY_CODE_FISCALREPRESENTATIVE", _fiscal_representative,
                  "{d}fiscalRepresentativeTaxNumber/{b}countyCode")),
    ("INCORRECT_COUNTRY_CODE_FISCALREPRESENTATIVEADDRESS", ALL, ALL_KINDS, fiscal_representative_country),
    ("INCORRECT_HEAD_DATA_SUPPLIER_COMMUNITY_VAT_NUMBER", ALL, ALL_KINDS, supplier_community_vat_number),
    # A modifying document's date has a twin of its own (..._MODIFICATION_ISSUE_DATE_LATE).
    ("INCORRECT_DATE_INVOICE_ISSUE_DATE_LATE", (CREATE,), ALL_KINDS, issue_date_future),
    ("INCORRECT_DATE_INVOICE_DELIVERY_DATE_EARLY", ALL, ALL_KINDS, delivery_date_early),
    ("INCORRECT_DATE_INVOICE_DELIVERY_DATE_LATE", ALL, ALL_KINDS, delivery_date_late),
    ("INCORRECT_DATE_AGGREGATE_INVOICE_ISSUE_DATE", (CREATE, MODIFY), (AGGREGATE,), aggregate_issue_date),
    ("INCORRECT_DATE_AGGREGATE_INVOICE_DELIVERY_DATE", (CREATE,), (AGGREGATE,), aggregate_delivery_date),
    ("INCORRECT_DATE_INVOICE_DELIVERY_TO_FROM", ALL, ALL_KINDS, delivery_period),
    ("INCORRECT_DATE_INVOICE_MODIFICATION_ISSUE_DATE_LATE", AMENDING, ALL_KINDS,
     modification_issue_date("INCORRECT_DATE_INVOICE_MODIFICATION_ISSUE_DATE_LATE",
                             lambda issued, today: issued > today + ISSUE_DATE_TOLERANCE,
                             "The modifying document's date is in the future.")),
    ("INCORRECT_DATE_INVOICE_MODIFICATION_ISSUE_DATE_EARLY", AMENDING, ALL_KINDS,
     modification_issue_date("INCORRECT_DATE_INVOICE_MODIFICATION_ISSUE_DATE_EARLY",
                             lambda issued, today: issued <= today - LATE_MODIFICATION_REPORT,
                             "The modifying document is reported 15 days or more after its date.")),
    ("INCORRECT_HEAD_DATA_MOD_REF_INVOICE_NUMBER", AMENDING, ALL_KINDS, modification_numbered_as_original),
    ("INCORRECT_HEAD_DATA_PERIODICAL_SETTLEMENT", ALL, ALL_KINDS, periodical_settlement),
    ("INCONSISTENT_MODIFICATION_DATA_MODIFICATIONINDEX_UNREAL", AMENDING, ALL_KINDS, modification_index_unreal),
    ("INCORRECT_HEAD_DATA_CURRENCY_CODE_HUF", ALL, ALL_KINDS, currency_huf),
    ("INCORRECT_HEAD_DATA_EXCHANGE_RATE_1", ALL, ALL_KINDS, exchange_rate_one),
    ("INCORRECT_HEAD_DATA_EXCHANGERATE_EXTREME", ALL, ALL_KINDS, exchange_rate_extreme),
]
