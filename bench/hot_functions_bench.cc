// The hot functions of a submission, each beside its library floor, on
// 1 KB, 1 MB and 20 MB inputs. Compare a function's time with its floor's
// in the same run: the ratio is what counts, not the absolute figure.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <openssl/evp.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "codec/base64.h"
#include "codec/digest_hex.h"
#include "codec/invoice_checksum.h"
#include "journal/journal.h"
#include "requests/request_template.h"
#include "requests/xml_document.h"
#include "transport/extract_between.h"

namespace {

// main deletes the invoice files by walking this same list, so a size used outside it would leave
// its file behind.
constexpr long kSizes[] = {1 << 10, 1 << 20, 20 << 20};

std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The sample invoice grown to about `size` bytes by repeating its line.
std::string invoiceOfSize(long size) {
  const std::string sample = slurp(std::filesystem::path(SOURCE_DIR) / "templates" / "1.xml");
  // Goes back to the line break before "<line>", so the copied piece keeps its indentation. Where
  // there is no earlier line break, npos + 1 wraps to 0, the start of the text.
  const std::size_t start = sample.rfind('\n', sample.find("<line>")) + 1;
  const std::size_t end = sample.find("</line>") + std::strlen("</line>\n");
  const std::string line = sample.substr(start, end - start);
  // Copies are added only while the result, closing part included, stays below `size`. A sample
  // with no room for another line comes back unchanged.
  std::string invoice = sample.substr(0, end);
  while (static_cast<long>(invoice.size() + line.size() + sample.size() - end) < size) invoice += line;
  return invoice + sample.substr(end);
}

// One invoice file per size, in the system's temporary directory.
const std::string& invoiceFile(long size) {
  // A map keeps its elements in place as others are added, so the references handed out stay
  // valid.
  static std::map<long, std::string> files;
  // A size asked for the first time gets an empty path here, which is the sign that its file is
  // still to be written.
  auto& path = files[size];
  if (path.empty()) {
    // The process number keeps runs going on at the same time from sharing a file.
    path = (std::filesystem::temp_directory_path() / ("invoice-bench-" + std::to_string(getpid()) + "-" +
                                                      std::to_string(size) + ".xml")).string();
    // The unnamed stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(path, std::ios::binary) << invoiceOfSize(size);
  }
  return path;
}

const std::string& bytesOfSize(long size) {
  static std::map<long, std::string> texts;
  auto& text = texts[size];
  // Base64 turns 3 bytes into 4 characters: for 1,024 characters, 1024 * 3 / 4 = 768 bytes are
  // encoded, and 768 / 3 * 4 is 1,024 again, without padding.
  if (text.empty()) text = codec::encodeBase64(std::string(static_cast<std::size_t>(size * 3 / 4), 'x'));
  return text;
}

// Belongs after the timed loop, when the number of iterations is final. It counts the nominal
// size, which the invoice files only approach.
void setBytes(benchmark::State& state) { state.SetBytesProcessed(state.iterations() * state.range(0)); }

// The file is made before the loop starts, so its writing is not timed; reading it is, here and in
// the floor alike.
void InvoiceLoadAndSerialize(benchmark::State& state) {
  const std::string& path = invoiceFile(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(requests::loadXmlText(path));
  setBytes(state);
}
void Floor_Libxml2ParseAndSave(benchmark::State& state) {
  const std::string& path = invoiceFile(state.range(0));
  for (auto _ : state) {
    // XML_PARSE_NONET keeps the parser from fetching anything over the network, which would
    // disturb the timing.
    xmlDoc* doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET);
    xmlChar* text = nullptr;
    int length = 0;
    xmlDocDumpMemoryEnc(doc, &text, &length, "UTF-8");
    benchmark::DoNotOptimize(text);
    // The dump allocates its text apart from the document, so both are freed in each round;
    // otherwise memory would grow with the iterations.
    xmlFree(text);
    xmlFreeDoc(doc);
  }
  setBytes(state);
}

void Base64Encode(benchmark::State& state) {
  const std::string input(static_cast<std::size_t>(state.range(0)), 'x');
  for (auto _ : state) benchmark::DoNotOptimize(codec::encodeBase64(input));
  setBytes(state);
}
void Floor_EvpEncodeBlock(benchmark::State& state) {
  const std::string input(static_cast<std::size_t>(state.range(0)), 'x');
  // EVP_EncodeBlock writes 4 characters for each group of 3 bytes begun, and a closing zero. For
  // 1,024 bytes that is 342 * 4 + 1 = 1,369, and the buffer has 341 * 4 + 8 = 1,372. It is made
  // once, outside the timed loop.
  std::string out(input.size() / 3 * 4 + 8, '\0');
  for (auto _ : state) {
    benchmark::DoNotOptimize(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                             reinterpret_cast<const unsigned char*>(input.data()),
                                             static_cast<int>(input.size())));
  }
  setBytes(state);
}

