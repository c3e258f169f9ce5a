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
from dataclasses import dataclass, field

from cryptography.hazmat.primitives import padding
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
from lxml import etree

from .answers import FORMS, Writer
from .interfaces import INTERFACES, SHARED, sha512_upper, signature_v1_1, signature_v3_0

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


@dataclass
class Answer:
    status: int
    body: str
    error_code: str = ""


class Rejected(Exception):
    def __init__(self, status, error_code, message):
        super().__init__(message)
        self.status, self.error_code, self.message = status, error_code, message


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


@dataclass
class Transaction:
    received: float
    results: list = field(default_factory=list)


class Service:
    """The service's state: one technical user, the tokens it issued, the
    transactions it took, the request IDs it saw. Safe to call from the
    server's threads.

    `processing_delay`: seconds after a submission during which status
    queries say RECEIVED, then PROCESSING, before the final status, as the
    real service answers while it processes.

    `answer_form` (3.0): "alternate" switches between the service's two
    answer forms from answer to answer, starting with one that `form_seed`
    chooses (logged on standard error); or one of FORMS pins it."""

    def __init__(self, user=None, schema_dir=None, interface="1.1", processing_delay=0.0, answer_form="alternate",
                 form_seed=None):
        self.user = user or TechnicalUser()
        self.interface = INTERFACES[interface]
        if answer_form != "alternate" and answer_form not in FORMS:
            raise ValueError(f"unknown answer form {answer_form}")
        self.answer_form = answer_form
        self.form_seed = random.randrange(1 << 30) if form_seed is None else form_seed
        self._form_index = random.Random(self.form_seed).randrange(len(FORMS))
        if self.interface.name == "3.0" and answer_form == "alternate":
            print(f"sandbox: 3.0 answer forms alternate, starting with {FORMS[self._form_index]} "
                  f"(seed {self.form_seed})", file=sys.stderr)
        self.processing_delay = processing_delay
        schema_dir = schema_dir or default_schema_dir(self.interface)
        self.api_schema = _load_schema(os.path.join(schema_dir, self.interface.api_schema))
        self.data_schema = _load_schema(os.path.join(schema_dir, self.interface.data_schema))
        self._lock = threading.Lock()
        self._tokens = {}  # token -> expiry
        self._transactions = {}
        self._request_ids = set()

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
                   "queryInvoiceStatus": self._query_status,
                   "queryTransactionStatus": self._query_status}[endpoint]
        return self._answer(body, self.interface.roots[endpoint], handler, self.next_writer(prefix))

    def _answer(self, body, root_name, handler, writer):
        request_id, software = "", None
        try:
            if len(body) > MAX_REQUEST_BYTES:
                raise Rejected(400, "INVALID_REQUEST", "The request is larger than 10 MB.")
            document = self._parse(body, root_name)
            request_id = self._header_text(document, "requestId")
            software = self._software_of(document)
            self._check_security(document)
            return Answer(200, handler(document, request_id, software, writer))
        except Rejected as rejected:
            if self.v3 and rejected.error_code == "INVALID_REQUEST" and request_id == "" and software is None:
                return Answer(rejected.status, writer.general_exception(rejected.error_code, rejected.message),
                              rejected.error_code)
            return Answer(rejected.status,
                          writer.general_error(request_id, rejected.error_code, rejected.message, software),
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
        if self.api_schema is not None and not self.api_schema.validate(document):
            raise Rejected(400, "SCHEMA_VIOLATION", str(self.api_schema.error_log.last_error.message))
        return document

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
                                      [(operation, data) for _, operation, data in operations])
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
        """(index, operation, data) of each 3.0 invoice operation; the indexes must run 1, 2, ..."""
        q = self.interface.q
        operations = []
        for number, item in enumerate(document.iterfind(f"{q('invoiceOperations')}/{q('invoiceOperation')}"), 1):
            index = item.findtext(q("index"))
            if index != str(number):
                raise Rejected(400, "INVALID_REQUEST",
                               f"The invoice operations' indexes must run 1, 2, ...; operation {number} has {index}.")
            operations.append((number, item.findtext(q("invoiceOperation")) or "", item.findtext(q("invoiceData")) or ""))
        return operations

    def _token_exchange(self, document, request_id, software, writer):
        token = "SBX-" + secrets.token_hex(12)
        now = datetime.datetime.now(datetime.timezone.utc)
        with self._lock:
            self._tokens[token] = now + TOKEN_LIFETIME
        return writer.token_exchange(request_id, encrypt_token(token, self.user.exchange_key), now,
                                     now + TOKEN_LIFETIME, software)

    def _manage_invoice(self, document, request_id, software, writer):
        q = self.interface.q
        token = document.findtext(q("exchangeToken")) or ""
        now = datetime.datetime.now(datetime.timezone.utc)
        with self._lock:
            expiry = self._tokens.pop(token, None)  # each token is good for one use
        if expiry is None or expiry < now:
            raise Rejected(400, "INVALID_EXCHANGE_TOKEN", "The exchange token is unknown, used or expired.")
        compressed = False
        if self.v3:
            compressed = document.findtext(f"{q('invoiceOperations')}/{q('compressedContent')}") in ("true", "1")
            invoices = [(index, data) for index, _, data in self._operations_in_sequence(document)]
        else:
            invoices = [(int(item.findtext(q("index"))), item.findtext(q("invoice")) or "")
                        for item in document.iter(q("invoiceOperation"))]
        results = [(index, *self._check_invoice(self._invoice_bytes(data, compressed)), compressed, data)
                   for index, data in invoices]
        transaction_id = "SBX" + secrets.token_hex(8).upper()
        with self._lock:
            self._transactions[transaction_id] = Transaction(time.monotonic(), results)
        return writer.manage_invoice(request_id, transaction_id, software)

    @staticmethod
    def _invoice_bytes(encoded, compressed):
        """The invoice's bytes, uncompressed; None when they cannot be read."""
        try:
            data = base64.b64decode(encoded, validate=True)
            if compressed:
                inflater = zlib.decompressobj(16 + zlib.MAX_WBITS)  # gzip only
                data = inflater.decompress(data, MAX_INVOICE_BYTES + 1)
                if not inflater.eof and len(data) <= MAX_INVOICE_BYTES:
                    return None
        except (ValueError, zlib.error):
            return None
        if len(data) > MAX_INVOICE_BYTES:
            raise Rejected(400, "INVALID_REQUEST", "An invoice is larger than 15 MB uncompressed.")
        return data

    def _check_invoice(self, invoice):
        if invoice is None:
            return "ABORTED", [("ERROR", "INVALID_INVOICE", "The invoice data cannot be decoded.")]
        try:
            document = etree.fromstring(invoice, _safe_parser())
        except etree.XMLSyntaxError as error:
            return "ABORTED", [("ERROR", "INVALID_INVOICE", f"The invoice is not well-formed XML: {error}")]
        if self.data_schema is not None and not self.data_schema.validate(document):
            return "ABORTED", [("ERROR", "SCHEMA_VIOLATION", str(self.data_schema.error_log.last_error.message))]
        return "DONE", []

    def _query_status(self, document, request_id, software, writer):
        transaction_id = document.findtext(self.interface.q("transactionId")) or ""
        with_original = document.findtext(self.interface.q("returnOriginalRequest")) in ("true", "1")
        if not ENTITY_ID.fullmatch(transaction_id):
            raise Rejected(400, "INVALID_REQUEST", "The transaction ID has not the service's form.")
        with self._lock:
            transaction = self._transactions.get(transaction_id)
        results = []
        if transaction:
            elapsed = time.monotonic() - transaction.received
            for index, status, messages, compressed, data in transaction.results:
                if elapsed < self.processing_delay / 2:
                    status, messages = "RECEIVED", []
                elif elapsed < self.processing_delay:
                    status, messages = "PROCESSING", []
                results.append((index, status, messages, compressed, data if with_original else None))
        return writer.status(request_id, results, software)
