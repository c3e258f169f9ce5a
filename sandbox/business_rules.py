"""The service's blocking validations of a reported 3.0 invoice: the rules
that the invoice, the request that carries it and the service's clock
decide. Each finding carries the service's code and its pointer (the
element's path as the service marks it, its value, the invoice line).

The technical ones (a batch modification's indexes and references) abort
the index among the technical validation messages; the others among the
business validation messages, with validationResultCode ERROR. Rules that
need the invoices the service holds (a number taken, a reference unknown)
are the ledger's, not these."""

import datetime
import hashlib
from dataclasses import dataclass
from decimal import Decimal, InvalidOperation

from lxml import etree

from .interfaces import BASE_3_0, DATA_3_0

TECHNICAL, BUSINESS = "technical", "business"
CREATE, MODIFY, STORNO = "CREATE", "MODIFY", "STORNO"
ALL = (CREATE, MODIFY, STORNO)
AMENDING = (MODIFY, STORNO)

# The rates the service takes, with the delivery dates they apply to:
# (rate, first day or None, last day or None).
BEFORE_2013 = (None, "2012-12-31")
FROM_2024 = ("2024-01-01", None)
ALWAYS = (None, None)
VAT_PERCENTAGES = [("0.05", ALWAYS), ("0.07", ALWAYS), ("0.12", ALWAYS), ("0.18", ALWAYS), ("0.27", ALWAYS),
                   ("0.2", BEFORE_2013), ("0.25", BEFORE_2013), ("0", FROM_2024)]
VAT_CONTENTS = [("0.0476", ALWAYS), ("0.1525", ALWAYS), ("0.2126", ALWAYS), ("0.1667", BEFORE_2013),
                ("0.2", BEFORE_2013), ("0", FROM_2024)]
MISMATCH_RATES = [("0.27", ALWAYS), ("0.18", ALWAYS), ("0.05", ALWAYS), ("0.2126", ALWAYS), ("0.1525", ALWAYS),
                  ("0.0476", ALWAYS), ("0", FROM_2024)]
EXEMPTION_CASES = {"AAM", "TAM", "KBAET", "KBAUK", "EAM", "NAM"}
OUT_OF_SCOPE_CASES = {"ATK", "EUFAD37", "EUFADE", "EUE", "HO"}
MISMATCH_CASES = {"REFUNDABLE_VAT", "NONREFUNDABLE_VAT"}
# UNKNOWN is taken only from an amending invoice without a master invoice.
UNKNOWN_CASE = "UNKNOWN"
INVOICE_NUMBER_BLANKS = " \t\r\n"
HASH_ALGORITHMS = {"SHA-256": hashlib.sha256, "SHA3-512": hashlib.sha3_512}


@dataclass(frozen=True)
class Finding:
    kind: str              # TECHNICAL or BUSINESS
    code: str
    message: str
    tag: str = None        # the element's path, as the service marks it
    value: str = None      # the element's text
    line: int = None       # the invoice line the element lies in
    original_number: str = None  # the modified invoice, in a batch modification


@dataclass(frozen=True)
class Request:
    """What the request says beside the invoice, and the service's day."""
    operation: str
    tax_numbers: tuple            # the supplier tax numbers the user may report for
    electronic_hash: tuple = None  # (text, cryptoType) of electronicInvoiceHash, when sent
    invoice_base64: str = ""      # invoiceData as sent
    today: datetime.date = None


def _d(name):
    return "{" + DATA_3_0 + "}" + name


def _b(name):
    return "{" + BASE_3_0 + "}" + name


def _local(element):
    return etree.QName(element).localname


def _path_of(element):
    names = [_local(ancestor) for ancestor in element.iterancestors()]
    return "/".join(reversed(names)) + "/" + _local(element) if names else _local(element)


def _true(text):
    return text in ("true", "1")


def _date(text):
    try:
        return datetime.date.fromisoformat(text) if text else None
    except ValueError:
        return None


def _decimal(text):
    try:
        return Decimal(text)
    except (InvalidOperation, TypeError):
        return None


