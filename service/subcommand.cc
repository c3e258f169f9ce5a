/*
 * Turns a command line into positionals and named option values, checked against a subcommand's
 * rules. walkArguments only splits the line and reports each piece through two callbacks;
 * parseArguments supplies callbacks that look up the rule, collect values and throw UsageError.
 * The index is shared by reference, which is how an option consumes the arguments after it.
 */
#include "service/subcommand.h"

#include <algorithm>

#include "codec/control_characters.h"
#include "service/usage_error.h"

namespace service {
namespace {

const OptionRule* ruleOf(const Subcommand& subcommand, std::string_view name) {
  const auto found = std::find_if(subcommand.options.begin(), subcommand.options.end(),
                                  [name](const OptionRule& rule) { return rule.name == name; });
  return found != subcommand.options.end() ? &*found : nullptr;
}

std::string shown(std::string_view text) { return codec::terminalText(text); }

}  // namespace

std::string ParsedArguments::value(std::string_view option) const {
  const auto found = options.find(option);
  // A flag is stored with no values, so it also gives an empty string here; has() tells it from an
  // absent option.
  return found != options.end() && !found->second.empty() ? found->second.front() : std::string();
}

std::vector<std::string> ParsedArguments::values(std::string_view option) const {
  const auto found = options.find(option);
  return found != options.end() ? found->second : std::vector<std::string>();
}

void walkArguments(std::span<const std::string> arguments,
                   const std::function<void(const std::string& argument)>& positional,
                   const std::function<void(const std::string& name, std::size_t equals, std::size_t& i)>& option) {
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Only a leading "--" marks an option, so "-" and "-5" are positional. The first bare "--" is
    // dropped, and a second one counts as a value.
    if (optionsEnded || !argument.starts_with("--") || argument.size() == 2) {
      if (argument == "--" && !optionsEnded) {
        optionsEnded = true;
        continue;
      }
      positional(argument);
      continue;
    }
    const std::size_t equals = argument.find('=');
    // Without '=' the position is npos and substr yields the whole argument. "--name=a=b" splits
    // at the first '=', leaving "a=b" as the value.
    option(argument.substr(0, equals), equals, i);
  }
}

ParsedArguments parseArguments(const Subcommand& subcommand, std::span<const std::string> arguments) {
  ParsedArguments parsed;
  // Returned before any rule is applied: options stay among the positionals, "--" included, and
  // has() finds none of them.
  if (subcommand.positionals == kOwnArguments) {
    parsed.positionals.assign(arguments.begin(), arguments.end());
    return parsed;
  }
  const std::string command(subcommand.name);
  const auto positional = [&](const std::string& argument) { parsed.positionals.push_back(argument); };
  walkArguments(arguments, positional, [&](const std::string& name, std::size_t equals, std::size_t& i) {
    const OptionRule* rule = ruleOf(subcommand, name);
    if (rule == nullptr) throw UsageError(command + ": unknown option " + shown(name) + " (see --help)");
    if (parsed.has(name)) throw UsageError(command + ": " + name + " is given twice");
    std::vector<std::string> values;
    if (equals != std::string::npos) {
      if (rule->values != 1) {
        throw UsageError(command + ": " + name + (rule->values == 0 ? " takes no value" : " takes two values"));
      }
      values.push_back(arguments[i].substr(equals + 1));
    } else {
      for (int v = 0; v < rule->values; ++v) {
        if (i + 1 >= arguments.size()) {
          throw UsageError(command + ": " + name + " needs " + (rule->values == 1 ? "a value" : "two values"));
        }
        // Taken as it stands, even when it begins with "--". A two-value option at index 2 takes 3
        // and 4, and the walk resumes at 5.
        values.push_back(arguments[++i]);
      }
    }
    parsed.options.emplace(name, std::move(values));
  });
  if (subcommand.positionals == kOneOrMore ? parsed.positionals.empty()
                                           : parsed.positionals.size() != subcommand.positionals) {
    // kOneOrMore is the largest size_t, so an empty list compares as too few and gets the right
    // message.
    const char* what = parsed.positionals.size() < subcommand.positionals ? "a value is missing" : "too many values";
    throw UsageError(command + ": " + what + " (see invoice-service " + command + " --help)");
  }
  return parsed;
}

}  // namespace service
