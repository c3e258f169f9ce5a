#pragma once
// The values of a subcommand's command line, checked before anything is
// sent: each function returns the value as the request carries it, or
// throws UsageError with one line that says what to mend.
#include <string>
#include <string_view>
#include <vector>
#include <cstddef>

#include "service/query_range.h"
#include "service/subcommand.h"

namespace service {

// OUTBOUND or INBOUND, from exactly one of --outbound and --inbound.
std::string directionOf(const ParsedArguments& arguments);

// The eight digits of a tax number given in any of its forms.
std::string taxNumberValue(std::string_view what, const std::string& text);

// An invoice number: not blank, at most 50 characters.
std::string invoiceNumberValue(const std::string& text);

// A whole number from 1 up.
std::string positiveNumberValue(std::string_view what, const std::string& text);

// One of the values the service knows.
std::string choiceValue(std::string_view what, const std::string& text, std::initializer_list<std::string_view> allowed);

// The value of the option `name` at arguments[i], given as NAME=VALUE
// (`equals` is where the '=' stands) or as NAME VALUE, when the next
// argument is taken and `i` moves past it.
std::string optionValue(std::string_view command, const std::vector<std::string>& arguments, std::size_t& i,
                        const std::string& name, std::size_t equals);

// A range of moments (WHEN WHEN) or dates, the start not after the end;
// "today", "yesterday" and (for moments) "now" are read at the system
// clock's now.
Window<Moment> momentRange(std::string_view what, const std::string& from, const std::string& to);
Window<Date> dateRange(std::string_view what, const std::string& from, const std::string& to);

// The range from a span back (SPAN: "90", "90m", "2h", "3d"; at most
// `longest`) up to `now`.
Window<Moment> sinceRange(std::string_view what, const std::string& span, std::chrono::minutes longest, Moment now);

}  // namespace service
