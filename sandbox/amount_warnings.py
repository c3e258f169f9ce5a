"""The service's warnings over a 3.0 invoice's arithmetic: a line's amounts
against its quantity and unit price and against their HUF values, the
summary against the lines and against itself.

The service tolerates a difference of 1 % of the amount it checks against,
but at least 1 HUF or 0.01 unit of the invoice's currency, whichever is
more: for an amount in the currency that floor is max(0.01, 1 / rate), for
one in HUF max(1, 0.01 x rate)."""

from collections import defaultdict
from decimal import Decimal, InvalidOperation

from .business_rules import AMENDING, MODIFY, _d, _local

PERCENT = Decimal("0.01")
ONE = Decimal(1)
CURRENCY, HUF = "currency", "HUF"
NORMAL, SIMPLIFIED, AGGREGATE = "NORMAL", "SIMPLIFIED", "AGGREGATE"


def number_of(element):
    """The element's text as a Decimal, or None."""
    if element is None or element.text is None:
        return None
    try:
        return Decimal(element.text.strip())
    except InvalidOperation:
        return None


def child(element, path):
    """The element at a path of data-namespace names under `element`, or None."""
    if element is None:
        return None
    return element.find("/".join(_d(name) for name in path.split("/")))


def _exchange_rate(inv):
    rate = number_of(child(inv.detail, "exchangeRate"))
    return rate if rate and rate > 0 else ONE


def _floor(rate, unit):
    if unit == HUF:
        return max(ONE, PERCENT * rate)
    return max(PERCENT, ONE / rate)


def beyond_tolerance(stated, calculated, reference, rate, unit):
    """Whether `stated` differs from `calculated` by more than the service
    tolerates: 1 % of `reference`, but at least the floor of the unit."""
    return abs(stated - calculated) > max(abs(reference) * PERCENT, _floor(rate, unit))


def _created_lines(inv):
    """The lines the rules over a line's own amounts read: in a modification,
    those it adds (lineOperation CREATE)."""
    for line in inv.lines:
        operation = child(line, "lineModificationReference/lineOperation")
        if inv.request.operation in AMENDING and operation is not None and operation.text != "CREATE":
            continue
        yield line


def _discounted(line):
    """quantity x unitPrice less the line's discount, or None without them."""
    quantity, price = number_of(child(line, "quantity")), number_of(child(line, "unitPrice"))
    if quantity is None or price is None:
        return None
    value = quantity * price
    discount = child(line, "lineDiscountData")
    if discount is not None:
        amount, rate = number_of(child(discount, "discountValue")), number_of(child(discount, "discountRate"))
        if amount is not None:
            value -= amount
        elif rate is not None:
            value -= quantity * price * rate
    return value


def _product_rule(code, stated_path, what):
    """The line's stated amount against its quantity x unit price, less discount."""
    def rule(inv):
        rate = _exchange_rate(inv)
        for line in _created_lines(inv):
            stated = child(line, stated_path)
            calculated = _discounted(line)
            amount = number_of(stated)
            if amount is None or calculated is None:
                continue
            if beyond_tolerance(amount, calculated, calculated, rate, CURRENCY):
                yield inv.finding(code, f"Quantity x unit price, less discount, is {calculated}; the line states "
                                        f"{what} {amount}.", stated)
    rule.__name__ = code.lower()
    return rule


def _huf_rule(code, amount_path, huf_path, line_rate):
    """The line's amount x the exchange rate (the invoice's, or the
    aggregate line's own) against its stated HUF value."""
    def rule(inv):
        for line in inv.lines:
            rate = number_of(child(line, "aggregateInvoiceLineData/lineExchangeRate")) if line_rate \
                else _exchange_rate(inv)
            amount, stated = number_of(child(line, amount_path)), child(line, huf_path)
            huf = number_of(stated)
            if rate is None or amount is None or huf is None:
                continue
            calculated = amount * rate
            if beyond_tolerance(huf, calculated, calculated, rate if rate > 0 else ONE, HUF):
                yield inv.finding(code, f"{amount} at the exchange rate {rate} is {calculated} HUF; the line states "
                                        f"{huf}.", stated)
    rule.__name__ = code.lower()
    return rule


