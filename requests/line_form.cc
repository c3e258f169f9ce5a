#include "requests/line_form.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "platform/local_file.h"
#include "requests/xml_parse_errors.h"
#include "state/run_refusal.h"

namespace requests {
namespace {

std::string_view textOf(const xmlChar* text) {
  return text != nullptr ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

// The output, every line break (CR LF, lone CR, lone LF) written as CR LF,
// handed on in pieces of about this size.
constexpr std::size_t kPieceBytes = 64 * 1024;

class LineFormOutput {
 public:
  explicit LineFormOutput(const codec::ByteSink& out) : out_(out) { buffer_.reserve(kPieceBytes + 1024); }

  // Markup and text that need no escaping, their line breaks converted.
  void write(std::string_view text) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (c != '\r' && c != '\n') continue;
      buffer_.append(text.substr(start, i - start));
      if (!(c == '\n' && afterCr_)) buffer_.append("\r\n");
      afterCr_ = c == '\r';
      start = i + 1;
    }
    if (start < text.size()) {
      buffer_.append(text.substr(start));
      afterCr_ = false;
    }
    if (buffer_.size() >= kPieceBytes) flush();
  }

  // Escaped text: nothing here writes a raw CR, so no CR LF is pending.
  void writeEscaped(std::string_view text, std::string_view (*escape)(char), std::size_t (*run)(std::string_view)) {
    while (!text.empty()) {
      const std::size_t plain = run(text);
      write(text.substr(0, plain));
      text.remove_prefix(plain);
      if (text.empty()) break;
      write(escape(text.front()));
      text.remove_prefix(1);
    }
  }

  void flush() {
    if (buffer_.empty()) return;
    out_(buffer_);
    buffer_.clear();
  }

 private:
  const codec::ByteSink& out_;
  std::string buffer_;
  bool afterCr_ = false;
};

// Element text as libxml2 escapes it: < > & and CR.
std::size_t textRun(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] != '<' && text[i] != '>' && text[i] != '&' && text[i] != '\r') ++i;
  return i;
}

std::string_view textEscape(char c) {
  switch (c) {
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '&': return "&amp;";
    default: return "&#13;";
  }
}

bool isBlank(std::string_view text) {
  for (const char c : text) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  }
  return true;
}

