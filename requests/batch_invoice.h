#pragma once
// One invoice file of a batch submission: checked before anything is sent,
// keeping only what its batch needs of it, and read again when its batch
// is sent.
#include <cstddef>
#include <stdexcept>
#include <string>

#include "codec/gzip.h"

namespace requests {

// The operations a submission may carry an invoice with.
enum class InvoiceOperation { Create, Modify, Storno };

// CREATE, MODIFY, STORNO.
const char* operationName(InvoiceOperation operation);

struct BatchInvoice {
  std::string file;
  InvoiceOperation operation = InvoiceOperation::Create;
  // The invoice as the service receives it: re-serialised in the line form
  // that invoice-report sends, its declaration naming UTF-8.
  std::string text;
};

// Reads the file and checks what the service would otherwise refuse only
// after the batch was sent: a regular file, well-formed XML without a
// document type declaration, the root element the 3.0 InvoiceData, at most
// the service's 15 MB as sent. Throws RunRefusal naming the file and what
// is wrong with it, in one line.
BatchInvoice readBatchInvoice(const std::string& file, InvoiceOperation operation);

// What the check of a file keeps of it until its batch is sent: no text,
// so that a submission of many files holds one file's text at a time.
struct CheckedInvoice {
  std::string file;
  InvoiceOperation operation = InvoiceOperation::Create;
  std::string number;             // invoiceNumber, empty where there is none
  std::string supplierTaxNumber;  // supplierTaxNumber's taxpayerId, empty where there is none
  std::size_t bytes = 0;          // the text as sent
  std::size_t gzippedBytes = 0;   // the text as sent, gzipped at the service's level
  // SHA-256 of the text as sent, in upper-case hex: what the journal keeps
  // of it, and what tells whether the file changed before it was sent.
  std::string fingerprint;
  // SHA-256 of the file's own bytes as the check read them: a file whose
  // bytes are these again needs no second parse to be sent.
  std::string fileFingerprint;
  // The text as sent, gzipped, where the submission's room for such texts
  // (CheckRoom) held it; empty otherwise. A compressed batch sends these
  // bytes, an uncompressed one their inflated text.
  std::string gzipped;
};

// How many bytes of gzipped texts the check of a submission may keep for
// sending, all files together: a few MiB keeps a thousand invoices of
// 100 KB (about 2 KB each gzipped) without reading and serialising any of
// them twice, and a submission of large or poorly compressible ones keeps
// what fits and reads the rest again.
inline constexpr std::size_t kKeptGzipBytes = 8u * 1024 * 1024;

// The room left for gzipped texts in a submission's check.
struct CheckRoom {
  std::size_t gzipBytes = kKeptGzipBytes;
};

// Reads and checks the file as readBatchInvoice does (and throws as it
// does), and keeps what its batch needs of it: its gzipped text too while
// `room` lasts. The compressor is one reused from file to file.
CheckedInvoice checkBatchInvoice(const std::string& file, InvoiceOperation operation,
                                 codec::GzipCompressor& compressor, CheckRoom& room);

// Whether the file's bytes are still those the check read (read again and
// hashed, not parsed).
bool unchangedSinceCheck(const CheckedInvoice& checked);

// Thrown when a file read again to be sent is no longer the one checked.
class ChangedInvoice : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the checked file again, to be sent. Throws ChangedInvoice, in one
// line naming the file, when its text as sent is not the one checked (or it
// can no longer be read as an invoice): what was validated, checked
// against the journal and sized for its batch is what goes out.
BatchInvoice rereadBatchInvoice(const CheckedInvoice& checked);

}  // namespace requests