def line_gross_normal_sum(inv):
    rate = _exchange_rate(inv)
    for line in inv.lines:
        net = number_of(child(line, "lineAmountsNormal/lineNetAmountData/lineNetAmountHUF"))
        vat = number_of(child(line, "lineAmountsNormal/lineVatData/lineVatAmountHUF"))
        stated = child(line, "lineAmountsNormal/lineGrossAmountData/lineGrossAmountNormalHUF")
        gross = number_of(stated)
        if net is None or vat is None or gross is None:
            continue
        if beyond_tolerance(gross, net + vat, gross, rate, HUF):
            yield inv.finding("INCORRECT_LINE_CALCULATION_LINE_GROSS_AMOUNT_NORMAL_SUM",
                              f"The line's net {net} and VAT {vat} HUF make {net + vat}; its gross is {gross} HUF.",
                              stated)


# --- the summary -------------------------------------------------------------------

def rate_key(vat_rate):
    """What tells one VAT rate (or exemption, exclusion, reverse charge,
    margin scheme, mismatch) from another, as a comparable tuple."""
    if vat_rate is None or len(vat_rate) == 0:
        return None
    mark = vat_rate[0]
    name = _local(mark)
    if name in ("vatPercentage", "vatContent"):
        value = number_of(mark)
        return name, value.normalize() if value is not None else mark.text
    if name in ("vatExemption", "vatOutOfScope"):
        return name, _text(child(mark, "case"))
    if name == "vatAmountMismatch":
        value = number_of(child(mark, "vatRate"))
        return name, value.normalize() if value is not None else None, _text(child(mark, "case"))
    return name, _text(mark)


def _text(element):
    return (element.text or "").strip() if element is not None else None


def _normal_summary(inv):
    return child(inv.summary, "summaryNormal")


def _by_rate(inv):
    summary = _normal_summary(inv)
    return summary.findall(_d("summaryByVatRate")) if summary is not None else []


def _has_normal_lines(inv):
    return any(child(line, "lineAmountsNormal") is not None for line in inv.lines)


def _lines_by_rate(inv, kind, amount_path):
    """The sum of the lines' amounts at `amount_path` under `kind`, by their rate's key."""
    sums = defaultdict(Decimal)
    for line in inv.lines:
        amounts = child(line, kind)
        amount = number_of(child(amounts, amount_path))
        if amount is not None:
            sums[rate_key(child(amounts, "lineVatRate"))] += amount
    return sums


def _rate_net_from_lines(code, summary_path, line_path, unit):
    def rule(inv):
        if inv.request.operation == MODIFY and not _has_normal_lines(inv):
            return
        rate = _exchange_rate(inv)
        sums = _lines_by_rate(inv, "lineAmountsNormal", line_path)
        for by_rate in _by_rate(inv):
            stated = child(by_rate, summary_path)
            amount = number_of(stated)
            if amount is None or amount == 0:
                continue
            calculated = sums.get(rate_key(child(by_rate, "vatRate")), Decimal(0))
            if beyond_tolerance(amount, calculated, amount, rate, unit):
                yield inv.finding(code, f"The lines of this VAT rate sum to {calculated}; the summary states "
                                        f"{amount}.", stated)
    rule.__name__ = code.lower()
    return rule


def _total_of_rates(code, rate_path, total_path, unit, only_if_rates_stated=False):
    """The summary's total against the sum of its VAT rates' amounts."""
    def rule(inv):
        summary = _normal_summary(inv)
        stated = child(summary, total_path)
        total = number_of(stated)
        amounts = [number_of(child(by_rate, rate_path)) for by_rate in _by_rate(inv)]
        if total is None or (only_if_rates_stated and not any(a is not None for a in amounts)):
            return
        calculated = sum((a for a in amounts if a is not None), Decimal(0))
        if beyond_tolerance(total, calculated, total, _exchange_rate(inv), unit):
            yield inv.finding(code, f"The VAT rates of the summary sum to {calculated}; its total states {total}.",
                              stated)
    rule.__name__ = code.lower()
    return rule


