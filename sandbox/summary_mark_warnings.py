"""The service's warnings over a 3.0 invoice summary's VAT marks: the
rates, exemptions, exclusions, reverse charge, margin scheme and mismatch
marks of the summary against those of the lines, and a summary mark that
charges no VAT beside VAT amounts."""

from decimal import Decimal

from .amount_warnings import AGGREGATE, NORMAL, SIMPLIFIED, child, number_of, rate_key
from .business_rules import AMENDING, _d, _path_of, _true

NORMAL_KINDS = (NORMAL, AGGREGATE)
NORMAL_AMOUNTS, SIMPLIFIED_AMOUNTS = "lineAmountsNormal", "lineAmountsSimplified"
TRAVEL_AGENCY = "TRAVEL_AGENCY"


def _line_keys(inv, amounts, mark):
    keys = {rate_key(child(line, f"{amounts}/lineVatRate")) for line in inv.lines}
    return {key for key in keys if key is not None and key[0] == mark}


def _summary_rates(inv, amounts):
    """(vatRate element, its key) of each VAT rate of the summary of the kind."""
    if inv.summary is None:
        return []
    if amounts == NORMAL_AMOUNTS:
        holders = inv.summary.findall(f"{_d('summaryNormal')}/{_d('summaryByVatRate')}")
    else:
        holders = inv.summary.findall(_d("summarySimplified"))
    return [(child(holder, "vatRate"), rate_key(child(holder, "vatRate"))) for holder in holders]


def _counts(key, mark):
    if key is None or key[0] != mark:
        return False
    if mark == "vatDomesticReverseCharge":
        return _true(key[1])
    if mark == "vatContent":
        return key[1] is not None and not isinstance(key[1], str) and key[1] > 0
    return True


def _runs(inv, amendments):
    """Whether a rule that compares the summary with the lines runs: in the
    amendments it names, only where a line states normal amounts (the
    service names MODIFY for some, MODIFY and STORNO for others; a
    cancellation whose lines state none has nothing to compare either)."""
    if inv.request.operation not in amendments:
        return True
    return any(child(line, NORMAL_AMOUNTS) is not None for line in inv.lines)


def _marks_differ(code, amounts, mark, marked, amendments=()):
    """The summary's marks of one kind are not the lines' marks of it."""
    def rule(inv):
        if not _runs(inv, amendments):
            return
        lines = {key for key in _line_keys(inv, amounts, mark) if _counts(key, mark)}
        rates = _summary_rates(inv, amounts)
        summary = {key for _, key in rates if _counts(key, mark)}
        if lines == summary:
            return
        stray = [rate for rate, key in rates if _counts(key, mark) and key not in lines]
        element = child(stray[0], marked) if stray else None
        tag = None
        if element is None and inv.summary is not None:
            tag = _path_of(inv.summary) + ("/summaryNormal/summaryByVatRate/vatRate/" if amounts == NORMAL_AMOUNTS
                                           else "/summarySimplified/vatRate/") + marked
        yield inv.finding(code, f"The summary's {mark} marks are not those of the lines.", element, tag=tag)
    rule.__name__ = code.lower()
    return rule


def _mark_with_vat(code, mark, applies=lambda element: True):
    """A summary VAT rate marked as charging none, with VAT stated."""
    def rule(inv):
        if inv.summary is None:
            return
        for holder in inv.summary.findall(f"{_d('summaryNormal')}/{_d('summaryByVatRate')}"):
            element = child(holder, f"vatRate/{mark}")
            vat = [number_of(child(holder, f"vatRateVatData/{name}")) for name in ("vatRateVatAmount",
                                                                                   "vatRateVatAmountHUF")]
            if element is not None and applies(element) and any((amount or Decimal(0)) != 0 for amount in vat):
                yield inv.finding(code, f"The summary's VAT rate is marked {mark}, yet it states VAT.", element)
    rule.__name__ = code.lower()
    return rule


def _is_true(element):
    return _true((element.text or "").strip())


def _not_travel_agency(element):
    return (element.text or "").strip() != TRAVEL_AGENCY


SD, SC = "INCORRECT_SUMMARY_DATA_", "INCORRECT_SUMMARY_CALCULATION_"

