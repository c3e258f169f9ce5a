"""What the service checks and answers. Its digests, checksum and cipher
come straight from Python's standard library and the cryptography package,
independent of the client's own code."""

import base64
import datetime
import hashlib
import os
import re
import secrets
import threading
import zlib
from dataclasses import dataclass, field

from cryptography.hazmat.primitives import padding
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
from lxml import etree

from . import answers

API = "{http://schemas.nav.gov.hu/OSA/1.0/api}"
DECLARATION = b'<?xml version="1.0" encoding="UTF-8"?>'
TIMESTAMP_WINDOW = datetime.timedelta(minutes=5)
TOKEN_LIFETIME = datetime.timedelta(minutes=5)
ENTITY_ID = re.compile(r"[+a-zA-Z0-9_]{1,30}")


def default_schema_dir():
    here = os.path.dirname(os.path.abspath(__file__))
    return os.environ.get("INVOICE_REPORT_SCHEMA_DIR",
                          os.path.join(here, "..", "..", "shared", "service-schema-1.1"))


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


def sha512_upper(text):
    return hashlib.sha512(text.encode("utf-8")).hexdigest().upper()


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
    results: list = field(default_factory=list)


class Service:
    """The service's state: one technical user, the tokens it issued, the
    transactions it took. Safe to call from the server's threads."""

    def __init__(self, user=None, schema_dir=None):
        self.user = user or TechnicalUser()
        schema_dir = schema_dir or default_schema_dir()
        self.api_schema = _load_schema(os.path.join(schema_dir, "invoiceApi.xsd"))
        self.data_schema = _load_schema(os.path.join(schema_dir, "invoiceData.xsd"))
        self._lock = threading.Lock()
        self._tokens = {}  # token -> expiry
        self._transactions = {}

    @property
    def validates_schema(self):
        return self.api_schema is not None

    # Each handler takes the request's raw bytes and returns an Answer.
    def token_exchange(self, body, prefix=""):
        """`prefix` writes the answer's elements with that namespace prefix."""
        return self._answer(body, "TokenExchangeRequest",
                            lambda document, request_id: self._token_exchange(request_id, prefix))

    def manage_invoice(self, body):
        return self._answer(body, "ManageInvoiceRequest", self._manage_invoice)

    def query_invoice_status(self, body):
        return self._answer(body, "QueryInvoiceStatusRequest", self._query_invoice_status)

    def _answer(self, body, root_name, handler):
        request_id = ""
        try:
            document = self._parse(body, root_name)
            request_id = document.findtext(f"{API}header/{API}requestId") or ""
            self._check_security(document)
            return Answer(200, handler(document, request_id))
        except Rejected as rejected:
            return Answer(rejected.status, answers.general_error(request_id, rejected.error_code, rejected.message),
                          rejected.error_code)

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
        if document.tag != API + root_name:
            raise Rejected(400, "INVALID_REQUEST", f"Expected {root_name}, got {etree.QName(document).localname}.")
        if self.api_schema is not None and not self.api_schema.validate(document):
            raise Rejected(400, "SCHEMA_VIOLATION", str(self.api_schema.error_log.last_error.message))
        return document

    def _check_security(self, document):
        user = document.find(f"{API}user")
        text = lambda name: (user.findtext(API + name) if user is not None else None) or ""
        header_text = lambda name: document.findtext(f"{API}header/{API}{name}") or ""
        if (text("login") != self.user.login or text("passwordHash") != sha512_upper(self.user.password)
                or text("taxNumber") != self.user.tax_number):
            raise Rejected(401, "INVALID_SECURITY_USER", "Invalid login, password or tax number.")
        request_id = header_text("requestId")
        if not ENTITY_ID.fullmatch(request_id):
            raise Rejected(400, "INVALID_REQUEST", "The request ID has not the service's form.")
        stamp = header_text("timestamp")
        try:
            moment = datetime.datetime.strptime(stamp, "%Y-%m-%dT%H:%M:%S.%fZ").replace(tzinfo=datetime.timezone.utc)
        except ValueError:
            raise Rejected(400, "INVALID_REQUEST", "The timestamp cannot be read.")
        if abs(datetime.datetime.now(datetime.timezone.utc) - moment) > TIMESTAMP_WINDOW:
            raise Rejected(400, "INVALID_REQUEST", "The timestamp is more than 5 minutes away from now.")
        checksums = "".join(str(zlib.crc32(invoice.encode("ascii")) & 0xFFFFFFFF)
                            for invoice in (element.text or "" for element in document.iter(API + "invoice")))
        expected = sha512_upper(request_id + re.sub(r"\D", "", stamp)[:14] + self.user.signing_key + checksums)
        if text("requestSignature") != expected:
            raise Rejected(401, "INVALID_REQUEST_SIGNATURE", "The request signature is not valid.")

    def _token_exchange(self, request_id, prefix):
        token = "SBX-" + secrets.token_hex(12)
        now = datetime.datetime.now(datetime.timezone.utc)
        with self._lock:
            self._tokens[token] = now + TOKEN_LIFETIME
        return answers.token_exchange(request_id, encrypt_token(token, self.user.exchange_key), now,
                                      now + TOKEN_LIFETIME, prefix)

    def _manage_invoice(self, document, request_id):
        token = document.findtext(API + "exchangeToken") or ""
        now = datetime.datetime.now(datetime.timezone.utc)
        with self._lock:
            expiry = self._tokens.pop(token, None)  # each token is good for one use
        if expiry is None or expiry < now:
            raise Rejected(400, "INVALID_EXCHANGE_TOKEN", "The exchange token is unknown, used or expired.")
        results = []
        for operation in document.iter(API + "invoiceOperation"):
            index = int(operation.findtext(API + "index"))
            results.append((index, *self._check_invoice(operation.findtext(API + "invoice") or "")))
        transaction_id = "SBX" + secrets.token_hex(8).upper()
        with self._lock:
            self._transactions[transaction_id] = Transaction(results)
        return answers.manage_invoice(request_id, transaction_id)

    def _check_invoice(self, encoded):
        try:
            invoice = etree.fromstring(base64.b64decode(encoded, validate=True), _safe_parser())
        except (ValueError, etree.XMLSyntaxError) as error:
            return "ABORTED", [("ERROR", "INVALID_INVOICE", f"The invoice is not well-formed XML: {error}")]
        if self.data_schema is not None and not self.data_schema.validate(invoice):
            return "ABORTED", [("ERROR", "SCHEMA_VIOLATION", str(self.data_schema.error_log.last_error.message))]
        return "DONE", []

    def _query_invoice_status(self, document, request_id):
        transaction_id = document.findtext(API + "transactionId") or ""
        if not ENTITY_ID.fullmatch(transaction_id):
            raise Rejected(400, "INVALID_REQUEST", "The transaction ID has not the service's form.")
        with self._lock:
            transaction = self._transactions.get(transaction_id)
        return answers.query_invoice_status(request_id, transaction.results if transaction else [])
