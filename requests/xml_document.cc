#include "requests/xml_document.h"

#include <libxml/SAX2.h>
#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <climits>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "codec/control_characters.h"
#include "codec/utf8.h"
#include "codec/windows1250.h"
#include "platform/local_file.h"
#include "platform/memory.h"
#include "state/run_refusal.h"

namespace requests {
namespace {

struct ParserDeleter {
  void operator()(xmlParserCtxt* ctxt) const { xmlFreeParserCtxt(ctxt); }
};
using ParserContext = std::unique_ptr<xmlParserCtxt, ParserDeleter>;

constexpr const char* kDoctypeRefused = "A document type declaration is not allowed.";

// A document type declaration could bring in external entities or an
// entity bomb; the parse stops as soon as one begins.
void refuseDoctype(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
  auto* ctxt = static_cast<xmlParserCtxt*>(ctx);
  ctxt->_private = const_cast<char*>(kDoctypeRefused);
  xmlStopParser(ctxt);
}

void silence(void*, const char*, ...) {}

std::string lineOf(std::string_view source, int lineNumber) {
  std::istringstream lines{std::string(source)};
  std::string line;
  for (int i = 0; i < lineNumber && std::getline(lines, line); ++i) {
  }
  return line.substr(0, 40);
}

// The parser's first complaint about the document; later ones follow from it.
struct FirstError {
  std::string reason;
  int line = 0;
};

void keepFirstError(void* userData, xmlError* error) {
  auto* first = static_cast<FirstError*>(userData);
  if (!first->reason.empty() || error == nullptr || error->level < XML_ERR_ERROR) return;
  first->reason = error->message != nullptr ? error->message : "The document is not well-formed.";
  while (!first->reason.empty() && first->reason.back() == '\n') first->reason.pop_back();
  first->line = error->line;
}

std::string parseError(xmlParserCtxt* ctxt, FirstError first, std::string_view source) {
  if (ctxt->_private != nullptr) first = {static_cast<const char*>(ctxt->_private), xmlSAX2GetLineNumber(ctxt)};
  if (first.reason.empty()) first.reason = "The document is not well-formed.";
  return first.reason + "\r\nLine: " + std::to_string(first.line) + "\r\n" + lineOf(source, first.line);
}

// A local file's parse error in one line: which file, where, and why.
std::string refusalOf(xmlParserCtxt* ctxt, FirstError first, const std::string& path) {
  if (ctxt->_private != nullptr) first = {static_cast<const char*>(ctxt->_private), xmlSAX2GetLineNumber(ctxt)};
  if (first.reason.empty()) first.reason = "The document is not well-formed.";
  std::string reason = codec::controlsAsSpaces(first.reason);
  while (reason.ends_with(' ')) reason.pop_back();
  return path + ": not well-formed XML at line " + std::to_string(first.line) + ": " + reason;
}

bool isBlankText(const xmlNode* node) {
  if (node->type != XML_TEXT_NODE || node->content == nullptr) return false;
  for (const xmlChar* c = node->content; *c != 0; ++c) {
    if (*c != ' ' && *c != '\t' && *c != '\n' && *c != '\r') return false;
  }
  return true;
}

void dropBlankText(xmlNode* node) {
  for (xmlNode* child = node->children; child != nullptr;) {
    xmlNode* next = child->next;
    if (isBlankText(child)) {
      xmlUnlinkNode(child);
      xmlFreeNode(child);
    } else if (child->type == XML_ELEMENT_NODE) {
      dropBlankText(child);
    }
    child = next;
  }
}

// Blank text between elements is dropped as soon as it is complete (when
// the next element starts or its parent ends), so that the document never
// holds it all at once: a large indented invoice has as many blank text
// nodes as elements.
void dropTrailingBlank(xmlParserCtxt* ctxt) {
  xmlNode* parent = ctxt->node;
  xmlNode* last = parent != nullptr ? parent->last : nullptr;
  if (last != nullptr && isBlankText(last)) {
    xmlUnlinkNode(last);
    xmlFreeNode(last);
  }
}

void startElementDroppingBlanks(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                                int nbNamespaces, const xmlChar** namespaces, int nbAttributes, int nbDefaulted,
                                const xmlChar** attributes) {
  dropTrailingBlank(static_cast<xmlParserCtxt*>(ctx));
  xmlSAX2StartElementNs(ctx, localname, prefix, uri, nbNamespaces, namespaces, nbAttributes, nbDefaulted, attributes);
}

void endElementDroppingBlanks(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri) {
  dropTrailingBlank(static_cast<xmlParserCtxt*>(ctx));
  xmlSAX2EndElementNs(ctx, localname, prefix, uri);
}

// The parser reads a local file in pieces, so that its bytes and the
// document are never both in memory whole.
struct FileInput {
  platform::LocalFile* file;
  std::exception_ptr failure;
};

int readFileInput(void* context, char* buffer, int length) {
  auto* input = static_cast<FileInput*>(context);
  try {
    return static_cast<int>(input->file->read(buffer, static_cast<std::size_t>(length)));
  } catch (...) {
    input->failure = std::current_exception();  // rethrown once the parser has stopped
    return -1;
  }
}

int closeFileInput(void*) { return 0; }

// Collects the serialiser's output, every line break (CR LF, lone CR, lone
// LF) written as CR LF as it arrives, so that no second full-size copy is
// needed for the line form.
class LineFormWriter {
 public:
  explicit LineFormWriter(std::string& out) : out_(out) {}

