"""invoice-service validate: the exit codes, the two output forms and
validation.ini, on the service's own samples and small edits of them. It
sends nothing, so no sandbox runs."""

import datetime
import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest
from unittest import TestCase

from lxml import etree

from harness import ABNORMAL_END, SERVICE, SOURCE_DIR, SandboxTestCase
from sandbox.rule_severities import SEVERITY, WARN
from sandbox.server import Fault

SAMPLES = os.path.join(SOURCE_DIR, "..", "shared", "service-samples-3.0", "data")
VALID = "belfoldi-termekertekesites.xml"


@unittest.skipUnless(os.path.isdir(SAMPLES), "../shared/service-samples-3.0 is absent: validate is not run")
class ValidateTestCase(TestCase):
    def setUp(self):
        self.workdir = tempfile.mkdtemp(prefix="validate-")
        self.addCleanup(shutil.rmtree, self.workdir)
        with open(os.path.join(SAMPLES, VALID), encoding="utf-8") as sample:
            self.valid = sample.read()
        self.write("valid.xml", self.valid)
        # The invoice number ends with a blank (INVALID_INVOICE_NUMBER, an
        # error); the net total is off (a warning).
        self.write("invalid.xml", self.valid.replace("<invoiceNumber>2021/000123<", "<invoiceNumber>2021/000123 <"))
        self.write("warned.xml", self.valid.replace("<invoiceNetAmount>", "<invoiceNetAmount>1"))

    def write(self, name, text):
        with open(os.path.join(self.workdir, name), "w", encoding="utf-8") as out:
            out.write(text)

    def validate(self, *arguments):
        return subprocess.run([*SERVICE, "validate", *arguments], cwd=self.workdir, capture_output=True,
                              stdin=subprocess.DEVNULL, timeout=120)

    def test_exit_codes(self):
        for arguments, code in [
            (["valid.xml"], 0),
            (["warned.xml"], 0),
            (["valid.xml", "invalid.xml"], 1),
            (["--operation", "sideways", "valid.xml"], 2),
            ([], 2),
            (["--bogus", "valid.xml"], 2),
            (["missing.xml"], 3),
            (["invalid.xml", "missing.xml"], 3),
        ]:
            with self.subTest(arguments=arguments):
                completed = self.validate(*arguments)
                self.assertEqual(completed.returncode, code, completed.stdout + completed.stderr)

    def test_text_lines(self):
        completed = self.validate("invalid.xml", "warned.xml")
        lines = completed.stdout.decode().splitlines()
        self.assertIn("invalid.xml:4: ERROR INVALID_INVOICE_NUMBER: ", lines[0])
        self.assertTrue(lines[0].endswith("(InvoiceData/invoiceNumber)"), lines[0])
        self.assertEqual(lines[1], "invalid.xml: not valid, 1 error, 0 warnings")
        self.assertTrue(lines[2].startswith("warned.xml:"), lines[2])
        self.assertIn(" WARN INCORRECT_SUMMARY_CALCULATION_INVOICE_NET_AMOUNT: ", lines[2])
        self.assertTrue(lines[-1].startswith("warned.xml: valid, 0 errors, "), lines[-1])

    def test_json_shape(self):
        completed = self.validate("--json", "valid.xml", "invalid.xml")
        self.assertEqual(completed.returncode, 1)
        reports = json.loads(completed.stdout)
        self.assertEqual([report["file"] for report in reports], ["valid.xml", "invalid.xml"])
        self.assertEqual([report["valid"] for report in reports], [True, False])
        self.assertEqual(reports[0]["messages"], [])
        self.assertEqual(reports[1]["messages"], [{
            "severity": "ERROR", "code": "INVALID_INVOICE_NUMBER", "path": "InvoiceData/invoiceNumber", "line": 4,
            "message": reports[1]["messages"][0]["message"]}])

    def test_validation_ini_makes_a_warning_an_error(self):
        self.write("validation.ini", "[SEVERITY]\nINCORRECT_SUMMARY_CALCULATION_INVOICE_NET_AMOUNT=ERROR\n")
        completed = self.validate("warned.xml")
        self.assertEqual(completed.returncode, 1, completed.stdout)
        self.assertIn(b" ERROR INCORRECT_SUMMARY_CALCULATION_INVOICE_NET_AMOUNT: ", completed.stdout)

    def test_validation_ini_unknown_code_refused(self):
        self.write("validation.ini", "[SEVERITY]\nNO_SUCH_CODE=WARN\n")
        completed = self.validate("valid.xml")
        self.assertNotEqual(completed.returncode, 0)
        self.assertEqual(len(completed.stderr.decode().strip().splitlines()), 1, completed.stderr)
        self.assertIn(b"unknown validation code NO_SUCH_CODE", completed.stderr)

    def test_rules_listed(self):
        completed = self.validate("--rules")
        self.assertEqual(completed.returncode, 0)
        text = completed.stdout.decode()
        self.assertRegex(text, r"(?m)^INVALID_VAT_DATA +ERROR ")
        self.assertRegex(text, r"(?m)^INCORRECT_LINE_CALCULATION_NET_AMOUNT +WARN ")


with open(os.path.join(SOURCE_DIR, "templates-3.0", "1.xml"), encoding="utf-8") as shipped:
    SHIPPED_INVOICE = shipped.read()


class SubmitValidates(SandboxTestCase):
    """submit runs the same checks before anything is sent."""
    interface = "3.0"
    template_dir = "templates-3.0"

    def invoice(self, name, number, edit=lambda text: text):
        self.write(name, edit(SHIPPED_INVOICE.replace("SBX-2026-000001", number)))
        return name

    def test_an_error_sends_nothing(self):
        good = self.invoice("good.xml", "VAL-ERR-1")
        bad = self.invoice("bad.xml", "VAL-ERR-2 ")  # a trailing blank: INVALID_INVOICE_NUMBER
        outcome = self.run_service("submit", good, bad)
        self.assertEqual(outcome.exit_code, 1, outcome.stdout + outcome.stderr)
        self.assertEqual(self.endpoints(), [])
        self.assertIn(b"bad.xml:3: ERROR INVALID_INVOICE_NUMBER: ", outcome.stdout)
        self.assertIn(b"nothing was sent", outcome.stderr)

        outcome = self.run_service("--json", "submit", good, bad)
        self.assertEqual(outcome.exit_code, 1)
        document = json.loads(outcome.stdout)
        self.assertEqual(document["transactions"], [])
        self.assertEqual([(row["file"], row["invoiceNumber"], [m["code"] for m in row["validation"]])
                          for row in document["notSent"]],
                         [("good.xml", "VAL-ERR-1", []), ("bad.xml", "VAL-ERR-2 ", ["INVALID_INVOICE_NUMBER"])])

    def test_warnings_are_shown_and_sent(self):
        warned = self.invoice("warned.xml", "VAL-WARN-1",
                              lambda text: text.replace("<invoiceNetAmount>", "<invoiceNetAmount>1", 1))
        outcome = self.run_service("--json", "submit", warned)
        self.assertEqual(outcome.exit_code, 0, outcome.stdout + outcome.stderr)
        self.assertIn("manageInvoice", self.endpoints())
        [row] = json.loads(outcome.stdout)["transactions"][0]["invoices"]
        self.assertIn(("WARN", "INCORRECT_SUMMARY_CALCULATION_INVOICE_NET_AMOUNT"),
                      [(m["severity"], m["code"]) for m in row["validation"]])

    def test_no_validate_sends_what_the_rules_would_refuse(self):
        bad = self.invoice("bad.xml", "VAL-NOVAL-1")
        outcome = self.run_service("submit", "--operation", "storno", bad)
        self.assertEqual(outcome.exit_code, 1)
        self.assertIn(b"ERROR INVOICE_REFERENCE_EXPECTED", outcome.stdout)
        self.assertEqual(self.endpoints(), [])
        outcome = self.run_service("submit", "--no-validate", "--operation", "storno", bad)
        self.assertIn("manageInvoice", self.endpoints(), outcome.stdout + outcome.stderr)


