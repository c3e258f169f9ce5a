#pragma once
// The one pass from an invoice file to its place in a request body: the
// file is read as a stream of XML events, written in the line form the
// service receives, compressed (gzip, level 1) where asked, Base64-encoded
// and hashed as it goes, and the Base64 text is appended to the body. The
// body is the only buffer of the invoice's size; a batch appends one
// invoice after another to the same body.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "codec/running_digest.h"

namespace requests {

enum class InvoiceCompression { None, Gzip };

struct InvoiceEncoding {
  InvoiceCompression compression = InvoiceCompression::None;
  // The digest of the Base64 text, after `hashedPrefix` (3.0: the
  // operation, CREATE, MODIFY or STORNO, which its per-index hash covers);
  // none when the caller hashes the text itself.
  std::optional<codec::DigestKind> digest;
  std::string_view hashedPrefix;
  // Past these the invoice is not appended (the body stays as it was),
  // but the pass still counts its sizes to the end: the line form's size
  // before compression, and the body's size with the Base64 text.
  std::size_t maxInvoiceBytes = 0;
  std::size_t maxBodyBytes = 0;
};

struct EncodedInvoice {
  std::size_t invoiceBytes = 0;  // the line form, before compression
  std::size_t base64Bytes = 0;   // the Base64 text (of the compressed bytes where compressed)
  bool appended = false;         // within both limits: the Base64 text ends the body
  std::string digest;            // when appended and asked for
};

// Appends the Base64 text of the invoice at `path` to `body`. Throws
// RunRefusal for a file that is missing, unreadable or not well-formed (the
// body is then as it was).
EncodedInvoice appendEncodedInvoice(const std::string& path, const InvoiceEncoding& encoding, std::string& body);

}  // namespace requests
