/*
 * Fills the run state from the text of config.ini and refuses values that would make the run fail
 * later. The bytes are decoded to UTF-8 once, tables of section, key and target field drive most
 * reads, and the remaining keys are read singly because they need converting. Fields are stored
 * before they are checked, so a state whose load threw RunRefusal is partly filled and not fit for
 * use. The overload that reads the file itself also checks the user's values when the file exists.
 */
#include "files/config_file.h"

#include <algorithm>
#include <optional>

#include "codec/control_characters.h"
#include "codec/digest_hex.h"
#include "codec/utf8.h"
#include "platform/local_file.h"
#include "files/ini_reader.h"
#include "files/ini_text.h"
#include "state/run_refusal.h"

namespace files {
namespace {

// The member pointer lets one loop fill any string field of the state; the field's present value
// serves as the fallback, so defaults must be set before loading.
struct ConfigRead {
  const char* section;
  const char* key;
  std::string RunState::*field;
};

// In the order the reads are made; "SOFTWERE" and "SWDEVCOUNRYCODE" are
// spelled as the files in use spell them.
constexpr ConfigRead kHeadReads[] = {
    {"HEAD", "XML_WriteKey", &RunState::signingKey},
    {"HEAD", "XML_ChangeKey", &RunState::exchangeKey},
    {"HEAD", "LOGIN", &RunState::login},
};
// Read after PASSWORD, which has no row here because its text goes into a hash and not into a
// field.
constexpr ConfigRead kLaterReads[] = {
    {"HEAD", "TAXNUMBER", &RunState::taxNumber},
    {"HEAD", "PREDECESSOR_TAXNUMBER", &RunState::predecessorTaxNumber},
    {"SOFTWERE", "SWID", &RunState::softwareId},
    {"SOFTWERE", "SWNAME", &RunState::softwareName},
    {"SOFTWERE", "SWOP", &RunState::softwareOperation},
    {"SOFTWERE", "SWMAINVERSION", &RunState::softwareMainVersion},
    {"SOFTWERE", "SWDEVNAME", &RunState::softwareDevName},
    {"SOFTWERE", "SWDEVCOUNRYCODE", &RunState::softwareDevCountryCode},
    {"SOFTWERE", "SWDEVCONTACT", &RunState::softwareDevContact},
    {"SOFTWERE", "SWDEVTAXNUMBER", &RunState::softwareDevTaxNumber},
    {"SERVICE", "URL", &RunState::serviceUrl},
    {"SERVICE", "CAFILE", &RunState::caFile},
};

// The fallback serves a key that is not found; a key found with an empty value gives the empty
// string. The cut at NUL comes before the cut to length, and without a NUL find gives npos, which
// keeps the whole value.
std::string readValue(std::string_view text, const char* section, const char* key, const std::string& fallback) {
  const std::optional<std::string> value = findIniValue(text, section, key);
  if (!value) return fallback;
  const std::string_view uptoNul = std::string_view(*value).substr(0, value->find('\0'));
  return std::string(codec::utf16Prefix(uptoNul, kMaxValueUnits));
}

void applyReads(RunState& state, std::string_view text, const auto& reads) {
  for (const ConfigRead& read : reads) {
    state.*read.field = readValue(text, read.section, read.key, state.*read.field);
  }
}

// The longest wait for the processing status that a run may be set to.
constexpr long kMaxStatusWaitSeconds = 3600;

// Empty means 0, no wait. The length test keeps std::stol away from numbers too large for it:
// "3600" passes, "3601" exceeds the limit, and "03600" is refused for its five characters, as "-5"
// is for its sign.
long statusWaitOf(const std::string& value) {
  if (value.empty()) return 0;
  const bool whole = value.size() <= 4 && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
  const long seconds = whole ? std::stol(value) : 0;
  if (!whole || seconds > kMaxStatusWaitSeconds) {
    throw RunRefusal("config.ini: [SERVICE] STATUSWAIT is \"" + codec::controlsAsSpaces(value) +
                     "\"; it must be a number of seconds from 0 to " + std::to_string(kMaxStatusWaitSeconds) +
                     "; nothing was sent");
  }
  return seconds;
}

// True for an empty text as well, so callers test the length too.
bool isDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The service refuses a software ID of any other form, after the request
// has gone.
bool isSoftwareId(std::string_view text) {
  return text.size() == 18 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '-';
         });
}