class ReportValidates(SandboxTestCase):
    """invoice-report in interface 3.0 checks templates/1.xml before the
    token exchange, as config.ini's [SERVICE] VALIDATE says."""
    interface = "3.0"
    template_dir = "templates-3.0"

    def test_validate_refuse_warn_off(self):
        earlier = "[Response]\nTRANSACTIONID=earlier\n"
        # A trailing blank in the invoice number: INVALID_INVOICE_NUMBER.
        self.write("templates/1.xml", SHIPPED_INVOICE.replace("SBX-2026-000001", "VAL-REPORT-1 "))
        config = self.sandbox.client_config()
        for setting, sent, told in [("", False, None), ("VALIDATE=refuse\n", False, None),
                                    ("VALIDATE=warn\n", True, b"templates/1.xml:3: ERROR INVALID_INVOICE_NUMBER: "),
                                    ("VALIDATE=off\n", True, None)]:
            with self.subTest(setting=setting):
                self.sandbox.clear()
                self.write("config.ini", config + setting)
                self.write("Output.ini", earlier)
                outcome = self.run_report()
                if not sent:
                    self.assertEqual(outcome.exit_code, 3)
                    self.assertEqual(self.sandbox.received, [])
                    self.assertTrue(outcome.stderr.startswith(
                        b"invoice-report: templates/1.xml:3: the service would refuse the invoice: INVALID_INVOICE_NUMBER: "),
                        outcome.stderr)
                    self.assertTrue(outcome.stderr.endswith(b"; nothing was sent\n" + ABNORMAL_END), outcome.stderr)
                    with open(self.path("Output.ini")) as result_file:
                        self.assertEqual(result_file.read(), earlier)
                    continue
                self.assertIn("manageInvoice", self.endpoints(), outcome.stderr)
                if told:
                    self.assertIn(told, outcome.stderr)
                else:
                    self.assertNotIn(b"INVALID_INVOICE_NUMBER", outcome.stderr)

    def test_unknown_validate_value_refused(self):
        self.write("config.ini", self.sandbox.client_config() + "VALIDATE=maybe\n")
        outcome = self.run_report()
        self.assertEqual(outcome.exit_code, 3)
        self.assertIn(b'config.ini: [SERVICE] VALIDATE is "maybe"; it must be refuse, warn or off', outcome.stderr)
        self.assertEqual(self.sandbox.received, [])


NAMESPACES = {"d": "http://schemas.nav.gov.hu/OSA/3.0/data", "b": "http://schemas.nav.gov.hu/OSA/3.0/base"}
NORMAL = "belfoldi-termekertekesites.xml"
SIMPLIFIED = "belfoldi-egyszerusitett-szamla.xml"
PRIVATE = "belfoldi-termekertekesites-maganszemelynek.xml"
MODIFICATION = "modositas-es-ervenytelenites-1.xml"
BATCH = "tobb-szamla-modositasa-egy-okirattal.xml"
REMOVE = object()
SUPPLIER = object()


class Before(str):
    """An XML fragment (in the samples' own prefixes) put before each node."""


class Append(str):
    """An XML fragment put as each node's last children."""


class Replace(str):
    """An XML fragment put in each node's place."""


class Rename(str):
    """A new name (of the data namespace) for each node."""


# The rules over the request rather than the file.
REQUEST_RULES = {"ELECTRONIC_INVOICE_HASH_EXPECTED", "INVALID_INVOICE_HASH_CRYPTO", "INVALID_INVOICE_HASH"}

# Fault-planted invoices: a sample of the service's, the nodes an XPath
# selects given a new text (or removed), the operation it is sent with, and
# the code the service's published rules give for it.
PLANTED = [
    (NORMAL, "/d:InvoiceData/d:invoiceNumber", "2021/000123 ", "create", "INVALID_INVOICE_NUMBER"),
    (NORMAL, "/d:InvoiceData/d:invoiceIssueDate", "2099-01-01", "create", "INVOICE_ISSUE_DATE_LATE"),
    (NORMAL, "//d:invoiceLines/d:line[2]/d:lineNumber", "3", "create", "LINE_NUMBER_NOT_SEQUENTIAL"),
    (NORMAL, "//d:invoiceHead/d:customerInfo", REMOVE, "create", "CUSTOMER_INFO_MISSING"),
    (NORMAL, "//d:customerInfo/d:customerVatStatus", "PRIVATE_PERSON", "create", "CUSTOMER_DATA_NOT_EXPECTED"),
    (NORMAL, "//d:customerInfo/d:customerVatData", REMOVE, "create", "MISSING_CUSTOMER_DOMESTIC_TAXNUMBER"),
    (NORMAL, "//d:invoiceLines/d:line[1]/d:quantity", REMOVE, "create", "MANDATORY_LINE_CONTENT_MISSING"),
    (NORMAL, "//d:invoiceLines/d:line[1]//d:vatPercentage", "0.26", "create", "INVALID_VAT_DATA"),
    (NORMAL, "//d:supplierTaxNumber/b:taxpayerId", "24681357", "create", "SUPPLIER_TAX_NUMBER_MISMATCH"),
    (SIMPLIFIED, "//d:invoiceCategory", "NORMAL", "create", "LINE_SUMMARY_TYPE_MISMATCH_LINE_SIMPLIFIED"),
    (PRIVATE, "/d:InvoiceData/d:completenessIndicator", "true", "create",
     "INVOICE_COMPLETENESS_PRIVATE_PERSON_INDICATOR_MISMATCH"),
    (MODIFICATION, "//d:invoiceReference", REMOVE, "modify", "INVOICE_REFERENCE_EXPECTED"),
    (MODIFICATION, "//d:lineModificationReference/d:lineOperation", "MODIFY", "modify", "INVALID_LINE_OPERATION"),
    (MODIFICATION, "/d:InvoiceData/d:invoiceNumber", "X-1", "create", "INVOICE_REFERENCE_NOT_EXPECTED"),
    (BATCH, "//d:batchInvoice[2]//d:customerTaxNumber/b:taxpayerId", "11111111", "modify", "CUSTOMER_NOT_IDENTICAL"),
    (BATCH, "//d:batchInvoice[1]/d:batchIndex", "2", "modify", "BATCH_INDEX_NOT_SEQUENTIAL"),
]


