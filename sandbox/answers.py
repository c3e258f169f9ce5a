"""The service's answer documents, interface 1.1."""

import datetime
from xml.sax.saxutils import escape

API_NS = "http://schemas.nav.gov.hu/OSA/1.0/api"
DECLARATION = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'


def timestamp(moment=None):
    moment = moment or datetime.datetime.now(datetime.timezone.utc)
    return moment.strftime("%Y-%m-%dT%H:%M:%S.") + f"{moment.microsecond // 1000:03d}Z"


def _element(prefix, name, content):
    return f"<{prefix}{name}>{content}</{prefix}{name}>"


def _document(root, request_id, result, body="", prefix=""):
    p = prefix + ":" if prefix else ""
    xmlns = f'xmlns:{prefix}="{API_NS}"' if prefix else f'xmlns="{API_NS}"'
    header = _element(p, "header", "".join([
        _element(p, "requestId", escape(request_id or "UNKNOWN")),
        _element(p, "timestamp", timestamp()),
        _element(p, "requestVersion", "1.1"),
        _element(p, "headerVersion", "1.0"),
    ]))
    return f'{DECLARATION}<{p}{root} {xmlns}>{header}{_element(p, "result", result)}{body}</{p}{root}>'


def ok_result(prefix=""):
    p = prefix + ":" if prefix else ""
    return _element(p, "funcCode", "OK")


def error_result(error_code, message):
    return (_element("", "funcCode", "ERROR") + _element("", "errorCode", escape(error_code)) +
            _element("", "message", escape(message)))


def general_error(request_id, error_code, message):
    return _document("GeneralErrorResponse", request_id, error_result(error_code, message))


def token_exchange(request_id, encoded_token, valid_from, valid_to, prefix=""):
    p = prefix + ":" if prefix else ""
    body = (_element(p, "encodedExchangeToken", encoded_token) +
            _element(p, "tokenValidityFrom", timestamp(valid_from)) +
            _element(p, "tokenValidityTo", timestamp(valid_to)))
    return _document("TokenExchangeResponse", request_id, ok_result(prefix), body, prefix)


def manage_invoice(request_id, transaction_id):
    return _document("ManageInvoiceResponse", request_id, ok_result(),
                     _element("", "transactionId", escape(transaction_id)))


def query_invoice_status(request_id, processing_results):
    """processing_results: list of (index, status, [(code, error_code, message)])."""
    if not processing_results:
        return _document("QueryInvoiceStatusResponse", request_id, ok_result())
    items = []
    for index, status, messages in processing_results:
        validation = "".join(
            _element("", "technicalValidationMessages",
                     _element("", "validationResultCode", code) +
                     _element("", "validationErrorCode", escape(error_code)) +
                     _element("", "message", escape(message[:1024])))
            for code, error_code, message in messages)
        items.append(_element("", "processingResult",
                              _element("", "index", str(index)) + _element("", "invoiceStatus", status) +
                              validation + _element("", "compressedContentIndicator", "false")))
    body = _element("", "processingResults", "".join(items) + _element("", "originalRequestVersion", "1.1"))
    return _document("QueryInvoiceStatusResponse", request_id, ok_result(), body)
