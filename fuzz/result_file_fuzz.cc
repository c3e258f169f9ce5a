// invoice-results over any result file: its INI reading (every encoding),
// the answers' Base64, their XML and the original requests in them, the
// table and the whole XML shown, and the outcome told from them.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <ostream>
#include <string>

#include "app/answer_summary.h"
#include "app/recorded_outcome.h"
#include "requests/xml_document.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  requests::initXmlLibrary();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::ostream nowhere(nullptr);
  try {
    const app::RecordedRun run =
        app::showResults(std::string(reinterpret_cast<const char*>(data), size), app::FullXml::Include, nowhere);
    app::outcomeOf(run);
  } catch (const std::exception&) {
    // A file that cannot be read is told in one line.
  }
  return 0;
}