FOREIGN = "belfoldi-devizas-szamla.xml"
AGGREGATE = "gyujtoszamla-1.xml"
LINE_MODIFICATION = "teves-termek-helyesbitese.xml"
ORIGINAL_NUMBER = "ZZZ000001"  # the invoice it modifies
L1 = "//d:invoiceLines/d:line[1]"
RATE1 = "//d:summaryByVatRate[1]"
SN = "//d:summaryNormal/"
GD = "//d:summaryGrossData/"
S1 = "//d:summarySimplified[1]/"
COMMUNITY = "tagorszagi-devizas-szamla.xml"
COMMUNITY_BANK_ACCOUNT = "HU12123456781234567812345678"
VAT_GROUPS = "belfoldi-termekertekesites-afa-csoportok-kozott.xml"
# A fiscal representative with a VAT code that does not go with one, as the
# supplier's county code does not (41); its own county code and country as
# given.
FISCAL_REPRESENTATIVE = (
    "<fiscalRepresentativeInfo><fiscalRepresentativeTaxNumber><base:taxpayerId>{taxpayer}</base:taxpayerId>"
    "<base:vatCode>3</base:vatCode><base:countyCode>{county}</base:countyCode></fiscalRepresentativeTaxNumber>"
    "<fiscalRepresentativeName>{name}</fiscalRepresentativeName><fiscalRepresentativeAddress>"
    "<base:simpleAddress><base:countryCode>{country}</base:countryCode><base:postalCode>1234</base:postalCode>"
    "<base:city>Budapest</base:city><base:additionalAddressDetail>Fő utca 1</base:additionalAddressDetail>"
    "</base:simpleAddress></fiscalRepresentativeAddress></fiscalRepresentativeInfo>")
LINE_CALC, SUM_CALC = "INCORRECT_LINE_CALCULATION_", "INCORRECT_SUMMARY_CALCULATION_"
SUM_DATA, LINE_DATA = "INCORRECT_SUMMARY_DATA_", "INCORRECT_LINE_DATA_"
VAT_KINDS = "belfoldi-ertekesites-tobb-afa-tipus.xml"
THIRD_STATE = "harmadik-orszagbeli-devizas-szamla.xml"
NEW_VEHICLE = "uj-kozlekedesi-eszkoz-export.xml"
# VAT in a line that should carry none.
LINE_VAT = "<lineVatData><lineVatAmount>0</lineVatAmount><lineVatAmountHUF>100</lineVatAmountHUF></lineVatData>"
OUT_OF_SCOPE = "<vatOutOfScope><case>{case}</case><reason>Out of scope</reason></vatOutOfScope>"
MISMATCH = "<vatAmountMismatch><vatRate>{rate}</vatRate><case>REFUNDABLE_VAT</case></vatAmountMismatch>"
# The summary's VAT rate of a mark; the simplified sample's exempt line's mark.
BY_MARK = "//d:summaryByVatRate[d:vatRate/d:{}]"
PRODUCT_FEE = "termekdijas-szamla.xml"
FEE_LINE, FEE_SUMMARY = "//d:invoiceLines/d:line[1]", "//d:productFeeSummary/d:productFeeData[1]"
FEE_CATEGORY = "//d:productFeeCode/d:productCodeCategory"
CODE, FEE_CALC = "INCORRECT_PRODUCT_CODE_", "INCORRECT_PRODUCT_FEE_CALCULATION_"
# The product fee's payer, with the VAT code and county code given.
FEE_PAYER = (
    "<productChargeSum>25935.00</productChargeSum><paymentEvidenceDocumentData><evidenceDocumentNo>B-1"
    "</evidenceDocumentNo><evidenceDocumentDate>2021-05-10</evidenceDocumentDate><obligatedName>Kötelezett Kft"
    "</obligatedName><obligatedAddress><base:simpleAddress><base:countryCode>HU</base:countryCode><base:postalCode>"
    "1234</base:postalCode><base:city>Budapest</base:city><base:additionalAddressDetail>Fő utca 1"
    "</base:additionalAddressDetail></base:simpleAddress></obligatedAddress><obligatedTaxNumber><base:taxpayerId>"
    "88888888</base:taxpayerId><base:vatCode>{vat_code}</base:vatCode><base:countyCode>{county}</base:countyCode>"
    "</obligatedTaxNumber></paymentEvidenceDocumentData>")
DECLARATION = ("<productFeeClause><customerDeclaration><productStream>PACKAGING</productStream>"
               "<productFeeWeight>10</productFeeWeight></customerDeclaration></productFeeClause>")
# An issue date past the service's tolerance for a date in the future.
IN_A_MONTH = (datetime.date.today() + datetime.timedelta(days=30)).isoformat()
SIMPLIFIED_MARK = "//d:line[4]//d:vatExemption"
# The service's warnings over a tax number's county code, which validate
# does not run: the sandbox answers them unpredicted.
NOT_PREDICTED = {"INCORRECT_COUNTY_CODE_SUPPLIER", "INCORRECT_COUNTY_CODE_SUPPLIER_GROUPMEMBER",
                 "INCORRECT_COUNTY_CODE_CUSTOMER", "INCORRECT_COUNTY_CODE_CUSTOMER_GROUPMEMBER",
                 "INCORRECT_COUNTY_CODE_FISCALREPRESENTATIVE", "INCORRECT_COUNTY_CODE_TAXNUMBEROFOBLIGATOR"}
