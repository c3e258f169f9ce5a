"""Fault modes that put something else in place of the service's answer, as
a gateway in front of the service, or a service that answers wrongly, would:
what the client must never take for the service's refusal, nor for its OK.

Each mode says whether the service handles the request first (the request
is then taken, whatever comes back) and makes the answer that goes back
from the service's own: (HTTP status, Content-Type, extra header lines, body).
"""

import re

_TRANSACTION_ID = re.compile(rb"<(?:\w+:)?transactionId>[^<]*</(?:\w+:)?transactionId>")
_API_30 = b"http://schemas.nav.gov.hu/OSA/3.0/api"
_XML = "application/xml;charset=UTF-8"
REDIRECT_TO = "https://maintenance.invalid/invoiceService/v3"


def _gateway_page(status, reason):
    page = (f"<html>\r\n<head><title>{status} {reason}</title></head>\r\n<body>\r\n<center><h1>{status} {reason}</h1>"
            "</center>\r\n<hr><center>gateway</center>\r\n</body>\r\n</html>\r\n")
    return lambda answer: (status, "text/html", [], page.encode())


ANSWER_FAULTS = {
    # mode: (the service handles the request first, the answer sent in place of its own)
    "gateway-502-html": (True, _gateway_page(502, "Bad Gateway")),
    "gateway-504-html": (True, _gateway_page(504, "Gateway Time-out")),
    "text-500": (True, lambda answer: (500, "text/plain", [], b"Internal Server Error\n")),
    "redirect": (False, lambda answer: (302, "text/html", [("Location", REDIRECT_TO)], b"")),
    "no-transaction-id": (True, lambda answer: (answer.status, _XML, [], _TRANSACTION_ID.sub(b"", answer.body))),
    "two-transaction-ids": (True, lambda answer: (answer.status, _XML, [],
                                                  _TRANSACTION_ID.sub(lambda m: m.group(0) * 2, answer.body))),
    "foreign-namespace": (True, lambda answer: (answer.status, _XML, [],
                                                answer.body.replace(_API_30, b"http://schemas.nav.gov.hu/OSA/2.0/api"))),
}


class _Handled:
    def __init__(self, status=0, body=b""):
        self.status, self.body = status, body


def answer_in_place(service, mode, endpoint, body):
    """(the service's error code, the answer sent in its place) for a request under the mode."""
    handled, answer = ANSWER_FAULTS[mode]
    if not handled:
        return "", answer(_Handled())
    result = service.handle(endpoint, body)
    return result.error_code, answer(_Handled(result.status, result.body.encode("utf-8")))