def _rate_allowed(text, table, delivery_date, operation):
    """Whether a rate is one the service takes: every rate of the table
    for an amending invoice, a dated one only for deliveries in its days."""
    rate = _decimal(text)
    for allowed, (first, last) in table:
        if rate != Decimal(allowed):
            continue
        if operation in AMENDING and last is not None:
            return True
        if delivery_date is None:
            return first is None and last is None
        if (first is None or delivery_date >= _date(first)) and (last is None or delivery_date <= _date(last)):
            return True
    return False


class Invoice:
    """One invoice of an InvoiceData document, as the rules read it."""

    def __init__(self, document, invoice, request, original_number=None):
        self.document, self.invoice, self.request = document, invoice, request
        self.original_number = original_number
        self.head = invoice.find(_d("invoiceHead"))
        self.customer = self.head.find(_d("customerInfo"))
        self.detail = self.head.find(_d("invoiceDetail"))
        self.reference = invoice.find(_d("invoiceReference"))
        self.lines = invoice.findall(f"{_d('invoiceLines')}/{_d('line')}")
        self.summary = invoice.find(_d("invoiceSummary"))

    def text(self, element, path):
        if element is None:
            return None
        return element.findtext("/".join(_d(name) for name in path.split("/")))

    @property
    def category(self):
        return self.text(self.detail, "invoiceCategory")

    @property
    def customer_status(self):
        return self.text(self.customer, "customerVatStatus")

    @property
    def delivery_date(self):
        return _date(self.text(self.detail, "invoiceDeliveryDate"))

    @property
    def without_master(self):
        return self.reference is not None and _true(self.text(self.reference, "modifyWithoutMaster"))

    def finding(self, code, message, element=None, tag=None, kind=BUSINESS):
        """A finding that points at `element` (or, where it is absent, at the path `tag`)."""
        line = None
        value = None
        if element is not None:
            tag = _path_of(element)
            text = (element.text or "").strip()
            value = element.text[:1024] if text and len(element) == 0 else None
            for ancestor in element.iterancestors(_d("line")):
                number = ancestor.findtext(_d("lineNumber"))
                line = int(number) if number and number.isdigit() and int(number) > 0 else None
                break
        return Finding(kind, code, message[:512], tag, value, line, self.original_number)

    def invoice_path(self, *names):
        return "/".join([_path_of(self.invoice), *names])

    def find_all(self, path):
        """The elements under the invoice at a path of data-namespace names ('//' for any depth)."""
        return self.invoice.findall(path if path.startswith(".") else "./" + path, namespaces={"d": DATA_3_0})


# --- the rules: each a function of an Invoice that yields its findings --------------

def supplier_tax_number_mismatch(inv):
    supplier = inv.head.find(f"{_d('supplierInfo')}/{_d('supplierTaxNumber')}/{_b('taxpayerId')}")
    if supplier is not None and supplier.text not in inv.request.tax_numbers:
        yield inv.finding("SUPPLIER_TAX_NUMBER_MISMATCH",
                          f"The supplier's tax number {supplier.text} is not the tax number of the user who reports "
                          "the invoice.", supplier)


def invalid_invoice_number(inv):
    number = inv.document.find(_d("invoiceNumber"))
    text = number.text or ""
    if text != text.strip(INVOICE_NUMBER_BLANKS):
        yield inv.finding("INVALID_INVOICE_NUMBER", "The invoice number begins or ends with a blank.", number)


def invoice_issue_date_late(inv):
    issue = inv.document.find(_d("invoiceIssueDate"))
    issued = _date(issue.text)
    today = inv.request.today
    if issued and today and issued > _plus_years(today, 1):
        yield inv.finding("INVOICE_ISSUE_DATE_LATE", "The issue date is more than a year after the day of reporting.",
                          issue)


def invoice_delivery_date_late(inv):
    issued = _date(inv.document.findtext(_d("invoiceIssueDate")))
    delivery = inv.detail.find(_d("invoiceDeliveryDate"))
    delivered = _date(delivery.text) if delivery is not None else None
    if issued and delivered and delivered > _plus_years(issued, 5):
        yield inv.finding("INVOICE_DELIVERY_DATE_LATE", "The delivery date is more than five years after the issue "
                                                        "date.", delivery)