# Warnings planted the same way: the sandbox answers each WARN beside a DONE
# invoice. An edit that breaks one sum breaks the sums built on it as well;
# those are answered too, and must agree.
PLANTED_WARNINGS = [
    (NORMAL, "//d:customerTaxNumber/b:taxpayerId", SUPPLIER, "create", ("SUPPLIER_CUSTOMER_MATCH_TAXPAYER",)),
    (COMMUNITY, "//d:customerInfo", Append(f"<customerBankAccountNumber>{COMMUNITY_BANK_ACCOUNT}"
                                           "</customerBankAccountNumber>"), "create",
     ("SUPPLIER_CUSTOMER_MATCH_BANKACCOUNT",)),
    (NORMAL, "//d:invoiceHead/d:invoiceDetail",
     Before(FISCAL_REPRESENTATIVE.format(taxpayer="88888888", name="Értékesítő Kft", county="41", country="HU")),
     "create",
     ("SUPPLIER_FISCAL_MATCH_NAME", "INCORRECT_HEAD_DATA_FISCALREPRESENTATIVE",
      "INCORRECT_VAT_CODE_FISCALREPRESENTATIVE")),
    (NORMAL, "//d:invoiceHead/d:invoiceDetail",
     Before(FISCAL_REPRESENTATIVE.format(taxpayer="{supplier}", name="Képviselő Kft", county="41", country="HU")),
     "create",
     ("SUPPLIER_FISCAL_MATCH_TAXPAYER",)),
    (NORMAL, "//d:supplierTaxNumber/b:vatCode", "4", "create", ("INCORRECT_VAT_CODE_SUPPLIER",)),
    (VAT_GROUPS, "//d:supplierInfo/d:groupMemberTaxNumber", REMOVE, "create",
     ("INCORRECT_VAT_CODE_SUPPLIER_GROUPMEMBER_MISSING",)),
    (NORMAL, "//d:invoiceDetail/d:invoiceDeliveryDate", "2010-01-01", "create",
     ("INCORRECT_DATE_INVOICE_DELIVERY_DATE_EARLY",)),
    (NORMAL, "//d:invoiceDetail/d:invoiceDeliveryDate", "2022-06-20", "create",
     ("INCORRECT_DATE_INVOICE_DELIVERY_DATE_LATE",)),
    (AGGREGATE, "/d:InvoiceData/d:invoiceIssueDate", "2021-05-12", "create",
     ("INCORRECT_DATE_AGGREGATE_INVOICE_ISSUE_DATE",)),
    (AGGREGATE, "//d:invoiceDetail/d:invoiceDeliveryDate", "2021-01-01", "create",
     ("INCORRECT_DATE_AGGREGATE_INVOICE_DELIVERY_DATE",)),
    (AGGREGATE, "//d:invoiceDetail/d:invoiceDeliveryPeriodEnd", "2021-05-01", "create",
     ("INCORRECT_DATE_INVOICE_DELIVERY_TO_FROM",)),
    (NORMAL, "//d:invoiceDetail/d:exchangeRate", "2", "create", ("INCORRECT_HEAD_DATA_CURRENCY_CODE_HUF",)),
    (FOREIGN, "//d:invoiceDetail/d:exchangeRate", "1", "create",
     ("INCORRECT_HEAD_DATA_EXCHANGE_RATE_1", "INCORRECT_HEAD_DATA_EXCHANGERATE_EXTREME")),
    (NORMAL, L1 + "//d:lineNetAmount", "590000.00", "create", (LINE_CALC + "NET_AMOUNT",)),
    # The tolerance, 1 % of the amount checked against (600000 here): just
    # inside it nothing is answered, just past it the line and its rate are.
    (NORMAL, L1 + "//d:lineNetAmount", "605900.00", "create", ()),
    (NORMAL, L1 + "//d:lineNetAmount", "606100.00", "create",
     (LINE_CALC + "NET_AMOUNT", LINE_CALC + "LINE_NET_AMOUNT_HUF", SUM_CALC + "VAT_RATE_NET_AMOUNT_LINE")),
    (LINE_MODIFICATION, L1 + "//d:lineNetAmount", "1.00", "modify",
     (LINE_CALC + "NET_AMOUNT", "INCORRECT_DATE_INVOICE_MODIFICATION_ISSUE_DATE_EARLY")),
    (LINE_MODIFICATION, "/d:InvoiceData/d:invoiceIssueDate", IN_A_MONTH, "modify",
     ("INCORRECT_DATE_INVOICE_MODIFICATION_ISSUE_DATE_LATE",)),
    (LINE_MODIFICATION, "/d:InvoiceData/d:invoiceNumber", ORIGINAL_NUMBER, "modify",
     ("INCORRECT_HEAD_DATA_MOD_REF_INVOICE_NUMBER",)),
    (LINE_MODIFICATION, "//d:invoiceReference/d:modificationIndex", "1001", "storno",
     ("INCONSISTENT_MODIFICATION_DATA_MODIFICATIONINDEX_UNREAL",)),
    (VAT_GROUPS, "//d:customerTaxNumber/d:groupMemberTaxNumber/b:taxpayerId", "17712345", "create",
     ("INCORRECT_HEAD_DATA_CUSTOMER_GROUPMEMBER_TAXNUMBER",)),
    (SIMPLIFIED, "//d:invoiceCategory", "NORMAL", "create", (LINE_DATA + "LINE_AMOUNTS_SIMPLIFIED_NOT_ALLOWED",)),
    (FOREIGN, L1 + "//d:lineNetAmountHUF", "1.00", "create", (LINE_CALC + "LINE_NET_AMOUNT_HUF",)),
    (FOREIGN, L1 + "//d:lineVatAmountHUF", "1.00", "create", (LINE_CALC + "LINE_VAT_AMOUNT_HUF",)),
    (FOREIGN, L1 + "/d:unitPriceHUF", "1.00", "create", (LINE_CALC + "LINE_UNIT_PRICE_HUF",)),
    (FOREIGN, L1 + "//d:lineGrossAmountNormalHUF", "1.00", "create", (LINE_CALC + "LINE_GROSS_AMOUNT_NORMAL_HUF",)),
    (NORMAL, L1 + "//d:lineGrossAmountNormalHUF", "640000.00", "create", (LINE_CALC + "LINE_GROSS_AMOUNT_NORMAL_SUM",)),
    (AGGREGATE, L1 + "//d:lineNetAmountHUF", "1.00", "create", (LINE_CALC + "AGGREGATE_LINE_NET_AMOUNT_HUF",)),
    (AGGREGATE, L1 + "//d:lineVatAmountHUF", "1.00", "create", (LINE_CALC + "AGGREGATE_LINE_VAT_AMOUNT_HUF",)),
    (AGGREGATE, L1 + "/d:unitPriceHUF", "1.00", "create", (LINE_CALC + "AGGREGATE_LINE_UNIT_PRICE_HUF",)),
    (AGGREGATE, L1 + "//d:lineGrossAmountNormalHUF", "1.00", "create", (
        LINE_CALC + "AGGREGATE_LINE_GROSS_AMOUNT_NORMAL_HUF",)),
    (SIMPLIFIED, L1 + "//d:lineGrossAmountSimplified", "1", "create", (LINE_CALC + "GROSS_AMOUNT",)),
    (SIMPLIFIED, L1 + "//d:lineGrossAmountSimplifiedHUF", "1", "create", (
        LINE_CALC + "LINE_GROSS_AMOUNT_SIMPLIFIED_HUF",)),
    (NORMAL, RATE1 + "//d:vatRateNetAmount", "1.00", "create", (SUM_CALC + "VAT_RATE_NET_AMOUNT_LINE",)),
    (FOREIGN, RATE1 + "//d:vatRateNetAmountHUF", "1.00", "create", (
        SUM_CALC + "VAT_RATE_NET_AMOUNT_HUF_LINE", SUM_DATA + "INVOICE_VAT_RATE_NET_AMOUNT_HUF")),
    (NORMAL, SN + "d:invoiceNetAmount", "1.00", "create", (SUM_CALC + "INVOICE_NET_AMOUNT",)),
    (FOREIGN, SN + "d:invoiceNetAmountHUF", "1.00", "create", (
        SUM_CALC + "INVOICE_NET_AMOUNT_HUF", SUM_CALC + "INVOICE_NET_AMOUNT_LINE_HUF",
        SUM_DATA + "INVOICE_NET_AMOUNT_HUF")),
    (NORMAL, SN + "d:invoiceVatAmount", "1.00", "create", (SUM_CALC + "INVOICE_VAT_AMOUNT_SUMMARY",)),
    (FOREIGN, SN + "d:invoiceVatAmountHUF", "1.00", "create", (
        SUM_CALC + "INVOICE_VAT_AMOUNT_HUF_SUMMARY", SUM_DATA + "INVOICE_VAT_AMOUNT_HUF")),
    (NORMAL, GD + "d:invoiceGrossAmount", "1.00", "create", (SUM_CALC + "INVOICE_GROSS_AMOUNT_SUMMARY",)),
    (FOREIGN, GD + "d:invoiceGrossAmountHUF", "1.00", "create", (
        SUM_CALC + "INVOICE_GROSS_AMOUNT_HUF_SUMMARY", SUM_DATA + "INVOICE_GROSS_AMOUNT_HUF")),
    (NORMAL, RATE1 + "//d:vatRateVatAmount", "1.00", "create", (SUM_CALC + "VAT_RATE_VAT_AMOUNT_SUMMARY",)),
    (FOREIGN, RATE1 + "//d:vatRateVatAmountHUF", "1.00", "create", (
        SUM_CALC + "VAT_RATE_VAT_AMOUNT_HUF_SUMMARY", SUM_DATA + "INVOICE_VAT_RATE_VAT_AMOUNT_HUF")),
    (SIMPLIFIED, GD + "d:invoiceGrossAmount", "1", "create", (SUM_CALC + "INVOICE_GROSS_AMOUNT_LINE",)),
    (SIMPLIFIED, GD + "d:invoiceGrossAmountHUF", "1", "create", (SUM_CALC + "INVOICE_GROSS_AMOUNT_HUF_LINE",)),
    (SIMPLIFIED, S1 + "d:vatContentGrossAmount", "1", "create", (
        SUM_CALC + "VAT_CONTENT_GROSS_AMOUNT_SUMMARY_SIMPLIFIED", SUM_CALC + "INVOICE_VAT_AMOUNT")),
    (SIMPLIFIED, S1 + "d:vatContentGrossAmountHUF", "1", "create", (
        SUM_CALC + "VAT_CONTENT_GROSS_AMOUNT_HUF_SUMMARY_SIMPLIFIED", SUM_CALC + "INVOICE_VAT_AMOUNT_HUF",
        SUM_DATA + "INVOICE_VAT_CONTENT_GROSS_AMOUNT_HUF")),
    (NORMAL, SN + "d:invoiceNetAmount", "-1.00", "create", (SUM_DATA + "INVOICE_NET_AMOUNT",)),
    (SIMPLIFIED, GD + "d:invoiceGrossAmount", "-1", "create", (SUM_DATA + "INVOICE_GROSS_AMOUNT",)),
    (VAT_KINDS, "//d:line[2]//d:referenceToOtherLine", "2", "create", ("INCORRECT_LINE_DATA_SELF_LINE_NUMBER",)),
    (VAT_KINDS, "//d:line[7]//d:lineGrossAmountData", Before(LINE_VAT), "create",
     (LINE_DATA + "VAT_EXEMPTION_NORMAL",)),
    (VAT_KINDS, "//d:line[9]//d:lineGrossAmountData", Before(LINE_VAT), "create",
     (LINE_DATA + "VAT_OUT_OF_SCOPE_NORMAL",)),
    (VAT_KINDS, "//d:line[1]//d:lineGrossAmountData", Before(LINE_VAT), "create",
     (LINE_DATA + "VAT_DOMESTIC_REVERSE_CHARGE_NORMAL",)),
    (VAT_KINDS, "//d:line[6]//d:lineGrossAmountData", Before(LINE_VAT), "create",
     (LINE_DATA + "MARGIN_SCHEME_INDICATOR_NORMAL",)),
    (VAT_KINDS, "//d:customerVatStatus", "OTHER", "create", (LINE_DATA + "VAT_DOMESTIC_REVERSE_CHARGE",)),
    (VAT_KINDS, "//d:line[9]//d:vatOutOfScope/d:case", "EUFAD37", "create",
     (LINE_DATA + "VAT_STATUS_VAT_DATA_MISMATCH_EUFAD37", LINE_DATA + "VAT_DATA_MISMATCH_EUFAD37")),
    (VAT_KINDS, "//d:line[9]//d:vatOutOfScope/d:case", "EUFADE", "create",
     (LINE_DATA + "VAT_STATUS_VAT_DATA_MISMATCH_EUFADE",)),
    (THIRD_STATE, "//d:line[1]//d:vatExemption", Replace(OUT_OF_SCOPE.format(case="EUFADE")), "create",
     (LINE_DATA + "VAT_DATA_MISMATCH_EUFADE",)),
    (THIRD_STATE, "//d:line[1]//d:vatExemption", Replace(OUT_OF_SCOPE.format(case="EUE")), "create",
     (LINE_DATA + "VAT_DATA_MISMATCH_EUE",)),
    (THIRD_STATE, "//d:customerVatData/d:thirdStateTaxId", Rename("communityVatNumber"), "create",
     (LINE_DATA + "VAT_DATA_MISMATCH_EAM",)),
    (COMMUNITY, "//d:customerVatStatus", "DOMESTIC", "create", (LINE_DATA + "VAT_STATUS_VAT_DATA_MISMATCH_KBAET",)),
    (COMMUNITY, "//d:customerVatData/d:communityVatNumber", Rename("thirdStateTaxId"), "create",
     (LINE_DATA + "VAT_DATA_MISMATCH_KBAET",)),
    (NEW_VEHICLE, "//d:customerVatStatus", "DOMESTIC", "create", (LINE_DATA + "VAT_STATUS_VAT_DATA_MISMATCH_KBAUK",)),
    (NEW_VEHICLE, "//d:customerVatData/d:communityVatNumber", Rename("thirdStateTaxId"), "create",
     (LINE_DATA + "VAT_DATA_MISMATCH_KBAUK",)),
    (SIMPLIFIED, "//d:line[4]//d:vatExemption/d:case", "KBAET", "create",
     (LINE_DATA + "VAT_STATUS_VAT_DATA_MISMATCH_KBAET_SIMPLIFIED", LINE_DATA + "VAT_DATA_MISMATCH_KBAET_SIMPLIFIED")),
    (SIMPLIFIED, "//d:line[4]//d:vatExemption/d:case", "KBAUK", "create",
     (LINE_DATA + "VAT_STATUS_VAT_DATA_MISMATCH_KBAUK_SIMPLIFIED", LINE_DATA + "VAT_DATA_MISMATCH_KBAUK_SIMPLIFIED")),
    (SIMPLIFIED, [("//d:line[4]//d:vatExemption/d:case", "EAM"),
                  ("//d:customerVatData", Replace("<customerVatData><communityVatNumber>DE888888888"
                                                  "</communityVatNumber></customerVatData>"))], None, "create",
     (LINE_DATA + "VAT_DATA_MISMATCH_EAM_SIMPLIFIED",)),
    (NORMAL, L1 + "/d:lineAmountsNormal", REMOVE, "create", (LINE_DATA + "LINE_AMOUNTS_NORMAL_MANDATORY",)),
    (SIMPLIFIED, L1 + "/d:lineAmountsSimplified", REMOVE, "create", (LINE_DATA + "LINE_AMOUNTS_SIMPLIFIED_MANDATORY",)),
    (AGGREGATE, L1 + "/d:aggregateInvoiceLineData", REMOVE, "create",
     (LINE_DATA + "AGGREGATE_INV_LINE_DATA_MANDATORY",)),
    (AGGREGATE, "//d:invoiceCategory", "NORMAL", "create", (LINE_DATA + "AGGREGATE_INVOICE_LINE_DATA",)),
    (NORMAL, RATE1 + "//d:vatPercentage", "0.18", "create", (SUM_DATA + "VAT_PERCENTAGE",)),
    (VAT_KINDS, BY_MARK.format("vatExemption") + "//d:case", "AAM", "create", (SUM_DATA + "VAT_EXEMPTION",)),
    (VAT_KINDS, BY_MARK.format("vatExemption") + "//d:vatRateVatAmount", "100", "create",
     (SUM_DATA + "VAT_EXEMPTION_NORMAL",)),
    (VAT_KINDS, BY_MARK.format("vatOutOfScope") + "//d:case", "EUE", "create", (SUM_DATA + "VAT_OUT_OF_SCOPE",)),
    (VAT_KINDS, BY_MARK.format("vatOutOfScope") + "//d:vatRateVatAmount", "100", "create",
     (SUM_DATA + "VAT_OUT_OF_SCOPE_NORMAL",)),
    (VAT_KINDS, BY_MARK.format("vatDomesticReverseCharge") + "//d:vatDomesticReverseCharge",
     Replace("<vatExemption><case>AAM</case><reason>Exempt</reason></vatExemption>"), "create",
     (SUM_DATA + "VAT_DOMESTIC_REVERSE_CHARGE", SUM_DATA + "VAT_EXEMPTION")),
    (VAT_KINDS, BY_MARK.format("vatDomesticReverseCharge") + "//d:vatRateVatAmount", "100", "create",
     (SUM_DATA + "VAT_DOMESTIC_REVERSE_CHARGE_NORMAL",)),
    (VAT_KINDS, BY_MARK.format("marginSchemeIndicator") + "//d:marginSchemeIndicator", "ARTWORK", "create",
     (SUM_DATA + "MARGIN_SCHEME_INDICATOR",)),
    (VAT_KINDS, BY_MARK.format("marginSchemeIndicator") + "//d:vatRateVatAmount", "100", "create",
     (SUM_DATA + "MARGIN_SCHEME_INDICATOR_NORMAL",)),
    (NORMAL, RATE1 + "//d:vatPercentage", Replace(MISMATCH.format(rate="0.27")), "create",
     (SUM_DATA + "VAT_AMOUNT_MISMATCH_NORMAL",)),
    (SIMPLIFIED, S1 + "/d:vatRate/d:vatContent", "0.1525", "create", (SUM_CALC + "VAT_CONTENT_SUMMARY_SIMPLIFIED",)),
    (SIMPLIFIED, "//d:summarySimplified//d:case", "AAM", "create", (SUM_CALC + "VAT_EXEMPTION_SUMMARY_SIMPLIFIED",)),
    (SIMPLIFIED, SIMPLIFIED_MARK, Replace(OUT_OF_SCOPE.format(case="ATK")), "create",
     (SUM_CALC + "VAT_OUT_OF_SCOPE_SUMMARY_SIMPLIFIED", SUM_CALC + "VAT_EXEMPTION_SUMMARY_SIMPLIFIED")),
    (SIMPLIFIED, SIMPLIFIED_MARK, Replace("<vatDomesticReverseCharge>true</vatDomesticReverseCharge>"), "create",
     (SUM_CALC + "VAT_DOMESTIC_REVERSE_CHARGE_SUMMARY_SIMPLIFIED",)),
    (SIMPLIFIED, SIMPLIFIED_MARK, Replace("<marginSchemeIndicator>SECOND_HAND</marginSchemeIndicator>"), "create",
     (SUM_DATA + "MARGIN_SCHEME_INDICATOR_SUMMARY_SIMPLIFIED",)),
    (SIMPLIFIED, SIMPLIFIED_MARK, Replace(MISMATCH.format(rate="0.2126")), "create",
     (SUM_CALC + "VAT_AMOUNT_MISMATCH_SUMMARY_SIMPLIFIED",)),
    (NORMAL, "//d:invoiceHead/d:invoiceDetail",
     Before(FISCAL_REPRESENTATIVE.format(taxpayer="88888888", name="Képviselő Kft", county="21", country="DE")),
     "create", ("INCORRECT_COUNTY_CODE_FISCALREPRESENTATIVE", "INCORRECT_COUNTRY_CODE_FISCALREPRESENTATIVEADDRESS")),
    (NORMAL, "//d:supplierTaxNumber/b:countyCode", "21", "create", ("INCORRECT_COUNTY_CODE_SUPPLIER",)),
    (VAT_GROUPS, "//d:supplierInfo/d:groupMemberTaxNumber/b:countyCode", "21", "create",
     ("INCORRECT_COUNTY_CODE_SUPPLIER_GROUPMEMBER",)),
    (NORMAL, "//d:customerTaxNumber/b:countyCode", "21", "create", ("INCORRECT_COUNTY_CODE_CUSTOMER",)),
    (VAT_GROUPS, "//d:customerTaxNumber/d:groupMemberTaxNumber/b:countyCode", "21", "create",
     ("INCORRECT_COUNTY_CODE_CUSTOMER_GROUPMEMBER",)),
    (COMMUNITY, "//d:supplierInfo/d:communityVatNumber", "HU11111111", "create",
     ("INCORRECT_HEAD_DATA_SUPPLIER_COMMUNITY_VAT_NUMBER",)),
    (NORMAL, "/d:InvoiceData/d:invoiceIssueDate", IN_A_MONTH, "create", ("INCORRECT_DATE_INVOICE_ISSUE_DATE_LATE",)),
    (AGGREGATE, "//d:periodicalSettlement", "false", "create", ("INCORRECT_HEAD_DATA_PERIODICAL_SETTLEMENT",)),
    (FOREIGN, "//d:unitOfMeasureOwn", REMOVE, "create", ("INCORRECT_LINE_DATA_UOM_INCOMPLETE",)),
    (PRODUCT_FEE, "//d:productChargeSum", Replace(FEE_PAYER.format(vat_code="4", county="41")), "create",
     ("INCORRECT_VAT_CODE_TAXNUMBEROFOBLIGATOR",)),
    (PRODUCT_FEE, "//d:productChargeSum", Replace(FEE_PAYER.format(vat_code="2", county="21")), "create",
     ("INCORRECT_COUNTY_CODE_TAXNUMBEROFOBLIGATOR",)),
    (PRODUCT_FEE, [(FEE_LINE + "//d:takeoverReason", "01"), (FEE_LINE + FEE_CATEGORY, "VTSZ")], None, "create",
     (CODE + "CATEGORY_TAKEOVER_01", CODE + "VALUE_TAKEOVER_01", CODE + "FEE_CATEGORY",
      CODE + "FEE_CATEGORY_MISSING")),
    (PRODUCT_FEE, FEE_LINE + "//d:takeoverReason", "01", "create", (CODE + "CATEGORY_VALUE_TAKEOVER_01",)),
    (PRODUCT_FEE, FEE_LINE + FEE_CATEGORY, "OWN", "create", (CODE + "VALUE_OWN",)),
    (PRODUCT_FEE, [(FEE_LINE + "/d:productFeeClause", Replace(DECLARATION)), (FEE_LINE + FEE_CATEGORY, "VTSZ")],
     None, "create", (CODE + "FEE_WEIGHT",)),
    (PRODUCT_FEE, "//d:productFeeSummary/d:productFeeData[1]" + FEE_CATEGORY, "VTSZ", "create",
     (CODE + "FEE_SUMMARY_CATEGORY",)),
    (PRODUCT_FEE, FEE_LINE + "/d:lineProductFeeContent", REMOVE, "create",
     ("MISSING_PRODUCT_FEE_DATA_LINE_OBLIGATED_CONTENT_EMPTY",)),
    (PRODUCT_FEE, "//d:productFeeSummary", REMOVE, "create",
     ("MISSING_PRODUCT_FEE_DATA_LINE_OBLIGATED_SUMMARY_EMPTY", "MISSING_PRODUCT_FEE_DATA_LINE_CONTENT_SUMMARY_EMPTY")),
    (PRODUCT_FEE, "//d:lineProductFeeContent", REMOVE, "create",
     ("MISSING_LINE_PRODUCT_FEE_CONTENT", "INCORRECT_PRODUCT_FEE_DATA_CHARGE_SUM")),
    (PRODUCT_FEE, FEE_LINE + "/d:obligatedForProductFee", "false", "create",
     ("INCORRECT_PRODUCT_FEE_DATA_OBLIGATED_LINE",)),
    (PRODUCT_FEE, FEE_SUMMARY + "/d:productFeeQuantity", "51", "create",
     ("MISSING_PRODUCT_FEE_DATA_LINE_QUANTITY_SUMMARY_QUANTITY",)),
    (PRODUCT_FEE, FEE_SUMMARY + "/d:productFeeMeasuringUnit", "DARAB", "create",
     ("MISSING_PRODUCT_FEE_DATA_LINE_MEASURING_SUMMARY",)),
    (PRODUCT_FEE, FEE_SUMMARY + "/d:productFeeRate", "58", "create", (FEE_CALC + "PRODUCT_FEE_AMOUNT",)),
    (PRODUCT_FEE, "//d:productChargeSum", "1.00", "create", (FEE_CALC + "AGGREGATE_PRODUCT_CHARGE_SUM",)),
    (PRODUCT_FEE, FEE_SUMMARY + "/d:productFeeAmount", "1.00", "create", (FEE_CALC + "PRODUCT_FEE_AMOUNT_SUMMARY",)),
]