  void write(std::string_view chunk) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < chunk.size(); ++i) {
      const char c = chunk[i];
      if (c != '\r' && c != '\n') continue;
      out_.append(chunk.substr(start, i - start));
      if (!(c == '\n' && afterCr_)) out_.append("\r\n");
      afterCr_ = c == '\r';
      start = i + 1;
    }
    if (start < chunk.size()) {
      out_.append(chunk.substr(start));
      afterCr_ = false;
    }
  }

  std::size_t size() const { return out_.size(); }

  // The last line ends in CR LF too.
  void finish() {
    if (!out_.empty() && !out_.ends_with("\r\n")) out_.append("\r\n");
  }

 private:
  std::string& out_;
  bool afterCr_ = false;
};

int writeToLineForm(void* context, const char* buffer, int length) {
  static_cast<LineFormWriter*>(context)->write(std::string_view(buffer, static_cast<std::size_t>(length)));
  return length;
}

int writeToString(void* context, const char* buffer, int length) {
  static_cast<std::string*>(context)->append(buffer, static_cast<std::size_t>(length));
  return length;
}

struct SaveDeleter {
  void operator()(xmlSaveCtxt* save) const { xmlSaveClose(save); }
};
using SaveContext = std::unique_ptr<xmlSaveCtxt, SaveDeleter>;

SaveContext saveTo(xmlOutputWriteCallback write, void* context) {
  SaveContext save(xmlSaveToIO(write, nullptr, context, "UTF-8", XML_SAVE_NO_DECL));
  if (!save) throw std::runtime_error("out of memory");
  return save;
}

// A subtree of at least this many nodes is written a child at a time, and
// each child freed once written.
constexpr std::size_t kLargeSubtree = 1024;

// Counts each node's subtree into its _private field, which nothing else
// here uses.
std::size_t countSubtrees(xmlNode* node) {
  std::size_t count = 1;
  for (xmlNode* child = node->children; child != nullptr; child = child->next) count += countSubtrees(child);
  node->_private = reinterpret_cast<void*>(count);
  return count;
}

// Writes the document as the serialiser writes it whole (each top-level
// node followed by a line feed), but gives large subtrees back to memory
// while it writes them: the document and its text are never both held
// whole, which halves the peak for a large invoice.
class ProgressiveWriter {
 public:
  ProgressiveWriter(LineFormWriter& out, xmlSaveCtxt* save) : out_(out), save_(save) {}

  void document(xmlDoc* doc) {
    for (xmlNode* child = doc->children; child != nullptr;) {
      xmlNode* next = child->next;
      countSubtrees(child);
      node(child);
      direct("\n");
      child = next;
    }
  }

 private:
  void node(xmlNode* node) {
    const auto size = reinterpret_cast<std::size_t>(node->_private);
    if (node->type != XML_ELEMENT_NODE || node->children == nullptr || size < kLargeSubtree) {
      xmlSaveTree(save_, node);
      return;
    }
    // The start tag is the element written alone ("<name .../>") with ">"
    // for "/>"; the end tag is "</name>".
    xmlNode* first = node->children;
    xmlNode* last = node->last;
    node->children = node->last = nullptr;
    std::string alone;
    {
      const SaveContext tag = saveTo(writeToString, &alone);
      xmlSaveTree(tag.get(), node);
    }
    node->children = first;
    node->last = last;
    if (!alone.ends_with("/>")) throw std::runtime_error("the document cannot be serialised");
    alone.replace(alone.size() - 2, 2, ">");
    direct(alone);
    for (xmlNode* child = first; child != nullptr;) {
      xmlNode* next = child->next;
      this->node(child);
      xmlUnlinkNode(child);
      xmlFreeNode(child);
      giveBackFreedMemory();
      child = next;
    }
    std::string end = "</";
    if (node->ns != nullptr && node->ns->prefix != nullptr) {
      end.append(reinterpret_cast<const char*>(node->ns->prefix)).append(":");
    }
    direct(end.append(reinterpret_cast<const char*>(node->name)).append(">"));
  }

  // The freed nodes are many small blocks, which the allocator keeps: hand
  // their pages back now and then, so that the text grows into memory the
  // document no longer needs.
  void giveBackFreedMemory() {
    if (out_.size() < trimmedAt_ + kTrimEvery) return;
    trimmedAt_ = out_.size();
    platform::giveBackFreedMemory();
  }

