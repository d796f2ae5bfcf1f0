// Shared pieces of the preset value and view tests: a comparable stored object, a list that
// refuses every add, a host list stand-in, answers for alerts, pop-ups and name questions, and
// a tree of three presets with sub-lists "A" (2) and "B" (1).
#pragma once

#include <windows.h>

#include <deque>
#include <string>
#include <vector>

#include "framework/base/Dependencies.h"
#include "framework/base/HostClassRegistry.h"
#include "framework/base/ModalSeam.h"
#include "framework/shell/PresetValue.h"
#include "framework/shell/Presets.h"
#include "framework/shell/Registration.h"

namespace preset_test_support {

class Kit : public CmObject {
 public:
  explicit Kit(int number = 0) : number(number) {}
  Kit(const Kit& other) : CmObject(), number(other.number) {}
  CmObject* clone() const override { return new Kit(*this); }
  bool isEqual(const CmObject* other) const override {
    auto* kit = dynamic_cast<const Kit*>(other);
    return kit && kit->number == number;
  }
  int number;
};

// A list whose adds all fail, as a folder list's does when the file exists.
class RefusingList : public FPresetList {
 public:
  explicit RefusingList(const char* name) : FPresetList(name) {}
  int addPreset(CmObject* object, const char*, bool, int) override {
    if (object) object->release();
    return -1;
  }
  int addKept(CmObject* object, const char* name) {
    return FPresetList::addPreset(object, name, true, -1);
  }
};

// The host list until component hosting registers its own.
class HostList : public CmObject, public IHostList {
 public:
  ~HostList() override {
    for (FUnknown* element : elements_) element->releaseThunk();
  }
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override {
    if (id == IHostList::kClassId) {
      addRef();
      *object = static_cast<IHostList*>(this);
      return kResultOk;
    }
    return CmObject::queryInterface(id, object);
  }
  uint32_t FW_COMCALL addRefThunk() override { return uint32_t(addRef()); }
  uint32_t FW_COMCALL releaseThunk() override { return uint32_t(release()); }
  int32_t FW_COMCALL getCount() override { return int32_t(elements_.size()); }
  FUnknown* FW_COMCALL at(int32_t index) override {
    return index >= 0 && index < getCount() ? elements_[size_t(index)] : nullptr;
  }
  FResult FW_COMCALL add(FUnknown* element) override {
    if (element) {
      element->addRefThunk();
      elements_.push_back(element);
    }
    return kResultOk;
  }
  FResult FW_COMCALL remove(FUnknown* element) override {
    for (size_t i = 0; i < elements_.size(); ++i)
      if (elements_[i] == element) {
        elements_.erase(elements_.begin() + long(i));
        element->releaseThunk();
        break;
      }
    return kResultOk;
  }

 private:
  std::vector<FUnknown*> elements_;
};

inline FUnknown* makeHostList() { return static_cast<IHostList*>(new HostList); }

// Item titles of a native pop-up, sub-menus as "name>[...]".
inline std::string describeMenu(HMENU menu) {
  std::string out;
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    char title[256] = {};
    GetMenuStringA(menu, UINT(i), title, sizeof title, MF_BYPOSITION);
    if (!out.empty()) out += ",";
    out += title;
    if (HMENU sub = GetSubMenu(menu, i)) out += ">[" + describeMenu(sub) + "]";
  }
  return out;
}

// The command id of the item with that title, searched depth first; 0 when none.
inline int findCommand(HMENU menu, const std::string& wanted) {
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    if (HMENU sub = GetSubMenu(menu, i)) {
      if (int id = findCommand(sub, wanted)) return id;
      continue;
    }
    char title[256] = {};
    GetMenuStringA(menu, UINT(i), title, sizeof title, MF_BYPOSITION);
    if (wanted == title) return int(GetMenuItemID(menu, i));
  }
  return 0;
}

// Alerts answer the queued buttons (then Cancel); pop-ups are described and answer the item
// titled `choose` (none when empty).
class Answers : public FModalSeam {
 public:
  int askAlert(const char* message, const char*, const char*, const char*, bool*) override {
    alerts.emplace_back(message ? message : "");
    if (buttons.empty()) return 2;
    const int button = buttons.front();
    buttons.pop_front();
    return button;
  }
  int trackPopupMenu(void* menu, int, int, uint32_t, void*) override {
    popups.push_back(describeMenu(static_cast<HMENU>(menu)));
    return choose.empty() ? 0 : findCommand(static_cast<HMENU>(menu), choose);
  }
  std::vector<std::string> alerts;
  std::deque<int> buttons;
  std::vector<std::string> popups;
  std::string choose;
};

// Name questions answer the queued names; an empty queue cancels.
struct Names {
  static std::deque<std::string>& queue() {
    static std::deque<std::string> names;
    return names;
  }
  static std::vector<std::string>& offered() {
    static std::vector<std::string> initial;
    return initial;
  }
  static bool answer(const char*, const char*, const char* initial, CmTextBase& out) {
    offered().emplace_back(initial ? initial : "");
    if (queue().empty()) return false;
    out.assign(queue().front().c_str());
    queue().pop_front();
    return true;
  }
};

// Counts the change notices a value sends to its dependants.
class ChangeCounter : public CmObject {
 public:
  void update(CmObject*, int32_t) override { ++count; }
  int count = 0;
};

// Root "Root": P0, P1, P2 (P2 read-only); sub-lists "A": a0, a1 and "B": b0. Kits numbered
// 0, 1, 2, 10, 11, 20.
inline FPresetList* makeTree() {
  auto* root = new FPresetList("Root");
  root->addPreset(new Kit(0), "P0", true, -1);
  root->addPreset(new Kit(1), "P1", true, -1);
  root->addPreset(new Kit(2), "P2", false, -1);
  FPresetList* a = root->addSubList("A");
  a->addPreset(new Kit(10), "a0", true, -1);
  a->addPreset(new Kit(11), "a1", true, -1);
  FPresetList* b = root->addSubList("B");
  b->addPreset(new Kit(20), "b0", true, -1);
  return root;
}

inline std::vector<std::string> presetNames(FPresetList& list) {
  std::vector<std::string> names;
  for (int i = 0; i < list.getCount(); ++i)
    names.emplace_back(list.getPresetName(i) ? list.getPresetName(i) : "?");
  return names;
}

// Registration, the dependency registry, the host list stand-in and the answers, undone at
// the end.
class PresetRig {
 public:
  PresetRig() {
    registerFrameworkShell();
    FDependencies::instance();
    static const bool registered = [] {
      registerClass(IHostList::kClassId, &makeHostList);
      return true;
    }();
    (void)registered;
    FModalSeam::install(&answers);
    setPresetNameAsker(&Names::answer);
    Names::queue().clear();
    Names::offered().clear();
  }
  ~PresetRig() {
    setPresetNameAsker(nullptr);
    FModalSeam::install(nullptr);
  }
  PresetRig(const PresetRig&) = delete;
  PresetRig& operator=(const PresetRig&) = delete;

  Answers answers;
};

}  // namespace preset_test_support