def _fragment(text):
    wrapper = etree.fromstring(f'<w xmlns="{NAMESPACES["d"]}" xmlns:base="{NAMESPACES["b"]}">{text}</w>'.encode())
    return list(wrapper)


def planted(sample, xpath, value, supplier):
    """The sample with the edit made, its supplier the sandbox's taxpayer (as
    every invoice the user reports, its EU VAT number too); SUPPLIER as a
    value, and {supplier} in a fragment, is that number. Several edits are a
    list of (xpath, value) in place of the xpath, the value None."""
    document = etree.parse(os.path.join(SAMPLES, sample))
    for taxpayer in document.xpath("//d:supplierTaxNumber/b:taxpayerId", namespaces=NAMESPACES):
        taxpayer.text = supplier
    for community in document.xpath("//d:supplierInfo/d:communityVatNumber", namespaces=NAMESPACES):
        community.text = "HU" + supplier
    edits = xpath if isinstance(xpath, list) else [(xpath, value)] if xpath else []
    for path, edit in edits:
        nodes = document.xpath(path, namespaces=NAMESPACES)
        assert nodes, path
        for node in nodes:
            _edit(node, edit, supplier)
    return etree.tostring(document, xml_declaration=True, encoding="UTF-8")


def _edit(node, edit, supplier):
    if edit is REMOVE:
        node.getparent().remove(node)
    elif isinstance(edit, Rename):
        node.tag = "{" + NAMESPACES["d"] + "}" + edit
    elif isinstance(edit, (Before, Replace)):
        for element in _fragment(edit.replace("{supplier}", supplier)):
            node.addprevious(element)
        if isinstance(edit, Replace):
            node.getparent().remove(node)
    elif isinstance(edit, Append):
        node.extend(_fragment(edit.replace("{supplier}", supplier)))
    else:
        node.text = supplier if edit is SUPPLIER else edit