def _plus_years(day, years):
    try:
        return day.replace(year=day.year + years)
    except ValueError:  # 29 February
        return day.replace(year=day.year + years, day=28)


def line_number_not_sequential(inv):
    for expected, line in enumerate(inv.lines, 1):
        number = line.find(_d("lineNumber"))
        if number.text != str(expected):
            yield inv.finding("LINE_NUMBER_NOT_SEQUENTIAL",
                              f"Line {expected} of the invoice is numbered {number.text}: the lines must be numbered "
                              "1, 2, 3... without gaps or repeats.", number)
            return


def invoice_line_missing(inv):
    if not inv.lines:
        yield inv.finding("INVOICE_LINE_MISSING", "The invoice has no lines.", tag=inv.invoice_path("invoiceLines"))


def invoice_reference_expected(inv):
    if inv.reference is None:
        yield inv.finding("INVOICE_REFERENCE_EXPECTED", "A modification or cancellation must name the invoice it "
                                                        "amends (invoiceReference).",
                          tag=inv.invoice_path("invoiceReference"))


def invoice_reference_not_expected(inv):
    if inv.reference is not None:
        yield inv.finding("INVOICE_REFERENCE_NOT_EXPECTED", "A new invoice (CREATE) cannot reference another invoice.",
                          inv.reference)


def line_modification_expected(inv):
    for line in inv.lines:
        if line.find(_d("lineModificationReference")) is None:
            yield inv.finding("LINE_MODIFICATION_EXPECTED", "Each line of a modification or cancellation must say "
                                                            "which line it creates (lineModificationReference).",
                              line.find(_d("lineNumber")))


def line_modification_not_expected(inv):
    for reference in inv.find_all("d:invoiceLines/d:line/d:lineModificationReference"):
        yield inv.finding("LINE_MODIFICATION_NOT_EXPECTED", "A line of a new invoice (CREATE) cannot modify a line "
                                                            "(lineModificationReference).", reference)


def invalid_line_operation(inv):
    for operation in inv.find_all("d:invoiceLines/d:line/d:lineModificationReference/d:lineOperation"):
        if operation.text == "MODIFY":
            yield inv.finding("INVALID_LINE_OPERATION", "A line of a modification or cancellation can only be "
                                                        "added (lineOperation CREATE).", operation)


def line_number_reference_not_unique(inv):
    seen = set()
    for reference in inv.find_all("d:invoiceLines/d:line/d:lineModificationReference/d:lineNumberReference"):
        if reference.text in seen:
            yield inv.finding("LINE_NUMBER_REFERENCE_NOT_UNIQUE",
                              f"Line number {reference.text} is referenced by more than one line.", reference)
        seen.add(reference.text)


def mandatory_line_content_missing(inv):
    for line in inv.lines:
        expressed = _true(line.findtext(_d("lineExpressionIndicator")))
        needed = ("lineDescription", "quantity", "unitOfMeasure", "unitPrice") if expressed else ("lineDescription",)
        missing = [name for name in needed if line.find(_d(name)) is None]
        if missing:
            yield inv.finding("MANDATORY_LINE_CONTENT_MISSING",
                              f"The line lacks {', '.join(missing)}.", line.find(_d("lineNumber")))


def customer_info_missing(inv):
    if inv.customer is None:
        yield inv.finding("CUSTOMER_INFO_MISSING", "A new invoice must carry the customer's data (customerInfo).",
                          tag=inv.invoice_path("invoiceHead", "customerInfo"))


def customer_data_not_expected(inv):
    if inv.customer_status != "PRIVATE_PERSON":
        return
    for name in ("customerVatData", "customerName", "customerAddress"):
        element = inv.customer.find(_d(name))
        if element is not None:
            yield inv.finding("CUSTOMER_DATA_NOT_EXPECTED", f"A private person's {name} cannot be reported.", element)


