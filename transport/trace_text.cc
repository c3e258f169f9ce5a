/*
 * Makes raw trace data printable: traceText splits a delivery at line feeds, and each line is
 * redacted, escaped and put behind the prefix. Nothing is kept between calls. An Authorization
 * line loses its whole value, other lines only the userinfo of their URLs.
 */
#include "transport/trace_text.h"

#include <cstdio>

namespace transport {
namespace {

constexpr std::string_view kRedacted = "[redacted]";

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(text[i]) != lower(prefix[i])) return false;
  }
  return true;
}

// Ends of a URL's authority part: where userinfo can no longer continue.
bool endsAuthority(char c) {
  return c == '/' || c == '?' || c == '#' || c == '\'' || c == '"' || c == ' ' || c == '\t' || c == '>' ||
         static_cast<unsigned char>(c) < 0x20;
}

std::string redactUserinfo(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  std::size_t pos = 0;
  for (std::size_t scheme = line.find("://"); scheme != std::string_view::npos; scheme = line.find("://", pos)) {
    const std::size_t authority = scheme + 3;
    std::size_t end = authority;
    while (end < line.size() && !endsAuthority(line[end])) ++end;
    // The last @ counts, so a password that holds one itself is covered whole: u:p@q@host becomes
    // [redacted]@host.
    const std::size_t at = line.substr(authority, end - authority).rfind('@');
    out.append(line.substr(pos, authority - pos));
    if (at != std::string_view::npos) out.append(kRedacted).append("@");
    // Without userinfo the search resumes right behind the scheme, so pos moves forward each turn
    // and the loop ends.
    pos = at != std::string_view::npos ? authority + at + 1 : authority;
  }
  out.append(line.substr(pos));
  return out;
}

std::string redactLine(std::string_view line) {
  for (std::string_view header : {"Authorization:", "Proxy-Authorization:"}) {
    if (startsWithIgnoringCase(line, header)) return std::string(header) + " " + std::string(kRedacted);
  }
  return redactUserinfo(line);
}

void appendEscaped(std::string& out, std::string_view line) {
  for (const char c : line) {
    const auto b = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass unchanged, which keeps UTF-8 text readable.
    if ((b < 0x20 && c != '\t') || b == 0x7F) {
      // Room for the backslash, the x, two hex digits and the closing NUL.
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", b);
      out.append(escaped);
    } else {
      out += c;
    }
  }
}

}  // namespace

std::string traceText(std::string_view prefix, std::string_view data) {
  std::string out;
  while (!data.empty()) {
    const std::size_t lf = data.find('\n');
    std::string_view line = data.substr(0, lf);
    data.remove_prefix(lf == std::string_view::npos ? data.size() : lf + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    out.append(prefix);
    // Redaction comes first because endsAuthority has to see raw control characters; once escaped,
    // they would no longer end an authority.
    appendEscaped(out, redactLine(line));
    out += '\n';
  }
  return out;
}

}  // namespace transport
