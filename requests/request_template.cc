#include "requests/request_template.h"

#include <filesystem>
#include <system_error>

#include "platform/local_file.h"
#include "requests/line_form.h"

namespace requests {
namespace {

// Room beyond the file's size for what the line form adds: a declaration
// written out, CR before a line's LF.
constexpr std::size_t kLineFormSlackBytes = 4096;

struct CommonPlaceholder {
  const char* placeholder;
  std::string RunState::*field;
};

// "%SWDEVCOUNRYCODE%" is spelled as the templates in use spell it.
constexpr CommonPlaceholder kCommonPlaceholders[] = {
    {"%REQUESTID%", &RunState::requestId},
    {"%TIMESTAMP%", &RunState::timestamp},
    {"%REQUESTVERSION%", &RunState::requestVersion},
    {"%HEADERVERSION%", &RunState::headerVersion},
    {"%LOGIN%", &RunState::login},
    {"%PASSWORDHASH%", &RunState::passwordHash},
    {"%TAXNUMBER%", &RunState::taxNumber},
    {"%REQUESTSIGNATURE%", &RunState::requestSignature},
    {"%SWID%", &RunState::softwareId},
    {"%SWNAME%", &RunState::softwareName},
    {"%SWOP%", &RunState::softwareOperation},
    {"%SWMAINVERSION%", &RunState::softwareMainVersion},
    {"%SWDEVNAME%", &RunState::softwareDevName},
    {"%SWDEVCONTACT%", &RunState::softwareDevContact},
    {"%SWDEVCOUNRYCODE%", &RunState::softwareDevCountryCode},
    {"%SWDEVTAXNUMBER%", &RunState::softwareDevTaxNumber},
    // Later than the 16 of every request: the 3.0 templates' optional one.
    {"%PREDECESSORTAXNUMBER%", &RunState::predecessorTaxNumber},
};

// Placeholders of optional elements: an element that holds only its
// placeholder is left out of the request when the value is empty (the
// schema refuses an empty one).
constexpr CommonPlaceholder kOptionalElements[] = {
    {"%PREDECESSORTAXNUMBER%", &RunState::predecessorTaxNumber},
};

// The text without each element "<NAME>PLACEHOLDER</NAME>"; a placeholder
// in any other place stays, to be filled.
std::string withoutElementsOf(std::string_view text, std::string_view placeholder) {
  std::string out;
  std::size_t pos = 0;
  for (std::size_t hit = text.find(placeholder); hit != std::string_view::npos; hit = text.find(placeholder, pos)) {
    const std::size_t open = text.rfind('<', hit);
    const std::string_view tag = open == std::string_view::npos || open < pos ? std::string_view() : text.substr(open, hit - open);
    const bool plainTag = tag.size() > 2 && tag.back() == '>' && tag.find_first_of(" \t\r\n/=>") == tag.size() - 1;
    const std::string close = plainTag ? "</" + std::string(tag.substr(1)) : std::string();
    const std::size_t after = hit + placeholder.size();
    if (plainTag && text.substr(after, close.size()) == close) {
      out.append(text.substr(pos, open - pos));
      pos = after + close.size();
    } else {
      out.append(text.substr(pos, after - pos));
      pos = after;
    }
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace

std::string loadXmlText(const std::string& path) {
  std::string text;
  // The text in the line form is about the file's size: reserved once, it
  // takes the pieces without being copied as it grows. Only a hint: the
  // file is opened and checked by streamLineForm.
  std::error_code unknown;
  const std::uintmax_t size = std::filesystem::file_size(path, unknown);
  if (!unknown && size <= platform::kMaxInputBytes) text.reserve(static_cast<std::size_t>(size) + kLineFormSlackBytes);
  streamLineForm(path, [&text](std::string_view piece) { text.append(piece); });
  return text;
}

std::size_t occurrencesOf(std::string_view text, std::string_view what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
  if (text.empty() || from.empty()) return std::string(text);
  // Counted first, so that a large value (the invoice) is copied once into
  // a text of the final size.
  const std::size_t hits = occurrencesOf(text, from);
  if (hits == 0) return std::string(text);
  std::string out;
  out.reserve(text.size() - hits * from.size() + hits * to.size());
  std::size_t pos = 0;
  for (std::size_t hit = text.find(from); hit != std::string_view::npos; hit = text.find(from, pos)) {
    out.append(text.substr(pos, hit - pos)).append(to);
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

std::string escapeXml(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (const char c : value) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string fillPlaceholder(std::string_view text, std::string_view placeholder, std::string_view value) {
  return replaceAll(text, placeholder, escapeXml(value));
}

std::string fillPlaceholderVerbatim(std::string_view text, std::string_view placeholder, std::string_view value) {
  return replaceAll(text, placeholder, value);
}

std::string fillCommonPlaceholders(std::string_view text, const RunState& state) {
  std::string filled(text);
  for (const CommonPlaceholder& optional : kOptionalElements) {
    if ((state.*optional.field).empty()) filled = withoutElementsOf(filled, optional.placeholder);
  }
  for (const CommonPlaceholder& step : kCommonPlaceholders) {
    filled = fillPlaceholder(filled, step.placeholder, state.*step.field);
  }
  return filled;
}

}  // namespace requests