def _gross_of_summary(code, net_path, vat_path, gross_path, unit):
    def rule(inv):
        summary = _normal_summary(inv)
        stated = child(inv.summary, gross_path)
        gross, net, vat = number_of(stated), number_of(child(summary, net_path)), number_of(child(summary, vat_path))
        if gross is None or net is None:
            return
        calculated = net + (vat or 0)
        if beyond_tolerance(gross, calculated, gross, _exchange_rate(inv), unit):
            yield inv.finding(code, f"The summary's net and VAT make {calculated}; its gross states {gross}.", stated)
    rule.__name__ = code.lower()
    return rule


def _vat_percentage(vat_rate):
    """The rate the VAT of a summary rate is reckoned at: its percentage;
    None for the marks that charge none, whose VAT has warnings of their own
    (..._VAT_EXEMPTION_NORMAL and its kin), and for a mismatch, which is not
    reckoned from the net."""
    key = rate_key(vat_rate)
    return key[1] if key is not None and key[0] == "vatPercentage" else None


def _rate_vat(code, net_path, vat_path, unit):
    def rule(inv):
        for by_rate in _by_rate(inv):
            net = number_of(child(by_rate, net_path))
            stated = child(by_rate, vat_path)
            vat = number_of(stated)
            percentage = _vat_percentage(child(by_rate, "vatRate"))
            if net is None or net == 0 or vat is None or percentage is None:
                continue
            calculated = net * percentage
            if beyond_tolerance(vat, calculated, vat, _exchange_rate(inv), unit):
                yield inv.finding(code, f"{net} at the rate {percentage} is {calculated} VAT; the summary states "
                                        f"{vat}.", stated)
    rule.__name__ = code.lower()
    return rule


def _net_from_lines_huf(inv):
    if inv.request.operation == MODIFY and not _has_normal_lines(inv):
        return
    stated = child(_normal_summary(inv), "invoiceNetAmountHUF")
    total = number_of(stated)
    if total is None:
        return
    calculated = sum(_lines_by_rate(inv, "lineAmountsNormal", "lineNetAmountData/lineNetAmountHUF").values(),
                     Decimal(0))
    if beyond_tolerance(total, calculated, total, _exchange_rate(inv), HUF):
        yield inv.finding("INCORRECT_SUMMARY_CALCULATION_INVOICE_NET_AMOUNT_LINE_HUF",
                          f"The lines' net HUF amounts sum to {calculated}; the summary states {total}.", stated)


def _simplified_summaries(inv):
    return inv.summary.findall(_d("summarySimplified")) if inv.summary is not None else []


def _gross_from_lines(code, line_path, gross_path, unit):
    def rule(inv):
        stated = child(inv.summary, gross_path)
        gross = number_of(stated)
        if gross is None:
            return
        calculated = sum(_lines_by_rate(inv, "lineAmountsSimplified", line_path).values(), Decimal(0))
        if beyond_tolerance(gross, calculated, gross, _exchange_rate(inv), unit):
            yield inv.finding(code, f"The lines' gross amounts sum to {calculated}; the summary states {gross}.",
                              stated)
    rule.__name__ = code.lower()
    return rule


def _content_gross_from_lines(code, line_path, content_path, reference_path, unit):
    def rule(inv):
        sums = _lines_by_rate(inv, "lineAmountsSimplified", line_path)
        reference = number_of(child(inv.summary, reference_path)) if reference_path else None
        for summary in _simplified_summaries(inv):
            stated = child(summary, content_path)
            gross = number_of(stated)
            if gross is None:
                continue
            calculated = sums.get(rate_key(child(summary, "vatRate")), Decimal(0))
            if beyond_tolerance(gross, calculated, reference if reference is not None else gross,
                                _exchange_rate(inv), unit):
                yield inv.finding(code, f"The lines of this VAT content sum to {calculated}; the summary states "
                                        f"{gross}.", stated)
    rule.__name__ = code.lower()
    return rule


