"""Fictitious 3.0 invoices, made from the shipped sample invoice with other
numbers, dates, parties and terms: the sandbox's incoming invoices, and
invoices for tests and the demo to report. Each one is valid against the
service's data schema."""

import copy
import os
from dataclasses import dataclass
from decimal import Decimal

from lxml import etree

from .interfaces import BASE_3_0, DATA_3_0

SAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "templates-3.0", "1.xml")


@dataclass(frozen=True)
class Party:
    tax_number: str      # the 8-digit taxpayer ID
    vat_code: str
    county_code: str
    name: str


# The sample invoice's own supplier and customer.
SAMPLE_SUPPLIER = Party("12345678", "2", "41", "Árvíztűrő Tükörfúrógép Kft.")
SAMPLE_CUSTOMER = Party("87654321", "2", "13", "Őszibarack Gyümölcsös Bt.")


def _d(name):
    return "{" + DATA_3_0 + "}" + name


def _b(name):
    return "{" + BASE_3_0 + "}" + name


def _set(element, path, value):
    element.find("/".join(_d(name) for name in path.split("/"))).text = value


def _set_party(tax_element, name_element, party):
    tax_element.find(_b("taxpayerId")).text = party.tax_number
    tax_element.find(_b("vatCode")).text = party.vat_code
    tax_element.find(_b("countyCode")).text = party.county_code
    name_element.text = party.name


def _parse_sample():
    parser = etree.XMLParser(resolve_entities=False, no_network=True, load_dtd=False, remove_blank_text=True)
    return etree.parse(SAMPLE, parser).getroot()


_SAMPLE_ROOT = None
# The sample's amounts in the invoice's currency; those in HUF stay.
AMOUNTS_IN_CURRENCY = ("unitPrice", "lineNetAmount", "lineVatAmount", "lineGrossAmountNormal", "vatRateNetAmount",
                       "vatRateVatAmount", "vatRateGrossAmount", "invoiceNetAmount", "invoiceVatAmount",
                       "invoiceGrossAmount")


def _in_currency(invoice, rate):
    for name in AMOUNTS_IN_CURRENCY:
        for element in invoice.iter(_d(name)):
            element.text = str((Decimal(element.text) / rate).quantize(Decimal("0.01")))


def sample_invoice(number, issue_date, supplier=SAMPLE_SUPPLIER, customer=SAMPLE_CUSTOMER, currency="HUF",
                   exchange_rate="1", payment_method="TRANSFER", modifies=None, modification_index=1):
    """The bytes of an InvoiceData document (UTF-8, with its declaration).
    `modifies`: the number of the invoice that this one modifies; it then
    adds a line to it (line 2)."""
    global _SAMPLE_ROOT
    if _SAMPLE_ROOT is None:
        _SAMPLE_ROOT = _parse_sample()
    root = copy.deepcopy(_SAMPLE_ROOT)
    _set(root, "invoiceNumber", number)
    _set(root, "invoiceIssueDate", issue_date)
    invoice = root.find(f"{_d('invoiceMain')}/{_d('invoice')}")
    head = invoice.find(_d("invoiceHead"))
    supplier_info, customer_info = head.find(_d("supplierInfo")), head.find(_d("customerInfo"))
    _set_party(supplier_info.find(_d("supplierTaxNumber")), supplier_info.find(_d("supplierName")), supplier)
    _set_party(customer_info.find(f"{_d('customerVatData')}/{_d('customerTaxNumber')}"),
               customer_info.find(_d("customerName")), customer)
    _set(head, "invoiceDetail/invoiceDeliveryDate", issue_date)
    _set(head, "invoiceDetail/currencyCode", currency)
    _set(head, "invoiceDetail/exchangeRate", exchange_rate)
    _set(head, "invoiceDetail/paymentMethod", payment_method)
    if currency != "HUF":
        _in_currency(invoice, Decimal(exchange_rate))
    if modifies is not None:
        reference = etree.Element(_d("invoiceReference"))
        for name, value in (("originalInvoiceNumber", modifies), ("modifyWithoutMaster", "false"),
                            ("modificationIndex", str(modification_index))):
            etree.SubElement(reference, _d(name)).text = value
        invoice.insert(0, reference)
        line = invoice.find(f"{_d('invoiceLines')}/{_d('line')}")
        _set(line, "lineNumber", "1")
        modification = etree.Element(_d("lineModificationReference"))
        etree.SubElement(modification, _d("lineNumberReference")).text = "2"
        etree.SubElement(modification, _d("lineOperation")).text = "CREATE"
        line.find(_d("lineNumber")).addnext(modification)
    etree.indent(root, space="  ")
    return b'<?xml version="1.0" encoding="UTF-8"?>\n' + etree.tostring(root, encoding="UTF-8", xml_declaration=False) + b"\n"
