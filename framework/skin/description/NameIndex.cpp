#include "framework/skin/description/NameIndex.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/base/Text.h"
#include "framework/skin/description/Description.h"
#include "framework/skin/description/Elements.h"

namespace {

// Elements by name, each list in document order; keys folded as the default text order
// compares names.
struct NameTable {
  bool caseSensitive = true;
  std::unordered_map<std::string, std::vector<UIDescriptionElement*>> byName;
};

std::string nameKey(const char* name, bool caseSensitive) {
  std::string key(name ? name : "");
  if (!caseSensitive)
    for (char& c : key)
      if (c >= 'A' && c <= 'Z') c = char(c + ('a' - 'A'));
  return key;
}

struct OpenPass {
  int depth = 0;
  std::unordered_map<const UIDescriptionElement*, std::unique_ptr<NameTable>> views, defines;
};

OpenPass* gPass = nullptr;  // main thread only

// Every view element below the scope, in the order of a depth-first search (a view before the
// elements inside it).
void collectViews(const UIDescriptionElement& element, NameTable& table) {
  for (int i = 0; i < element.countChildren(); ++i) {
    UIDescriptionElement* child = element.childAt(i);
    if (child->isType(kUITagView))
      table.byName[nameKey(child->getName().text(), table.caseSensitive)].push_back(child);
    collectViews(*child, table);
  }
}

void collectDefines(const UIDescriptionElement& section, NameTable& table) {
  for (int i = 0; i < section.countChildren(); ++i) {
    UIDescriptionElement* child = section.childAt(i);
    if (child->isType(kUITagDefine))
      table.byName[nameKey(child->getName().text(), table.caseSensitive)].push_back(child);
  }
}

// The pass's table of the element, made (again, when the case default changed) by collect.
const NameTable& tableOf(
    std::unordered_map<const UIDescriptionElement*, std::unique_ptr<NameTable>>& tables,
    const UIDescriptionElement& element, void (*collect)(const UIDescriptionElement&, NameTable&)) {
  std::unique_ptr<NameTable>& table = tables[&element];
  const bool caseSensitive = CmTextBase::isCaseSensitiveDefault();
  if (!table || table->caseSensitive != caseSensitive) {
    table = std::make_unique<NameTable>();
    table->caseSensitive = caseSensitive;
    collect(element, *table);
  }
  return *table;
}

const std::vector<UIDescriptionElement*>* candidates(const NameTable& table, const char* name) {
  auto found = table.byName.find(nameKey(name, table.caseSensitive));
  return found == table.byName.end() ? nullptr : &found->second;
}

// False when a variant between the scope and the element has a false condition: the search
// does not enter it.
bool searchReaches(const UIDescriptionElement* scope, const UIDescriptionElement* element) {
  for (const UIDescriptionElement* up = element->getParent(); up && up != scope;
       up = up->getParent()) {
    if (up->typeId() != kUITagVariant || up->getName().isEmpty()) continue;
    UIConditionEvaluator* evaluator = UIConditionEvaluator::getInstalled();
    if (evaluator && !evaluator->evaluateCondition(up->getName().text())) return false;
  }
  return true;
}

}  // namespace

UINameIndex::Pass::Pass() {
  if (!gPass) gPass = new OpenPass;
  ++gPass->depth;
}

UINameIndex::Pass::~Pass() {
  if (--gPass->depth > 0) return;
  delete gPass;
  gPass = nullptr;
}

UIDescriptionElement* UINameIndex::findView(const UIDescriptionElement* scope, const char* name) {
  if (!scope) return nullptr;
  if (!gPass || !name) return scope->findViewElement(name);
  const auto* list = candidates(tableOf(gPass->views, *scope, &collectViews), name);
  if (list)
    for (UIDescriptionElement* view : *list)
      if (searchReaches(scope, view)) return view;
  return nullptr;
}

bool UINameIndex::getDefine(const UIDescription* description, const char* name, int32_t& value) {
  if (!description) return false;
  UISkinElement* root = description->getRoot();
  UIDescriptionElement* section = root ? root->peekSection(kUITagDefinitions) : nullptr;
  if (!gPass || !section) return description->getDefine(name, value);
  if (!name) return false;
  const auto* list = candidates(tableOf(gPass->defines, *section, &collectDefines), name);
  if (!list) return false;
  value = static_cast<const UIDefineElement*>(list->front())->value;
  return true;
}