def _gross_of_contents(code, content_path, gross_path, unit):
    def rule(inv):
        stated = child(inv.summary, gross_path)
        gross = number_of(stated)
        amounts = [number_of(child(summary, content_path)) for summary in _simplified_summaries(inv)]
        if gross is None or not amounts:
            return
        calculated = sum((a for a in amounts if a is not None), Decimal(0))
        if beyond_tolerance(gross, calculated, gross, _exchange_rate(inv), unit):
            yield inv.finding(code, f"The summary's VAT contents sum to {calculated}; its gross states {gross}.",
                              stated)
    rule.__name__ = code.lower()
    return rule


def _summary_huf(code, amount_path, huf_path, per_rate):
    """A summary amount x the invoice's exchange rate against its stated HUF
    value: the summary's own, or each VAT rate's (or VAT content's)."""
    def rule(inv):
        rate = _exchange_rate(inv)
        if per_rate == "rate":
            holders = _by_rate(inv)
        elif per_rate == "content":
            holders = _simplified_summaries(inv)
        else:
            holders = [inv.summary]
        for holder in holders:
            amount, stated = number_of(child(holder, amount_path)), child(holder, huf_path)
            huf = number_of(stated)
            if amount is None or huf is None:
                continue
            calculated = amount * rate
            if beyond_tolerance(huf, calculated, calculated, rate, HUF):
                yield inv.finding(code, f"{amount} at the exchange rate {rate} is {calculated} HUF; the summary "
                                        f"states {huf}.", stated)
    rule.__name__ = code.lower()
    return rule


def _negative_total(code, path):
    """A new invoice's total below zero."""
    def rule(inv):
        if inv.request.operation in AMENDING:
            return
        stated = child(inv.summary, path)
        total = number_of(stated)
        if total is not None and total < 0:
            yield inv.finding(code, f"The total of a new invoice is negative: {total}.", stated)
    rule.__name__ = code.lower()
    return rule


NET = "lineAmountsNormal/lineNetAmountData/lineNetAmount"
NET_HUF = "lineAmountsNormal/lineNetAmountData/lineNetAmountHUF"
VAT = "lineAmountsNormal/lineVatData/lineVatAmount"
VAT_HUF = "lineAmountsNormal/lineVatData/lineVatAmountHUF"
GROSS = "lineAmountsNormal/lineGrossAmountData/lineGrossAmountNormal"
GROSS_HUF = "lineAmountsNormal/lineGrossAmountData/lineGrossAmountNormalHUF"
ALL_KINDS = (NORMAL, SIMPLIFIED, AGGREGATE)
NORMAL_KINDS = (NORMAL, AGGREGATE)
GROSS_DATA = "summaryGrossData/"

