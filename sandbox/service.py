"""What the service checks and answers. Its digests, checksum and cipher
come straight from Python's standard library and the cryptography package,
independent of the client's own code."""

import base64
import datetime
import os
import random
import re
import secrets
import sys
import threading
import time
import zlib
from collections import Counter
from dataclasses import dataclass

from cryptography.hazmat.primitives import padding
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
from lxml import etree

from . import business_rules, queries, warning_rules
from .rule_severities import ERROR, severity_of
from .answers import FORMS, ProcessingResult, Writer
from .incoming import incoming_invoices
from .interfaces import ANNUL_3_0, INTERFACES, SHARED, sha512_upper, signature_v1_1, signature_v3_0
from .invoice_facts import read_invoice_facts
from .ledger import APPROVED, NOT_VERIFIABLE, PENDING, REJECTED, Item, Ledger, Stored, Transaction
from .refusal import Rejected

DECLARATION = b'<?xml version="1.0" encoding="UTF-8"?>'
# The service takes a request whose timestamp lies within a day of its clock.
TIMESTAMP_WINDOW = datetime.timedelta(days=1)
# It refuses a request body over 10 MB, and an invoice over 15 MB before
# any compression.
MAX_REQUEST_BYTES = 10 * 1024 * 1024
MAX_INVOICE_BYTES = 15 * 1024 * 1024
TOKEN_LIFETIME = datetime.timedelta(minutes=5)
ENTITY_ID = re.compile(r"[+a-zA-Z0-9_]{1,30}")
# What 3.0 requires of each digest, and the error code of another cryptoType.
CRYPTO_TYPES = {"passwordHash": ("SHA-512", "INVALID_PASSWORD_HASH_CRYPTO"),
                "requestSignature": ("SHA3-512", "INVALID_REQUEST_SIGNATURE_HASH_CRYPTO")}
# A request carries at most 100 invoices or annulments.
MAX_OPERATIONS = 100
# The service's page of a query answer.
PAGE_SIZE = 100
GZIP_MAGIC = b"\x1f\x8b"
# The schema files import each other by namespace only: an entry point
# names where each one lies, for the annulment document.
ANNULMENT_ENTRY = f"""<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:import namespace="http://schemas.nav.gov.hu/NTCA/1.0/common" schemaLocation="common.xsd"/>
  <xs:import namespace="http://schemas.nav.gov.hu/OSA/3.0/base" schemaLocation="invoiceBase.xsd"/>
  <xs:import namespace="{ANNUL_3_0}" schemaLocation="invoiceAnnulment.xsd"/>
</xs:schema>"""


def default_schema_dir(interface):
    return os.environ.get("INVOICE_REPORT_SCHEMA_DIR") if interface.name == "1.1" and \
        os.environ.get("INVOICE_REPORT_SCHEMA_DIR") else os.path.join(SHARED, interface.schema_dir)


@dataclass
class TechnicalUser:
    login: str = "sandboxuser01"
    password: str = "sandbox-password"
    signing_key: str = "sandbox-signing-key-0001"
    exchange_key: str = "SandboxExchKey16"
    tax_number: str = "12345678"
    # The taxpayers whose legal successor this user's taxpayer is: the
    # user may act for them (3.0's predecessorTaxNumber).
    predecessor_tax_numbers: tuple = ("11335577",)


@dataclass
class Answer:
    status: int
    body: str
    error_code: str = ""


def encrypt_token(token, exchange_key):
    key = exchange_key.encode("cp1250", errors="replace")[:16].ljust(16, b"\0")
    padder = padding.PKCS7(128).padder()
    plain = padder.update(token.encode("cp1250")) + padder.finalize()
    encryptor = Cipher(algorithms.AES(key), modes.ECB()).encryptor()
    return base64.b64encode(encryptor.update(plain) + encryptor.finalize()).decode("ascii")


def _safe_parser():
    return etree.XMLParser(resolve_entities=False, no_network=True, load_dtd=False, huge_tree=False)


def _load_schema(path):
    if not os.path.exists(path):
        return None
    return etree.XMLSchema(etree.parse(path, _safe_parser()))