def customer_data_expected(inv):
    if inv.customer is None or inv.customer_status == "PRIVATE_PERSON":
        return
    for name in ("customerName", "customerAddress"):
        if inv.customer.find(_d(name)) is None:
            yield inv.finding("CUSTOMER_DATA_EXPECTED", f"A customer who is not a private person needs {name}.",
                              tag=_path_of(inv.customer) + "/" + name)


def _domestic_vat_data(inv):
    return inv.customer.find(_d("customerVatData")) if inv.customer_status == "DOMESTIC" else None


def missing_customer_domestic_taxnumber(inv):
    if inv.customer_status == "DOMESTIC" and inv.customer.find(
            f"{_d('customerVatData')}/{_d('customerTaxNumber')}") is None:
        yield inv.finding("MISSING_CUSTOMER_DOMESTIC_TAXNUMBER", "A domestic customer needs a Hungarian tax number.",
                          tag=_path_of(inv.customer) + "/customerVatData/customerTaxNumber")


def _not_expected_of_domestic(code, name, message):
    """A rule that refuses a domestic customer's number of the given kind."""
    def rule(inv):
        vat_data = _domestic_vat_data(inv)
        element = vat_data.find(_d(name)) if vat_data is not None else None
        if element is not None:
            yield inv.finding(code, message, element)
    return rule


customer_community_taxnumber_not_expected = _not_expected_of_domestic(
    "CUSTOMER_COMMUNITY_TAXNUMBER_NOT_EXPECTED", "communityVatNumber",
    "A domestic customer cannot be named by an EU VAT number.")
customer_third_state_taxnumber_not_expected = _not_expected_of_domestic(
    "CUSTOMER_THIRD_STATE_TAXNUMBER_NOT_EXPECTED", "thirdStateTaxId",
    "A domestic customer cannot be named by a non-EU tax number.")


def domestic_taxnumber_expected_reverse_charge(inv):
    if inv.customer is not None and inv.customer.find(f"{_d('customerVatData')}/{_d('customerTaxNumber')}") is not None:
        return
    for flag in inv.find_all(".//d:vatDomesticReverseCharge"):
        if _true(flag.text):
            yield inv.finding("DOMESTIC_TAXNUMBER_EXPECTED_REVERSE_CHARGE", "Domestic reverse charge needs the "
                                                                            "customer's Hungarian tax number.", flag)
            return


def customer_not_identical(inv):
    """Over a batch modification's invoices: called with the batch's first."""
    numbers = {}
    for batch in inv.document.iterfind(f"{_d('invoiceMain')}/{_d('batchInvoice')}"):
        tax = batch.find(f"{_d('invoice')}/{_d('invoiceHead')}/{_d('customerInfo')}/{_d('customerVatData')}/"
                         f"{_d('customerTaxNumber')}/{_b('taxpayerId')}")
        if tax is not None:
            numbers.setdefault(tax.text, tax)
    if len(numbers) > 1:
        element = list(numbers.values())[1]
        yield inv.finding("CUSTOMER_NOT_IDENTICAL", "The invoices of a batch modification name different customers: "
                          + ", ".join(numbers) + ".", element)


def invoice_appearance_mismatch(inv):
    appearance = inv.detail.find(_d("invoiceAppearance"))
    if _true(inv.document.findtext(_d("completenessIndicator"))) and appearance.text != "ELECTRONIC":
        yield inv.finding("INVOICE_APPEARANCE_MISMATCH", "An invoice reported as the electronic invoice itself "
                                                         "(completenessIndicator) must appear as ELECTRONIC.", appearance)


def completeness_merged_items(inv):
    merged = inv.invoice.find(f"{_d('invoiceLines')}/{_d('mergedItemIndicator')}")
    if _true(inv.document.findtext(_d("completenessIndicator"))) and merged is not None and _true(merged.text):
        yield inv.finding("INVOICE_COMPLETENESS_MERGED_ITEM_INDICATOR_MISMATCH",
                          "An invoice of merged items cannot be reported as the electronic invoice itself.", merged)