# (code, invoice categories, rule), in the service's order.
RULES = [
    ("INCORRECT_LINE_CALCULATION_NET_AMOUNT", NORMAL_KINDS,
     _product_rule("INCORRECT_LINE_CALCULATION_NET_AMOUNT", NET, "the net amount")),
    ("INCORRECT_LINE_CALCULATION_LINE_NET_AMOUNT_HUF", (NORMAL,),
     _huf_rule("INCORRECT_LINE_CALCULATION_LINE_NET_AMOUNT_HUF", NET, NET_HUF, False)),
    ("INCORRECT_LINE_CALCULATION_AGGREGATE_LINE_NET_AMOUNT_HUF", (AGGREGATE,),
     _huf_rule("INCORRECT_LINE_CALCULATION_AGGREGATE_LINE_NET_AMOUNT_HUF", NET, NET_HUF, True)),
    ("INCORRECT_LINE_CALCULATION_LINE_VAT_AMOUNT_HUF", (NORMAL,),
     _huf_rule("INCORRECT_LINE_CALCULATION_LINE_VAT_AMOUNT_HUF", VAT, VAT_HUF, False)),
    ("INCORRECT_LINE_CALCULATION_AGGREGATE_LINE_VAT_AMOUNT_HUF", (AGGREGATE,),
     _huf_rule("INCORRECT_LINE_CALCULATION_AGGREGATE_LINE_VAT_AMOUNT_HUF", VAT, VAT_HUF, True)),
    ("INCORRECT_LINE_CALCULATION_LINE_UNIT_PRICE_HUF", (NORMAL, SIMPLIFIED),
     _huf_rule("INCORRECT_LINE_CALCULATION_LINE_UNIT_PRICE_HUF", "unitPrice", "unitPriceHUF", False)),
    ("INCORRECT_LINE_CALCULATION_AGGREGATE_LINE_UNIT_PRICE_HUF", (AGGREGATE,),
     _huf_rule("INCORRECT_LINE_CALCULATION_AGGREGATE_LINE_UNIT_PRICE_HUF", "unitPrice", "unitPriceHUF", True)),
    ("INCORRECT_LINE_CALCULATION_GROSS_AMOUNT", (SIMPLIFIED,),
     _product_rule("INCORRECT_LINE_CALCULATION_GROSS_AMOUNT", "lineAmountsSimplified/lineGrossAmountSimplified",
                   "the gross amount")),
    ("INCORRECT_LINE_CALCULATION_LINE_GROSS_AMOUNT_NORMAL_HUF", (NORMAL,),
     _huf_rule("INCORRECT_LINE_CALCULATION_LINE_GROSS_AMOUNT_NORMAL_HUF", GROSS, GROSS_HUF, False)),
    ("INCORRECT_LINE_CALCULATION_AGGREGATE_LINE_GROSS_AMOUNT_NORMAL_HUF", (AGGREGATE,),
     _huf_rule("INCORRECT_LINE_CALCULATION_AGGREGATE_LINE_GROSS_AMOUNT_NORMAL_HUF", GROSS, GROSS_HUF, True)),
    ("INCORRECT_LINE_CALCULATION_LINE_GROSS_AMOUNT_SIMPLIFIED_HUF", (SIMPLIFIED,),
     _huf_rule("INCORRECT_LINE_CALCULATION_LINE_GROSS_AMOUNT_SIMPLIFIED_HUF",
               "lineAmountsSimplified/lineGrossAmountSimplified", "lineAmountsSimplified/lineGrossAmountSimplifiedHUF",
               False)),
    ("INCORRECT_LINE_CALCULATION_LINE_GROSS_AMOUNT_NORMAL_SUM", NORMAL_KINDS, line_gross_normal_sum),
    ("INCORRECT_SUMMARY_CALCULATION_VAT_RATE_NET_AMOUNT_LINE", NORMAL_KINDS,
     _rate_net_from_lines("INCORRECT_SUMMARY_CALCULATION_VAT_RATE_NET_AMOUNT_LINE", "vatRateNetData/vatRateNetAmount",
                          "lineNetAmountData/lineNetAmount", CURRENCY)),
    ("INCORRECT_SUMMARY_CALCULATION_VAT_RATE_NET_AMOUNT_HUF_LINE", NORMAL_KINDS,
     _rate_net_from_lines("INCORRECT_SUMMARY_CALCULATION_VAT_RATE_NET_AMOUNT_HUF_LINE",
                          "vatRateNetData/vatRateNetAmountHUF", "lineNetAmountData/lineNetAmountHUF", HUF)),
    ("INCORRECT_SUMMARY_CALCULATION_INVOICE_NET_AMOUNT", NORMAL_KINDS,
     _total_of_rates("INCORRECT_SUMMARY_CALCULATION_INVOICE_NET_AMOUNT", "vatRateNetData/vatRateNetAmount",
                     "invoiceNetAmount", CURRENCY)),
    ("INCORRECT_SUMMARY_CALCULATION_INVOICE_NET_AMOUNT_HUF", NORMAL_KINDS,
     _total_of_rates("INCORRECT_SUMMARY_CALCULATION_INVOICE_NET_AMOUNT_HUF", "vatRateNetData/vatRateNetAmountHUF",
                     "invoiceNetAmountHUF", HUF)),
    ("INCORRECT_SUMMARY_CALCULATION_INVOICE_VAT_AMOUNT_SUMMARY", NORMAL_KINDS,
     _total_of_rates("INCORRECT_SUMMARY_CALCULATION_INVOICE_VAT_AMOUNT_SUMMARY", "vatRateVatData/vatRateVatAmount",
                     "invoiceVatAmount", CURRENCY)),
    ("INCORRECT_SUMMARY_CALCULATION_INVOICE_VAT_AMOUNT_HUF_SUMMARY", NORMAL_KINDS,
     _total_of_rates("INCORRECT_SUMMARY_CALCULATION_INVOICE_VAT_AMOUNT_HUF_SUMMARY",
                     "vatRateVatData/vatRateVatAmountHUF", "invoiceVatAmountHUF", HUF, only_if_rates_stated=True)),
    ("INCORRECT_SUMMARY_CALCULATION_INVOICE_GROSS_AMOUNT_SUMMARY", NORMAL_KINDS,
     _gross_of_summary("INCORRECT_SUMMARY_CALCULATION_INVOICE_GROSS_AMOUNT_SUMMARY", "invoiceNetAmount",
                       "invoiceVatAmount", GROSS_DATA + "invoiceGrossAmount", CURRENCY)),
    ("INCORRECT_SUMMARY_CALCULATION_INVOICE_GROSS_AMOUNT_HUF_SUMMARY", NORMAL_KINDS,
     _gross_of_summary("INCORRECT_SUMMARY_CALCULATION_INVOICE_GROSS_AMOUNT_HUF_SUMMARY", "invoiceNetAmountHUF",
                       "invoiceVatAmountHUF", GROSS_DATA + "invoiceGrossAmountHUF", HUF)),
    ("INCORRECT_SUMMARY_CALCULATION_VAT_RATE_VAT_AMOUNT_SUMMARY", NORMAL_KINDS,
     _rate_vat("INCORRECT_SUMMARY_CALCULATION_VAT_RATE_VAT_AMOUNT_SUMMARY", "vatRateNetData/vatRateNetAmount",
               "vatRateVatData/vatRateVatAmount", CURRENCY)),
    ("INCORRECT_SUMMARY_CALCULATION_VAT_RATE_VAT_AMOUNT_HUF_SUMMARY", NORMAL_KINDS,
     _rate_vat("INCORRECT_SUMMARY_CALCULATION_VAT_RATE_VAT_AMOUNT_HUF_SUMMARY", "vatRateNetData/vatRateNetAmountHUF",
               "vatRateVatData/vatRateVatAmountHUF", HUF)),
    ("INCORRECT_SUMMARY_CALCULATION_INVOICE_GROSS_AMOUNT_LINE", (SIMPLIFIED,),
     _gross_from_lines("INCORRECT_SUMMARY_CALCULATION_INVOICE_GROSS_AMOUNT_LINE", "lineGrossAmountSimplified",
                       GROSS_DATA + "invoiceGrossAmount", CURRENCY)),
    ("INCORRECT_SUMMARY_CALCULATION_INVOICE_GROSS_AMOUNT_HUF_LINE", (SIMPLIFIED,),
     _gross_from_lines("INCORRECT_SUMMARY_CALCULATION_INVOICE_GROSS_AMOUNT_HUF_LINE", "lineGrossAmountSimplifiedHUF",
                       GROSS_DATA + "invoiceGrossAmountHUF", HUF)),
    ("INCORRECT_SUMMARY_CALCULATION_VAT_CONTENT_GROSS_AMOUNT_SUMMARY_SIMPLIFIED", (SIMPLIFIED,),
     _content_gross_from_lines("INCORRECT_SUMMARY_CALCULATION_VAT_CONTENT_GROSS_AMOUNT_SUMMARY_SIMPLIFIED",
                               "lineGrossAmountSimplified", "vatContentGrossAmount", GROSS_DATA + "invoiceGrossAmount",
                               CURRENCY)),
    ("INCORRECT_SUMMARY_CALCULATION_VAT_CONTENT_GROSS_AMOUNT_HUF_SUMMARY_SIMPLIFIED", (SIMPLIFIED,),
     _content_gross_from_lines("INCORRECT_SUMMARY_CALCULATION_VAT_CONTENT_GROSS_AMOUNT_HUF_SUMMARY_SIMPLIFIED",
                               "lineGrossAmountSimplifiedHUF", "vatContentGrossAmountHUF", None, HUF)),
    ("INCORRECT_SUMMARY_CALCULATION_INVOICE_VAT_AMOUNT", (SIMPLIFIED,),
     _gross_of_contents("INCORRECT_SUMMARY_CALCULATION_INVOICE_VAT_AMOUNT", "vatContentGrossAmount",
                        GROSS_DATA + "invoiceGrossAmount", CURRENCY)),
    ("INCORRECT_SUMMARY_CALCULATION_INVOICE_VAT_AMOUNT_HUF", (SIMPLIFIED,),
     _gross_of_contents("INCORRECT_SUMMARY_CALCULATION_INVOICE_VAT_AMOUNT_HUF", "vatContentGrossAmountHUF",
                        GROSS_DATA + "invoiceGrossAmountHUF", HUF)),
    ("INCORRECT_SUMMARY_CALCULATION_INVOICE_NET_AMOUNT_LINE_HUF", NORMAL_KINDS, _net_from_lines_huf),
    ("INCORRECT_SUMMARY_DATA_INVOICE_VAT_AMOUNT_HUF", (NORMAL,),
     _summary_huf("INCORRECT_SUMMARY_DATA_INVOICE_VAT_AMOUNT_HUF", "summaryNormal/invoiceVatAmount",
                  "summaryNormal/invoiceVatAmountHUF", None)),
    ("INCORRECT_SUMMARY_DATA_INVOICE_NET_AMOUNT_HUF", (NORMAL,),
     _summary_huf("INCORRECT_SUMMARY_DATA_INVOICE_NET_AMOUNT_HUF", "summaryNormal/invoiceNetAmount",
                  "summaryNormal/invoiceNetAmountHUF", None)),
    ("INCORRECT_SUMMARY_DATA_INVOICE_VAT_CONTENT_GROSS_AMOUNT_HUF", (SIMPLIFIED,),
     _summary_huf("INCORRECT_SUMMARY_DATA_INVOICE_VAT_CONTENT_GROSS_AMOUNT_HUF", "vatContentGrossAmount",
                  "vatContentGrossAmountHUF", "content")),
    ("INCORRECT_SUMMARY_DATA_INVOICE_GROSS_AMOUNT_HUF", (NORMAL, SIMPLIFIED),
     _summary_huf("INCORRECT_SUMMARY_DATA_INVOICE_GROSS_AMOUNT_HUF", GROSS_DATA + "invoiceGrossAmount",
                  GROSS_DATA + "invoiceGrossAmountHUF", None)),
    ("INCORRECT_SUMMARY_DATA_INVOICE_VAT_RATE_NET_AMOUNT_HUF", (NORMAL,),
     _summary_huf("INCORRECT_SUMMARY_DATA_INVOICE_VAT_RATE_NET_AMOUNT_HUF", "vatRateNetData/vatRateNetAmount",
                  "vatRateNetData/vatRateNetAmountHUF", "rate")),
    ("INCORRECT_SUMMARY_DATA_INVOICE_VAT_RATE_VAT_AMOUNT_HUF", (NORMAL,),
     _summary_huf("INCORRECT_SUMMARY_DATA_INVOICE_VAT_RATE_VAT_AMOUNT_HUF", "vatRateVatData/vatRateVatAmount",
                  "vatRateVatData/vatRateVatAmountHUF", "rate")),
    ("INCORRECT_SUMMARY_DATA_INVOICE_NET_AMOUNT", NORMAL_KINDS,
     _negative_total("INCORRECT_SUMMARY_DATA_INVOICE_NET_AMOUNT", "summaryNormal/invoiceNetAmount")),
    ("INCORRECT_SUMMARY_DATA_INVOICE_GROSS_AMOUNT", (SIMPLIFIED,),
     _negative_total("INCORRECT_SUMMARY_DATA_INVOICE_GROSS_AMOUNT", GROSS_DATA + "invoiceGrossAmount")),
]
