"""The service's answer documents, in the shapes of interface 1.1 and 3.0.

In 3.0 the header and result elements lie in the common namespace and the
rest in the API namespace, and every answer carries the software element of
the request. The service writes the same answer in two forms: API elements
unprefixed and common ones under ns2 ("api-default"), or the other way
round ("common-default"). Elements of the base namespace (a tax number's
parts, an address) are under ns3 in both."""

import datetime
from dataclasses import dataclass
from xml.sax.saxutils import escape

from .interfaces import BASE_3_0

DECLARATION = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'

# The software element answers carry when the request's own is unknown.
SANDBOX_SOFTWARE = {
    "softwareId": "HU12345678-SANDBOX", "softwareName": "invoice-report sandbox",
    "softwareOperation": "ONLINE_SERVICE", "softwareMainVersion": "1.0",
    "softwareDevName": "invoice-report developers", "softwareDevContact": "invoice-report@example.com",
}


def timestamp(moment=None):
    moment = moment or datetime.datetime.now(datetime.timezone.utc)
    return moment.strftime("%Y-%m-%dT%H:%M:%S.") + f"{moment.microsecond // 1000:03d}Z"


def _element(prefix, name, content):
    return f"<{prefix}{name}>{content}</{prefix}{name}>"


FORMS = ("api-default", "common-default")
# The pointer's elements, in the schema's order.
POINTER_ELEMENTS = ("tag", "value", "line", "originalInvoiceNumber")


def _pointer(pointer):
    """The elements of a business validation message's pointer, or None."""
    if not pointer:
        return None
    shown = [(name, pointer[name]) for name in POINTER_ELEMENTS if pointer.get(name) not in (None, "")]
    return shown or None


@dataclass
class ProcessingResult:
    """One index of a status answer."""
    index: int
    status: str
    technical: list        # (resultCode, errorCode, message)
    business: list         # (resultCode, errorCode, message, pointer dict or None)
    compressed: bool
    original: str = None   # the data as sent, when the original request was asked for


