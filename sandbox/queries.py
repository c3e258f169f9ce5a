"""The service's 3.0 queries, answered from the ledger: each takes the
request document and gives the answer's elements after software, or
raises Rejected as the service refuses the query."""

import datetime
import math
import re
from decimal import Decimal

from .answers import timestamp
from .interfaces import V3_0
from .refusal import Rejected
from .taxpayers import find_taxpayer

# The service's ranges: at most 35 days, for timestamps 35 x 24 hours, for
# issue dates 35 calendar days with both ends counted.
MAX_RANGE = datetime.timedelta(days=35)
MAX_RANGE_DAYS = 35
TIMESTAMP = re.compile(r"(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,3}))?Z")
OPERATORS = {"EQ": lambda a, b: a == b, "GT": lambda a, b: a > b, "GTE": lambda a, b: a >= b,
             "LT": lambda a, b: a < b, "LTE": lambda a, b: a <= b}


def q(name):
    return V3_0.q(name)


def text(element, path):
    """The text at a path of API element names, or None."""
    return element.findtext("/".join(q(name) for name in path.split("/"))) if element is not None else None


def parse_timestamp(value):
    match = TIMESTAMP.fullmatch(value or "")
    if not match:
        raise Rejected(400, "INVALID_REQUEST", f"The timestamp {value} cannot be read.")
    *parts, millis = match.groups()
    return datetime.datetime(*map(int, parts), int((millis or "0").ljust(3, "0")) * 1000,
                             tzinfo=datetime.timezone.utc)


def check_range(start, end, days_counted=None):
    """Refuses a reversed range, and one over the service's 35 days."""
    if end < start:
        raise Rejected(400, "BAD_QUERY_PARAM_OVERLAP", "The range's end lies before its start.")
    too_long = days_counted > MAX_RANGE_DAYS if days_counted is not None else end - start > MAX_RANGE
    if too_long:
        raise Rejected(400, "BAD_QUERY_PARAM_RANGE_EXCEEDED", "The range is longer than 35 days.")


def page_of(document, rows, page_size):
    """(currentPage, availablePage, the rows of the requested page)."""
    page = int(text(document, "page") or "1")
    if page < 1:
        raise Rejected(400, "INVALID_REQUEST", "The page must be 1 or more.")
    available = math.ceil(len(rows) / page_size)
    return page, available, rows[(page - 1) * page_size:page * page_size]


# --- queryTaxpayer -----------------------------------------------------------

def taxpayer(document):
    found = find_taxpayer(text(document, "taxNumber"))
    nodes = [("infoDate", timestamp()), ("taxpayerValidity", bool(found and found.valid))]
    if found:
        party = found.party
        addresses = [("taxpayerAddressItem", [
            ("taxpayerAddressType", address.kind),
            ("taxpayerAddress", [("b:countryCode", "HU"), ("b:postalCode", address.postal_code),
                                 ("b:city", address.city), ("b:streetName", address.street),
                                 ("b:publicPlaceCategory", address.place), ("b:number", address.number)])])
            for address in found.addresses]
        nodes.append(("taxpayerData", [
            ("taxpayerName", party.name), ("taxpayerShortName", found.short_name),
            ("taxNumberDetail", [("b:taxpayerId", party.tax_number), ("b:vatCode", party.vat_code),
                                 ("b:countyCode", party.county_code)]),
            ("incorporation", found.incorporation), ("vatGroupMembership", found.vat_group),
            ("taxpayerAddressList", addresses)]))
    return nodes


# --- queryTransactionList -------------------------------------------------------

def transaction_list(transactions, document, page_size, request_status_of):
    """`transactions`: every transaction taken, in order; `request_status_of`
    gives a transaction's requestStatus now."""
    start = parse_timestamp(text(document, "insDate/dateTimeFrom"))
    end = parse_timestamp(text(document, "insDate/dateTimeTo"))
    check_range(start, end)
    wanted = text(document, "requestStatus")
    rows = [(transaction, request_status_of(transaction)) for transaction in transactions
            if start <= transaction.ins_date <= end]
    rows = [(transaction, status) for transaction, status in rows if wanted in (None, status)]
    current, available, shown = page_of(document, rows, page_size)
    return [("transactionListResult", [
        ("currentPage", current), ("availablePage", available),
        *[("transaction", [("insDate", timestamp(transaction.ins_date)), ("insCusUser", transaction.user),
                           ("source", "XML"), ("transactionId", transaction.transaction_id),
                           ("requestStatus", status), ("technicalAnnulment", transaction.annulment),
                           ("originalRequestVersion", "3.0"), ("itemCount", len(transaction.items))])
          for transaction, status in shown]])]


# --- queryInvoiceDigest ------------------------------------------------------------

def _partner(invoice):
    """The other party of an invoice: (tax number, group member, name)."""
    facts = invoice.facts
    if invoice.direction == "OUTBOUND":
        return facts.customer_tax_number, facts.customer_group_member, facts.customer_name
    return facts.supplier_tax_number, facts.supplier_group_member, facts.supplier_name


