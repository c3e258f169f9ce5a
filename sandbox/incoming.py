"""The incoming invoices the sandbox holds from its start: fictitious
suppliers' invoices to the user's tax number, as INBOUND queries find
them. One was sent compressed; two suppliers used the same number, as
happens, so that the supplier's tax number tells them apart."""

import base64
import datetime
import gzip

from lxml import etree

from .invoice_facts import read_invoice_facts
from .ledger import Stored
from .sample_invoices import Party, sample_invoice
from .taxpayers import KALAPACS, KOVACS, NAPRAFORGO, find_taxpayer

# number, supplier, days before today it was issued, hours before the start it was reported,
# currency and its rate, payment method, sent compressed
INCOMING = (
    ("KAL-2026-00417", KALAPACS, 9, 200, "HUF", "1", "TRANSFER", False),
    ("NAP/2026/1189", NAPRAFORGO, 4, 90, "EUR", "390.5", "TRANSFER", True),
    ("2026/000123", KALAPACS, 2, 40, "HUF", "1", "CASH", False),
    ("2026/000123", KOVACS, 1, 20, "HUF", "1", "CARD", False),
)


def incoming_invoices(user, started):
    """Stored INBOUND invoices to `user`'s tax number, relative to the start time."""
    own = find_taxpayer(user.tax_number)
    customer = Party(user.tax_number, "2", "41", own.party.name if own else "Sandbox Vevő Kft.")
    invoices = []
    for number, supplier, days, hours, currency, rate, payment, compressed in INCOMING:
        issued = (started - datetime.timedelta(days=days)).date().isoformat()
        document = sample_invoice(number, issued, supplier, customer, currency, rate, payment)
        content = gzip.compress(document, compresslevel=1, mtime=0) if compressed else document
        for facts in read_invoice_facts(etree.fromstring(document)):
            invoices.append(Stored(facts, "CREATE", "INBOUND", base64.b64encode(content).decode("ascii"), compressed,
                                   started - datetime.timedelta(hours=hours), f"{supplier.tax_number[:6]}xml"))
    return invoices