// libxml2 writes an attribute's non-ASCII characters as hexadecimal
// character references when the document names no encoding.
std::string hexReference(std::string_view utf8, std::size_t& length) {
  const auto lead = static_cast<unsigned char>(utf8[0]);
  length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (length > utf8.size()) length = utf8.size();
  unsigned long code = lead & (0xFF >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) code = (code << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
  char text[16];
  std::snprintf(text, sizeof text, "&#x%lX;", code);
  return text;
}

// The text of `<?xml version="1.0"?>` is sent naming its encoding, wherever
// it stands in a comment, a processing instruction or a CDATA section.
std::string withNamedDeclarations(std::string text) {
  constexpr std::string_view kShort = "<?xml version=\"1.0\"?>";
  constexpr std::string_view kNamed = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  for (std::size_t at = text.find(kShort); at != std::string::npos; at = text.find(kShort, at + kNamed.size())) {
    text.replace(at, kShort.size(), kNamed);
  }
  return text;
}

// The SAX events of one document, written as the serialiser writes its
// tree: an element's start tag is closed with ">" once it turns out to have
// content, with "/>" otherwise; a run of text is held while it is only
// white space, and dropped if it stays so.
class LineFormWriter {
 public:
  explicit LineFormWriter(const codec::ByteSink& out) : out_(out) {}

  xmlParserCtxt* ctxt = nullptr;
  std::exception_ptr failure;

  void startDocument() {
    // standalone is -1 exactly when the file had no XML declaration.
    if (ctxt->standalone == -1) return;
    const std::string_view version = ctxt->version != nullptr ? textOf(ctxt->version) : "1.0";
    std::string declaration = "<?xml version=\"" + std::string(version) + "\"";
    if (version == "1.0") declaration += " encoding=\"UTF-8\"";
    out_.write(declaration + "?>\n");
  }

  void startElement(const xmlChar* localname, const xmlChar* prefix, int namespaceCount, const xmlChar** namespaces,
                    int attributeCount, const xmlChar** attributes) {
    endTextRun();
    closeStartTag();
    if (depth_ == 0) {
      // The serialiser asks the document for its encoding, which it has
      // from the declaration or the input's decoder.
      namesEncoding_ = ctxt->encoding != nullptr || (ctxt->input != nullptr && ctxt->input->encoding != nullptr);
    }
    out_.write("<");
    writeName(prefix, localname);
    for (int i = 0; i < namespaceCount; ++i) writeNamespace(namespaces[2 * i], namespaces[2 * i + 1]);
    for (int i = 0; i < attributeCount; ++i) {
      const xmlChar** a = attributes + 5 * i;
      out_.write(" ");
      writeName(a[1], a[0]);
      out_.write("=\"");
      writeAttributeValue(std::string_view(reinterpret_cast<const char*>(a[3]), static_cast<std::size_t>(a[4] - a[3])));
      out_.write("\"");
    }
    startTagOpen_ = true;
    ++depth_;
  }

  void endElement(const xmlChar* localname, const xmlChar* prefix) {
    endTextRun();
    if (startTagOpen_) {
      out_.write("/>");
      startTagOpen_ = false;
    } else {
      out_.write("</");
      writeName(prefix, localname);
      out_.write(">");
    }
    --depth_;
    endTopLevelNode();
  }

  void characters(std::string_view text) {
    if (!textKept_) {
      if (isBlank(text)) {
        heldBlank_.append(text);
        return;
      }
      closeStartTag();
      textKept_ = true;
      out_.writeEscaped(heldBlank_, textEscape, textRun);
      heldBlank_.clear();
    }
    out_.writeEscaped(text, textEscape, textRun);
  }

  void comment(const xmlChar* content) { writeNode("<!--" + std::string(textOf(content)) + "-->"); }

  void processingInstruction(const xmlChar* target, const xmlChar* data) {
    std::string pi = "<?" + std::string(textOf(target));
    if (data != nullptr) pi.append(" ").append(textOf(data));
    writeNode(pi + "?>");
  }

  void cdata(std::string_view content) { writeNode("<![CDATA[" + std::string(content) + "]]>"); }

  void finish() { out_.flush(); }

 private:
  void endTextRun() {
    heldBlank_.clear();
    textKept_ = false;
  }

  void closeStartTag() {
    if (!startTagOpen_) return;
    out_.write(">");
    startTagOpen_ = false;
  }

  void writeNode(std::string text) {
    endTextRun();
    closeStartTag();
    out_.write(withNamedDeclarations(std::move(text)));
    endTopLevelNode();
  }

  void endTopLevelNode() {
    if (depth_ == 0) out_.write("\n");
  }

  void writeName(const xmlChar* prefix, const xmlChar* localname) {
    if (prefix != nullptr) {
      out_.write(textOf(prefix));
      out_.write(":");
    }
    out_.write(textOf(localname));
  }

  // A namespace's address in quotes as libxml2 writes it: double quotes,
  // single ones around an address that holds a double quote, and &quot;
  // for those when it holds both. The prefix xml is never declared.
  void writeNamespace(const xmlChar* prefix, const xmlChar* uri) {
    if (textOf(prefix) == "xml") return;
    out_.write(prefix != nullptr ? " xmlns:" : " xmlns");
    if (prefix != nullptr) out_.write(textOf(prefix));
    const std::string_view address = textOf(uri);
    if (address.find('"') == std::string_view::npos) {
      out_.write(std::string("=\"").append(address).append("\""));
    } else if (address.find('\'') == std::string_view::npos) {
      out_.write(std::string("='").append(address).append("'"));
    } else {
      std::string quoted = "=\"";
      for (const char c : address) quoted += c == '"' ? std::string("&quot;") : std::string(1, c);
      out_.write(quoted + "\"");
    }
  }

  // The parser hands an attribute's value with each "&" standing as
  // "&#38;" (it leaves entities to the tree builder); the serialiser writes
  // it as "&amp;".
  void writeAttributeValue(std::string_view value) {
    std::size_t start = 0;
    std::size_t i = 0;
    auto escape = [&](std::string_view replacement, std::size_t length) {
      out_.write(value.substr(start, i - start));
      out_.write(replacement);
      i += length;
      start = i;
    };
    while (i < value.size()) {
      const char c = value[i];
      switch (c) {
        case '<': escape("&lt;", 1); continue;
        case '>': escape("&gt;", 1); continue;
        case '"': escape("&quot;", 1); continue;
        case '\n': escape("&#10;", 1); continue;
        case '\r': escape("&#13;", 1); continue;
        case '\t': escape("&#9;", 1); continue;
        case '&': escape("&amp;", value.substr(i).starts_with("&#38;") ? 5 : 1); continue;
        default: break;
      }
      if ((static_cast<unsigned char>(c) & 0x80) != 0 && !namesEncoding_) {
        std::size_t length = 0;
        const std::string reference = hexReference(value.substr(i), length);
        escape(reference, length);
        continue;
      }
      ++i;
    }
    out_.write(value.substr(start));
  }

  LineFormOutput out_;
  int depth_ = 0;
  bool startTagOpen_ = false;
  bool textKept_ = false;  // the current text run has more than white space
  std::string heldBlank_;
  bool namesEncoding_ = false;
};

LineFormWriter& writerOf(void* userData) { return *static_cast<LineFormWriter*>(userData); }

// A failure inside a callback (the output's) stops the parser and is
// raised once it has returned: nothing may unwind through libxml2.
template <typename Event>
void guarded(void* userData, Event event) {
  LineFormWriter& writer = writerOf(userData);
  if (writer.failure) return;
  try {
    event(writer);
  } catch (...) {
    writer.failure = std::current_exception();
    xmlStopParser(writer.ctxt);
  }
}

void onStartDocument(void* userData) {
  guarded(userData, [](LineFormWriter& w) { w.startDocument(); });
}

void onStartElement(void* userData, const xmlChar* localname, const xmlChar* prefix, const xmlChar*, int namespaceCount,
                    const xmlChar** namespaces, int attributeCount, int, const xmlChar** attributes) {
  guarded(userData, [&](LineFormWriter& w) {
    w.startElement(localname, prefix, namespaceCount, namespaces, attributeCount, attributes);
  });
}

void onEndElement(void* userData, const xmlChar* localname, const xmlChar* prefix, const xmlChar*) {
  guarded(userData, [&](LineFormWriter& w) { w.endElement(localname, prefix); });
}

void onCharacters(void* userData, const xmlChar* text, int length) {
  guarded(userData, [&](LineFormWriter& w) {
    w.characters(std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)));
  });
}

