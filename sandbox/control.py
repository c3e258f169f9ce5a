"""The sandbox's own endpoints under /sandbox/, which the service does not
have: what the taxpayer does on the service's web interface, the fault
mode, and what the sandbox took. JSON in and out.

    POST /sandbox/approve       {"transactionId": ...}  approve a pending annulment
    POST /sandbox/reject        {"transactionId": ...}  reject it
    POST /sandbox/fault         {"mode": ..., "endpoint": ..., "spare": N}  set a fault mode ("" clears it),
                                the endpoint's first N requests (default 0) left alone
    GET  /sandbox/transactions  every transaction taken, with each index's result and gzip XFL byte
"""

import json

PREFIX = "/sandbox/"


def _transactions(sandbox):
    return [{"transactionId": t.transaction_id, "insDate": t.ins_date.isoformat(), "annulment": t.annulment,
             "annulmentVerificationStatus": t.verification, "compressed": t.compressed,
             "items": [{"index": item.index, "operation": item.operation, "invoiceStatus": item.status,
                        "number": item.number, "gzipXfl": item.gzip_xfl,
                        "errorCodes": [code for _, code, _ in item.technical]} for item in t.items]}
            for t in sandbox.service.transactions()]


def _decide(sandbox, request, approve):
    transaction_id = request.get("transactionId", "")
    try:
        status = sandbox.service.decide_annulment(transaction_id, approve)
    except KeyError:
        return 404, {"error": f"no transaction {transaction_id}"}
    except ValueError as refused:
        return 409, {"error": str(refused)}
    return 200, {"transactionId": transaction_id, "annulmentVerificationStatus": status}


def _fault(sandbox, request):
    from .server import FAULT_MODES, Fault  # the server imports this module
    mode, endpoint, spare = request.get("mode", ""), request.get("endpoint", ""), request.get("spare", 0)
    if not isinstance(spare, int) or spare < 0:
        return 400, {"error": "spare takes a number of requests, 0 or more"}
    if mode and mode not in FAULT_MODES:
        return 400, {"error": f"unknown fault mode {mode}; one of {', '.join(FAULT_MODES)}"}
    if endpoint and endpoint not in sandbox.service.interface.roots:
        return 400, {"error": f"unknown endpoint {endpoint}"}
    sandbox.fault = Fault(mode, endpoint, spare=spare)
    return 200, {"mode": mode, "endpoint": endpoint, "spare": spare}


def handle(sandbox, method, path, body):
    """(HTTP status, JSON answer) of a request to one of the sandbox's own endpoints."""
    name = path[len(PREFIX):]
    if method == "GET" and name == "transactions":
        return 200, _transactions(sandbox)
    if method != "POST" or name not in ("approve", "reject", "fault"):
        return 404, {"error": f"no such sandbox endpoint: {method} {path}"}
    try:
        request = json.loads(body or b"{}")
    except ValueError:
        return 400, {"error": "the body is not JSON"}
    if not isinstance(request, dict):
        return 400, {"error": "the body is not a JSON object"}
    if name == "fault":
        return _fault(sandbox, request)
    return _decide(sandbox, request, name == "approve")
