#include "service/answer_text.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "codec/control_characters.h"
#include "service/answer_elements.h"
#include "service/element_json_text.h"

namespace service {
namespace {

bool leftOut(std::span<const std::string_view> leaveOut, const std::string& key) {
  return std::find(leaveOut.begin(), leaveOut.end(), key) != leaveOut.end();
}

void appendFields(std::string& text, const Json& object, std::span<const std::string_view> leaveOut, int depth) {
  const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
  for (const auto& [key, value] : object.items()) {
    if (leftOut(leaveOut, key)) continue;
    if (value.is_object()) {
      text += indent + key + ":\n";
      appendFields(text, value, leaveOut, depth + 1);
    } else if (value.is_array()) {
      std::size_t position = 0;
      for (const Json& item : value) {
        ++position;
        if (item.is_object()) {
          text += indent + key + " " + std::to_string(position) + ":\n";
          appendFields(text, item, leaveOut, depth + 1);
        } else {
          text += indent + key + " " + std::to_string(position) + ": " + shownValue(item) + "\n";
        }
      }
    } else {
      text += indent + key + ": " + shownValue(value) + "\n";
    }
  }
}

// The first value under `key` at any depth of the item, searched breadth
// first so that the item's own value wins over a nested one.
const Json* findValue(const Json& item, std::string_view key) {
  if (!item.is_object()) return nullptr;
  for (const auto& [name, value] : item.items()) {
    if (name == key && !value.is_structured()) return &value;
  }
  for (const auto& [name, value] : item.items()) {
    if (!value.is_object()) continue;
    if (const Json* found = findValue(value, key)) return found;
  }
  return nullptr;
}

// Whether the element is the only one of its name among its siblings and
// the schema does not let it repeat: answerJson then gives it a key of its
// own, not a list.
bool singleValued(const xmlNode* element) {
  if (elementRepeats(reinterpret_cast<const char*>(element->name))) return false;
  for (const xmlNode* n = firstChildElement(element->parent); n != nullptr; n = nextElement(n)) {
    if (n != element && sameLocalName(n, element)) return false;
  }
  return true;
}

// findValue over the tree: the first leaf named `key` that answerJson
// would give as a plain value, the item's own before a nested one's.
bool named(const xmlNode* element, std::string_view key) {
  const char* name = reinterpret_cast<const char*>(element->name);
  return !key.empty() && name[0] == key[0] && std::strncmp(name, key.data(), key.size()) == 0 &&
         name[key.size()] == '\0';
}

const xmlNode* findLeaf(const xmlNode* item, std::string_view key) {
  for (const xmlNode* n = firstChildElement(item); n != nullptr; n = nextElement(n)) {
    if (named(n, key) && firstChildElement(n) == nullptr && singleValued(n)) return n;
  }
  for (const xmlNode* n = firstChildElement(item); n != nullptr; n = nextElement(n)) {
    if (firstChildElement(n) == nullptr || !singleValued(n)) continue;
    if (const xmlNode* found = findLeaf(n, key)) return found;
  }
  return nullptr;
}

// Characters, not bytes: accented names must line up too.
std::size_t displayWidth(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

}  // namespace

std::string shownValue(const Json& value) {
  if (value.is_string()) return codec::terminalText(value.get<std::string>());
  if (std::optional<std::string> raw = rawNumberText(value)) return *raw;
  return value.dump();
}

std::string fieldsText(const Json& object, std::span<const std::string_view> leaveOut) {
  std::string text;
  appendFields(text, object, leaveOut, 0);
  return text;
}

std::vector<std::string> rowCells(const Json& item, std::span<const std::string_view> columns) {
  std::vector<std::string> row;
  for (const std::string_view column : columns) {
    const Json* value = findValue(item, column);
    row.push_back(value != nullptr ? shownValue(*value) : std::string());
  }
  return row;
}

namespace {

// shownValue of the value typedElementJson gives the text: a boolean's
// word, and otherwise the text itself (a number's digits have nothing
// terminalText changes).
std::string shownText(std::string_view name, std::string_view text) {
  if (elementValue(name) == ElementValue::Boolean) {
    if (text == "true" || text == "1") return "true";
    if (text == "false" || text == "0") return "false";
  }
  return codec::terminalText(text);
}

}  // namespace

std::vector<std::string> rowCells(const xmlNode* item, std::span<const std::string_view> columns) {
  std::vector<std::string> row;
  std::string held;
  for (const std::string_view column : columns) {
    const xmlNode* leaf = findLeaf(item, column);
    row.push_back(leaf != nullptr ? shownText(column, elementText(leaf, held)) : std::string());
  }
  return row;
}

std::vector<std::size_t> columnWidths(const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> widths;
  for (const auto& row : rows) {
    widths.resize(std::max(widths.size(), row.size()), 0);
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], displayWidth(row[i]));
  }
  return widths;
}

std::string alignedLine(const std::vector<std::string>& cells, const std::vector<std::size_t>& widths) {
  std::string line;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    line += cells[i];
    if (i + 1 == cells.size()) break;
    const std::size_t width = i < widths.size() ? widths[i] : 0;
    line.append(width - std::min(width, displayWidth(cells[i])) + 2, ' ');
  }
  line += '\n';
  return line;
}

std::string rowsText(const Json& items, std::span<const std::string_view> columns) {
  std::vector<std::vector<std::string>> cells;
  cells.emplace_back(columns.begin(), columns.end());
  for (const Json& item : items) cells.push_back(rowCells(item, columns));
  const std::vector<std::size_t> widths = columnWidths(cells);
  std::string text;
  for (const auto& row : cells) text += alignedLine(row, widths);
  return text;
}

}  // namespace service
