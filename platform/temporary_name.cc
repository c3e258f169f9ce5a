/*
 * Makes the names of temporary files beside a result file and recognises them again. Both sides
 * share the prefix, the random length and the ending, so a change to one must be made to the
 * other, or leftovers are no longer recognised.
 */
#include <algorithm>
#include <cctype>

#include "codec/random_text.h"
#include "platform/atomic_file.h"
#include "platform/local_file.h"

namespace platform {
namespace {

constexpr std::size_t kRandomLength = 10;

bool alphanumeric(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

std::string temporaryNameFor(const std::string& path) {
  return hiddenNameBeside(path, ".invoice-report-" + codec::randomAlphanumeric(kRandomLength) + ".tmp");
}

bool isTemporaryNameFor(const std::string& path, std::string_view name) {
  const std::string prefix = fileNameOf(hiddenNameBeside(path, ".invoice-report-"));
  constexpr std::string_view kSuffix = ".tmp";
  // The exact length comes first, so prefix, random part and ending cannot overlap.
  if (name.size() == prefix.size() + kRandomLength + kSuffix.size() && name.starts_with(prefix) &&
      name.ends_with(kSuffix) && alphanumeric(name.substr(prefix.size(), kRandomLength))) {
    return true;
  }
  // Earlier versions' names.
  if (name == fileNameOf(hiddenNameBeside(path, ".invoice-report.tmp"))) return true;
  // These names do not depend on the path: 16 characters and 6 alphanumerics, 22 in all, such as
  // ".invoice-report.a1B2c3".
  constexpr std::string_view kOldPrefix = ".invoice-report.";
  return name.size() == kOldPrefix.size() + 6 && name.starts_with(kOldPrefix) &&
         alphanumeric(name.substr(kOldPrefix.size()));
}

}  // namespace platform