@unittest.skipUnless(os.path.isdir(SAMPLES), "../shared/service-samples-3.0 is absent: the faults are not planted")
class SandboxAnswersAsPredicted(SandboxTestCase):
    """What validate predicts is what the service answers: each planted
    fault, sent with --no-validate, comes back ABORTED from the sandbox
    (its own reading of the service's rules) with the code validate gave,
    and with no other error."""
    interface = "3.0"
    template_dir = "templates-3.0"

    def test_each_planted_fault(self):
        supplier = self.sandbox.service.user.tax_number
        pointers = []
        for sample, xpath, value, operation, code in PLANTED:
            with self.subTest(code=code, sample=sample):
                self.sandbox.clear()
                self.write("planted.xml", planted(sample, xpath, value, supplier), "wb")
                predicted = self.run_service("validate", "--json", "--operation", operation, "planted.xml")
                [report] = json.loads(predicted.stdout)
                errors = [m["code"] for m in report["messages"] if m["severity"] == "ERROR"]
                self.assertIn(code, errors, predicted.stdout)
                outcome = self.run_service("--json", "submit", "--no-validate", "--operation", operation,
                                           "--wait", "30", "planted.xml")
                [row] = json.loads(outcome.stdout)["transactions"][0]["invoices"]
                self.assertEqual(row["invoiceStatus"], "ABORTED", row)
                answered = {m["validationErrorCode"] for m in row["messages"] if m["validationResultCode"] == "ERROR"}
                self.assertIn(code, answered, row)
                pointers += [m["pointer"] for m in row["messages"] if "pointer" in m]
                # Neither finds an error the other does not, but for the
                # hash rules, which validate leaves to submit's request.
                self.assertEqual(answered - REQUEST_RULES, set(errors), row)
        # Where the service points is shown with its message, named by its
        # elements, the line as a number.
        self.assertTrue(pointers)
        for pointer in pointers:
            self.assertLessEqual(set(pointer), {"tag", "value", "line", "originalInvoiceNumber"}, pointer)
            self.assertIsInstance(pointer.get("line", 0), int, pointer)

    def test_each_planted_warning(self):
        """A planted warning is answered WARN, the invoice DONE unless an
        error stands beside it; validate and the sandbox find the same
        errors, and the same warnings among those the sandbox answers."""
        supplier = self.sandbox.service.user.tax_number
        for sample, xpath, value, operation, codes in PLANTED_WARNINGS:
            with self.subTest(codes=codes, sample=sample, value=value):
                self.sandbox.clear()
                self.write("planted.xml", planted(sample, xpath, value, supplier), "wb")
                predicted = self.predicted(operation, "planted.xml")
                self.assertLessEqual(set(codes) - NOT_PREDICTED, predicted["WARN"], predicted)
                row = self.answered(operation, "planted.xml")
                answered = self.codes_of(row)
                self.assertLessEqual(set(codes), answered["WARN"], row)
                answered["WARN"] -= NOT_PREDICTED
                self.assertEqual(answered, predicted, row)
                self.assertEqual(row["invoiceStatus"], "ABORTED" if predicted["ERROR"] else "DONE", row)
                for message in row["messages"]:
                    self.assertTrue(message["pointer"]["tag"].startswith("InvoiceData/"), message)
        # Each warning the sandbox answers is planted above.
        self.assertEqual({code for *_, codes in PLANTED_WARNINGS for code in codes},
                         {code for code, severity in SEVERITY.items() if severity == WARN})

    @staticmethod
    def codes_of(row):
        """The codes the sandbox answered for an index by severity, but for
        the rules over the request, which validate leaves to submit."""
        codes = {"ERROR": set(), "WARN": set()}
        for message in row["messages"]:
            if message["validationErrorCode"] not in REQUEST_RULES:
                codes[message["validationResultCode"]].add(message["validationErrorCode"])
        return codes

    def predicted(self, operation, name):
        """validate's codes for the file by severity, those of warnings
        only where the sandbox answers them."""
        completed = self.run_service("validate", "--json", "--operation", operation, name)
        [report] = json.loads(completed.stdout)
        codes = {"ERROR": set(), "WARN": set()}
        for message in report["messages"]:
            if message["severity"] == "ERROR" or SEVERITY.get(message["code"]) == WARN:
                codes[message["severity"]].add(message["code"])
        return codes

    def answered(self, operation, name):
        """The sandbox's processing result of the file, sent without validation."""
        outcome = self.run_service("--json", "submit", "--no-validate", "--again", "--operation", operation,
                                   "--wait", "30", name)
        [row] = json.loads(outcome.stdout)["transactions"][0]["invoices"]
        return row

    def test_every_sample_as_predicted(self):
        """Each of the service's samples, as a new invoice or, where it
        names the invoice it amends, as a modification and a cancellation:
        the sandbox answers the errors and warnings validate predicts (among
        those it answers), DONE where there is no error."""
        supplier = self.sandbox.service.user.tax_number
        for sample in sorted(os.listdir(SAMPLES)):
            with open(os.path.join(SAMPLES, sample), "rb") as text:
                amends = b"<invoiceReference>" in text.read()
            for operation in ("modify", "storno") if amends else ("create",):
                with self.subTest(sample=sample, operation=operation):
                    self.sandbox.clear()
                    self.write("sample.xml", planted(sample, None, None, supplier), "wb")
                    predicted = self.predicted(operation, "sample.xml")
                    row = self.answered(operation, "sample.xml")
                    self.assertEqual(self.codes_of(row), predicted, row)
                    self.assertEqual(row["invoiceStatus"], "ABORTED" if predicted["ERROR"] else "DONE", row)

    def test_the_samples_are_taken(self):
        """The samples themselves, unedited but for the supplier, are DONE."""
        supplier = self.sandbox.service.user.tax_number
        for sample, operation in ((NORMAL, "create"), (SIMPLIFIED, "create"), (PRIVATE, "create"),
                                  (MODIFICATION, "modify"), (BATCH, "modify")):
            with self.subTest(sample):
                self.write("sample.xml", planted(sample, None, None, supplier), "wb")
                # The samples share their numbers: each is reported again.
                outcome = self.run_service("--json", "submit", "--no-validate", "--again", "--operation", operation,
                                           "--wait", "30", "sample.xml")
                self.assertEqual(outcome.exit_code, 0, outcome.stdout + outcome.stderr)


