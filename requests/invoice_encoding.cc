#include "requests/invoice_encoding.h"

#include "codec/base64.h"
#include "codec/base64_stream.h"
#include "codec/gzip.h"
#include "requests/line_form.h"

namespace requests {
namespace {

// The pass's state: where the body started, and whether the invoice is
// still kept (within both limits) or only counted.
struct Pass {
  std::string& body;
  const std::size_t bodyStart;
  const InvoiceEncoding& encoding;
  EncodedInvoice result;
  std::size_t compressedBytes = 0;
  bool kept = true;
  std::optional<codec::RunningDigest> digest;

  void drop() {
    kept = false;
    body.resize(bodyStart);
  }

  void base64Text(std::string_view text) {
    if (!kept) return;
    if (body.size() + text.size() > encoding.maxBodyBytes) return drop();
    body.append(text);
    if (digest) digest->update(text);
  }
};

}  // namespace

EncodedInvoice appendEncodedInvoice(const std::string& path, const InvoiceEncoding& encoding, std::string& body) {
  Pass pass{body, body.size(), encoding, {}, 0, true, std::nullopt};
  if (encoding.digest) {
    pass.digest.emplace(*encoding.digest);
    pass.digest->update(encoding.hashedPrefix);
  }
  codec::Base64Stream base64([&pass](std::string_view text) { pass.base64Text(text); });
  // Once over a limit nothing is encoded any more; only the compressed
  // size is still worth making, for a refusal that says what it would be.
  const bool compressed = encoding.compression == InvoiceCompression::Gzip;
  std::optional<codec::GzipStream> gzip;
  if (compressed) {
    gzip.emplace([&pass, &base64](std::string_view bytes) {
      pass.compressedBytes += bytes.size();
      if (pass.kept) base64.write(bytes);
    });
  }
  try {
    streamLineForm(path, [&](std::string_view piece) {
      pass.result.invoiceBytes += piece.size();
      if (pass.kept && pass.result.invoiceBytes > encoding.maxInvoiceBytes) pass.drop();
      if (compressed) {
        gzip->write(piece);
      } else if (pass.kept) {
        base64.write(piece);
      }
    });
    if (compressed) gzip->finish();
    base64.finish();
  } catch (...) {
    body.resize(pass.bodyStart);
    throw;
  }
  pass.result.base64Bytes = codec::base64Length(compressed ? pass.compressedBytes : pass.result.invoiceBytes);
  pass.result.appended = pass.kept;
  if (pass.kept && pass.digest) pass.result.digest = pass.digest->finish();
  return pass.result;
}

}  // namespace requests