# (code, invoice categories, rule), in the service's order.
RULES = [
    (SD + "VAT_PERCENTAGE", NORMAL_KINDS,
     _marks_differ(SD + "VAT_PERCENTAGE", NORMAL_AMOUNTS, "vatPercentage", "vatPercentage", AMENDING)),
    (SD + "VAT_EXEMPTION", NORMAL_KINDS,
     _marks_differ(SD + "VAT_EXEMPTION", NORMAL_AMOUNTS, "vatExemption", "vatExemption/case", AMENDING)),
    (SD + "VAT_EXEMPTION_NORMAL", NORMAL_KINDS, _mark_with_vat(SD + "VAT_EXEMPTION_NORMAL", "vatExemption")),
    (SD + "VAT_OUT_OF_SCOPE", NORMAL_KINDS,
     _marks_differ(SD + "VAT_OUT_OF_SCOPE", NORMAL_AMOUNTS, "vatOutOfScope", "vatOutOfScope/case", AMENDING)),
    (SD + "VAT_OUT_OF_SCOPE_NORMAL", NORMAL_KINDS, _mark_with_vat(SD + "VAT_OUT_OF_SCOPE_NORMAL", "vatOutOfScope")),
    (SD + "VAT_DOMESTIC_REVERSE_CHARGE", NORMAL_KINDS,
     _marks_differ(SD + "VAT_DOMESTIC_REVERSE_CHARGE", NORMAL_AMOUNTS, "vatDomesticReverseCharge",
                   "vatDomesticReverseCharge", AMENDING)),
    (SD + "VAT_DOMESTIC_REVERSE_CHARGE_NORMAL", NORMAL_KINDS,
     _mark_with_vat(SD + "VAT_DOMESTIC_REVERSE_CHARGE_NORMAL", "vatDomesticReverseCharge", _is_true)),
    (SD + "MARGIN_SCHEME_INDICATOR", NORMAL_KINDS,
     _marks_differ(SD + "MARGIN_SCHEME_INDICATOR", NORMAL_AMOUNTS, "marginSchemeIndicator", "marginSchemeIndicator",
                   AMENDING)),
    (SD + "MARGIN_SCHEME_INDICATOR_NORMAL", NORMAL_KINDS,
     _mark_with_vat(SD + "MARGIN_SCHEME_INDICATOR_NORMAL", "marginSchemeIndicator", _not_travel_agency)),
    (SD + "VAT_AMOUNT_MISMATCH_NORMAL", NORMAL_KINDS,
     _marks_differ(SD + "VAT_AMOUNT_MISMATCH_NORMAL", NORMAL_AMOUNTS, "vatAmountMismatch", "vatAmountMismatch",
                   AMENDING)),
    (SC + "VAT_CONTENT_SUMMARY_SIMPLIFIED", (SIMPLIFIED,),
     _marks_differ(SC + "VAT_CONTENT_SUMMARY_SIMPLIFIED", SIMPLIFIED_AMOUNTS, "vatContent", "vatContent")),
    (SC + "VAT_EXEMPTION_SUMMARY_SIMPLIFIED", (SIMPLIFIED,),
     _marks_differ(SC + "VAT_EXEMPTION_SUMMARY_SIMPLIFIED", SIMPLIFIED_AMOUNTS, "vatExemption", "vatExemption/case")),
    (SC + "VAT_OUT_OF_SCOPE_SUMMARY_SIMPLIFIED", (SIMPLIFIED,),
     _marks_differ(SC + "VAT_OUT_OF_SCOPE_SUMMARY_SIMPLIFIED", SIMPLIFIED_AMOUNTS, "vatOutOfScope",
                   "vatOutOfScope/case")),
    (SC + "VAT_DOMESTIC_REVERSE_CHARGE_SUMMARY_SIMPLIFIED", (SIMPLIFIED,),
     _marks_differ(SC + "VAT_DOMESTIC_REVERSE_CHARGE_SUMMARY_SIMPLIFIED", SIMPLIFIED_AMOUNTS,
                   "vatDomesticReverseCharge", "vatDomesticReverseCharge")),
    (SD + "MARGIN_SCHEME_INDICATOR_SUMMARY_SIMPLIFIED", (SIMPLIFIED,),
     _marks_differ(SD + "MARGIN_SCHEME_INDICATOR_SUMMARY_SIMPLIFIED", SIMPLIFIED_AMOUNTS, "marginSchemeIndicator",
                   "marginSchemeIndicator")),
    (SC + "VAT_AMOUNT_MISMATCH_SUMMARY_SIMPLIFIED", (SIMPLIFIED,),
     _marks_differ(SC + "VAT_AMOUNT_MISMATCH_SUMMARY_SIMPLIFIED", SIMPLIFIED_AMOUNTS, "vatAmountMismatch",
                   "vatAmountMismatch")),
]
