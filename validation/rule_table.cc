/*
 * Joins the rule groups into one table, finds a rule by its code and writes a rule's sets of
 * operations and categories as text. The table is built on the first call of allRules() and then
 * kept, so the pointers findRule() returns stay valid.
 */
#include "validation/rule_table.h"

#include <vector>

namespace validation {

std::span<const Rule> allRules() {
  static const std::vector<Rule> all = [] {
    std::vector<Rule> joined;
    for (const auto group : {documentRules(), lineRules(), lineMarkRules(), summaryMarkRules(), productFeeRules(), amountRules()})
      joined.insert(joined.end(), group.begin(), group.end());
    return joined;
  }();
  return all;
}

const Rule* findRule(std::string_view code) {
  for (const Rule& rule : allRules())
    if (rule.code == code) return &rule;
  return nullptr;
}

namespace {

std::string namesOf(unsigned set, std::initializer_list<std::pair<unsigned, const char*>> names) {
  std::string text;
  for (const auto& [bit, name] : names)
    if ((set & bit) != 0) {
      // A comma goes before each name but the first: categories 5 gives "NORMAL,AGGREGATE".
      if (!text.empty()) text += ',';
      text += name;
    }
  return text;
}

}  // namespace

std::string operationsText(unsigned operations) {
  return namesOf(operations, {{kCreate, "CREATE"}, {kModify, "MODIFY"}, {kStorno, "STORNO"}});
}

std::string categoriesText(unsigned categories) {
  return namesOf(categories, {{kNormal, "NORMAL"}, {kSimplified, "SIMPLIFIED"}, {kAggregate, "AGGREGATE"}});
}

}  // namespace validation
