"""What the service reads from a reported 3.0 invoice for its queries: the
fields of a digest, the invoice's place in a chain of modifications."""

from dataclasses import dataclass, field

from .interfaces import BASE_3_0, DATA_3_0


@dataclass(frozen=True)
class InvoiceFacts:
    """One invoice of an InvoiceData document: the document's own invoice,
    or one batch invoice of a batch modification (then `batch_index`)."""
    number: str
    issue_date: str
    completeness: bool
    batch_index: int = None
    category: str = None
    supplier_tax_number: str = None
    supplier_group_member: str = None
    supplier_name: str = None
    customer_tax_number: str = None
    customer_group_member: str = None
    customer_name: str = None
    payment_method: str = None
    payment_date: str = None
    appearance: str = None
    delivery_date: str = None
    currency: str = None
    net_amount: str = None
    net_amount_huf: str = None
    vat_amount: str = None
    vat_amount_huf: str = None
    original_number: str = None        # from invoiceReference: the invoice it modifies
    modify_without_master: bool = None
    modification_index: int = None
    max_line_number: int = None
    new_created_lines: tuple = field(default_factory=tuple)  # (first, last) line numbers


def _d(name):
    return "{" + DATA_3_0 + "}" + name


def _path(*names):
    return "/".join(_d(name) for name in names)


def _tax_number(element):
    return element.findtext("{" + BASE_3_0 + "}taxpayerId") if element is not None else None


def _created_line_ranges(lines):
    """The line numbers that a modification creates, joined into ranges."""
    created = sorted(int(line.findtext(_path("lineModificationReference", "lineNumberReference")))
                     for line in lines
                     if line.findtext(_path("lineModificationReference", "lineOperation")) == "CREATE")
    ranges = []
    for number in created:
        if ranges and ranges[-1][1] + 1 == number:
            ranges[-1] = (ranges[-1][0], number)
        else:
            ranges.append((number, number))
    return tuple(ranges)


def _one_invoice(document, invoice, batch_index):
    head = invoice.find(_d("invoiceHead"))
    supplier = head.find(_d("supplierInfo"))
    customer = head.find(_d("customerInfo"))
    customer_tax = customer.find(_path("customerVatData", "customerTaxNumber")) if customer is not None else None
    detail = head.find(_d("invoiceDetail"))
    summary = invoice.find(_path("invoiceSummary", "summaryNormal"))
    amount = lambda name: summary.findtext(_d(name)) if summary is not None else None
    reference = invoice.find(_d("invoiceReference"))
    lines = invoice.findall(_path("invoiceLines", "line"))
    modification_index = reference.findtext(_d("modificationIndex")) if reference is not None else None
    return InvoiceFacts(
        number=document.findtext(_d("invoiceNumber")),
        issue_date=document.findtext(_d("invoiceIssueDate")),
        completeness=document.findtext(_d("completenessIndicator")) in ("true", "1"),
        batch_index=batch_index,
        category=detail.findtext(_d("invoiceCategory")),
        supplier_tax_number=_tax_number(supplier.find(_d("supplierTaxNumber"))),
        supplier_group_member=_tax_number(supplier.find(_d("groupMemberTaxNumber"))),
        supplier_name=supplier.findtext(_d("supplierName")),
        customer_tax_number=_tax_number(customer_tax),
        customer_group_member=_tax_number(customer_tax.find(_d("groupMemberTaxNumber"))
                                          if customer_tax is not None else None),
        customer_name=customer.findtext(_d("customerName")) if customer is not None else None,
        payment_method=detail.findtext(_d("paymentMethod")),
        payment_date=detail.findtext(_d("paymentDate")),
        appearance=detail.findtext(_d("invoiceAppearance")),
        delivery_date=detail.findtext(_d("invoiceDeliveryDate")),
        currency=detail.findtext(_d("currencyCode")),
        net_amount=amount("invoiceNetAmount"),
        net_amount_huf=amount("invoiceNetAmountHUF"),
        vat_amount=amount("invoiceVatAmount"),
        vat_amount_huf=amount("invoiceVatAmountHUF"),
        original_number=reference.findtext(_d("originalInvoiceNumber")) if reference is not None else None,
        modify_without_master=(reference.findtext(_d("modifyWithoutMaster")) in ("true", "1")
                               if reference is not None else None),
        modification_index=int(modification_index) if modification_index else None,
        max_line_number=max((int(line.findtext(_d("lineNumber"))) for line in lines), default=None),
        new_created_lines=_created_line_ranges(lines),
    )


def read_invoice_facts(document):
    """The facts of each invoice in a schema-valid InvoiceData document."""
    main = document.find(_d("invoiceMain"))
    invoice = main.find(_d("invoice"))
    if invoice is not None:
        return [_one_invoice(document, invoice, None)]
    return [_one_invoice(document, batch.find(_d("invoice")), int(batch.findtext(_d("batchIndex"))))
            for batch in main.findall(_d("batchInvoice"))]
