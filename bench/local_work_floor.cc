// The floor of a submission's local work, as fast as the work allows: one
// pass over the invoice file with libxml2's SAX interface, no tree; each
// event written straight in the line form the service gets (the
// serialiser's escaping, blank text dropped, LF as CR LF), then (with
// --gzip, gzip at level 1,) Base64 and the digest (CRC-32, or with --sha3
// SHA3-512 after "CREATE", as 3.0 signs), into one preallocated body. It
// handles what the benchmark's invoices hold (elements, attributes, text,
// a declaration), not every awkward input. Prints the digest, which must
// equal the program's.
//   local_work_floor [--gzip] [--sha3] INVOICE
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct Floor {
  bool gzip = false;
  bool sha3 = false;
  std::string line;          // line form not yet encoded
  std::string compressed;    // gzip output not yet encoded
  std::string body;          // the Base64 text
  z_stream z{};
  EVP_MD_CTX* md = nullptr;
  uLong crc = crc32(0L, Z_NULL, 0);
  bool open = false;         // a start tag waits for ">" or "/>"
  std::string blank;         // white space held until it turns out not to be blank only
  bool kept = false;
  int depth = 0;

  // Whole groups of three go to Base64 and the digest; the rest waits.
  void encode(std::string& bytes, bool last) {
    const std::size_t n = last ? bytes.size() : bytes.size() / 3 * 3;
    if (n == 0) return;
    const std::size_t at = body.size();
    body.resize(at + (n + 2) / 3 * 4 + 1);
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(body.data() + at),
                                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(n));
    body.resize(at + static_cast<std::size_t>(written));
    if (sha3) EVP_DigestUpdate(md, body.data() + at, static_cast<std::size_t>(written));
    else crc = crc32(crc, reinterpret_cast<const Bytef*>(body.data() + at), static_cast<uInt>(written));
    bytes.erase(0, n);
  }

  void deflateLine(int flush) {
    unsigned char out[65536];
    do {
      z.next_out = out;
      z.avail_out = sizeof out;
      deflate(&z, flush);
      compressed.append(reinterpret_cast<char*>(out), sizeof out - z.avail_out);
    } while (z.avail_out == 0);
    encode(compressed, false);
  }

  void flushLine(bool last) {
    if (gzip) {
      z.next_in = reinterpret_cast<Bytef*>(line.data());
      z.avail_in = static_cast<uInt>(line.size());
      deflateLine(last ? Z_FINISH : Z_NO_FLUSH);
      line.clear();
      if (last) encode(compressed, true);
    } else {
      encode(line, last);
    }
  }

  void put(const char* text, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      if (text[i] == '\n') line += "\r\n";
      else line += text[i];
    }
    if (line.size() >= 65536) flushLine(false);
  }
  void put(const char* text) { put(text, std::strlen(text)); }
  void putText(const char* text, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      switch (text[i]) {
        case '<': line += "&lt;"; break;
        case '>': line += "&gt;"; break;
        case '&': line += "&amp;"; break;
        case '\r': line += "&#13;"; break;
        case '\n': line += "\r\n"; break;
        default: line += text[i];
      }
    }
    if (line.size() >= 65536) flushLine(false);
  }
  void close() {
    if (open) put(">");
    open = false;
  }
};

Floor* floorOf(void* ctx) { return static_cast<Floor*>(static_cast<xmlParserCtxt*>(ctx)->_private); }

void startDocument(void* ctx) {
  auto* c = static_cast<xmlParserCtxt*>(ctx);
  if (c->standalone != -1) floorOf(ctx)->put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
}