def _load_annulment_schema(schema_dir):
    if not os.path.exists(os.path.join(schema_dir, "invoiceAnnulment.xsd")):
        return None
    entry = etree.fromstring(ANNULMENT_ENTRY.encode(), _safe_parser(),
                             base_url=os.path.join(os.path.abspath(schema_dir), "annulment-entry.xsd"))
    return etree.XMLSchema(entry)


def _now_to_the_millisecond():
    """The time the service records: its answers and queries are to the millisecond."""
    now = datetime.datetime.now(datetime.timezone.utc)
    return now.replace(microsecond=now.microsecond // 1000 * 1000)


def _decoded(encoded):
    """The bytes of a Base64 text, or None."""
    try:
        return base64.b64decode(encoded, validate=True)
    except ValueError:
        return None


class Service:
    """The service's state: one technical user, the tokens it issued, the
    request IDs it saw, and the ledger of transactions and invoices. Safe
    to call from the server's threads.

    `processing_delay`: seconds after a submission during which status
    queries say RECEIVED, then PROCESSING, before the final status, as the
    real service answers while it processes; its invoices are found by the
    queries after that.

    `answer_form` (3.0): "alternate" switches between the service's two
    answer forms from answer to answer, starting with one that `form_seed`
    chooses (logged on standard error); or one of FORMS pins it.

    `page_size` (3.0): the rows of a query answer's page, 100 as the
    service's; smaller ones show paging with a few rows."""

    def __init__(self, user=None, schema_dir=None, interface="1.1", processing_delay=0.0, answer_form="alternate",
                 form_seed=None, page_size=PAGE_SIZE):
        self.user = user or TechnicalUser()
        self.interface = INTERFACES[interface]
        if answer_form != "alternate" and answer_form not in FORMS:
            raise ValueError(f"unknown answer form {answer_form}")
        if page_size < 1:
            raise ValueError("the page size must be 1 or more")
        self.answer_form = answer_form
        self.form_seed = random.randrange(1 << 30) if form_seed is None else form_seed
        self._form_index = random.Random(self.form_seed).randrange(len(FORMS))
        if self.interface.name == "3.0" and answer_form == "alternate":
            print(f"sandbox: 3.0 answer forms alternate, starting with {FORMS[self._form_index]} "
                  f"(seed {self.form_seed})", file=sys.stderr)
        self.processing_delay = processing_delay
        self.page_size = page_size
        schema_dir = schema_dir or default_schema_dir(self.interface)
        self.api_schema = _load_schema(os.path.join(schema_dir, self.interface.api_schema))
        self.data_schema = _load_schema(os.path.join(schema_dir, self.interface.data_schema))
        self.annulment_schema = _load_annulment_schema(schema_dir) if self.v3 else None
        self._lock = threading.Lock()
        self._tokens = {}  # token -> expiry
        self.issued_token = None  # the text of every token issued, where a test sets one
        self._request_ids = set()
        self.ledger = Ledger()
        if self.v3:
            self.ledger.invoices.extend(incoming_invoices(self.user, _now_to_the_millisecond()))

    def next_writer(self, prefix=""):
        """The writer of the next answer: in 3.0, in the next answer form."""
        if not self.v3:
            return Writer(self.interface, prefix)
        if self.answer_form != "alternate":
            return Writer(self.interface, form=self.answer_form)
        with self._lock:
            form = FORMS[self._form_index]
            self._form_index = (self._form_index + 1) % len(FORMS)
        return Writer(self.interface, form=form)

    @property
    def validates_schema(self):
        return self.api_schema is not None

    @property
    def v3(self):
        return self.interface.name == "3.0"

    def handle(self, endpoint, body, prefix=""):
        """The answer to a request's raw bytes at an endpoint name."""
        handler = {"tokenExchange": self._token_exchange,
                   "manageInvoice": self._manage_invoice,
                   "manageAnnulment": self._manage_annulment,
                   "queryInvoiceStatus": self._query_status,
                   "queryTransactionStatus": self._query_status,
                   "queryTransactionList": self._query_transaction_list,
                   "queryTaxpayer": self._query("QueryTaxpayerResponse", lambda d: queries.taxpayer(d)),
                   "queryInvoiceDigest": self._query("QueryInvoiceDigestResponse", lambda d: queries.invoice_digest(
                       self._valid_invoices(), d, self.page_size)),
                   "queryInvoiceData": self._query("QueryInvoiceDataResponse", lambda d: queries.invoice_data(
                       self._valid_invoices(), d)),
                   "queryInvoiceCheck": self._query("QueryInvoiceCheckResponse", lambda d: queries.invoice_check(
                       self._valid_invoices(), d)),
                   "queryInvoiceChainDigest": self._query("QueryInvoiceChainDigestResponse",
                                                          lambda d: queries.chain_digest(self._valid_invoices(), d,
                                                                                         self.page_size)),
                   }[endpoint]
        return self._answer(body, self.interface.roots[endpoint], handler, self.next_writer(prefix))

    def _answer(self, body, root_name, handler, writer):
        request_id, software = "", None
        try:
            if len(body) > MAX_REQUEST_BYTES:
                raise Rejected(400, "INVALID_REQUEST", "The request is larger than 10 MB.")
            document = self._parse(body, root_name)
            request_id = self._header_text(document, "requestId")
            software = self._software_of(document)
            self._validate(document)
            self._check_security(document)
            return Answer(200, handler(document, request_id, software, writer))
        except Rejected as rejected:
            if self.v3 and rejected.error_code == "INVALID_REQUEST" and request_id == "" and software is None:
                return Answer(rejected.status, writer.general_exception(rejected.error_code, rejected.message),
                              rejected.error_code)
            return Answer(rejected.status,
                          writer.general_error(request_id, rejected.error_code, rejected.message, software,
                                               rejected.technical),
                          rejected.error_code)

    def _header_text(self, document, name):
        return document.findtext(f"{self.interface.qc('header')}/{self.interface.qc(name)}") or ""

    def _software_of(self, document):
        software = document.find(self.interface.q("software"))
        if software is None or not self.v3:
            return None
        return {etree.QName(child).localname: child.text or "" for child in software}

    def _parse(self, body, root_name):
        if not body.startswith(DECLARATION):
            raise Rejected(400, "INVALID_REQUEST", "The request must begin with the UTF-8 XML declaration.")
        try:
            body.decode("utf-8")
            document = etree.fromstring(body, _safe_parser())
        except (UnicodeDecodeError, etree.XMLSyntaxError) as error:
            raise Rejected(400, "INVALID_REQUEST", f"The request is not well-formed XML: {error}")
        if document.getroottree().docinfo.doctype:
            raise Rejected(400, "INVALID_REQUEST", "A document type declaration is not allowed.")
        if document.tag != self.interface.q(root_name):
            raise Rejected(400, "INVALID_REQUEST", f"Expected {root_name} of interface {self.interface.name}, "
                                                   f"got {document.tag}.")
        return document

    def _validate(self, document):
        """Against the API schema: 1.1 answers SCHEMA_VIOLATION; 3.0 answers
        INVALID_REQUEST with the schema's message as a technical message."""
        if self.api_schema is None or self.api_schema.validate(document):
            return
        message = str(self.api_schema.error_log.last_error.message)
        if self.v3:
            raise Rejected(400, "INVALID_REQUEST", "The request does not match the service's schema.",
                           [("ERROR", "SCHEMA_VIOLATION", message)])
        raise Rejected(400, "SCHEMA_VIOLATION", message)

    def _check_security(self, document):
        user = document.find(self.interface.qc("user"))
        element = lambda name: user.find(self.interface.qc(name)) if user is not None else None
        text = lambda name: (element(name).text if element(name) is not None else None) or ""
        if self.v3 and self._header_text(document, "requestVersion") != "3.0":
            raise Rejected(400, "INVALID_REQUEST_VERSION", "The request version must be 3.0 on this endpoint.")
        if self.v3 and self._header_text(document, "headerVersion") != "1.0":
            raise Rejected(400, "INVALID_HEADER_VERSION", "The header version must be 1.0.")
        if self.v3:
            for name, (expected, error_code) in CRYPTO_TYPES.items():
                found = element(name).get("cryptoType") if element(name) is not None else None
                if found != expected:
                    raise Rejected(400, error_code, f"The {name} must have cryptoType {expected}.")
        if (text("login") != self.user.login or text("passwordHash") != sha512_upper(self.user.password)
                or text("taxNumber") != self.user.tax_number):
            raise Rejected(400, "INVALID_SECURITY_USER", "Invalid login, password or tax number.")
        if self.v3 and element("predecessorTaxNumber") is not None \
                and text("predecessorTaxNumber") not in self.user.predecessor_tax_numbers:
            raise Rejected(400, "INVALID_PREDECESSOR_TAX_NUMBER",
                           "The taxpayer is not a legal successor of the predecessor named.")
        request_id = self._header_text(document, "requestId")
        if not ENTITY_ID.fullmatch(request_id):
            raise Rejected(400, "INVALID_REQUEST", "The request ID has not the service's form.")
        stamp = self._header_text(document, "timestamp")
        try:
            moment = datetime.datetime.strptime(stamp, "%Y-%m-%dT%H:%M:%S.%fZ").replace(tzinfo=datetime.timezone.utc)
        except ValueError:
            raise Rejected(400, "INVALID_REQUEST", "The timestamp cannot be read.")
        if abs(datetime.datetime.now(datetime.timezone.utc) - moment) > TIMESTAMP_WINDOW:
            raise Rejected(400, "INVALID_TIMESTAMP", "The timestamp is more than a day away from the service's clock.")
        signature_time = re.sub(r"\D", "", stamp)[:14]
        if self.v3:
            operations = self._operations_in_sequence(document)
            expected = signature_v3_0(request_id, signature_time, self.user.signing_key,
                                      [(operation, data) for _, operation, data, _ in operations])
        else:
            invoices = [("", element.text or "") for element in document.iter(self.interface.q("invoice"))]
            expected = signature_v1_1(request_id, signature_time, self.user.signing_key, invoices)
        if text("requestSignature") != expected:
            raise Rejected(400, "INVALID_REQUEST_SIGNATURE", "The request signature is not valid.")
        if self.v3:
            with self._lock:
                seen = request_id in self._request_ids
                self._request_ids.add(request_id)
            if seen:
                raise Rejected(400, "REQUEST_ID_NOT_UNIQUE", "The request ID has been used before.")

    def _operations_in_sequence(self, document):
        """(index, operation, data, element) of each 3.0 invoice or annulment
        operation; the indexes must run 1, 2, ... A query has none."""
        q = self.interface.q
        found = [(item, "invoiceData") for item in
                 document.iterfind(f"{q('invoiceOperations')}/{q('invoiceOperation')}")]
        found += [(item, "invoiceAnnulment") for item in
                  document.iterfind(f"{q('annulmentOperations')}/{q('annulmentOperation')}")]
        if len(found) > MAX_OPERATIONS:
            raise Rejected(400, "INVALID_REQUEST", f"A request carries at most {MAX_OPERATIONS} operations, "
                                                   f"this one {len(found)}.")
        operations = []
        for number, (item, data_name) in enumerate(found, 1):
            index = item.findtext(q("index"))
            if index != str(number):
                raise Rejected(400, "INDEX_NOT_SEQUENTIAL",
                               f"The operations' indexes must run 1, 2, ...; operation {number} has {index}.")
            operation = item.findtext(q("invoiceOperation")) or item.findtext(q("annulmentOperation")) or ""
            operations.append((number, operation, item.findtext(q(data_name)) or "", item))
        return operations

    def _take_token(self, document):
        """The request's exchange token, each good for one use within its lifetime."""
        token = document.findtext(self.interface.q("exchangeToken")) or ""
        now = datetime.datetime.now(datetime.timezone.utc)
        with self._lock:
            expiry = self._tokens.pop(token, None)
        if expiry is None or expiry < now:
            raise Rejected(400, "INVALID_EXCHANGE_TOKEN", "The exchange token is unknown, used or expired.")

    def _token_exchange(self, document, request_id, software, writer):
        token = self.issued_token or "SBX-" + secrets.token_hex(12)
        now = datetime.datetime.now(datetime.timezone.utc)
        with self._lock:
            self._tokens[token] = now + TOKEN_LIFETIME
        return writer.token_exchange(request_id, encrypt_token(token, self.user.exchange_key), now,
                                     now + TOKEN_LIFETIME, software)

    @staticmethod
    def _new_transaction_id():
        return "SBX" + secrets.token_hex(8).upper()

    # --- manageInvoice -----------------------------------------------------------

    def _manage_invoice(self, document, request_id, software, writer):
        q = self.interface.q
        self._take_token(document)
        compressed = False
        if self.v3:
            compressed = document.findtext(f"{q('invoiceOperations')}/{q('compressedContent')}") in ("true", "1")
            operations = self._operations_in_sequence(document)
        else:
            operations = [(int(item.findtext(q("index"))), "CREATE", item.findtext(q("invoice")) or "", item)
                          for item in document.iter(q("invoiceOperation"))]
        items, documents = [], []
        for index, operation, data, element in operations:
            item = Item(index, operation, data)
            content = self._invoice_bytes(item, compressed)
            documents.append(self._check_invoice(item, content))
            items.append((item, element))
        transaction = Transaction(self._new_transaction_id(), _now_to_the_millisecond(),
                                  self.user.login, compressed, [item for item, _ in items])
        with self._lock:
            if self.v3:
                self._process_invoices(transaction, items, documents, document)
            self.ledger.transactions[transaction.transaction_id] = transaction
        for item in transaction.items:
            if item.gzip_xfl is not None:
                print(f"sandbox: {transaction.transaction_id} index {item.index}: gzip XFL {item.gzip_xfl}",
                      file=sys.stderr)
        return writer.manage_invoice(request_id, transaction.transaction_id, software)

    def _invoice_bytes(self, item, compressed):
        """The invoice's bytes, uncompressed; None (the item aborted) when
        they cannot be read. Notes a gzip header's XFL byte."""
        data = _decoded(item.data)
        if data is None:
            item.abort("INVALID_INVOICE", "The invoice data is not Base64.")
            return None
        if compressed:
            if data[:2] == GZIP_MAGIC and len(data) > 8:
                item.gzip_xfl = data[8]
            try:
                inflater = zlib.decompressobj(16 + zlib.MAX_WBITS)  # gzip only
                data = inflater.decompress(data, MAX_INVOICE_BYTES + 1)
            except zlib.error as error:
                item.abort("DECOMPRESSION_ERROR", f"The invoice data cannot be decompressed: {error}")
                return None
            if not inflater.eof and len(data) <= MAX_INVOICE_BYTES:
                item.abort("DECOMPRESSION_ERROR", "The invoice data ends before its compressed stream does.")
                return None
        if len(data) > MAX_INVOICE_BYTES:
            raise Rejected(400, "INVALID_REQUEST", "An invoice is larger than 15 MB uncompressed.")
        return data

    def _check_invoice(self, item, invoice):
        """The invoice's parsed document when it is valid; None, the item aborted, when not."""
        if invoice is None:
            return None
        try:
            document = etree.fromstring(invoice, _safe_parser())
        except etree.XMLSyntaxError as error:
            item.abort("INVALID_INVOICE", f"The invoice is not well-formed XML: {error}")
            return None
        if self.data_schema is not None and not self.data_schema.validate(document):
            item.abort("SCHEMA_VIOLATION", str(self.data_schema.error_log.last_error.message))
            return None
        return document

    def _check_business_rules(self, item, invoice, element, request):
        """The service's business validations of the invoice and what the
        request sent beside it: an ERROR aborts the index, a WARN is answered
        beside it; a technical finding aborts it with no business message."""
        sent_hash = element.find(self.interface.q("electronicInvoiceHash"))
        predecessor = request.findtext(f"{self.interface.qc('user')}/{self.interface.qc('predecessorTaxNumber')}")
        context = business_rules.Request(
            operation=item.operation,
            tax_numbers=tuple(number for number in (self.user.tax_number, predecessor) if number),
            electronic_hash=(sent_hash.text or "", sent_hash.get("cryptoType")) if sent_hash is not None else None,
            invoice_base64=item.data,
            today=datetime.datetime.now(datetime.timezone.utc).date())
        found = business_rules.findings(invoice, context)
        technical = [finding for finding in found if finding.kind == business_rules.TECHNICAL]
        for finding in technical:
            item.abort(finding.code, finding.message)
        if technical:
            return
        for finding in found + warning_rules.findings(invoice, context):
            answer = item.refuse if severity_of(finding.code) == ERROR else item.warn
            answer(finding.code, finding.message, {"tag": finding.tag, "value": finding.value, "line": finding.line,
                                                   "originalInvoiceNumber": finding.original_number})

    def _process_invoices(self, transaction, items, documents, request):
        """The service's processing after it answered (under the lock): the
        checks across indexes and against what it holds, then each index's
        own validations, then the invoices of each index that reached DONE
        stored for the queries."""
        facts = {}
        for (item, _), document in zip(items, documents):
            try:
                facts[item.index] = read_invoice_facts(document) if document is not None else []
            except (AttributeError, TypeError, ValueError):  # only without the data schema
                facts[item.index] = []
            if facts[item.index]:
                item.number = facts[item.index][0].number
        numbers = Counter(item.number for item, _ in items if item.number is not None)
        for item, _ in items:
            if item.status == "ABORTED":
                continue
            batches = [f for f in facts[item.index] if f.batch_index is not None]
            if numbers[item.number] > 1:
                item.abort("DUPLICATE_IN_REQUEST", f"The invoice number {item.number} is in the request more than once.")
            elif batches and len(items) > 1:
                item.abort("MULTIPLE_INDICES_WITH_BATCH_INVOICE_FOUND",
                           "A batch modification must be the only invoice of its request.")
            elif any(self.ledger.pending_annulment_of(number) for number in
                     {item.number, *(f.original_number for f in facts[item.index] if f.original_number)}):
                item.abort("ANNULMENT_IN_PROGRESS", "A technical annulment of this invoice awaits approval.")
        for (item, element), document in zip(items, documents):
            if item.status == "DONE" and self.data_schema is not None:  # the rules read a schema-valid invoice
                self._check_business_rules(item, document, element, request)
        visible_from = transaction.received + self.processing_delay
        for item, element in items:
            if item.status != "DONE":
                continue
            electronic_hash = element.find(self.interface.q("electronicInvoiceHash"))
            for invoice_facts in facts[item.index]:
                self.ledger.invoices.append(Stored(
                    invoice_facts, item.operation, "OUTBOUND", item.data, transaction.compressed,
                    transaction.ins_date, transaction.user, transaction.transaction_id, item.index,
                    (electronic_hash.text, dict(electronic_hash.attrib)) if electronic_hash is not None else None,
                    visible_from))

    # --- manageAnnulment -----------------------------------------------------------

    def _manage_annulment(self, document, request_id, software, writer):
        self._take_token(document)
        items = [Item(index, operation, data) for index, operation, data, _ in self._operations_in_sequence(document)]
        transaction = Transaction(self._new_transaction_id(), _now_to_the_millisecond(),
                                  self.user.login, False, items, annulment=True)
        with self._lock:
            for item in items:
                self._check_annulment(item)
                if item.status == "DONE":
                    transaction.annulled_references.append(item.number)
            aborted = any(item.status == "ABORTED" for item in items)
            transaction.verification = NOT_VERIFIABLE if aborted else PENDING
            if aborted:
                transaction.annulled_references = []
            self.ledger.transactions[transaction.transaction_id] = transaction
        return writer.manage_invoice(request_id, transaction.transaction_id, software, "ManageAnnulmentResponse")

    def _check_annulment(self, item):
        """The service's processing of one annulment (under the lock)."""
        content = _decoded(item.data)
        try:
            annulment = etree.fromstring(content, _safe_parser()) if content is not None else None
        except etree.XMLSyntaxError as error:
            return item.abort("SCHEMA_VIOLATION", f"The annulment is not well-formed XML: {error}")
        if annulment is None:
            return item.abort("SCHEMA_VIOLATION", "The annulment is not Base64.")
        if annulment.tag != "{" + ANNUL_3_0 + "}InvoiceAnnulment":
            return item.abort("SCHEMA_VIOLATION", f"Expected InvoiceAnnulment, got {annulment.tag}.")
        if self.annulment_schema is not None and not self.annulment_schema.validate(annulment):
            return item.abort("SCHEMA_VIOLATION", str(self.annulment_schema.error_log.last_error.message))
        reference = annulment.findtext("{" + ANNUL_3_0 + "}annulmentReference")
        item.number = reference
        if self.ledger.pending_annulment_of(reference):
            return item.abort("ANNULMENT_IN_PROGRESS", f"An annulment of {reference} awaits approval.")
        if not any(stored.direction == "OUTBOUND" and stored.facts.number == reference and not stored.annulled
                   for stored in self.ledger.invoices):
            return item.abort("INVALID_ANNULMENT_REFERENCE",
                              f"No invoice {reference} of the user has been processed (DONE) to annul.")

    def decide_annulment(self, transaction_id, approve):
        """What the taxpayer does on the web interface: approves or rejects
        a pending annulment. An approved one annuls the invoices (and their
        modifications), which the queries then no longer find. Returns the
        new verification status, or raises KeyError or ValueError."""
        with self._lock:
            transaction = self.ledger.transactions[transaction_id]
            if transaction.verification != PENDING:
                raise ValueError(f"{transaction_id} is not an annulment awaiting approval "
                                 f"({transaction.verification or 'an invoice submission'})")
            transaction.verification = APPROVED if approve else REJECTED
            transaction.decision_date = datetime.datetime.now(datetime.timezone.utc)
            transaction.decision_user = self.user.login
            if approve:
                for stored in self.ledger.invoices:
                    if stored.direction == "OUTBOUND" and (stored.facts.number in transaction.annulled_references or
                                                           stored.facts.original_number in
                                                           transaction.annulled_references):
                        stored.annulled = True
            return transaction.verification

    def transaction(self, transaction_id):
        with self._lock:
            return self.ledger.transactions.get(transaction_id)

    def transactions(self):
        """Every transaction taken, in order."""
        with self._lock:
            return list(self.ledger.transactions.values())

    # --- status and queries --------------------------------------------------------

    def _shown_status(self, transaction, final):
        elapsed = time.monotonic() - transaction.received
        if elapsed < self.processing_delay / 2:
            return "RECEIVED"
        if elapsed < self.processing_delay:
            return "PROCESSING"
        return final

    def _request_status(self, transaction):
        return self._shown_status(transaction, "FINISHED")

    def _query_status(self, document, request_id, software, writer):
        transaction_id = document.findtext(self.interface.q("transactionId")) or ""
        with_original = document.findtext(self.interface.q("returnOriginalRequest")) in ("true", "1")
        if not ENTITY_ID.fullmatch(transaction_id):
            raise Rejected(400, "INVALID_REQUEST", "The transaction ID has not the service's form.")
        with self._lock:
            transaction = self.ledger.transactions.get(transaction_id)
            if transaction is None:
                return writer.status(request_id, [], software)
            results = []
            for item in transaction.items:
                status = self._shown_status(transaction, item.status)
                done = status == item.status
                results.append(ProcessingResult(item.index, status, item.technical if done else [],
                                                item.business if done else [], transaction.compressed,
                                                item.data if with_original else None))
            annulment = None
            if transaction.annulment:
                annulment = (transaction.verification, transaction.decision_date, transaction.decision_user)
        return writer.status(request_id, results, software, annulment)

    def _query_transaction_list(self, document, request_id, software, writer):
        with self._lock:
            transactions = list(self.ledger.transactions.values())
        nodes = queries.transaction_list(transactions, document, self.page_size, self._request_status)
        return writer.answer("QueryTransactionListResponse", request_id, nodes, software)

    def _valid_invoices(self):
        with self._lock:
            return self.ledger.valid_invoices()

    @staticmethod
    def _query(root, answer_of):
        """The handler of a query that answers `root` with the elements `answer_of(document)` gives."""
        def handler(document, request_id, software, writer):
            return writer.answer(root, request_id, answer_of(document), software)
        return handler
