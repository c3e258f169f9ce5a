#pragma once
// The invoice's element children gathered once, for the rules' many
// lookups: each element of the tree gets, in its _private field, the list
// of its children of the invoice's namespaces (data or base), ordered by
// name (length first) and, among children of one name, in document order.
// A lookup then searches one short array instead of walking the children
// and comparing their names and namespaces; an element without a list is
// looked up by walking, with the same result.
#include <libxml/tree.h>

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace validation {

struct ChildList;

struct IndexedChild {
  const char* name;  // the local name
  std::size_t length;
  const xmlNode* node;
  const ChildList* children;  // the node's own list; null where it has no element children
  const char* text;  // the node's one text child's content; null where it has other children or none

  bool named(std::string_view wanted) const {
    return length == wanted.size() && std::memcmp(name, wanted.data(), length) == 0;
  }
  // The list's order: shorter names first, then bytewise.
  bool before(std::string_view other) const {
    if (length != other.size()) return length < other.size();
    return std::memcmp(name, other.data(), length) < 0;
  }
};

// The children of one element: a range of the index's entries.
struct ChildList {
  const IndexedChild* first;
  std::uint32_t count;

  // The first of the children named `name`, or the list's end.
  const IndexedChild* firstNamed(std::string_view name) const {
    const IndexedChild* low = first;
    std::size_t size = count;
    while (size > 0) {
      const std::size_t half = size / 2;
      if (low[half].before(name)) {
        low += half + 1;
        size -= half + 1;
      } else {
        size = half;
      }
    }
    return low;
  }
  const IndexedChild* end() const { return first + count; }
};

// Owns the lists of a document's elements while it lives, and takes them
// off the elements when it ends. The document must outlive it and stay
// unchanged, and its elements' _private fields must be free.
class ChildIndex {
 public:
  explicit ChildIndex(const xmlNode* root);
  ~ChildIndex();
  ChildIndex(const ChildIndex&) = delete;
  ChildIndex& operator=(const ChildIndex&) = delete;

 private:
  std::vector<IndexedChild> entries_;
  std::vector<ChildList> lists_;
  std::vector<xmlNode*> listed_;
};

// The element's list, or null where it has none.
inline const ChildList* childListOf(const xmlNode* node) { return static_cast<const ChildList*>(node->_private); }

}  // namespace validation