  static constexpr std::size_t kTrimEvery = 2u << 20;

  // Text written beside the serialiser's, in order.
  void direct(std::string_view text) {
    xmlSaveFlush(save_);
    out_.write(text);
  }

  LineFormWriter& out_;
  xmlSaveCtxt* save_;
  std::size_t trimmedAt_ = 0;
};

std::string serialize(xmlDoc* doc, std::size_t sizeHint) {
  std::string text;
  text.reserve(sizeHint);
  LineFormWriter writer(text);
  // standalone is -1 exactly when the file had no XML declaration.
  if (doc->standalone != -1) {
    const char* version = doc->version != nullptr ? reinterpret_cast<const char*>(doc->version) : "1.0";
    writer.write(std::string("<?xml version=\"") + version + "\"?>\n");
  }
  {
    const SaveContext save = saveTo(writeToLineForm, &writer);
    ProgressiveWriter(writer, save.get()).document(doc);
    if (xmlSaveFlush(save.get()) < 0) throw std::runtime_error("the document cannot be serialised");
  }
  writer.finish();
  return text;
}

}  // namespace

namespace {

// libxml2's converter from windows-1250, from the program's own table, so
// that a template or invoice in that code page reads the same on every
// platform (libxml2 without iconv, as on Windows, has none). It converts as
// much as fits and says how much it took and gave. Nothing is ever written
// in windows-1250, so there is no converter to it.
int windows1250ToUtf8Chunk(unsigned char* out, int* outLength, const unsigned char* in, int* inLength) {
  int taken = 0;
  int given = 0;
  std::string utf8;
  for (; taken < *inLength; ++taken) {
    utf8.clear();
    codec::appendUtf8(utf8, codec::windows1250Character(in[taken]));
    if (given + static_cast<int>(utf8.size()) > *outLength) break;
    std::memcpy(out + given, utf8.data(), utf8.size());
    given += static_cast<int>(utf8.size());
  }
  *inLength = taken;
  *outLength = given;
  return given;
}

}  // namespace

void initXmlLibrary() {
  xmlInitParser();
  xmlSetGenericErrorFunc(nullptr, silence);
  xmlNewCharEncodingHandler("WINDOWS-1250", windows1250ToUtf8Chunk, nullptr);
  xmlAddEncodingAlias("WINDOWS-1250", "CP1250");
}

namespace {

// Parses from memory (`source`) or from a local file (`input`), under the
// rules of parseXml; `dropBlanks` drops blank text while parsing. The error
// message quotes the offending line, from the file read again if need be.
XmlDoc parse(std::string_view source, FileInput* input, const std::string& name, bool dropBlanks) {
  ParserContext ctxt(xmlNewParserCtxt());
  if (!ctxt) throw std::runtime_error("The XML parser is not available.");
  ctxt->sax->internalSubset = refuseDoctype;
  if (dropBlanks) {
    ctxt->sax->startElementNs = startElementDroppingBlanks;
    ctxt->sax->endElementNs = endElementDroppingBlanks;
  }
  FirstError first;
  xmlSetStructuredErrorFunc(&first, keepFirstError);
  XmlDoc doc(input != nullptr
                 ? xmlCtxtReadIO(ctxt.get(), readFileInput, closeFileInput, input, name.c_str(), nullptr,
                                 XML_PARSE_NONET | XML_PARSE_COMPACT)
                 : xmlCtxtReadMemory(ctxt.get(), source.data(), static_cast<int>(source.size()), name.c_str(),
                                     nullptr, XML_PARSE_NONET));
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  if (input != nullptr && input->failure) std::rethrow_exception(input->failure);
  if (!doc || ctxt->_private != nullptr || doc->intSubset != nullptr || doc->extSubset != nullptr) {
    if (input == nullptr) throw std::runtime_error(parseError(ctxt.get(), first, source));
    throw RunRefusal(refusalOf(ctxt.get(), first, name));
  }
  return doc;
}

}  // namespace

XmlDoc parseXml(std::string_view source, const std::string& name) {
  if (source.size() > static_cast<std::size_t>(INT_MAX)) throw std::runtime_error(name + " is too large");
  return parse(source, nullptr, name, false);
}

std::string loadInLineForm(const std::string& path) {
  std::optional<platform::LocalFile> file = platform::openLocalFile(path);
  if (!file) throw RunRefusal(path + ": no such file");
  FileInput input{&*file, nullptr};
  const XmlDoc doc = parse({}, &input, path, true);
  dropBlankText(reinterpret_cast<xmlNode*>(doc.get()));  // what the parser left: blanks before comments, say
  // Dropped blanks make the text shorter than the file, added CRs longer.
  const std::size_t size = file->size();
  return serialize(doc.get(), size + size / 32 + 64);
}

}  // namespace requests
