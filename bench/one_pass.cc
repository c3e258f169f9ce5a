// The program's one pass over an invoice, alone: the library function a
// submission (or each invoice of a batch) calls, with no limits, so that it
// can be timed beside local_work_floor on invoices of any size. Prints the
// digest, which must equal the floor's.
//   one_pass [--gzip] [--sha3] INVOICE
#include <cstdio>
#include <cstring>
#include <string>

#include "requests/invoice_encoding.h"
#include "requests/xml_document.h"

int main(int argc, char** argv) {
  requests::InvoiceEncoding encoding;
  encoding.digest = codec::DigestKind::Crc32Decimal;
  int i = 1;
  for (; i < argc - 1; ++i) {
    if (std::strcmp(argv[i], "--gzip") == 0) encoding.compression = requests::InvoiceCompression::Gzip;
    if (std::strcmp(argv[i], "--sha3") == 0) {
      encoding.digest = codec::DigestKind::Sha3_512UpperHex;
      encoding.hashedPrefix = "CREATE";
    }
  }
  if (i != argc - 1) {
    std::fprintf(stderr, "usage: one_pass [--gzip] [--sha3] INVOICE\n");
    return 2;
  }
  encoding.maxInvoiceBytes = encoding.maxBodyBytes = std::string().max_size();
  requests::initXmlLibrary();
  std::string body;
  body.reserve(std::size_t{64} << 20);
  try {
    std::printf("%s\n", requests::appendEncodedInvoice(argv[argc - 1], encoding, body).digest.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