class SubmitChecksNumbers(SandboxTestCase):
    """submit --check-numbers asks the service, before sending, whether a
    new invoice's number is taken and whether a referenced invoice is
    there."""
    interface = "3.0"
    template_dir = "templates-3.0"

    def invoice(self, name, number, modifies=None, without_master=False):
        text = SHIPPED_INVOICE.replace("SBX-2026-000001", number)
        if modifies is not None:
            reference = (f"<invoiceReference><originalInvoiceNumber>{modifies}</originalInvoiceNumber>"
                         f"<modifyWithoutMaster>{'true' if without_master else 'false'}</modifyWithoutMaster>"
                         "<modificationIndex>1</modificationIndex></invoiceReference>")
            text = text.replace("<invoice>\n", "<invoice>\n" + reference, 1)
            text = text.replace("<lineNumber>1</lineNumber>", "<lineNumber>1</lineNumber><lineModificationReference>"
                                "<lineNumberReference>2</lineNumberReference><lineOperation>CREATE</lineOperation>"
                                "</lineModificationReference>", 1)
        self.write(name, text)
        return name

    def test_numbers_and_references(self):
        taken = self.invoice("taken.xml", "CHK-TAKEN")
        outcome = self.run_service("submit", "--wait", "30", taken)
        self.assertEqual(outcome.exit_code, 0, outcome.stdout + outcome.stderr)
        # Taken as if by another machine: this journal does not know it, only
        # the service does.
        for suffix in ("", "-wal", "-shm"):
            if os.path.exists(self.path("invoice-service.journal" + suffix)):
                os.remove(self.path("invoice-service.journal" + suffix))
        rows = [
            ("a new number", ["create", self.invoice("new.xml", "CHK-NEW")], None, ["CHK-NEW"]),
            ("a number taken", ["create", taken], "INVOICE_NUMBER_NOT_UNIQUE", ["CHK-TAKEN"]),
            ("a modification of an invoice held", ["modify", self.invoice("m1.xml", "CHK-M1", "CHK-TAKEN")], None,
             ["CHK-TAKEN"]),
            ("a modification of an invoice unknown", ["modify", self.invoice("m2.xml", "CHK-M2", "CHK-NONE")],
             "INVALID_INVOICE_REFERENCE", ["CHK-NONE"]),
            ("a cancellation without a master", ["storno", self.invoice("m3.xml", "CHK-M3", "CHK-NONE", True)],
             None, []),
            ("a modification of an invoice the same submission creates",
             ["create", self.invoice("base.xml", "CHK-BASE"), "--operation", "modify",
              self.invoice("m4.xml", "CHK-M4", "CHK-BASE")], None, ["CHK-BASE"]),
        ]
        for name, arguments, code, asked in rows:
            with self.subTest(name):
                self.sandbox.clear()
                outcome = self.run_service("--json", "submit", "--check-numbers", "--operation", *arguments)
                document = json.loads(outcome.stdout)
                self.assertEqual([re.search(rb"<invoiceNumber>([^<]*)<", received.body).group(1).decode()
                                  for received in self.sandbox.received if received.endpoint == "queryInvoiceCheck"],
                                 asked)
                if code is None:
                    self.assertEqual(outcome.exit_code, 0, outcome.stdout + outcome.stderr)
                    self.assertIn("manageInvoice", self.endpoints())
                    continue
                self.assertEqual(outcome.exit_code, 1, outcome.stdout + outcome.stderr)
                self.assertNotIn("manageInvoice", self.endpoints())
                [row] = document["notSent"]
                with open(self.path(row["file"]), encoding="utf-8") as sent:
                    self.assertEqual(row["invoiceNumber"], re.search(r"<invoiceNumber>([^<]*)<", sent.read()).group(1))
                [error] = [m for m in row["validation"] if m["severity"] == "ERROR"]
                self.assertEqual((error["code"], error["line"]), (code, 3 if code == "INVOICE_NUMBER_NOT_UNIQUE" else 8))

        outcome = self.run_service("submit", "--check-numbers", taken)
        self.assertEqual(outcome.exit_code, 1)
        self.assertIn(b"taken.xml:3: ERROR INVOICE_NUMBER_NOT_UNIQUE: ", outcome.stdout)

    def test_a_failed_query_sends_nothing(self):
        new = self.invoice("new.xml", "CHK-FAIL")
        for mode in ("http-500", "close"):
            with self.subTest(mode):
                self.sandbox.clear()
                self.sandbox.fault = Fault(mode, "queryInvoiceCheck")
                outcome = self.run_service("submit", "--check-numbers", new)
                self.sandbox.fault = Fault()
                self.assertEqual(outcome.exit_code, 3, outcome.stderr)
                self.assertEqual(self.endpoints(), ["queryInvoiceCheck"])
                self.assertIn(b"new.xml: the number CHK-FAIL could not be checked (", outcome.stderr)
                self.assertTrue(outcome.stderr.endswith(b"the number check is incomplete, and nothing was sent\n"),
                                outcome.stderr)
        self.sandbox.fault = Fault("http-500", "queryInvoiceCheck")
        outcome = self.run_service("--json", "submit", "--check-numbers", new)
        self.assertEqual(outcome.exit_code, 3, outcome.stderr)
        document = json.loads(outcome.stdout)
        self.assertEqual(document.pop("error")["exitCode"], 3)
        self.assertEqual(document, {"transactions": [], "incomplete": True,
                                    "notSent": [{"file": "new.xml", "invoiceNumber": "CHK-FAIL", "operation": "CREATE"}]})


if __name__ == "__main__":
    unittest.main()
