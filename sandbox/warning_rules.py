"""The service's warnings of a reported 3.0 invoice: rules whose finding
leaves the invoice DONE, answered among its business validation messages
with validationResultCode WARN (how severe each code is lies in
rule_severities.py). Each group of rules is a module of its own; each rule
names the invoice categories it runs for, and runs for every operation
unless it says otherwise."""

from . import amount_warnings, head_warnings, line_warnings, product_fee_warnings, summary_mark_warnings
from .business_rules import ALL, invoices_of

# (code, operations, invoice categories, rule): the head, the lines, the product
# fee, the summary's marks, the amounts.
RULES = [*head_warnings.RULES,
         *[(code, ALL, categories, rule)
           for code, categories, rule in (line_warnings.RULES + product_fee_warnings.RULES + summary_mark_warnings.RULES
                                          + amount_warnings.RULES)]]


def findings(document, request):
    """Every warning of a schema-valid InvoiceData document sent with `request`."""
    found = []
    invoices = invoices_of(document, request)
    for _, operations, categories, rule in RULES:
        if request.operation not in operations:
            continue
        for invoice in invoices:
            if invoice.category in categories:
                found += list(rule(invoice))
    return found