def _relation_holds(invoice, relation):
    """A relational query parameter: (element name, operator, value)."""
    name, operator, value = relation
    facts = invoice.facts
    actual = {"invoiceDelivery": facts.delivery_date, "paymentDate": facts.payment_date,
              "invoiceNetAmount": facts.net_amount, "invoiceNetAmountHUF": facts.net_amount_huf,
              "invoiceVatAmount": facts.vat_amount, "invoiceVatAmountHUF": facts.vat_amount_huf}[name]
    if actual is None:
        return False
    if name in ("invoiceDelivery", "paymentDate"):
        return OPERATORS[operator](actual, value)
    return OPERATORS[operator](Decimal(actual), Decimal(value))


def _digest_filters(document):
    """The digest query's conditions, each a test of a stored invoice."""
    params = document.find(f"{q('invoiceQueryParams')}")
    mandatory = params.find(q("mandatoryQueryParams"))
    tests = []
    if mandatory.find(q("invoiceIssueDate")) is not None:
        first = datetime.date.fromisoformat(text(mandatory, "invoiceIssueDate/dateFrom"))
        last = datetime.date.fromisoformat(text(mandatory, "invoiceIssueDate/dateTo"))
        check_range(first, last, (last - first).days + 1)
        tests.append(lambda i: first.isoformat() <= i.facts.issue_date <= last.isoformat())
    elif mandatory.find(q("insDate")) is not None:
        start = parse_timestamp(text(mandatory, "insDate/dateTimeFrom"))
        end = parse_timestamp(text(mandatory, "insDate/dateTimeTo"))
        check_range(start, end)
        tests.append(lambda i: start <= i.ins_date <= end)
    else:
        original = text(mandatory, "originalInvoiceNumber")
        tests.append(lambda i: i.facts.original_number == original)

    additional = params.find(q("additionalQueryParams"))
    if additional is not None:
        wanted = {child.tag.split("}")[1]: child.text for child in additional}
        checks = {
            "taxNumber": lambda i, v: _partner(i)[0] == v,
            "groupMemberTaxNumber": lambda i, v: _partner(i)[1] == v,
            "name": lambda i, v: (_partner(i)[2] or "").casefold().startswith(v.casefold()),
            "invoiceCategory": lambda i, v: i.facts.category == v,
            "paymentMethod": lambda i, v: i.facts.payment_method == v,
            "invoiceAppearance": lambda i, v: i.facts.appearance == v,
            "source": lambda i, v: v == "XML",
            "currency": lambda i, v: i.facts.currency == v,
        }
        tests += [lambda i, check=checks[name], value=value: check(i, value) for name, value in wanted.items()]

    relational = params.find(q("relationalQueryParams"))
    for relation in (relational if relational is not None else []):
        condition = (relation.tag.split("}")[1], text(relation, "queryOperator"), text(relation, "queryValue"))
        tests.append(lambda i, condition=condition: _relation_holds(i, condition))

    transaction = params.find(q("transactionQueryParams"))
    if transaction is not None:
        transaction_id, index = text(transaction, "transactionId"), text(transaction, "index")
        operation = text(transaction, "invoiceOperation")
        tests.append(lambda i: i.transaction_id == transaction_id and index in (None, str(i.index))
                     and operation in (None, i.operation))
    return tests


def _digest(invoice):
    facts = invoice.facts
    outbound = invoice.direction == "OUTBOUND"
    return [
        ("invoiceNumber", facts.number), ("batchIndex", facts.batch_index), ("invoiceOperation", invoice.operation),
        ("invoiceCategory", facts.category), ("invoiceIssueDate", facts.issue_date),
        ("supplierTaxNumber", facts.supplier_tax_number), ("supplierGroupMemberTaxNumber", facts.supplier_group_member),
        ("supplierName", facts.supplier_name), ("customerTaxNumber", facts.customer_tax_number),
        ("customerGroupMemberTaxNumber", facts.customer_group_member), ("customerName", facts.customer_name),
        ("paymentMethod", facts.payment_method), ("paymentDate", facts.payment_date),
        ("invoiceAppearance", facts.appearance), ("source", "XML"), ("invoiceDeliveryDate", facts.delivery_date),
        ("currency", facts.currency), ("invoiceNetAmount", facts.net_amount),
        ("invoiceNetAmountHUF", facts.net_amount_huf), ("invoiceVatAmount", facts.vat_amount),
        ("invoiceVatAmountHUF", facts.vat_amount_huf),
        ("transactionId", invoice.transaction_id if outbound else None),
        ("index", invoice.index if outbound else None),
        ("originalInvoiceNumber", facts.original_number), ("modificationIndex", facts.modification_index),
        ("insDate", timestamp(invoice.ins_date)), ("completenessIndicator", facts.completeness),
    ]