def completeness_private_person(inv):
    if _true(inv.document.findtext(_d("completenessIndicator"))) and inv.customer_status == "PRIVATE_PERSON":
        yield inv.finding("INVOICE_COMPLETENESS_PRIVATE_PERSON_INDICATOR_MISMATCH",
                          "An invoice to a private person cannot be reported as the electronic invoice itself.",
                          inv.customer.find(_d("customerVatStatus")))


def _amount_kind_rule(code, categories, path, message):
    def rule(inv):
        if inv.category not in categories:
            return
        for element in inv.find_all(path):
            yield inv.finding(code, message, element)
            return
    rule.__name__ = code.lower()
    return rule


def _element_rule(code, path, message):
    def rule(inv):
        for element in inv.find_all(path):
            yield inv.finding(code, message, element)
    rule.__name__ = code.lower()
    return rule


def _vat_rates(inv):
    """(element, table) of each VAT rate stated by percentage or content, in the lines and the summary."""
    for path, table in (("d:invoiceLines/d:line/d:lineAmountsNormal/d:lineVatRate/d:vatPercentage", VAT_PERCENTAGES),
                        ("d:invoiceLines/d:line/d:lineAmountsSimplified/d:lineVatRate/d:vatContent", VAT_CONTENTS),
                        ("d:invoiceSummary/d:summaryNormal/d:summaryByVatRate/d:vatRate/d:vatPercentage",
                         VAT_PERCENTAGES),
                        ("d:invoiceSummary/d:summarySimplified/d:vatRate/d:vatContent", VAT_CONTENTS)):
        for element in inv.find_all(path):
            yield element, table


def invalid_vat_data(inv):
    for element, table in _vat_rates(inv):
        if not _rate_allowed(element.text, table, inv.delivery_date, inv.request.operation):
            yield inv.finding("INVALID_VAT_DATA", f"{element.text} is not a VAT rate the service takes for this "
                                                  "delivery date.", element)


def _case_rule(code, path, cases, what):
    def rule(inv):
        unknown_allowed = inv.request.operation in AMENDING and inv.without_master
        for element in inv.find_all(path):
            if element.text in cases or (element.text == UNKNOWN_CASE and unknown_allowed):
                continue
            yield inv.finding(code, f"{element.text} is not a {what} code the service takes.", element)
    rule.__name__ = code.lower()
    return rule


def _mismatch_rate_rule(code, path):
    def rule(inv):
        for element in inv.find_all(path):
            if not _rate_allowed(element.text, MISMATCH_RATES, inv.delivery_date, inv.request.operation):
                yield inv.finding(code, f"{element.text} is not a rate the service takes for a VAT amount mismatch.",
                                  element)
    rule.__name__ = code.lower()
    return rule


LINE_RATE = "d:invoiceLines/d:line/{}/d:lineVatRate"
SUMMARY_RATE = {"d:summaryNormal": "d:invoiceSummary/d:summaryNormal/d:summaryByVatRate/d:vatRate",
                "d:summarySimplified": "d:invoiceSummary/d:summarySimplified/d:vatRate"}
ANY_LINE_RATE = "d:invoiceLines/d:line/*/d:lineVatRate"
ANY_SUMMARY_RATE = ("d:invoiceSummary/d:summaryNormal/d:summaryByVatRate/d:vatRate",
                    "d:invoiceSummary/d:summarySimplified/d:vatRate")


def _summary_case_rule(code, leaf, cases, what):
    rules = [_case_rule(code, f"{path}/{leaf}", cases, what) for path in ANY_SUMMARY_RATE]

    def rule(inv):
        for one in rules:
            yield from one(inv)
    rule.__name__ = code.lower()
    return rule


def _summary_mismatch_rule(code):
    rules = [_mismatch_rate_rule(code, f"{path}/d:vatAmountMismatch/d:vatRate") for path in ANY_SUMMARY_RATE]

    def rule(inv):
        for one in rules:
            yield from one(inv)
    rule.__name__ = code.lower()
    return rule


NORMAL_KINDS = ("NORMAL", "AGGREGATE")

