/*
 * Asks for one transaction's status and turns the originals in the answer into files, in three
 * steps: query, decode, write. An ok answer also hands its statuses to the journal. originalsOf
 * returns the whole list or throws, so a corrupt original is found before writeOriginals has
 * written anything.
 */
#include "service/transaction_status.h"

#include <set>

#include "codec/control_characters.h"
#include "requests/xml_elements.h"
#include "service/invoice_content.h"
#include "service/output_file.h"
#include "service/reporting_journal.h"
#include "service/service_request.h"
#include "state/run_refusal.h"

namespace service {

ServiceAnswer queryTransactionStatus(Session& session, const std::string& transactionId, Originals originals) {
  const Operation& operation = operationNamed("queryTransactionStatus");
  const requests::XmlDoc request = newSessionRequest(session, operation);
  addElement(requestRoot(request), "transactionId", transactionId);
  if (originals == Originals::Return) addElement(requestRoot(request), "returnOriginalRequest", "true");
  ServiceAnswer answer = ask(session, operation, request);
  // Each status learned goes to the journal, whichever command asked.
  if (answer.ok) recordStatuses(session, transactionId, requests::transactionStatusOf(answer.root()));
  return answer;
}

std::vector<OriginalInvoice> originalsOf(const ServiceAnswer& answer) {
  std::vector<OriginalInvoice> originals;
  std::set<std::string> indexes;
  const xmlNode* results = apiElement(answer.root(), "processingResults");
  for (const xmlNode* result : requests::childElements(results, kApiNamespace, "processingResult")) {
    const xmlNode* original = apiElement(result, "originalRequest");
    // A result without an original is passed over, so the list can be shorter than the number of
    // processing results.
    if (original == nullptr) continue;
    const std::string index = apiText(result, "index");
    // The index names the file: only digits may, so that no answer can
    // steer the write out of the folder.
    if (index.empty() || index.size() > 9 || index.find_first_not_of("0123456789") != std::string::npos) {
      throw RunRefusal("the service's answer gives an original with the index \"" + codec::terminalText(index) + "\"; it was not written");
    }
    // The indexes are compared as text because the file names are made from that text: "1" and
    // "01" count as different and give 1.xml and 01.xml.
    if (!indexes.insert(index).second) throw CorruptInvoice("two originals have the index " + index);
    const std::string flag = apiText(result, "compressedContentIndicator");
    // An XML boolean may be written "true" or "1"; any other text, or none, is taken as not
    // compressed.
    const Compressed compressed = flag == "true" || flag == "1" ? Compressed::Yes : Compressed::No;
    try {
      originals.push_back({index + ".xml", invoiceBytesOf(requests::textOf(original), compressed)});
    } catch (const CorruptInvoice& corrupt) {
      // Thrown again with the index in front, so that the message tells which of the originals is
      // broken.
      throw CorruptInvoice("index " + index + ": " + corrupt.what());
    }
  }
  return originals;
}

void writeOriginals(const std::vector<OriginalInvoice>& originals, const std::string& directory) {
  for (const OriginalInvoice& original : originals) writeOutputFile(pathIn(directory, original.fileName), original.bytes);
}

}  // namespace service