def invoice_digest(invoices, document, page_size):
    """`invoices`: the valid stored invoices, in the order reported."""
    direction = text(document, "invoiceDirection")
    tests = _digest_filters(document)
    rows = [invoice for invoice in invoices if invoice.direction == direction and all(test(invoice) for test in tests)]
    rows.sort(key=lambda invoice: invoice.ins_date)  # stable: a document's invoices stay in order
    current, available, shown = page_of(document, rows, page_size)
    return [("invoiceDigestResult", [("currentPage", current), ("availablePage", available),
                                     *[("invoiceDigest", _digest(invoice)) for invoice in shown]])]


# --- queryInvoiceData and queryInvoiceCheck ---------------------------------------

def _documents_of_number(invoices, document):
    """The stored documents that an invoiceNumberQuery finds: one invoice of
    each (the one of the batch index asked for)."""
    query = document.find(q("invoiceNumberQuery"))
    number, direction = text(query, "invoiceNumber"), text(query, "invoiceDirection")
    supplier, batch_index = text(query, "supplierTaxNumber"), text(query, "batchIndex")
    if direction == "OUTBOUND" and supplier is not None:
        raise Rejected(400, "BAD_QUERY_PARAM_SUPPLIER_NOT_EXPECTED",
                       "The supplier's tax number may be given only for an INBOUND invoice.")
    found = {}
    for invoice in invoices:
        facts = invoice.facts
        if invoice.direction != direction or facts.number != number:
            continue
        if supplier is not None and facts.supplier_tax_number != supplier:
            continue
        if batch_index is not None and str(facts.batch_index) != batch_index:
            continue  # a batch index finds only that invoice of a batch modification
        found.setdefault(invoice.document_key, invoice)
    found = list(found.values())
    if direction == "INBOUND" and supplier is None and len({i.facts.supplier_tax_number for i in found}) > 1:
        raise Rejected(400, "BAD_QUERY_PARAM_SUPPLIER_EXPECTED",
                       "Several suppliers used this invoice number: give the supplier's tax number.")
    return found


def invoice_data(invoices, document):
    found = _documents_of_number(invoices, document)
    if not found:
        return []
    if len(found) > 1:
        raise Rejected(400, "MULTIPLE_QUERY_RESULT_FOUND", "The invoice number was reported more than once.")
    invoice = found[0]
    outbound = invoice.direction == "OUTBOUND"
    return [("invoiceDataResult", [
        ("invoiceData", invoice.data),
        ("auditData", [("insdate", timestamp(invoice.ins_date)), ("insCusUser", invoice.user), ("source", "XML"),
                       ("transactionId", invoice.transaction_id if outbound else None),
                       ("index", invoice.index if outbound else None),
                       ("batchIndex", invoice.facts.batch_index), ("originalRequestVersion", "3.0")]),
        ("compressedContentIndicator", invoice.compressed),
        ("electronicInvoiceHash", invoice.electronic_hash),  # (hash, {"cryptoType": ...}) when one was sent
    ])]


def invoice_check(invoices, document):
    return [("invoiceCheckResult", len(_documents_of_number(invoices, document)) == 1)]


# --- queryInvoiceChainDigest ---------------------------------------------------------

def chain_digest(invoices, document, page_size):
    query = document.find(q("invoiceChainQuery"))
    number, direction = text(query, "invoiceNumber"), text(query, "invoiceDirection")
    supplier = text(query, "taxNumber")
    chain = [invoice for invoice in invoices
             if invoice.direction == direction and number in (invoice.facts.number, invoice.facts.original_number)
             and supplier in (None, invoice.facts.supplier_tax_number)]
    # The base invoice first, then its modifications in their order.
    chain.sort(key=lambda i: (i.facts.original_number is not None, i.facts.modification_index or 0, i.ins_date))
    current, available, shown = page_of(document, chain, page_size)
    elements = []
    for invoice in shown:
        facts = invoice.facts
        lines = None
        if facts.max_line_number is not None:
            lines = [("maxLineNumber", facts.max_line_number),
                     *[("newCreatedLines", [("lineNumberIntervalStart", first), ("lineNumberIntervalEnd", last)])
                       for first, last in facts.new_created_lines]]
        reference = None
        if facts.original_number is not None:
            reference = [("originalInvoiceNumber", facts.original_number),
                         ("modifyWithoutMaster", facts.modify_without_master),
                         ("modificationIndex", facts.modification_index)]
        elements.append(("invoiceChainElement", [
            ("invoiceChainDigest", [("invoiceNumber", facts.number), ("batchIndex", facts.batch_index),
                                    ("invoiceOperation", invoice.operation),
                                    ("supplierTaxNumber", facts.supplier_tax_number),
                                    ("customerTaxNumber", facts.customer_tax_number),
                                    ("insDate", timestamp(invoice.ins_date)), ("originalRequestVersion", "3.0")]),
            ("invoiceLines", lines), ("invoiceReferenceData", reference)]))
    return [("invoiceChainDigestResult", [("currentPage", current), ("availablePage", available), *elements])]