class Writer:
    """Writes the answers of one interface; in 3.0, in one of its two forms."""

    def __init__(self, interface, prefix="", form="api-default"):
        self.interface = interface
        self.v3 = interface.name == "3.0"
        self.form = form
        if self.v3:
            api_prefixed = form == "common-default"
            self.p = "ns2:" if api_prefixed else ""   # API elements
            self.c = "" if api_prefixed else "ns2:"   # common elements
        else:
            # `prefix`: the 1.1 fault mode that writes every element with a prefix.
            self.p = prefix + ":" if prefix else ""
            self.c = self.p

    def _namespaces(self):
        if self.v3:
            default, prefixed = ((self.interface.common, self.interface.api) if self.form == "common-default"
                                 else (self.interface.api, self.interface.common))
            return f'xmlns="{default}" xmlns:ns2="{prefixed}" xmlns:ns3="{BASE_3_0}"'
        prefix = self.p.rstrip(":")
        return f'xmlns:{prefix}="{self.interface.api}"' if prefix else f'xmlns="{self.interface.api}"'

    def _software(self, software):
        if not self.v3:
            return ""
        software = software or SANDBOX_SOFTWARE
        p = self.p
        return _element(p, "software", "".join(_element(p, k, escape(v)) for k, v in software.items()))

    def _document(self, root, request_id, result, body="", software=None):
        c = self.c
        header = _element(c, "header", "".join([
            _element(c, "requestId", escape(request_id or "UNKNOWN")),
            _element(c, "timestamp", timestamp()),
            _element(c, "requestVersion", self.interface.name),
            _element(c, "headerVersion", "1.0"),
        ]))
        return (f'{DECLARATION}<{self.p}{root} {self._namespaces()}>{header}{_element(c, "result", result)}'
                f'{self._software(software)}{body}</{self.p}{root}>')

    def ok_result(self):
        return _element(self.c, "funcCode", "OK")

    def error_result(self, error_code, message):
        c = self.c
        return (_element(c, "funcCode", "ERROR") + _element(c, "errorCode", escape(error_code)) +
                _element(c, "message", escape(message[:1024])))

    def tree(self, nodes):
        """The text of a list of (name, content) pairs: content is text (escaped
        here), a bool, a number, a list of pairs, a pair (text, attributes),
        or None (left out). A name "c:..." is of the common namespace, "b:..."
        of the base one."""
        out = []
        for name, content in nodes:
            if content is None:
                continue
            prefix, local = {"c:": (self.c, name[2:]), "b:": ("ns3:", name[2:])}.get(name[:2], (self.p, name))
            attributes = ""
            if isinstance(content, tuple):
                content, named = content
                attributes = "".join(f' {key}="{escape(value, {chr(34): "&quot;"})}"' for key, value in named.items())
            if isinstance(content, list):
                text = self.tree(content)
            elif isinstance(content, bool):
                text = "true" if content else "false"
            else:
                text = escape(str(content))
            out.append(f"<{prefix}{local}{attributes}>{text}</{prefix}{local}>")
        return "".join(out)

    def answer(self, root, request_id, nodes, software=None):
        """An OK answer whose elements after software are `nodes`."""
        return self._document(root, request_id, self.ok_result(), self.tree(nodes), software)

    @staticmethod
    def technical_messages(messages):
        return [("technicalValidationMessages", [("c:validationResultCode", code), ("c:validationErrorCode", error),
                                                 ("c:message", message[:1024])])
                for code, error, message in messages]

    def general_error(self, request_id, error_code, message, software=None, technical=()):
        """`technical`: (resultCode, errorCode, message) of each technical validation message (3.0)."""
        return self._document("GeneralErrorResponse", request_id, self.error_result(error_code, message),
                              self.tree(self.technical_messages(technical)) if self.v3 else "", software)

    def general_exception(self, error_code, message):
        """3.0's answer to a request that cannot be read at all."""
        c = self.c
        declared = f'xmlns:ns2="{self.interface.common}"' if c else f'xmlns="{self.interface.common}"'
        return (f'{DECLARATION}<{c}GeneralExceptionResponse {declared}>'
                f'{self.error_result(error_code, message)}</{c}GeneralExceptionResponse>')

    def token_exchange(self, request_id, encoded_token, valid_from, valid_to, software=None):
        p = self.p
        body = (_element(p, "encodedExchangeToken", encoded_token) +
                _element(p, "tokenValidityFrom", timestamp(valid_from)) +
                _element(p, "tokenValidityTo", timestamp(valid_to)))
        return self._document("TokenExchangeResponse", request_id, self.ok_result(), body, software)

    def manage_invoice(self, request_id, transaction_id, software=None, root="ManageInvoiceResponse"):
        """The answer of a submission (or, by its root, of an annulment): its transaction ID."""
        return self._document(root, request_id, self.ok_result(),
                              _element(self.p, "transactionId", escape(transaction_id)), software)

    def status(self, request_id, processing_results, software=None, annulment=None):
        """processing_results: a ProcessingResult for each index.
        annulment: (verification status, decision date, decision user) of an
        annulment transaction (3.0)."""
        root = "QueryTransactionStatusResponse" if self.v3 else "QueryInvoiceStatusResponse"
        if not processing_results:
            return self._document(root, request_id, self.ok_result(), software=software)
        items = []
        for item in processing_results:
            business = [("businessValidationMessages", [("validationResultCode", code), ("validationErrorCode", error),
                                                        ("message", message[:512]), ("pointer", _pointer(pointer))])
                        for code, error, message, pointer in item.business]
            items.append(("processingResult", [
                ("index", item.index), ("invoiceStatus", item.status), *self.technical_messages(item.technical),
                *business, ("compressedContentIndicator", item.compressed), ("originalRequest", item.original)]))
        annulment_data = None
        if annulment is not None:
            verification, decided, decided_by = annulment
            annulment_data = [("annulmentVerificationStatus", verification),
                              ("annulmentDecisionDate", timestamp(decided) if decided else None),
                              ("annulmentDecisionUser", decided_by)]
        body = [("processingResults", [*items, ("originalRequestVersion", self.interface.name),
                                       ("annulmentData", annulment_data)])]
        return self.answer(root, request_id, body, software)
