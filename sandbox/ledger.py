"""What the service holds across the requests of a sandbox's life: the
transactions it took, with each index's result, and the invoices they
reported (and the incoming ones of other suppliers), which its queries
find. The Service guards it with its lock."""

import datetime
import time
from dataclasses import dataclass, field

# Verification states of an annulment transaction.
NOT_VERIFIABLE = "NOT_VERIFIABLE"
PENDING = "VERIFICATION_PENDING"
APPROVED = "VERIFICATION_DONE"
REJECTED = "VERIFICATION_REJECTED"


@dataclass
class Stored:
    """One invoice the service holds: one of an InvoiceData document, as
    reported (OUTBOUND for the user) or from another supplier (INBOUND)."""
    facts: object              # InvoiceFacts
    operation: str             # CREATE, MODIFY or STORNO
    direction: str             # OUTBOUND or INBOUND
    data: str                  # the document's Base64 text as sent (gzipped when `compressed`)
    compressed: bool
    ins_date: datetime.datetime
    user: str                  # who reported it (insCusUser)
    transaction_id: str = None
    index: int = None
    electronic_hash: tuple = None  # (hash, cryptoType), when one was sent
    visible_from: float = 0.0      # monotonic time from which queries find it (after processing)
    annulled: bool = False

    @property
    def document_key(self):
        """The document it belongs to: one per index of a transaction."""
        return (self.transaction_id, self.index, self.data if self.transaction_id is None else "")


@dataclass
class Item:
    """One index of a transaction, with the result of its processing."""
    index: int
    operation: str             # CREATE, MODIFY, STORNO or ANNUL
    data: str                  # invoiceData or invoiceAnnulment, Base64 as sent
    status: str = "DONE"
    technical: list = field(default_factory=list)   # (resultCode, errorCode, message)
    business: list = field(default_factory=list)    # (resultCode, errorCode, message, pointer or None)
    number: str = None         # the invoice number, or the annulment's reference
    gzip_xfl: int = None       # the gzip header's XFL byte, for a compressed invoice (4: level 1)

    def abort(self, error_code, message):
        self.status = "ABORTED"
        self.technical.append(("ERROR", error_code, message))

    def refuse(self, error_code, message, pointer=None):
        """A blocking business validation: `pointer` is a dict of the
        pointer's elements (tag, value, line, originalInvoiceNumber)."""
        self.status = "ABORTED"
        self.business.append(("ERROR", error_code, message, pointer))

    def warn(self, error_code, message, pointer=None):
        """A warning: answered beside the invoice, which it leaves as it is."""
        self.business.append(("WARN", error_code, message, pointer))


@dataclass
class Transaction:
    transaction_id: str
    ins_date: datetime.datetime
    user: str
    compressed: bool
    items: list
    annulment: bool = False
    received: float = field(default_factory=time.monotonic)
    verification: str = None        # for an annulment: NOT_VERIFIABLE, VERIFICATION_PENDING...
    decision_date: datetime.datetime = None
    decision_user: str = None
    annulled_references: list = field(default_factory=list)


@dataclass
class Ledger:
    transactions: dict = field(default_factory=dict)  # transaction ID -> Transaction, in order taken
    invoices: list = field(default_factory=list)      # Stored, in order reported

    def valid_invoices(self, now=None):
        now = time.monotonic() if now is None else now
        return [invoice for invoice in self.invoices if not invoice.annulled and invoice.visible_from <= now]

    def pending_annulment_of(self, number):
        """The annulment transaction awaiting approval for this invoice number, if any."""
        for transaction in self.transactions.values():
            if transaction.verification == PENDING and number in transaction.annulled_references:
                return transaction
        return None