void InvoiceChecksum(benchmark::State& state) {
  const std::string& text = bytesOfSize(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(codec::computeInvoiceChecksum(text));
  setBytes(state);
}
void Floor_ZlibCrc32(benchmark::State& state) {
  const std::string& text = bytesOfSize(state.range(0));
  for (auto _ : state) {
    // zlib takes the length as a 32-bit number on common platforms, which the largest size here
    // fits.
    benchmark::DoNotOptimize(crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
  }
  setBytes(state);
}

void Sha512Hex(benchmark::State& state) {
  const std::string& text = bytesOfSize(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(codec::sha512UpperHex(text));
  setBytes(state);
}
void Sha3_512Hex(benchmark::State& state) {
  const std::string& text = bytesOfSize(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(codec::sha3_512UpperHex(text));
  setBytes(state);
}
// The algorithm is a template parameter, so one body is the floor of both digests. It stops at the
// raw bytes, so writing them as hex shows up as part of the ratio.
template <const EVP_MD* (*Algorithm)()>
void Floor_EvpDigest(benchmark::State& state) {
  const std::string& text = bytesOfSize(state.range(0));
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  for (auto _ : state) {
    EVP_Digest(text.data(), text.size(), digest, &length, Algorithm(), nullptr);
    benchmark::DoNotOptimize(digest);
  }
  setBytes(state);
}

void FillBill(benchmark::State& state) {
  // Read once before the loop, so the timing covers the filling and not the file.
  const std::string request = slurp(std::filesystem::path(SOURCE_DIR) / "templates" / "manageInvoiceTemplate.xml");
  const std::string& bill = bytesOfSize(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(requests::fillPlaceholderVerbatim(request, "%BILL%", bill));
  setBytes(state);
}
void Floor_Memcpy(benchmark::State& state) {
  const std::string& bill = bytesOfSize(state.range(0));
  for (auto _ : state) {
    // The string is filled with zeros before the copy, so this floor includes an allocation and a
    // first pass over the memory besides the memcpy.
    std::string copy(bill.size() + 2048, '\0');
    std::memcpy(copy.data(), bill.data(), bill.size());
    benchmark::DoNotOptimize(copy);
  }
  setBytes(state);
}

void ExtractFromLargeAnswer(benchmark::State& state) {
  // The element stands at the very end and Base64 text has no "<", so the search has to pass over
  // the whole filler before it can match.
  const std::string answer = bytesOfSize(state.range(0)) + "<transactionId>TX1</transactionId>";
  for (auto _ : state) benchmark::DoNotOptimize(transport::ExtractBetween(answer, "<transactionId>", "</transactionId>"));
  setBytes(state);
}
void Floor_StringFind(benchmark::State& state) {
  const std::string answer = bytesOfSize(state.range(0)) + "<transactionId>TX1</transactionId>";
  for (auto _ : state) benchmark::DoNotOptimize(std::string_view(answer).find("<transactionId>"));
  setBytes(state);
}

// What the journal adds to a submission of a batch: the file opened (made
// anew, the worst case), the batch's 100 invoices looked up, the request
// recorded before it leaves and its transaction ID after; two durable
// commits. Beside it, one durable SQLite commit of the same rows, the
// floor of "recorded before it leaves".
std::vector<journal::JournalItem> batchItems() {
  // Each item has its own file name and invoice number; the last field has 64 characters, the
  // length of a SHA-256 in hex.
  std::vector<journal::JournalItem> items;
  for (int i = 0; i < 100; ++i) {
    items.push_back({"invoice-" + std::to_string(i) + ".xml", "12345678", "BENCH-" + std::to_string(i), "CREATE",
                     std::string(64, 'A')});
  }
  return items;
}

std::string freshJournalPath() {
  const std::string path = (std::filesystem::temp_directory_path() / "invoice-report-bench.journal").string();
  // SQLite keeps its write-ahead log and shared memory beside the database under these suffixes.
  // They go too, so that nothing of an earlier round meets the new file; removing one that is
  // absent is no error.
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
  return path;
}

void JournalOfABatch(benchmark::State& state) {
  const std::vector<journal::JournalItem> items = batchItems();
  for (auto _ : state) {
    // Deleting the previous round's files is kept out of the measured time.
    state.PauseTiming();
    const std::string path = freshJournalPath();
    state.ResumeTiming();
    // Local to the round, so it is gone before the next round deletes the files.
    journal::Journal j = journal::openJournal(path);
    benchmark::DoNotOptimize(journal::blockedItems(j, items, journal::Again::No));
    const journal::Recording recording =
        journal::recordUnlessBlocked(j, {{0, "2026-12-18T00:00:00Z"}, "manageInvoice", "R1"}, items, journal::Again::No);
    // Needs the request number from the recording, so it can only follow it.
    journal::recordTaken(j, recording.request, "TX1");
  }
}
void Floor_SqliteOneCommit(benchmark::State& state) {
  const std::vector<journal::JournalItem> items = batchItems();
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = freshJournalPath();
    state.ResumeTiming();
    // Declared before the transaction and the statement, so it is destroyed after both.
    const journal::Database db = journal::openDatabase(path, journal::Missing::Create);
    // SQLite does not switch to the write-ahead log inside a transaction, so this runs before one
    // is opened. With FULL, each commit in that mode waits for the log to be synced to disk.
    journal::execute(db.get(), "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;"
                               "CREATE TABLE item(request, idx, file, supplier, number, operation, sha256)");
    // All the inserts share this transaction, so the round pays for one commit of the rows and not
    // for one per row.
    journal::WriteTransaction transaction(db.get());
    const journal::Statement insert = journal::prepare(db.get(), "INSERT INTO item VALUES (1, ?1, ?2, ?3, ?4, ?5, ?6)");
    for (std::size_t i = 0; i < items.size(); ++i) {
      // SQLite refuses new values on a statement that has been stepped and not reset. On the first
      // pass the reset does nothing.
      sqlite3_reset(insert.get());
      journal::bind(insert.get(), 1, static_cast<long long>(i + 1));
      journal::bind(insert.get(), 2, items[i].file);
      journal::bind(insert.get(), 3, items[i].supplierTaxNumber);
      journal::bind(insert.get(), 4, items[i].invoiceNumber);
      journal::bind(insert.get(), 5, items[i].operation);
      journal::bind(insert.get(), 6, items[i].sha256);
      journal::step(insert.get());
    }
    transaction.commit();
  }
}

void sizes(benchmark::internal::Benchmark* b) {
  // Each size becomes the range(0) that the benchmarks read.
  for (const long size : kSizes) b->Arg(size);
  b->Unit(benchmark::kMillisecond);
}

// Each function is registered directly before its floor, so the two stand together in the report.
BENCHMARK(InvoiceLoadAndSerialize)->Apply(sizes);
BENCHMARK(Floor_Libxml2ParseAndSave)->Apply(sizes);
BENCHMARK(Base64Encode)->Apply(sizes);
BENCHMARK(Floor_EvpEncodeBlock)->Apply(sizes);
BENCHMARK(InvoiceChecksum)->Apply(sizes);
BENCHMARK(Floor_ZlibCrc32)->Apply(sizes);
BENCHMARK(Sha512Hex)->Apply(sizes);
BENCHMARK(Floor_EvpDigest<EVP_sha512>)->Apply(sizes);
BENCHMARK(Sha3_512Hex)->Apply(sizes);
BENCHMARK(Floor_EvpDigest<EVP_sha3_512>)->Apply(sizes);
BENCHMARK(FillBill)->Apply(sizes);
BENCHMARK(Floor_Memcpy)->Apply(sizes);
BENCHMARK(ExtractFromLargeAnswer)->Apply(sizes);
BENCHMARK(Floor_StringFind)->Apply(sizes);
// The two journal benchmarks read no range, so they are registered without sizes and set only the
// unit.
BENCHMARK(JournalOfABatch)->Unit(benchmark::kMillisecond);
BENCHMARK(Floor_SqliteOneCommit)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Comes before the benchmarks run, as both the invoice loading and its floor use libxml2.
  requests::initXmlLibrary();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const long size : kSizes) std::remove(invoiceFile(size).c_str());
  return 0;
}
