#pragma once
#include <string>
#include <string_view>

#include "state/run_state.h"

namespace requests {

// The template or invoice file as the service receives it: loaded and
// serialised, every line ending in CR LF, and the declaration
// `<?xml version="1.0"?>` normalised to name UTF-8. Throws
// RunRefusal when the file is missing or not well-formed.
std::string loadXmlText(const std::string& path);

// How often `what` occurs in the text, left to right and never overlapping.
std::size_t occurrencesOf(std::string_view text, std::string_view what);

// Every occurrence of `from`, left to right and never overlapping, replaced
// by `to`; the inserted text is not searched again.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);

// & < > " ' as XML character entities.
std::string escapeXml(std::string_view value);

// Fills every occurrence of the placeholder with the XML-escaped value.
std::string fillPlaceholder(std::string_view text, std::string_view placeholder, std::string_view value);

// Fills every occurrence of the placeholder with a value that holds no
// character XML escapes (a Base64 text), without copying it for escaping.
std::string fillPlaceholderVerbatim(std::string_view text, std::string_view placeholder, std::string_view value);

// Fills the 16 placeholders that every request has, in their fixed order,
// each step working on the result of the one before, then
// %PREDECESSORTAXNUMBER%; an element that holds only that placeholder is
// first left out when its value is empty.
std::string fillCommonPlaceholders(std::string_view text, const RunState& state);

}  // namespace requests
