// Randomised robustness run of drops on tree viewers and folder viewers: from a fixed seed, a
// random tree is shown in a tree view and a folder view side by side, with random viewer
// options, current folder, selections and informer answers; packages of random contents (data
// objects, texts, entries of this tree and of another, the viewers' own selections, a selection
// of another tree's viewer) from either viewer or from elsewhere are dragged along random paths
// and dropped through the package's own calls. It fails when a drop answers other than 0, 1 or
// 2, when the tree loses its root, when an entry's parent link or the entry count goes wrong,
// when an entry of the other tree comes in, or when the package keeps its target afterwards.
//   fw_lists_tree_drop_robustness [iterations [seed]]
//   fw_lists_tree_drop_robustness --replay <file>   (the file's bytes seed one round)
#include <windows.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/app/ActionProcessor.h"
#include "framework/base/Dependencies.h"
#include "framework/base/String.h"
#include "framework/controls/tests/RobustnessRun.h"
#include "framework/controls/tests/TurnClock.h"
#include "framework/editing/DropTarget.h"
#include "framework/lists/FolderViewer.h"
#include "framework/lists/Registration.h"
#include "framework/lists/Selection.h"
#include "framework/lists/Tree.h"
#include "framework/lists/TreeInformer.h"
#include "framework/lists/TreeIterator.h"
#include "framework/lists/TreeView.h"
#include "framework/lists/TreeViewer.h"
#include "framework/views/Scheme.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/tests/WindowTestSupport.h"

