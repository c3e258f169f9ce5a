#pragma once
// A subcommand of invoice-service: its name, its command line and what it
// does. Each group of subcommands lists its rows in a file of its own; the
// program's table joins the groups.
#include <cstddef>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "service/session.h"

namespace service {

// An option of a subcommand and how many values follow it.
struct OptionRule {
  std::string_view name;  // "--issued"
  int values;             // 0 for a flag
};

struct ParsedArguments {
  std::vector<std::string> positionals;
  std::map<std::string, std::vector<std::string>, std::less<>> options;

  bool has(std::string_view option) const { return options.find(option) != options.end(); }
  // The option's first value, or empty when it is absent.
  std::string value(std::string_view option) const;
  // The option's values; none when it is absent.
  std::vector<std::string> values(std::string_view option) const;
};

// Subcommand::positionals for a subcommand that takes one value or more.
inline constexpr std::size_t kOneOrMore = static_cast<std::size_t>(-1);
// ... and for one that reads its arguments itself, in their order (an
// option that applies to the values after it): they are handed on as given.
inline constexpr std::size_t kOwnArguments = static_cast<std::size_t>(-2);

struct Subcommand {
  std::string_view name;
  std::string_view synopsis;  // what follows the name in the usage line
  std::string_view help;      // what it does and its options, a few lines
  std::span<const OptionRule> options;
  std::size_t positionals;  // how many values it takes besides its options
  void (*run)(Session& session, const ParsedArguments& arguments);
};

// The subcommand's arguments read by its option rules; throws UsageError for an
// unknown or repeated option, a missing option value, or the wrong number
// of positional values. "--name=value" is read as "--name value"; after
// "--" everything is positional.
ParsedArguments parseArguments(const Subcommand& subcommand, std::span<const std::string> arguments);

// Walks a command line in its order: an argument that is no option (and
// every one after "--") goes to `positional`; an option goes to `option`
// with its name, where its '=' stands (npos without one) and its index,
// which the option moves past the values it takes after it.
void walkArguments(std::span<const std::string> arguments,
                   const std::function<void(const std::string& argument)>& positional,
                   const std::function<void(const std::string& name, std::size_t equals, std::size_t& i)>& option);

}  // namespace service
