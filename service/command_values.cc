/*
 * Turns the text of command-line options into checked request values, keeping no state between
 * calls. Simple values are tested and returned, some in a normalized form, while ranges are parsed
 * at both ends before the ends are compared. The momentRange and dateRange functions read the
 * clock themselves, but sinceRange works from the moment its caller passes. Refused text goes into
 * the error message through quoted, so control characters in it do not reach the terminal raw.
 */
#include "service/command_values.h"

#include <algorithm>

#include "codec/control_characters.h"
#include "service/tax_number.h"
#include "service/usage_error.h"

namespace service {
namespace {

std::string quoted(const std::string& text) { return "\"" + codec::terminalText(text) + "\""; }

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so a two-byte "é" counts as
// one character.
std::size_t characters(const std::string& text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

std::string directionOf(const ParsedArguments& arguments) {
  const bool outbound = arguments.has("--outbound"), inbound = arguments.has("--inbound");
  // Equal flags mean that both or neither were given, and both cases are refused here.
  if (outbound == inbound) throw UsageError("give one of --outbound (invoices you issued) and --inbound (invoices you received)");
  return outbound ? "OUTBOUND" : "INBOUND";
}

std::string taxNumberValue(std::string_view what, const std::string& text) {
  const std::optional<std::string> digits = taxpayerIdOf(text);
  if (!digits) {
    throw UsageError(std::string(what) + " " + quoted(text) +
                     " is no tax number: give its 8 digits, or all 11 as 12345678-2-41 or 12345678241");
  }
  return *digits;
}

std::string invoiceNumberValue(const std::string& text) {
  // An empty text is blank too, since all_of is true for an empty range.
  const bool blank = std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
  if (blank || characters(text) > 50) {
    throw UsageError("the invoice number " + quoted(text) + " must be 1 to 50 characters and not blank");
  }
  return text;
}

std::string positiveNumberValue(std::string_view what, const std::string& text) {
  // Nine digits at most keep std::stol in range even where long has 32 bits, and the digits-only
  // test refuses the signs and leading spaces that it would accept.
  const bool digits = !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos;
  if (!digits || std::stol(text) < 1) throw UsageError(std::string(what) + " " + quoted(text) + " must be a whole number from 1");
  // Writing the number anew drops leading zeros: "007" becomes "7".
  return std::to_string(std::stol(text));
}

std::string choiceValue(std::string_view what, const std::string& text, std::initializer_list<std::string_view> allowed) {
  if (std::find(allowed.begin(), allowed.end(), text) != allowed.end()) return text;
  std::string names;
  for (const std::string_view name : allowed) names += (names.empty() ? "" : ", ") + std::string(name);
  throw UsageError(std::string(what) + " " + quoted(text) + " must be one of " + names);
}

Window<Moment> momentRange(std::string_view what, const std::string& from, const std::string& to) {
  // Both ends are read against this one moment, so relative words in them agree.
  const Moment now = nowMoment();
  const std::optional<Moment> start = momentOf(from, RangeEnd::Start, now);
  const std::optional<Moment> end = momentOf(to, RangeEnd::End, now);
  // Must come before the ends are dereferenced below; when both are unreadable, the message names
  // the start.
  for (const auto& [moment, text] : {std::pair{start, from}, std::pair{end, to}}) {
    if (!moment) {
      throw UsageError(std::string(what) + ": " + quoted(text) +
                       " is no date or time: give YYYY-MM-DD, today, yesterday, now, or a time such as "
                       "2026-12-15T10:00:00Z or 2026-12-15T11:00:00+01:00");
    }
  }
  // Equal ends pass.
  if (*start > *end) throw UsageError(std::string(what) + ": the range ends before it starts");
  return {*start, *end};
}

Window<Date> dateRange(std::string_view what, const std::string& from, const std::string& to) {
  const Moment now = nowMoment();
  const std::optional<Date> start = dateOf(from, now), end = dateOf(to, now);
  for (const auto& [date, text] : {std::pair{start, from}, std::pair{end, to}}) {
    if (!date) throw UsageError(std::string(what) + ": " + quoted(text) + " is no date: give YYYY-MM-DD, today or yesterday");
  }
  if (*start > *end) throw UsageError(std::string(what) + ": the range ends before it starts");
  return {*start, *end};
}

Window<Moment> sinceRange(std::string_view what, const std::string& span, std::chrono::minutes longest, Moment now) {
  const std::optional<std::chrono::minutes> back = spanOf(span, longest);
  if (!back) {
    const long minutes = static_cast<long>(longest.count());
    // A limit of whole days is named in days, any other in minutes: 50400 gives "35d", 90 gives
    // "90m".
    std::string most = minutes % (24 * 60) == 0 ? std::to_string(minutes / (24 * 60)) : std::to_string(minutes);
    most += minutes % (24 * 60) == 0 ? "d" : "m";
    throw UsageError(std::string(what) + " " + quoted(span) + " is no span: give minutes (90), or hours or days (2h, 3d), at most " +
                     most);
  }
  return {now - *back, now};
}

std::string optionValue(std::string_view command, const std::vector<std::string>& arguments, std::size_t& i,
                        const std::string& name, std::size_t equals) {
  // Only the '=' at `equals` splits, so later ones stay in the value, and "NAME=" gives an empty
  // value.
  if (equals != std::string::npos) return arguments[i].substr(equals + 1);
  // Taken whatever it looks like, even with leading dashes; `i` then stands on the value itself.
  if (i + 1 < arguments.size()) return arguments[++i];
  throw UsageError(std::string(command) + ": " + name + " needs a value");
}

}  // namespace service
