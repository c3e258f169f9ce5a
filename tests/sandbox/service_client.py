"""A minimal client of the sandbox's interface 3.0 for its own tests: it
writes each request from the schema's element names, signs it as the
service's documentation says, and reads answers by namespace."""

import base64
import datetime
import gzip
import hashlib
import os
import secrets
import ssl
import sys
import urllib.error
import urllib.request
from xml.sax.saxutils import escape

from cryptography.hazmat.primitives import padding
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
from lxml import etree

SOURCE_DIR = os.environ.get("INVOICE_REPORT_SOURCE_DIR",
                            os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))
sys.path.insert(0, SOURCE_DIR)

from sandbox.interfaces import ANNUL_3_0, V3_0  # noqa: E402
from sandbox.server import Sandbox  # noqa: E402

API, COMMON = V3_0.api, V3_0.common


def sha3(text):
    return hashlib.sha3_512(text.encode("utf-8")).hexdigest().upper()


def utc_now():
    return datetime.datetime.now(datetime.timezone.utc)


def stamp(moment):
    return moment.strftime("%Y-%m-%dT%H:%M:%S.") + f"{moment.microsecond // 1000:03d}Z"


def elements(pairs):
    """XML of (name, content) pairs in the API namespace's default prefix; content is text or pairs."""
    return "".join(f"<{name}>{elements(content) if isinstance(content, list) else escape(str(content))}</{name}>"
                   for name, content in pairs if content is not None)


class Answer:
    def __init__(self, status, body):
        self.status, self.body = status, body
        self.document = etree.fromstring(body)

    def find(self, path):
        """Elements at a path of local names, API or common namespace, whatever the prefixes."""
        steps = "/".join(f"*[local-name()='{name}']" for name in path.split("/"))
        return self.document.xpath(steps)

    def text(self, path):
        found = self.find(path)
        return found[0].text if found else None

    def texts(self, path):
        return [element.text for element in self.find(path)]

    @property
    def error_code(self):
        return self.text("result/errorCode")


class Client:
    def __init__(self, sandbox, user=None):
        self.sandbox = sandbox
        self.user = user or sandbox.service.user
        self.context = ssl.create_default_context(cafile=sandbox.ca_file)

    def request(self, operation, body_pairs, operations=(), raw_body=None, moment=None, request_id=None):
        """The bytes of a signed request; `operations`: (operation, data) in index order."""
        moment = moment or utc_now()
        request_id = request_id or "T" + secrets.token_hex(10)
        signature_time = moment.strftime("%Y%m%d%H%M%S")
        partials = "".join(sha3(name + data) for name, data in operations)
        signature = sha3(request_id + signature_time + self.user.signing_key + partials)
        password_hash = hashlib.sha512(self.user.password.encode()).hexdigest().upper()
        root = V3_0.roots[operation]
        return (f'<?xml version="1.0" encoding="UTF-8"?><{root} xmlns="{API}" xmlns:common="{COMMON}">'
                f"<common:header><common:requestId>{request_id}</common:requestId>"
                f"<common:timestamp>{stamp(moment)}</common:timestamp>"
                f"<common:requestVersion>3.0</common:requestVersion><common:headerVersion>1.0</common:headerVersion>"
                f"</common:header><common:user><common:login>{self.user.login}</common:login>"
                f'<common:passwordHash cryptoType="SHA-512">{password_hash}</common:passwordHash>'
                f"<common:taxNumber>{self.user.tax_number}</common:taxNumber>"
                f'<common:requestSignature cryptoType="SHA3-512">{signature}</common:requestSignature></common:user>'
                f"<software><softwareId>HU12345678-0000001</softwareId><softwareName>sandbox test</softwareName>"
                f"<softwareOperation>LOCAL_SOFTWARE</softwareOperation><softwareMainVersion>1.0</softwareMainVersion>"
                f"<softwareDevName>tests</softwareDevName><softwareDevContact>tests@example.com</softwareDevContact>"
                f"</software>{raw_body if raw_body is not None else elements(body_pairs)}</{root}>").encode("utf-8")

    def post(self, operation, body):
        call = urllib.request.Request(f"{self.sandbox.url}/invoiceService/v3/{operation}", data=body,
                                      headers={"Content-Type": "application/xml", "Accept": "application/xml"})
        try:
            with urllib.request.urlopen(call, context=self.context, timeout=30) as answer:
                return Answer(answer.status, answer.read())
        except urllib.error.HTTPError as refused:
            return Answer(refused.code, refused.read())

    def call(self, operation, pairs, **options):
        return self.post(operation, self.request(operation, pairs, **options))

    def token(self):
        """A fresh exchange token, decrypted with the exchange key (AES-128-ECB, PKCS#7)."""
        encoded = self.call("tokenExchange", []).text("encodedExchangeToken")
        decryptor = Cipher(algorithms.AES(self.user.exchange_key.encode("cp1250")[:16]), modes.ECB()).decryptor()
        unpadder = padding.PKCS7(128).unpadder()
        plain = decryptor.update(base64.b64decode(encoded)) + decryptor.finalize()
        return (unpadder.update(plain) + unpadder.finalize()).decode("ascii")

    def submit(self, invoices, compressed=False, level=1, token=None):
        """A manageInvoice of (operation, invoice bytes) pairs; returns the answer."""
        datas = [base64.b64encode(gzip.compress(invoice, compresslevel=level) if compressed else invoice).decode()
                 for _, invoice in invoices]
        operations = [(operation, data) for (operation, _), data in zip(invoices, datas)]
        items = "".join(f"<invoiceOperation><index>{index}</index><invoiceOperation>{operation}</invoiceOperation>"
                        f"<invoiceData>{data}</invoiceData></invoiceOperation>"
                        for index, (operation, data) in enumerate(operations, 1))
        body = (f"<exchangeToken>{token or self.token()}</exchangeToken><invoiceOperations>"
                f"<compressedContent>{'true' if compressed else 'false'}</compressedContent>{items}</invoiceOperations>")
        return self.post("manageInvoice", self.request("manageInvoice", [], operations, raw_body=body))

    def annul(self, references, code="ERRATIC_DATA", reason="Hibás adattartalom", indexes=None):
        moment = stamp(utc_now())
        datas = [base64.b64encode(
            f'<?xml version="1.0" encoding="UTF-8"?><InvoiceAnnulment xmlns="{ANNUL_3_0}">'
            f"<annulmentReference>{escape(reference)}</annulmentReference>"
            f"<annulmentTimestamp>{moment}</annulmentTimestamp><annulmentCode>{code}</annulmentCode>"
            f"<annulmentReason>{escape(reason)}</annulmentReason></InvoiceAnnulment>".encode()).decode()
            for reference in references]
        indexes = indexes or range(1, len(datas) + 1)
        items = "".join(f"<annulmentOperation><index>{index}</index><annulmentOperation>ANNUL</annulmentOperation>"
                        f"<invoiceAnnulment>{data}</invoiceAnnulment></annulmentOperation>"
                        for index, data in zip(indexes, datas))
        body = f"<exchangeToken>{self.token()}</exchangeToken><annulmentOperations>{items}</annulmentOperations>"
        return self.post("manageAnnulment",
                         self.request("manageAnnulment", [], [("ANNUL", data) for data in datas], raw_body=body))

    def status(self, transaction_id, original=False):
        return self.call("queryTransactionStatus", [("transactionId", transaction_id),
                                                    ("returnOriginalRequest", "true" if original else None)])


def start_sandbox(**options):
    return Sandbox(interface="3.0", **options).__enter__()
