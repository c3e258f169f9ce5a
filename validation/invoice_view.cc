#include "validation/invoice_view.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

#include "requests/xml_elements.h"
#include "validation/child_index.h"

namespace validation {

namespace {

// Whether the node's local name is `name`, read no further than its length
// (most nodes a path passes are not the one it looks for).
bool hasLocalName(const xmlNode* node, std::string_view name) {
  const char* local = reinterpret_cast<const char*>(node->name);
  return std::strncmp(local, name.data(), name.size()) == 0 && local[name.size()] == '\0';
}

}  // namespace

bool isInvoiceElement(const xmlNode* node, std::string_view name) {
  if (node == nullptr || node->type != XML_ELEMENT_NODE || node->name == nullptr || !hasLocalName(node, name)) return false;
  const std::string_view ns = requests::namespaceOf(node);
  return ns == kDataNamespace || ns == kBaseNamespace;
}

namespace {

// The parent's children of the invoice's namespaces named `step`, in
// document order, each handed to `visit` with its own list until `visit`
// returns true; from the parent's list where it has one, else by walking
// its children.
template <typename Visit>
void forEachChild(const xmlNode* parent, const ChildList* list, std::string_view step, Visit visit) {
  if (list != nullptr) {
    for (const IndexedChild* child = list->firstNamed(step); child != list->end() && child->named(step); ++child)
      if (visit(child->node, child->children)) return;
    return;
  }
  for (const xmlNode* child = parent->children; child != nullptr; child = child->next)
    if (isInvoiceElement(child, step) && visit(child, childListOf(child))) return;
}

std::string_view firstStep(std::string_view path, std::string_view& rest) {
  const std::size_t slash = path.find('/');
  rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  return path.substr(0, slash);
}

// An element reached by a path, and its entry in its parent's list where
// it was found through one.
struct Reached {
  const xmlNode* node = nullptr;
  const IndexedChild* entry = nullptr;
};

// The first element at the path in document order, depth first: what
// elementsAt would give first, without gathering the rest.
Reached firstAt(const xmlNode* from, const ChildList* list, std::string_view path) {
  if (path.empty()) return {from, nullptr};
  std::string_view rest;
  const std::string_view step = firstStep(path, rest);
  Reached found;
  if (list != nullptr) {
    for (const IndexedChild* child = list->firstNamed(step); child != list->end() && child->named(step); ++child) {
      found = rest.empty() ? Reached{child->node, child} : firstAt(child->node, child->children, rest);
      if (found.node != nullptr) return found;
    }
    return {};
  }
  forEachChild(from, list, step, [&](const xmlNode* child, const ChildList* children) {
    found = firstAt(child, children, rest);
    return found.node != nullptr;
  });
  return found;
}

Reached reachedAt(const xmlNode* from, std::string_view path) {
  return from == nullptr ? Reached{} : firstAt(from, childListOf(from), path);
}

}  // namespace

std::vector<const xmlNode*> elementsAt(const xmlNode* from, std::string_view path) {
  std::vector<const xmlNode*> level;
  if (from == nullptr) return level;
  level.push_back(from);
  while (!path.empty()) {
    std::string_view rest;
    const std::string_view step = firstStep(path, rest);
    path = rest;
    std::vector<const xmlNode*> next;
    for (const xmlNode* parent : level)
      forEachChild(parent, childListOf(parent), step, [&](const xmlNode* child, const ChildList*) {
        next.push_back(child);
        return false;
      });
    level = std::move(next);
  }
  return level;
}

const xmlNode* elementAt(const xmlNode* from, std::string_view path) {
  return reachedAt(from, path).node;
}

namespace {

// The element's text handed to `use`: its one text child as it stands,
// else all its text as libxml2 gathers it (empty where none is reached).
template <typename Use>
auto withTextOf(const Reached& reached, Use use) {
  if (reached.entry != nullptr && reached.entry->text != nullptr) return use(std::string_view(reached.entry->text));
  const xmlNode* node = reached.node;
  if (node != nullptr && node->type == XML_ELEMENT_NODE) {
    const xmlNode* child = node->children;
    if (child != nullptr && child->next == nullptr && child->type == XML_TEXT_NODE && child->content != nullptr)
      return use(std::string_view(reinterpret_cast<const char*>(child->content)));
  }
  const std::string text = requests::textOf(node);
  return use(std::string_view(text));
}

bool isBlank(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

std::optional<double> decimalOf(std::string_view digits) {
  while (!digits.empty() && isBlank(digits.front())) digits.remove_prefix(1);
  while (!digits.empty() && isBlank(digits.back())) digits.remove_suffix(1);
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc{} || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
  return value;
}

}  // namespace

std::string textAt(const xmlNode* from, std::string_view path) {
  return withTextOf(reachedAt(from, path), [](std::string_view text) { return std::string(text); });
}

std::optional<double> numberAt(const xmlNode* from, std::string_view path) {
  const Reached reached = reachedAt(from, path);
  if (reached.node == nullptr) return std::nullopt;
  return withTextOf(reached, decimalOf);
}

bool flagAt(const xmlNode* from, std::string_view path) {
  return withTextOf(reachedAt(from, path), [](std::string_view text) { return text == "true" || text == "1"; });
}

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's rule).
long daysFromCivil(long year, unsigned month, unsigned day) {
  year -= month <= 2;
  const long era = (year >= 0 ? year : year - 399) / 400;
  const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<long>(dayOfEra) - 719468;
}

struct Civil {
  long year;
  unsigned month, day;
};

std::optional<Civil> civilOf(std::string_view date) {
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return std::nullopt;
  const auto field = [&](std::size_t at, std::size_t length) -> std::optional<long> {
    long value = 0;
    const auto [end, error] = std::from_chars(date.data() + at, date.data() + at + length, value);
    if (error != std::errc{} || end != date.data() + at + length) return std::nullopt;
    return value;
  };
  const auto year = field(0, 4), month = field(5, 2), day = field(8, 2);
  if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;
  return Civil{*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day)};
}

}  // namespace

std::optional<long> daysOf(std::string_view date) {
  const auto civil = civilOf(date);
  if (!civil) return std::nullopt;
  return daysFromCivil(civil->year, civil->month, civil->day);
}

std::optional<long> daysAfterYears(std::string_view date, int years) {
  const auto civil = civilOf(date);
  if (!civil) return std::nullopt;
  const long year = civil->year + years;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const unsigned day = civil->month == 2 && civil->day == 29 && !leap ? 28 : civil->day;
  return daysFromCivil(year, civil->month, day);
}

std::string servicePath(const xmlNode* node) {
  std::string path;
  for (; node != nullptr && node->type == XML_ELEMENT_NODE; node = node->parent)
    path = reinterpret_cast<const char*>(node->name) + (path.empty() ? "" : "/" + path);
  return path;
}

long lineOf(const xmlNode* node) { return node == nullptr ? 0 : xmlGetLineNo(node); }

}  // namespace validation