# (code, operations, rule), in the service's order.
RULES = [
    ("SUPPLIER_TAX_NUMBER_MISMATCH", ALL, supplier_tax_number_mismatch),
    ("LINE_NUMBER_NOT_SEQUENTIAL", ALL, line_number_not_sequential),
    ("INVOICE_LINE_MISSING", (CREATE, STORNO), invoice_line_missing),
    ("LINE_NUMBER_REFERENCE_NOT_UNIQUE", AMENDING, line_number_reference_not_unique),
    ("MANDATORY_LINE_CONTENT_MISSING", ALL, mandatory_line_content_missing),
    ("INVALID_VAT_DATA", ALL, invalid_vat_data),
    ("CUSTOMER_INFO_MISSING", (CREATE,), customer_info_missing),
    ("INVOICE_REFERENCE_EXPECTED", AMENDING, invoice_reference_expected),
    ("INVOICE_REFERENCE_NOT_EXPECTED", (CREATE,), invoice_reference_not_expected),
    ("LINE_MODIFICATION_EXPECTED", AMENDING, line_modification_expected),
    ("LINE_MODIFICATION_NOT_EXPECTED", (CREATE,), line_modification_not_expected),
    ("CUSTOMER_DATA_NOT_EXPECTED", ALL, customer_data_not_expected),
    ("CUSTOMER_DATA_EXPECTED", ALL, customer_data_expected),
    ("INVOICE_APPEARANCE_MISMATCH", ALL, invoice_appearance_mismatch),
    ("INVALID_LINE_VAT_EXEMPTION_CODE", ALL,
     _case_rule("INVALID_LINE_VAT_EXEMPTION_CODE", f"{ANY_LINE_RATE}/d:vatExemption/d:case", EXEMPTION_CASES,
                "VAT exemption")),
    ("INVALID_SUMMARY_VAT_EXEMPTION_CODE", ALL,
     _summary_case_rule("INVALID_SUMMARY_VAT_EXEMPTION_CODE", "d:vatExemption/d:case", EXEMPTION_CASES,
                        "VAT exemption")),
    ("INVALID_LINE_VAT_OUT_OF_SCOPE_CODE", ALL,
     _case_rule("INVALID_LINE_VAT_OUT_OF_SCOPE_CODE", f"{ANY_LINE_RATE}/d:vatOutOfScope/d:case", OUT_OF_SCOPE_CASES,
                "out-of-scope")),
    ("INVALID_SUMMARY_VAT_OUT_OF_SCOPE_CODE", ALL,
     _summary_case_rule("INVALID_SUMMARY_VAT_OUT_OF_SCOPE_CODE", "d:vatOutOfScope/d:case", OUT_OF_SCOPE_CASES,
                        "out-of-scope")),
    ("INVALID_LINE_VAT_AMOUNT_MISMATCH_CODE", ALL,
     _case_rule("INVALID_LINE_VAT_AMOUNT_MISMATCH_CODE", f"{ANY_LINE_RATE}/d:vatAmountMismatch/d:case",
                MISMATCH_CASES, "VAT amount mismatch")),
    ("INVALID_SUMMARY_VAT_AMOUNT_MISMATCH_CODE", ALL,
     _summary_case_rule("INVALID_SUMMARY_VAT_AMOUNT_MISMATCH_CODE", "d:vatAmountMismatch/d:case", MISMATCH_CASES,
                        "VAT amount mismatch")),
    ("INVOICE_COMPLETENESS_MERGED_ITEM_INDICATOR_MISMATCH", ALL, completeness_merged_items),
    ("INVOICE_COMPLETENESS_PRIVATE_PERSON_INDICATOR_MISMATCH", ALL, completeness_private_person),
    ("INVALID_LINE_VAT_RATE_NORMAL", ALL,
     _element_rule("INVALID_LINE_VAT_RATE_NORMAL", f"{LINE_RATE.format('d:lineAmountsNormal')}/d:vatContent",
                   "A line of normal amounts cannot state a VAT content (vatContent): that is for simplified "
                   "invoices.")),
    ("INVALID_LINE_VAT_RATE_SIMPLIFIED", ALL,
     _element_rule("INVALID_LINE_VAT_RATE_SIMPLIFIED", f"{LINE_RATE.format('d:lineAmountsSimplified')}/d:vatPercentage",
                   "A line of simplified amounts cannot state a VAT percentage (vatPercentage).")),
    ("INVALID_SUMMARY_VAT_RATE_NORMAL", ALL,
     _element_rule("INVALID_SUMMARY_VAT_RATE_NORMAL", f"{SUMMARY_RATE['d:summaryNormal']}/d:vatContent",
                   "A normal summary cannot state a VAT content (vatContent): that is for simplified invoices.")),
    ("INVALID_SUMMARY_VAT_RATE_SIMPLIFIED", ALL,
     _element_rule("INVALID_SUMMARY_VAT_RATE_SIMPLIFIED", f"{SUMMARY_RATE['d:summarySimplified']}/d:vatPercentage",
                   "A simplified summary cannot state a VAT percentage (vatPercentage).")),
    ("MISSING_CUSTOMER_DOMESTIC_TAXNUMBER", ALL, missing_customer_domestic_taxnumber),
    ("CUSTOMER_COMMUNITY_TAXNUMBER_NOT_EXPECTED", ALL, customer_community_taxnumber_not_expected),
    ("CUSTOMER_THIRD_STATE_TAXNUMBER_NOT_EXPECTED", ALL, customer_third_state_taxnumber_not_expected),
    ("INVALID_LINE_VAT_AMOUNT_MISMATCH_VAT_RATE", ALL,
     _mismatch_rate_rule("INVALID_LINE_VAT_AMOUNT_MISMATCH_VAT_RATE", f"{ANY_LINE_RATE}/d:vatAmountMismatch/d:vatRate")),
    ("INVALID_SUMMARY_VAT_AMOUNT_MISMATCH_VAT_RATE", ALL,
     _summary_mismatch_rule("INVALID_SUMMARY_VAT_AMOUNT_MISMATCH_VAT_RATE")),
    ("DOMESTIC_TAXNUMBER_EXPECTED_REVERSE_CHARGE", (CREATE, MODIFY), domestic_taxnumber_expected_reverse_charge),
    ("INVALID_INVOICE_NUMBER", ALL, invalid_invoice_number),
    ("INVOICE_DELIVERY_DATE_LATE", ALL, invoice_delivery_date_late),
    ("INVOICE_ISSUE_DATE_LATE", ALL, invoice_issue_date_late),
    ("LINE_SUMMARY_TYPE_MISMATCH_LINE_SIMPLIFIED", ALL,
     _amount_kind_rule("LINE_SUMMARY_TYPE_MISMATCH_LINE_SIMPLIFIED", NORMAL_KINDS,
                       "d:invoiceLines/d:line/d:lineAmountsSimplified",
                       "A normal or aggregate invoice cannot have simplified line amounts.")),
    ("LINE_SUMMARY_TYPE_MISMATCH_SUMMARY_SIMPLIFIED", ALL,
     _amount_kind_rule("LINE_SUMMARY_TYPE_MISMATCH_SUMMARY_SIMPLIFIED", NORMAL_KINDS,
                       "d:invoiceSummary/d:summarySimplified",
                       "A normal or aggregate invoice cannot have a simplified summary.")),
    ("LINE_SUMMARY_TYPE_MISMATCH_LINE_NORMAL", ALL,
     _amount_kind_rule("LINE_SUMMARY_TYPE_MISMATCH_LINE_NORMAL", ("SIMPLIFIED",),
                       "d:invoiceLines/d:line/d:lineAmountsNormal",
                       "A simplified invoice cannot have normal line amounts.")),
    ("LINE_SUMMARY_TYPE_MISMATCH_SUMMARY_NORMAL", ALL,
     _amount_kind_rule("LINE_SUMMARY_TYPE_MISMATCH_SUMMARY_NORMAL", ("SIMPLIFIED",),
                       "d:invoiceSummary/d:summaryNormal", "A simplified invoice cannot have a normal summary.")),
    ("INVALID_LINE_OPERATION", AMENDING, invalid_line_operation),
]


