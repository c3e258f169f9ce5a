#include "validation/child_index.h"

#include <climits>
#include <cstring>
#include <stdexcept>

#include "requests/xml_elements.h"
#include "validation/invoice_view.h"

namespace validation {
namespace {

// Whether an element's namespace is one of the invoice's; a document
// declares a namespace a few times and its elements share the declaration,
// so the last one judged is remembered rather than its name compared again.
class InvoiceNamespaces {
 public:
  bool has(const xmlNode* node) {
    if (node->ns != last_) {
      last_ = node->ns;
      const std::string_view ns = requests::namespaceOf(node);
      lastIsInvoice_ = ns == kDataNamespace || ns == kBaseNamespace;
    }
    return lastIsInvoice_;
  }

 private:
  const xmlNs* last_ = nullptr;
  bool lastIsInvoice_ = false;
};

bool listedChild(const xmlNode* node, InvoiceNamespaces& namespaces) {
  if (node->type != XML_ELEMENT_NODE || node->name == nullptr || node->ns == nullptr) return false;
  return namespaces.has(node);
}

const char* soleTextOf(const xmlNode* node) {
  const xmlNode* child = node->children;
  if (child == nullptr || child->next != nullptr || child->type != XML_TEXT_NODE) return nullptr;
  return reinterpret_cast<const char*>(child->content);
}

// Orders the entries by name, keeping document order among children of
// one name; a stable insertion sort: a list is an element's few dozen
// children, or many of one name (the lines), which it passes over once.
void orderByName(std::vector<IndexedChild>& entries, std::size_t begin) {
  for (std::size_t i = begin + 1; i < entries.size(); ++i) {
    const IndexedChild entry = entries[i];
    std::size_t j = i;
    for (; j > begin && entry.before({entries[j - 1].name, entries[j - 1].length}); --j) entries[j] = entries[j - 1];
    entries[j] = entry;
  }
}

// An element with element children and where its children's entries lie.
struct Listed {
  xmlNode* node;
  std::size_t begin;
  std::size_t count;
};

}  // namespace

ChildIndex::ChildIndex(const xmlNode* root) {
  if (root == nullptr) return;
  std::vector<Listed> listed;
  std::vector<xmlNode*> pending{const_cast<xmlNode*>(root)};
  InvoiceNamespaces namespaces;
  while (!pending.empty()) {
    xmlNode* node = pending.back();
    pending.pop_back();
    const std::size_t begin = entries_.size();
    bool parent = false;
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
      if (child->type != XML_ELEMENT_NODE) continue;
      parent = true;
      pending.push_back(child);
      if (!listedChild(child, namespaces)) continue;
      const char* name = reinterpret_cast<const char*>(child->name);
      entries_.push_back({name, std::strlen(name), child, nullptr, soleTextOf(child)});
    }
    orderByName(entries_, begin);
    if (node->_private != nullptr) throw std::logic_error("an element of the invoice's tree carries data of another user");
    if (parent) listed.push_back({node, begin, entries_.size() - begin});
  }
  lists_.reserve(listed.size());
  listed_.reserve(listed.size());
  for (const Listed& l : listed) {
    if (l.count > UINT32_MAX) throw std::length_error("an element of the invoice has too many children");
    lists_.push_back({entries_.data() + l.begin, static_cast<std::uint32_t>(l.count)});
    l.node->_private = &lists_.back();
    listed_.push_back(l.node);
  }
  for (IndexedChild& entry : entries_) entry.children = childListOf(entry.node);
}

ChildIndex::~ChildIndex() {
  for (xmlNode* node : listed_) node->_private = nullptr;
}

}  // namespace validation
