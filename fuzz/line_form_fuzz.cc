// The one pass from an invoice file to the text the service receives
// (streamLineForm) over any file: every encoding, declaration and markup
// libxml2's SAX events can give. A refusal is fine; a crash is not.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>

#include "requests/line_form.h"
#include "requests/xml_document.h"

namespace {

std::string invoicePath;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  requests::initXmlLibrary();
  invoicePath = (std::filesystem::temp_directory_path() /
                 ("line_form_fuzz." + std::to_string(std::random_device()()) + ".xml")).string();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(invoicePath.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  std::size_t written = 0;
  try {
    requests::streamLineForm(invoicePath, [&written](std::string_view piece) { written += piece.size(); });
  } catch (const std::exception&) {
    // A file that is not well-formed, or carries a document type declaration.
  }
  std::remove(invoicePath.c_str());
  return 0;
}
