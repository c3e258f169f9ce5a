"""The two interfaces the sandbox speaks, 1.1 and 3.0: where they differ."""

import hashlib
import os
import zlib
from dataclasses import dataclass

HERE = os.path.dirname(os.path.abspath(__file__))
SHARED = os.path.join(HERE, "..", "..", "shared")


def sha512_upper(text):
    return hashlib.sha512(text.encode("utf-8")).hexdigest().upper()


def sha3_512_upper(text):
    return hashlib.sha3_512(text.encode("utf-8")).hexdigest().upper()


@dataclass(frozen=True)
class Interface:
    name: str
    api: str               # namespace of the interface's own elements
    common: str            # namespace of header, user and result elements
    paths: dict            # URL path -> endpoint name
    roots: dict            # endpoint name -> request root element
    schema_dir: str
    api_schema: str
    data_schema: str

    def q(self, name):
        return "{" + self.api + "}" + name

    def qc(self, name):
        return "{" + self.common + "}" + name


V1_1 = Interface(
    name="1.1",
    api="http://schemas.nav.gov.hu/OSA/1.0/api",
    common="http://schemas.nav.gov.hu/OSA/1.0/api",
    paths={"/invoiceService/tokenExchange": "tokenExchange",
           "/invoiceService/manageInvoice": "manageInvoice",
           "/invoiceService/queryInvoiceStatus": "queryInvoiceStatus"},
    roots={"tokenExchange": "TokenExchangeRequest", "manageInvoice": "ManageInvoiceRequest",
           "queryInvoiceStatus": "QueryInvoiceStatusRequest"},
    schema_dir="service-schema-1.1", api_schema="invoiceApi.xsd", data_schema="invoiceData.xsd",
)

# Every operation of interface 3.0, by its endpoint name, with its request's root element.
V3_0_OPERATIONS = {
    "tokenExchange": "TokenExchangeRequest",
    "manageInvoice": "ManageInvoiceRequest",
    "manageAnnulment": "ManageAnnulmentRequest",
    "queryTransactionStatus": "QueryTransactionStatusRequest",
    "queryTransactionList": "QueryTransactionListRequest",
    "queryTaxpayer": "QueryTaxpayerRequest",
    "queryInvoiceDigest": "QueryInvoiceDigestRequest",
    "queryInvoiceData": "QueryInvoiceDataRequest",
    "queryInvoiceCheck": "QueryInvoiceCheckRequest",
    "queryInvoiceChainDigest": "QueryInvoiceChainDigestRequest",
}

V3_0 = Interface(
    name="3.0",
    api="http://schemas.nav.gov.hu/OSA/3.0/api",
    common="http://schemas.nav.gov.hu/NTCA/1.0/common",
    paths={f"/invoiceService/v3/{name}": name for name in V3_0_OPERATIONS},
    roots=dict(V3_0_OPERATIONS),
    schema_dir="service-schema-3.0", api_schema="api.xsd", data_schema="data.xsd",
)

# Namespaces of interface 3.0 beside the API and common ones.
BASE_3_0 = "http://schemas.nav.gov.hu/OSA/3.0/base"
DATA_3_0 = "http://schemas.nav.gov.hu/OSA/3.0/data"
ANNUL_3_0 = "http://schemas.nav.gov.hu/OSA/3.0/annul"

INTERFACES = {"1.1": V1_1, "3.0": V3_0}


def signature_v1_1(request_id, signature_time, signing_key, invoices):
    """SHA-512 over ID, time, key and the CRC-32 of each invoice's Base64 text."""
    checksums = "".join(str(zlib.crc32(data.encode("ascii")) & 0xFFFFFFFF) for _, data in invoices)
    return sha512_upper(request_id + signature_time + signing_key + checksums)


def signature_v3_0(request_id, signature_time, signing_key, operations):
    """SHA3-512 over ID, time, key and the SHA3-512 of each operation's code and data."""
    partials = "".join(sha3_512_upper(operation + data) for operation, data in operations)
    return sha3_512_upper(request_id + signature_time + signing_key + partials)
