"""The sandbox's directory of fictitious taxpayers, as queryTaxpayer reads
them: valid ones, and ones that exist but whose tax number is not valid
(struck off). A number not in the directory does not exist."""

from dataclasses import dataclass

from .sample_invoices import SAMPLE_CUSTOMER, SAMPLE_SUPPLIER, Party


@dataclass(frozen=True)
class Address:
    kind: str          # HQ, SITE or BRANCH
    postal_code: str
    city: str
    street: str
    place: str         # the public place's category: utca, út, tér...
    number: str


@dataclass(frozen=True)
class Taxpayer:
    party: Party
    short_name: str
    incorporation: str  # ORGANIZATION, SELF_EMPLOYED or TAXABLE_PERSON
    valid: bool
    addresses: tuple
    vat_group: str = None  # the group's tax number, for a member of a VAT group


# Suppliers of the incoming invoices.
KALAPACS = Party("24681357", "2", "07", "Kalapács és Társa Kereskedelmi Kft.")
NAPRAFORGO = Party("13572468", "2", "02", "Napraforgó Olajüzem Zrt.")
KOVACS = Party("55511122", "1", "42", "Kovács János egyéni vállalkozó")

DIRECTORY = {taxpayer.party.tax_number: taxpayer for taxpayer in (
    Taxpayer(SAMPLE_SUPPLIER, "Árvíztűrő Kft.", "ORGANIZATION", True,
             (Address("HQ", "1011", "Budapest", "Fő", "utca", "1."),
              Address("SITE", "9021", "Győr", "Baross Gábor", "út", "12."))),
    Taxpayer(SAMPLE_CUSTOMER, "Őszibarack Bt.", "ORGANIZATION", True,
             (Address("HQ", "6720", "Szeged", "Kárász", "utca", "5."),)),
    Taxpayer(KALAPACS, "Kalapács Kft.", "ORGANIZATION", True,
             (Address("HQ", "2400", "Dunaújváros", "Vasmű", "út", "3."),
              Address("BRANCH", "7621", "Pécs", "Király", "utca", "20."))),
    Taxpayer(NAPRAFORGO, "Napraforgó Zrt.", "ORGANIZATION", True,
             (Address("HQ", "7100", "Szekszárd", "Szent István", "tér", "4."),), vat_group="17171717"),
    Taxpayer(KOVACS, "Kovács J. ev.", "SELF_EMPLOYED", True,
             (Address("HQ", "8000", "Székesfehérvár", "Palotai", "út", "8."),)),
    # Struck off: it exists, its tax number is no longer valid.
    Taxpayer(Party("99887766", "2", "13", "Megszűnt Fuvarozó Kft. v.a."), "Megszűnt Kft.", "ORGANIZATION", False,
             (Address("HQ", "1139", "Budapest", "Váci", "út", "99."),)),
    Taxpayer(Party("44455566", "1", "41", "Szabó Éva egyéni vállalkozó"), "Szabó É. ev.", "SELF_EMPLOYED", False,
             (Address("HQ", "1052", "Budapest", "Petőfi Sándor", "utca", "7."),)),
)}


def find_taxpayer(tax_number):
    return DIRECTORY.get(tax_number)