namespace tree_drop_robustness {

using robustness_support::RobustnessCase;
using robustness_support::robustnessFailure;

int32_t pick(std::mt19937& random, int32_t low, int32_t high) {
  return std::uniform_int_distribution<int32_t>(low, high)(random);
}

// Answers the drop questions from random choices made per round.
class RandomInformer : public GTreeInformer {
 public:
  RandomInformer(GTree* tree, int32_t options) : GTreeInformer(tree, options) {}
  bool canDrop(CmObject*, CmObject*) override { return dropAnswer == 2 ? (++asked % 3) != 0 : dropAnswer != 0; }
  bool acceptDrop(CmContainer&, GTreeEntry*) override { return acceptAnswer; }
  bool canHaveChildren(CmObject*, GTreeEntry*) override { return folderAnswer; }
  int dropAnswer = 1;
  int asked = 0;
  bool acceptAnswer = false;
  bool folderAnswer = true;
};

struct Rig {
  controls_test_support::TurnClock clock;
  GActionProcessor* processor = nullptr;  // the default one: drops are undoable steps
  std::unique_ptr<UController> controller;
  UScheme* scheme = nullptr;
  UPanel* panel = nullptr;
};
Rig* gRig = nullptr;  // made by main
int gRootLeftovers = 0;

// Every entry below the root has its parent's link; counts them. False on a broken link or a
// walk longer than the limit (a cycle).
bool checkLinks(GTreeEntry* entry, int& count, int limit) {
  for (GTreeEntry* child = entry->firstChild(); child; child = child->nextSibling()) {
    if (++count > limit || child->getParentEntry() != entry) return false;
    if (!checkLinks(child, count, limit)) return false;
  }
  return true;
}

bool containsAny(GTreeEntry* entry, const std::vector<GTreeEntry*>& foreign) {
  for (GTreeEntry* child = entry->firstChild(); child; child = child->nextSibling()) {
    for (GTreeEntry* f : foreign)
      if (child == f) return true;
    if (containsAny(child, foreign)) return true;
  }
  return false;
}

UPoint randomPoint(std::mt19937& random, UView* over) {
  switch (pick(random, 0, 5)) {
    case 0:
      return UPoint(pick(random, -100000, 100000), pick(random, -100000, 100000));
    case 1: {
      UPoint p(pick(random, -30, 330), pick(random, -30, 250));
      return gRig->panel->localToScreen(p);
    }
    default: {
      UPoint p(pick(random, 0, over->getWidth() + 10), pick(random, 0, over->getHeight() + 10));
      return over->localToScreen(p);
    }
  }
}

void growRandom(std::mt19937& random, GTree* tree, GTreeEntry* parent, int depth, std::vector<CmObject*>& data,
                std::vector<GTreeEntry*>& entries) {
  for (int i = pick(random, 0, depth > 2 ? 1 : 4); i > 0; --i) {
    GTreeEntry* entry = nullptr;
    if (pick(random, 0, 2) == 0) {
      auto* model = new GModel(("m" + std::to_string(data.size())).c_str());
      data.push_back(model);
      entry = tree->addEntry(parent, model, nullptr, -1);
    } else {
      entry = tree->addNamedEntry(parent, ("e" + std::to_string(entries.size())).c_str(), -1);
    }
    if (!entry) continue;
    if (pick(random, 0, 3) == 0) entry->setFlag(GTreeEntry::kFolder, false);
    if (pick(random, 0, 5) == 0) entry->setFlag(GTreeEntry::kMovable, false);
    if (pick(random, 0, 5) == 0) entry->setFlag(GTreeEntry::kDropTarget, false);
    entries.push_back(entry);
    if (entry->hasFlag(GTreeEntry::kFolder)) growRandom(random, tree, entry, depth + 1, data, entries);
  }
}

void dropRandomPackages(std::mt19937& random, int iteration) {
  std::vector<CmObject*> data;
  std::vector<GTreeEntry*> entries;
  // The entries hold their data objects: dropped ones outlive their package.
  auto* tree = new GTree("root", nullptr,
                         GTree::kAddDataReference | (pick(random, 0, 1) ? uint32_t(GTree::kSortNewEntries) : 0u));
  auto* informer = new RandomInformer(tree, pick(random, 0, 3) == 0 ? GTreeInformer::kNoMoves : 0);
  growRandom(random, tree, tree->getRoot(), 0, data, entries);
  GTreeEntry* root = tree->getRoot();
  // Another tree whose entries and selections come in from elsewhere.
  auto* other = new GTree("other", nullptr, 0);
  auto* otherInformer = new GTreeInformer(other, 0);
  std::vector<GTreeEntry*> foreign;
  for (int i = 0; i < 3; ++i) foreign.push_back(other->addNamedEntry(other->getRoot(), "f", -1));
  auto* otherViewer = new GTreeViewer(URect(0, 0, 50, 50), otherInformer, 0);

  int32_t flags = 0;
  for (int32_t bit : {GTreeViewer::kHideLeaves, GTreeViewer::kHideRoot, GTreeViewer::kAllExpanded,
                      GTreeViewer::kMultiSelect, GTreeViewer::kTransparent})
    if (pick(random, 0, 2) == 0) flags |= bit;
  auto* treeView = new GTreeView(URect(0, 0, 150, 200), informer, flags, 3);
  auto* folderView = new GFolderView(URect(160, 0, 310, 200), treeView->getViewer(), pick(random, 0, 1) ? 3u : 11u);
  gRig->panel->addSubView(treeView);
  gRig->panel->addSubView(folderView);
  GTreeViewer* treeViewer = treeView->getViewer();
  GFolderViewer* folderViewer = folderView->getFolderViewer();

  const int rounds = pick(random, 1, 5);
  for (int round = 0; round < rounds; ++round) {
    informer->dropAnswer = pick(random, 0, 2);
    informer->acceptAnswer = pick(random, 0, 3) == 0;
    informer->folderAnswer = pick(random, 0, 3) != 0;
    // Steps of earlier rounds undone or redone.
    if (pick(random, 0, 3) == 0) {
      if (pick(random, 0, 2) != 0)
        gRig->processor->undo();
      else
        gRig->processor->redo();
    }
    FDependencies::instance()->flushDeferred(nullptr);
    int before = 0;
    if (!checkLinks(root, before, 100000)) {
      robustnessFailure("iteration %d: the tree was broken before round %d", iteration, round);
      break;
    }
    // A random current folder and selections in both viewers.
    std::vector<GTreeEntry*> live;
    for (GTreeIterator it(tree, 9); !it.done(); it.next()) live.push_back(it.current());
    if (!live.empty() && pick(random, 0, 4) != 0) treeViewer->selectEntry(live[size_t(pick(random, 0, int32_t(live.size()) - 1))], pick(random, 0, 1) == 1, true);
    for (int i = pick(random, 0, 3); i > 0; --i) treeViewer->setRowSelected(pick(random, -1, 8), pick(random, 0, 1) == 1);
    for (int i = pick(random, 0, 4); i > 0; --i) folderViewer->addRowToSelection(pick(random, -1, 6), pick(random, 0, 1) == 1);
    otherViewer->getSelection()->removeAll();
    for (GTreeEntry* f : foreign)
      if (pick(random, 0, 1)) otherViewer->getSelection()->add(f);

    UView* source = nullptr;
    switch (pick(random, 0, 2)) {
      case 0:
        source = treeViewer;
        break;
      case 1:
        source = folderViewer;
        break;
      default:
        break;
    }
    auto* pack = new UDragPack(nullptr, source, pick(random, 0, 15));
    int added = 0;
    for (int i = pick(random, 0, 5); i > 0; --i) {
      switch (pick(random, 0, 6)) {
        case 0: {
          auto* model = new GModel("dropped");
          pack->add(model);
          model->release();
          ++added;
          break;
        }
        case 1: {
          auto* text = new CmString("text");
          pack->add(text);
          text->release();
          ++added;
          break;
        }
        case 2:
          pack->add(treeViewer->getSelection());
          added += treeViewer->getSelection()->getCount();
          break;
        case 3:
          pack->add(folderViewer->getSelection());
          added += folderViewer->getSelection()->getCount();
          break;
        case 4:
          pack->add(otherViewer->getSelection());
          added += otherViewer->getSelection()->getCount();
          break;
        case 5:
          pack->add(foreign[size_t(pick(random, 0, 2))]);
          break;
        default:
          if (!live.empty()) pack->add(live[size_t(pick(random, 0, int32_t(live.size()) - 1))]);
          break;
      }
    }
    UView* over = pick(random, 0, 1) ? static_cast<UView*>(folderViewer) : static_cast<UView*>(treeViewer);
    pack->enterDrag(gRig->panel, nullptr);
    UPoint last = randomPoint(random, over);
    for (int i = pick(random, 0, 6); i > 0; --i) {
      last = randomPoint(random, over);
      pack->moveTo(last);
      if (pick(random, 0, 5) == 0) pack->dragOverEffect(uint32_t(pick(random, 0, 0x3F)));
    }
    pack->dropAt(last);
    const int32_t result = pack->getDropResult();
    if (result < 0 || result > 2) robustnessFailure("iteration %d: the drop answered %d", iteration, int(result));
    if (pack->getTarget()) robustnessFailure("iteration %d: the package kept its target", iteration);
    pack->release();
    FDependencies::instance()->flushDeferred(nullptr);

    if (tree->getRoot() != root || root->getParent() != tree || root->getParentEntry())
      robustnessFailure("iteration %d: the tree lost its root", iteration);
    int after = 0;
    if (!checkLinks(root, after, 100000)) {
      robustnessFailure("iteration %d: an entry's parent link is wrong after round %d", iteration, round);
      break;
    }
    // Drops only move entries or add one per dropped object (texts and selected data objects too).
    if (after < before || after > before + added)
      robustnessFailure("iteration %d: %d entries became %d (%d objects in the package; over the %s viewer, from the %s, result %d)",
                        iteration, before, after, added, over == folderViewer ? "folder" : "tree",
                        source == treeViewer ? "tree viewer" : source ? "folder viewer" : "outside", int(result));
    if (containsAny(root, foreign))
      robustnessFailure("iteration %d: an entry of another tree came in (over the %s viewer, from the %s)", iteration,
                        over == folderViewer ? "folder" : "tree",
                        source == treeViewer ? "tree viewer" : source ? "folder viewer" : "outside");
    // The tree viewer keeps a root target from a drag it did not accept (a refused drag is not
    // told to leave); a row left highlighted, or a target outside the tree, is a fault.
    if (GTreeEntry* target = informer->getDropTarget()) {
      if (target != root)
        robustnessFailure("iteration %d: a row was left highlighted (over the %s viewer, result %d)", iteration,
                          over == folderViewer ? "folder" : "tree", int(result));
      else
        ++gRootLeftovers;
      informer->setDropTarget(nullptr);
    }
    GTreeEntry* shown = folderViewer->getShownFolder();
    if (shown && !root->isOrContains(shown)) robustnessFailure("iteration %d: the folder viewer shows a lost folder", iteration);
  }

  gRig->panel->removeSubView(folderView);
  gRig->panel->removeSubView(treeView);
  otherViewer->release();
  otherInformer->release();
  other->release();
  informer->release();
  tree->release();
  gRig->processor->clear();
  for (CmObject* object : data) object->release();
  FDependencies::instance()->flushDeferred(nullptr);
}
RobustnessCase droppedPackages("random packages dropped on tree and folder viewers", &dropRandomPackages);

}  // namespace tree_drop_robustness