void startElement(void* ctx, const xmlChar* name, const xmlChar* prefix, const xmlChar*, int nbNs, const xmlChar** ns, int nbAttr,
                  int, const xmlChar** attrs) {
  Floor* f = floorOf(ctx);
  f->blank.clear();
  f->kept = false;
  f->close();
  f->put("<");
  if (prefix != nullptr) {
    f->put(reinterpret_cast<const char*>(prefix));
    f->put(":");
  }
  f->put(reinterpret_cast<const char*>(name));
  for (int i = 0; i < nbNs; ++i) {
    f->put(ns[2 * i] != nullptr ? " xmlns:" : " xmlns");
    if (ns[2 * i] != nullptr) f->put(reinterpret_cast<const char*>(ns[2 * i]));
    f->put("=\"");
    f->put(reinterpret_cast<const char*>(ns[2 * i + 1]));
    f->put("\"");
  }
  for (int i = 0; i < nbAttr; ++i) {
    f->put(" ");
    f->put(reinterpret_cast<const char*>(attrs[5 * i]));
    f->put("=\"");
    f->putText(reinterpret_cast<const char*>(attrs[5 * i + 3]), static_cast<std::size_t>(attrs[5 * i + 4] - attrs[5 * i + 3]));
    f->put("\"");
  }
  f->open = true;
  ++f->depth;
}

void endElement(void* ctx, const xmlChar* name, const xmlChar* prefix, const xmlChar*) {
  Floor* f = floorOf(ctx);
  f->blank.clear();
  f->kept = false;
  if (f->open) {
    f->put("/>");
    f->open = false;
  } else {
    f->put("</");
    if (prefix != nullptr) {
      f->put(reinterpret_cast<const char*>(prefix));
      f->put(":");
    }
    f->put(reinterpret_cast<const char*>(name));
    f->put(">");
  }
  if (--f->depth == 0) f->put("\n");
}

void characters(void* ctx, const xmlChar* text, int n) {
  Floor* f = floorOf(ctx);
  const char* t = reinterpret_cast<const char*>(text);
  if (!f->kept) {
    bool blank = true;
    for (int i = 0; i < n && blank; ++i) blank = t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\r';
    if (blank) {
      f->blank.append(t, static_cast<std::size_t>(n));
      return;
    }
    f->close();
    f->kept = true;
    f->putText(f->blank.data(), f->blank.size());
    f->blank.clear();
  }
  f->putText(t, static_cast<std::size_t>(n));
}

}  // namespace

int main(int argc, char** argv) {
  Floor f;
  int i = 1;
  for (; i < argc - 1; ++i) {
    if (std::strcmp(argv[i], "--gzip") == 0) f.gzip = true;
    else if (std::strcmp(argv[i], "--sha3") == 0) f.sha3 = true;
  }
  if (i != argc - 1) {
    std::fprintf(stderr, "usage: local_work_floor [--gzip] [--sha3] INVOICE\n");
    return 2;
  }
  f.body.reserve(std::size_t{64} << 20);  // untouched, it costs nothing
  f.line.reserve(70000);
  if (f.gzip) deflateInit2(&f.z, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  if (f.sha3) {
    f.md = EVP_MD_CTX_new();
    EVP_DigestInit_ex(f.md, EVP_sha3_512(), nullptr);
    EVP_DigestUpdate(f.md, "CREATE", 6);
  }
  xmlSAXHandler sax{};
  sax.initialized = XML_SAX2_MAGIC;
  sax.startDocument = startDocument;
  sax.startElementNs = startElement;
  sax.endElementNs = endElement;
  sax.characters = characters;
  sax.ignorableWhitespace = characters;
  xmlParserCtxt* ctxt = xmlCreateFileParserCtxt(argv[argc - 1]);
  if (ctxt == nullptr) return 1;
  std::memcpy(ctxt->sax, &sax, sizeof sax);
  ctxt->_private = &f;
  xmlCtxtUseOptions(ctxt, XML_PARSE_NONET);
  xmlParseDocument(ctxt);
  const bool ok = ctxt->wellFormed != 0;
  xmlFreeParserCtxt(ctxt);
  if (!ok) return 1;
  f.flushLine(true);
  if (f.gzip) deflateEnd(&f.z);
  if (f.sha3) {
    unsigned char digest[64];
    unsigned int length = 0;
    EVP_DigestFinal_ex(f.md, digest, &length);
    EVP_MD_CTX_free(f.md);
    for (unsigned int k = 0; k < length; ++k) std::printf("%02X", digest[k]);
    std::printf("\n");
  } else {
    std::printf("%lu\n", f.crc & 0xFFFFFFFFUL);
  }
  return 0;
}