// Runs on the state's values, whether they came from the file or were there before. The
// predecessor's number is optional, so empty passes; "12345678" passes too, while "12345678-1"
// fails on its length.
void checkIdentity(const RunState& state) {
  if (!isSoftwareId(state.softwareId)) {
    throw RunRefusal("config.ini: [SOFTWERE] SWID is \"" + codec::controlsAsSpaces(state.softwareId) +
                     "\"; it must be 18 characters of 0-9, A-Z and -; nothing was sent");
  }
  const std::string& predecessor = state.predecessorTaxNumber;
  if (!predecessor.empty() && (predecessor.size() != 8 || !isDigits(predecessor))) {
    throw RunRefusal("config.ini: [HEAD] PREDECESSOR_TAXNUMBER is \"" + codec::controlsAsSpaces(predecessor) +
                     "\"; it must be the predecessor's 8-digit tax number, or empty; nothing was sent");
  }
}

// VALIDATE: refuse (3.0's default), warn or off; interface 1.1 never
// validates.
RunState::InvoiceCheck invoiceCheckOf(const std::string& value, ServiceInterface serviceInterface) {
  // Lowers ASCII letters alone, independent of the locale, so "WARN" and "Warn" both match; the
  // message below still quotes the value as written.
  std::string lower = value;
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  RunState::InvoiceCheck check = RunState::InvoiceCheck::Refuse;
  if (lower == "warn") check = RunState::InvoiceCheck::Warn;
  else if (lower == "off") check = RunState::InvoiceCheck::Off;
  else if (!lower.empty() && lower != "refuse")
    throw RunRefusal("config.ini: [SERVICE] VALIDATE is \"" + codec::controlsAsSpaces(value) +
                     "\"; it must be refuse, warn or off; nothing was sent");
  // Decided last, so that a misspelt value is refused under interface 1.1 too, although the check
  // is then off whatever the key says.
  return serviceInterface == ServiceInterface::V3_0 ? check : RunState::InvoiceCheck::Off;
}

}  // namespace

void loadConfig(RunState& state, std::string_view configBytes) {
  const std::string text = decodeIniText(configBytes).utf8;
  applyReads(state, text, kHeadReads);
  const std::string password = readValue(text, "HEAD", "PASSWORD", "");
  applyReads(state, text, kLaterReads);
  state.passwordHash = codec::sha512UpperHex(password);
  // An absent key arrives as an empty name, and serviceInterfaceNamed decides whether that is a
  // choice.
  const std::string interfaceName = readValue(text, "SERVICE", "INTERFACE", "");
  const std::optional<ServiceInterface> chosen = serviceInterfaceNamed(interfaceName);
  if (!chosen) {
    throw RunRefusal("config.ini: [SERVICE] INTERFACE is \"" + codec::controlsAsSpaces(interfaceName) +
                     "\"; it must be 1.1 or 3.0; nothing was sent");
  }
  state.serviceInterface = *chosen;
  checkIdentity(state);
  // STATUSWAIT, VALIDATE and JOURNAL fall back to an empty text and not to the state's value, so
  // an absent key resets its field. VALIDATE must be read after serviceInterface is set, since its
  // result depends on it.
  state.statusWaitSeconds = statusWaitOf(readValue(text, "SERVICE", "STATUSWAIT", ""));
  state.invoiceCheck = invoiceCheckOf(readValue(text, "SERVICE", "VALIDATE", ""), state.serviceInterface);
  state.journalPath = readValue(text, "SERVICE", "JOURNAL", "");
  // A control character could make the library split or cut the address
  // and send the credentials somewhere else.
  if (codec::hasControlCharacter(state.serviceUrl)) {
    throw RunRefusal("config.ini: [SERVICE] URL holds a control character; nothing was sent");
  }
}

// A missing file is loaded as an empty text, so the state's own values still go through the checks
// of the other overload; checkUser is left out then, because no file gave a login or tax number.
void loadConfig(RunState& state) {
  const std::optional<std::string> bytes = platform::readLocalFile(kConfigPath);
  loadConfig(state, bytes.value_or(std::string()));
  if (bytes) checkUser(state, kConfigPath);
}

// LOGIN is tested first, so a file lacking both values is refused for LOGIN. The tax number is the
// bare eight digits: a longer form such as "12345678-2-41" is refused.
void checkUser(const RunState& state, const std::string& configName) {
  if (state.login.empty()) {
    throw RunRefusal(configName + ": [HEAD] LOGIN is empty; it must be the technical user's login; nothing was sent");
  }
  const std::string& taxNumber = state.taxNumber;
  if (taxNumber.size() != 8 || !isDigits(taxNumber)) {
    throw RunRefusal(configName + ": [HEAD] TAXNUMBER is \"" + codec::controlsAsSpaces(taxNumber) +
                     "\"; it must be the taxpayer's 8-digit tax number; nothing was sent");
  }
}

}  // namespace files