# --- what concerns the request or the whole document ------------------------------

def electronic_hash_findings(document, request):
    """The electronic invoice hash rules, over what the request sent beside the invoice."""
    complete = _true(document.findtext(_d("completenessIndicator")))
    tag = "electronicInvoiceHash"
    if request.electronic_hash is None:
        if complete:
            yield Finding(BUSINESS, "ELECTRONIC_INVOICE_HASH_EXPECTED",
                          "An invoice reported as the electronic invoice itself needs electronicInvoiceHash.", tag)
        return
    text, crypto_type = request.electronic_hash
    allowed = ("SHA3-512",) if complete else ("SHA-256", "SHA3-512")
    if crypto_type not in allowed:
        yield Finding(BUSINESS, "INVALID_INVOICE_HASH_CRYPTO",
                      f"The electronic invoice hash must be made with {' or '.join(allowed)}.", tag, crypto_type)
        return
    if complete and text != HASH_ALGORITHMS[crypto_type](request.invoice_base64.encode("ascii")).hexdigest().upper():
        yield Finding(BUSINESS, "INVALID_INVOICE_HASH", "The electronic invoice hash is not the hash of the invoice "
                                                        "data as sent.", tag, (text or "")[:1024] or None)


def batch_findings(document, operation):
    """The technical rules of a batch modification."""
    batches = document.findall(f"{_d('invoiceMain')}/{_d('batchInvoice')}")
    if not batches:
        return
    tag = "InvoiceData/invoiceMain/batchInvoice"
    if operation == CREATE:
        yield Finding(TECHNICAL, "CREATE_WITH_BATCH_INVOICE_FOUND",
                      "A batch modification can only be sent as MODIFY or STORNO.", tag)
    if len(batches) < 2:
        yield Finding(TECHNICAL, "BATCH_INVOICE_CARDINALITY_ERROR", "A batch modification needs at least two "
                                                                    "invoices.", tag)
    indexes = [batch.findtext(_d("batchIndex")) for batch in batches]
    if indexes != [str(number) for number in range(1, len(batches) + 1)]:
        yield Finding(TECHNICAL, "BATCH_INDEX_NOT_SEQUENTIAL", f"The batch indexes run {', '.join(indexes)}: they "
                                                               "must run 1, 2, 3...", tag + "/batchIndex")
    references = [(batch.findtext(f"{_d('invoice')}/{_d('invoiceReference')}/{_d('originalInvoiceNumber')}"),
                   batch.findtext(f"{_d('invoice')}/{_d('invoiceReference')}/{_d('modificationIndex')}"))
                  for batch in batches]
    if len(set(references)) < len(references):
        yield Finding(TECHNICAL, "DUPLICATE_IN_INVOICE_REFERENCE", "Two invoices of the batch name the same "
                                                                   "invoice and modification index.",
                      tag + "/invoice/invoiceReference")


def invoices_of(document, request):
    """The invoices of an InvoiceData document: its one invoice, or a batch modification's."""
    main = document.find(_d("invoiceMain"))
    invoice = main.find(_d("invoice"))
    if invoice is not None:
        return [Invoice(document, invoice, request)]
    return [Invoice(document, batch.find(_d("invoice")), request,
                    batch.findtext(f"{_d('invoice')}/{_d('invoiceReference')}/{_d('originalInvoiceNumber')}"))
            for batch in main.findall(_d("batchInvoice"))]


def findings(document, request):
    """Every blocking finding of a schema-valid InvoiceData document sent with `request`."""
    found = list(batch_findings(document, request.operation))
    found += list(electronic_hash_findings(document, request))
    invoices = invoices_of(document, request)
    for _, operations, rule in RULES:
        if request.operation not in operations:
            continue
        for invoice in invoices:
            found += list(rule(invoice))
    if len(invoices) > 1 and request.operation in AMENDING:
        found += list(customer_not_identical(invoices[0]))
    return found
