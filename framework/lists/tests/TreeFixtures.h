// Shared pieces of the tree tests: named data objects, a scriptable informer, a tree builder,
// a viewer that records what it hears, and the read-back helpers.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "framework/base/Dependencies.h"
#include "framework/lists/Registration.h"
#include "framework/lists/Selection.h"
#include "framework/lists/Tree.h"
#include "framework/lists/TreeInformer.h"
#include "framework/lists/TreeIterator.h"
#include "framework/views/Window.h"

namespace tree_fixtures {

// Data objects that live as long as the pool.
class Models {
 public:
  Models() = default;
  Models(const Models&) = delete;
  Models& operator=(const Models&) = delete;
  ~Models() {
    for (GModel* m : models_) m->release();
  }
  GModel* operator()(const char* name) {
    models_.push_back(new GModel(name));
    return models_.back();
  }

 private:
  std::vector<GModel*> models_;
};

// An informer whose answers the tests set: folders, children per object, the out flags, child
// counts, vetoes; it counts the loading questions.
class FakeInformer : public GTreeInformer {
 public:
  FakeInformer(GTree* tree, int32_t options = 0) : GTreeInformer(tree, options) {}

  bool canHaveChildren(CmObject* object, GTreeEntry*) override { return folders.count(object) > 0; }
  bool getObjectChildren(CmObject* object, CmContainer& out, int& flags) override {
    ++childQuestions;
    auto found = children.find(object);
    if (found == children.end()) return false;
    for (CmObject* child : found->second) out.add(child);
    flags = outFlags;
    return true;
  }
  int countChildren(CmObject* object, bool) override {
    auto found = counts.find(object);
    return found == counts.end() ? -1 : found->second;
  }
  bool isEntryVisible(GTreeEntry* entry) override { return hidden.count(entry) == 0; }
  bool canAddObjects(CmContainer*, GTreeEntry*) override { return allowAdd; }
  bool removeObjects(CmContainer*, CmObject*) override { return allowRemove; }
  bool moveObjects(CmContainer*, CmObject*, CmObject*) override { return allowMove; }
  bool canDrop(CmObject*, CmObject*) override { return allowDrop; }
  CmObject* objectForSelection(CmObject* object) override {
    auto found = selectionMap.find(object);
    return found == selectionMap.end() ? object : found->second;
  }

  std::set<CmObject*> folders;
  std::map<CmObject*, std::vector<CmObject*>> children;
  std::map<CmObject*, int> counts;
  std::map<CmObject*, CmObject*> selectionMap;
  std::set<GTreeEntry*> hidden;
  int outFlags = 0;
  int childQuestions = 0;
  bool allowAdd = true, allowRemove = true, allowMove = true, allowDrop = true;
};

// Records the updates it hears and whether its window's painting was suspended meanwhile.
class FakeViewer : public GTreeViewerBase {
 public:
  explicit FakeViewer(GTreeInformer* informer) : GTreeViewerBase(URect(0, 0, 50, 50), informer) {}
  using GTreeViewerBase::update;
  void update(CmObject* sender, int32_t hint) override {
    if (sender == getSelection()) {
      ++selectionNotices;
      return;
    }
    hints.push_back(hint);
    UWindow* window = getWindow();
    suspendedDuringUpdate.push_back(window && window->isPaintSuspended());
  }
  std::vector<int32_t> hints;
  std::vector<bool> suspendedDuringUpdate;
  int selectionNotices = 0;
};

// The titles of the entry's children in order.
inline std::vector<std::string> childNames(const GTree& tree, const GTreeEntry* entry) {
  std::vector<std::string> names;
  for (GTreeEntry* c = entry->firstChild(); c; c = c->nextSibling()) {
    const char* name = tree.getEntryName(c);
    names.push_back(name ? name : "<null>");
  }
  return names;
}

// Names of a walk, forward or backward, with the depth after each name when asked.
inline std::vector<std::string> walk(const GTree& tree, GTreeIterator it, bool backward,
                                     bool depths = false) {
  std::vector<std::string> names;
  if (backward) it.last();
  while (!it.done()) {
    std::string name = tree.getEntryName(it.current()) ? tree.getEntryName(it.current()) : "<null>";
    if (depths) name += ":" + std::to_string(it.depth());
    names.push_back(name);
    if (backward)
      it.previous();
    else
      it.next();
  }
  return names;
}

// Builds named children from a compact outline: "A(B C(D)) E" under the parent.
inline void growFrom(GTree& tree, GTreeEntry* parent, const char*& text) {
  GTreeEntry* last = nullptr;
  while (*text) {
    char c = *text;
    if (c == ' ') {
      ++text;
    } else if (c == '(') {
      ++text;
      growFrom(tree, last, text);
    } else if (c == ')') {
      ++text;
      return;
    } else {
      std::string name;
      while (*text && *text != ' ' && *text != '(' && *text != ')') name += *text++;
      last = tree.addNamedEntry(parent, name.c_str(), -1);
    }
  }
}

inline GTreeEntry* grow(GTree& tree, GTreeEntry* parent, const char* outline) {
  growFrom(tree, parent, outline);
  return parent;
}

// The outline of an entry's children back ("A(B C(D)) E").
inline std::string outline(const GTree& tree, const GTreeEntry* entry) {
  std::string text;
  for (GTreeEntry* c = entry->firstChild(); c; c = c->nextSibling()) {
    if (!text.empty()) text += ' ';
    text += tree.getEntryName(c) ? tree.getEntryName(c) : "<null>";
    if (c->hasChildren()) text += "(" + outline(tree, c) + ")";
  }
  return text;
}

class TreeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    registerFrameworkLists();
    FDependencies::instance();
  }
  void TearDown() override { FDependencies::instance()->flushDeferred(nullptr); }
  Models models;
};

}  // namespace tree_fixtures