int main(int argc, char** argv) {
  using tree_drop_robustness::gRig;
  registerFrameworkLists();
  FDependencies::instance();
  gRig = new tree_drop_robustness::Rig;
  gRig->controller = window_test_support::makeController();
  gRig->controller->setSystem(&gRig->clock);
  gRig->processor = new GActionProcessor;
  GUndoSettings::get().defaultActionProcessor = gRig->processor;
  gRig->scheme = new UScheme;
  UScheme::setCurrent(gRig->scheme);
  gRig->panel = new UPanel(URect(200, 200, 530, 460), UWindow::kCaption, "tree drops");
  if (!gRig->panel->open()) {
    std::printf("the panel did not open\n");
    return 1;
  }
  for (int i = 0; i < 5; ++i) gRig->controller->processNextMessage();
  const int result = robustness_support::runRobustnessCases(argc, argv, 200, 6411u);
  std::printf("root targets left after refused drags: %d\n", tree_drop_robustness::gRootLeftovers);
  gRig->panel->close();
  gRig->panel->release();
  UScheme::setCurrent(nullptr);
  gRig->scheme->release();
  gRig->controller.reset();
  window_test_support::deletePlacement();
  GUndoSettings::get().defaultActionProcessor = nullptr;
  gRig->processor->release();
  delete gRig;
  return result;
}