void onComment(void* userData, const xmlChar* content) {
  guarded(userData, [&](LineFormWriter& w) { w.comment(content); });
}

void onProcessingInstruction(void* userData, const xmlChar* target, const xmlChar* data) {
  guarded(userData, [&](LineFormWriter& w) { w.processingInstruction(target, data); });
}

void onCdata(void* userData, const xmlChar* content, int length) {
  guarded(userData, [&](LineFormWriter& w) {
    w.cdata(std::string_view(reinterpret_cast<const char*>(content), static_cast<std::size_t>(length)));
  });
}

void onDoctype(void* userData, const xmlChar*, const xmlChar*, const xmlChar*) {
  stopAtDoctype(writerOf(userData).ctxt);
}

xmlSAXHandler lineFormEvents() {
  xmlSAXHandler sax{};
  sax.initialized = XML_SAX2_MAGIC;
  sax.startDocument = onStartDocument;
  sax.startElementNs = onStartElement;
  sax.endElementNs = onEndElement;
  sax.characters = onCharacters;
  sax.ignorableWhitespace = onCharacters;
  sax.comment = onComment;
  sax.processingInstruction = onProcessingInstruction;
  sax.cdataBlock = onCdata;
  sax.internalSubset = onDoctype;
  return sax;
}

// The parser reads the file in pieces, as it needs them.
struct FileInput {
  platform::LocalFile* file;
  const codec::ByteSink* fileBytes;  // told what is read, where asked
  std::exception_ptr failure;
};

int readFileInput(void* context, char* buffer, int length) {
  auto* input = static_cast<FileInput*>(context);
  try {
    const std::size_t read = input->file->read(buffer, static_cast<std::size_t>(length));
    if (input->fileBytes != nullptr && read > 0) (*input->fileBytes)(std::string_view(buffer, read));
    return static_cast<int>(read);
  } catch (...) {
    input->failure = std::current_exception();  // raised once the parser has stopped
    return -1;
  }
}

int closeFileInput(void*) { return 0; }

struct ParserDeleter {
  void operator()(xmlParserCtxt* ctxt) const { xmlFreeParserCtxt(ctxt); }
};

void streamLineFormOf(const std::string& path, const codec::ByteSink& out, const codec::ByteSink* fileBytes) {
  std::optional<platform::LocalFile> file = platform::openLocalFile(path);
  if (!file) throw RunRefusal(path + ": no such file");
  FileInput input{&*file, fileBytes, nullptr};
  LineFormWriter writer(out);
  xmlSAXHandler events = lineFormEvents();
  std::unique_ptr<xmlParserCtxt, ParserDeleter> ctxt(
      xmlCreateIOParserCtxt(&events, &writer, readFileInput, closeFileInput, &input, XML_CHAR_ENCODING_NONE));
  if (!ctxt) throw std::runtime_error("The XML parser is not available.");
  writer.ctxt = ctxt.get();
  xmlCtxtUseOptions(ctxt.get(), XML_PARSE_NONET);
  FirstError first;
  xmlSetStructuredErrorFunc(&first, keepFirstError);
  xmlParseDocument(ctxt.get());
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  if (input.failure) std::rethrow_exception(input.failure);
  if (writer.failure) std::rethrow_exception(writer.failure);
  if (!ctxt->wellFormed || ctxt->_private != nullptr) throw RunRefusal(refusalOf(ctxt.get(), first, path));
  writer.finish();
}

}  // namespace

void streamLineForm(const std::string& path, const codec::ByteSink& out) { streamLineFormOf(path, out, nullptr); }

void streamLineForm(const std::string& path, const codec::ByteSink& out, const codec::ByteSink& fileBytes) {
  streamLineFormOf(path, out, &fileBytes);
}

}  // namespace requests
