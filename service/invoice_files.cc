/*
 * Resolves one argument to paths in two steps: wildcard expansion may give several names, then
 * each name is kept or replaced by the XML files listed for it.
 */
#include "service/invoice_files.h"

#include "codec/control_characters.h"
#include "platform/file_arguments.h"
#include "service/usage_error.h"
#include "state/run_refusal.h"

namespace service {
namespace {

std::string quoted(const std::string& text) {
  std::string quoted("\"");
  return quoted.append(codec::terminalText(text)).append("\"");
}

std::string refusal(std::string_view command, const std::string& what) {
  std::string line(command);
  return line.append(": ").append(what);
}

}  // namespace

std::vector<std::string> invoiceFilesOf(std::string_view command, const std::string& argument,
                                        DirectoryArgument directories) {
  std::vector<std::string> files;
  try {
    const std::vector<std::string> named = platform::expandWildcards(argument);
    if (named.empty()) throw UsageError(refusal(command, quoted(argument) + " matches no file"));
    for (const std::string& path : named) {
      // No value, which AsGiven always gives, keeps the path itself; a list that is present but
      // empty is refused below.
      const auto listed = directories == DirectoryArgument::XmlFiles ? platform::filesOfDirectory(path, ".xml")
                                                                      : std::nullopt;
      if (!listed) {
        files.push_back(path);
        continue;
      }
      if (listed->empty()) {
        std::string what("the directory ");
        throw UsageError(refusal(command, what.append(quoted(path)).append(" holds no *.xml file")));
      }
      // A directory's files take its place in the order: names a.xml, d, e.xml, with 1.xml and
      // 2.xml in d, give a.xml, the two files of d, then e.xml.
      files.insert(files.end(), listed->begin(), listed->end());
    }
  } catch (const RunRefusal& failure) {
    throw UsageError(refusal(command, codec::terminalText(failure.what())));  // nothing was sent
  }
  return files;
}

}  // namespace service
