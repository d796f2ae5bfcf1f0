// The test component's controller double: named value objects (a plain one, an extended one and
// one the test hands in), commands, apply, selection notices, conditions, both view factories,
// state and sub-controllers, each answered only while switched on through the probe.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/io/AttributeInterface.h"
#include "framework/shell/PluginController.h"
#include "framework/shell/tests/TestComponent.h"
#include "framework/shell/tests/TestComponentController.h"

namespace test_component_controller {

// Ids the library answers or asks without linking the framework.
constexpr FUID kUnknownId{0x00000000, 0x00000000, 0xC0000000, 0x00000046};
// Answered only by values built with extended_ set; a plain value gives kNoInterface for it, which
// is how a caller tells the two kinds apart.
constexpr FUID kExtendedValueId{0x7996D80C, 0x0C444221, 0xBD9EA6D8, 0x79F33A3E};
// What attributesOf asks for. The answer is cast straight to FAttributeInterface, so this id and
// that type must stay matched.
constexpr FUID kAttributesId{0x4E0B7D21, 0x92C64A5F, 0xB3187E6A, 0x0C5D2F91};
constexpr FResult kFail = int32_t(0x80004005u);

bool sameId(const FUID& a, const FUID& b) { return std::memcmp(a.bytes(), b.bytes(), 16) == 0; }

// A query's answer: the interface found with a reference added, else E_NOINTERFACE.
FResult answerQuery(void** object, void* found, int32_t& refs) {
  *object = found;
  // The out pointer has already been overwritten with null here, so a refused query leaves no
  // stale pointer with the caller.
  if (!found) return kNoInterface;
  ++refs;
  return kResultOk;
}

// One reference less; the object goes with the last.
template <class Counted>
uint32_t dropReference(Counted* self, int32_t& refs) {
  // The count is copied to a local because refs lives inside *self and can't be read once the
  // object is deleted.
  const int32_t left = --refs;
  if (left == 0) delete self;
  return uint32_t(left);
}

// What the controllers of one tree share: switches, answers and counters.
struct Shared {
  int32_t features = ITestControllerProbe::kAll;
  FResult answer = kResultOk;
  int32_t textMode = ITestControllerProbe::kTextNormal;
  int32_t commands = 0, applies = 0, selections = 0, stores = 0, restores = 0, subs = 0, writes = 0;
  int32_t switches = 0, outside = 0, notifying = 1;
  int32_t lastTag = -1;
  std::string lastCommand;
  std::string lastViewName;
  int32_t refs = 0;  // controllers and values alive
};

// One class plays both the plain and the extended value: extended_ changes only which ids
// queryInterface answers. A value holds a share in Shared but no reference to its controller, so
// there is no ownership cycle.
class TestValue final : public IValue, public IPlugValueListeners, public IPlugValueNotification {
 public:
  TestValue(Shared* shared, const char* label, bool extended, int32_t max, int32_t value)
      : shared_(shared), label_(label), extended_(extended), max_(max), value_(value) {
    ++shared_->refs;
  }

  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override {
    if (!object) return kNoInterface;
    void* found = nullptr;
    // Both ids lead to the same IValue pointer. The cast is needed because the object inherits
    // FUnknown through three interfaces, and each has its own address.
    if (sameId(id, kUnknownId) || (extended_ && sameId(id, kExtendedValueId)))
      found = static_cast<IValue*>(this);
    else if (sameId(id, IPlugValueListeners::kIid))
      found = static_cast<IPlugValueListeners*>(this);
    else if (sameId(id, IPlugValueNotification::kIid))
      found = static_cast<IPlugValueNotification*>(this);
    return answerQuery(object, found, refs_);
  }
  uint32_t FW_COMCALL addRefThunk() override { return uint32_t(++refs_); }
  uint32_t FW_COMCALL releaseThunk() override { return dropReference(this, refs_); }

  FResult FW_COMCALL addListener(FUnknown* listener) override {
    if (!listener) return kResultFalse;
    // Duplicates are kept: a listener added twice is called twice by fire and must be removed
    // twice.
    listeners_.push_back(listener);
    return kResultOk;
  }
  FResult FW_COMCALL removeListener(FUnknown* listener) override {
    for (size_t i = 0; i < listeners_.size(); ++i)
      if (listeners_[i] == listener) {
        // Drops the first match only and returns at once, so the loop never goes on over shifted
        // indexes.
        listeners_.erase(listeners_.begin() + long(i));
        return kResultOk;
      }
    return kResultFalse;
  }
  FResult FW_COMCALL reserved3() override { return kResultFalse; }
  FResult FW_COMCALL reserved4() override { return kResultFalse; }
  FResult FW_COMCALL setNotification(int32_t kind, int32_t) override {
    // Other kinds are accepted too, but leave the "switch" counter alone.
    if (kind == 1) ++shared_->switches;
    return kResultOk;
  }

  int32_t countListeners() const { return int32_t(listeners_.size()); }
  void fire() {
    // Walks a copy, because a listener may add or remove listeners from inside changed(), which
    // would invalidate iterators into listeners_. One added during the pass is first called on the
    // next.
    for (FUnknown* listener : std::vector<FUnknown*>(listeners_)) {
      void* found = nullptr;
      if (listener->queryInterface(IPluginValueListener::kIid, &found) == kResultOk && found)
        static_cast<IPluginValueListener*>(found)->changed();
    }
  }

  void FW_COMCALL getText(char* buffer) override {
    if (!buffer) return;
    if (shared_->textMode == ITestControllerProbe::kTextUnterminated) {
      // The caller's buffer must hold the full kTextSize bytes, since all of them are written
      // here.
      std::memset(buffer, 'x', IPlugValue::kTextSize);
      return;
    }
    std::snprintf(buffer, IPlugValue::kTextSize, "%s %d", label_, int(value_));
  }
  void FW_COMCALL setText(const char* text) override {
    int v = 0;
    // Only a leading number counts: "42 dB" writes 42, while "abc" or "Level 10" writes nothing
    // and leaves the counter alone. Text from getText starts with the label, so it can't be fed
    // back as it is.
    if (text && std::sscanf(text, "%d", &v) == 1) write(v);
  }
  int32_t FW_COMCALL getValue() override { return value_; }
  void FW_COMCALL writeValue(int32_t value) override { write(value); }
  int32_t FW_COMCALL getMin() override { return 0; }
  int32_t FW_COMCALL getMax() override { return max_; }
  void FW_COMCALL bindTarget(IValueTarget*, int32_t) override {}
  int32_t FW_COMCALL getType() override { return 1; }
  int32_t FW_COMCALL getTag() override { return 0; }
  // Kept in Shared rather than per value, so the probe reports the last flag set on whichever
  // value got it.
  void FW_COMCALL setNotifying(int32_t on) override { shared_->notifying = on; }
  void FW_COMCALL setEnabled(int32_t) override {}
  int32_t FW_COMCALL isEnabled() override { return 1; }
  void FW_COMCALL setEditing(int32_t on) override { editing_ = on; }
  int32_t FW_COMCALL isEditing() override { return editing_; }
  // Two-step protocol: with a null buffer it reports the length without the terminator, and with a
  // buffer it copies at most *size bytes including the terminator. The copy step leaves *size
  // unchanged.
  void FW_COMCALL getTextSized(char* buffer, int32_t* size) override {
    if (!size) return;
    char own[64];
    std::snprintf(own, sizeof own, "%s %d", label_, int(value_));
    const int32_t length = int32_t(std::strlen(own));
    if (!buffer) {
      // The negative length shows only in this query; a call with a buffer in the same mode still
      // gets the normal text.
      if (shared_->textMode == ITestControllerProbe::kTextNegative) *size = -5;
      else if (shared_->textMode == ITestControllerProbe::kTextUnterminated) *size = 600;
      else *size = length;
      return;
    }
    if (shared_->textMode == ITestControllerProbe::kTextUnterminated) {
      // The sign is checked before the cast, as a negative size would turn into a huge size_t.
      if (*size > 0) std::memset(buffer, 'y', size_t(*size));
      return;
    }
    if (*size < 1) return;
    // Keeps one byte for the terminator: "Gain 64" has length 7, so *size 5 gives n = 4 and the
    // text "Gain", while *size 8 gives the whole text.
    const int32_t n = length < *size - 1 ? length : *size - 1;
    std::memcpy(buffer, own, size_t(n));
    buffer[n] = 0;
  }
  void FW_COMCALL setTextUpdating(const char* text, int32_t) override { setText(text); }
  void FW_COMCALL setValueUpdating(int32_t value, int32_t fromOutside) override {
    // An outside set raises two counters, "outside" here and "write" in write().
    if (fromOutside) ++shared_->outside;
    write(value);
  }
  void FW_COMCALL setMin(int32_t) override {}
  // The current value isn't pulled down to a lowered maximum.
  void FW_COMCALL setMax(int32_t value) override { max_ = value; }
  float FW_COMCALL getFloat() override { return float(value_); }
  // The cast drops the fraction toward zero, so 12.9 is stored as 12, unlike the rounding in
  // setNormalizedUpdating.
  void FW_COMCALL setFloat(float value, int32_t) override { write(int32_t(value)); }
  float FW_COMCALL getFloatMin() override { return 0.f; }
  float FW_COMCALL getFloatMax() override { return float(max_); }
  void FW_COMCALL setFloatMin(float) override {}
  void FW_COMCALL setFloatMax(float value) override { max_ = int32_t(value); }
  // A maximum of 0 gives position 0 instead of a division by zero.
  float FW_COMCALL getNormalized() override { return max_ ? float(value_) / float(max_) : 0.f; }
  void FW_COMCALL setNormalizedUpdating(float position, int32_t) override {
    // Adding 0.5 rounds non-negative positions to the nearest step: 0.5 with maximum 127 gives
    // 63.5 + 0.5 = 64.
    write(int32_t(position * float(max_) + 0.5f));
  }
  void* FW_COMCALL getTarget() override { return nullptr; }
  int32_t FW_COMCALL resetToDefault() override { return 0; }
  void FW_COMCALL setDefaultFloat(float) override {}
  int32_t FW_COMCALL getDefaultFloat(float*) override { return 0; }
  int32_t FW_COMCALL getFlag(int32_t) override { return 0; }
  void FW_COMCALL setFlag(int32_t, int32_t) override {}

  // Used by setLevel and restoreState. It bypasses the "write" counter, so that counter shows only
  // what came in through the value interface.
  void set(int32_t value) { value_ = value; }

  ~TestValue() {
    if (--shared_->refs == 0) delete shared_;
  }

 private:
  // Every setter of the value interface ends here. The value is stored unclamped and no listener
  // is told; tests trigger notices separately through fireChanged.
  void write(int32_t value) {
    ++shared_->writes;
    value_ = value;
  }

  Shared* shared_;
  // Not copied, so the text must outlive the value; level() and gain() pass string literals.
  const char* label_;
  bool extended_;
  int32_t max_;
  int32_t value_;
  int32_t refs_ = 1;
  int32_t editing_ = 0;
  std::vector<FUnknown*> listeners_;  // not counted: each removes itself
};

// A tree is one root plus the sub-controllers made from it. Values, the handed-in object and the
// view live in the root's slots, and every method reaches them through root_, so all controllers
// of a tree answer with the same objects.
class TestController final : public IPlugController,
                             public IPlugCommandHandler,
                             public IPlugApply,
                             public IPlugSelectionNotice,
                             public IPlugCondition,
                             public IPlugViewFactory,
                             public IPlugViewFactory2,
                             public IPlugState,
                             public IPlugSubControllers,
                             public ITestControllerProbe {
 public:
  explicit TestController(Shared* shared, TestController* root)
      : shared_(shared), root_(root ? root : this) {
    ++shared_->refs;
    // A sub-controller keeps the root alive, as it uses the root's slots. The root takes no
    // reference on itself, or its count could never reach zero.
    if (root_ != this) root_->addRefThunk();
  }

  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override {
    if (!object) return kNoInterface;
    void* found = nullptr;
    // Read anew on each query, so a changed mask affects later queries only; interfaces already
    // handed out keep working.
    const int32_t on = shared_->features;
    if (sameId(id, kUnknownId)) found = static_cast<IPlugController*>(this);
    else if (sameId(id, ITestControllerProbe::kIid)) found = static_cast<ITestControllerProbe*>(this);
    else if ((on & kCommands) && sameId(id, IPlugCommandHandler::kIid)) found = static_cast<IPlugCommandHandler*>(this);
    else if ((on & kApply) && sameId(id, IPlugApply::kIid)) found = static_cast<IPlugApply*>(this);
    else if ((on & kSelection) && sameId(id, IPlugSelectionNotice::kIid)) found = static_cast<IPlugSelectionNotice*>(this);
    else if ((on & kCondition) && sameId(id, IPlugCondition::kIid)) found = static_cast<IPlugCondition*>(this);
    else if ((on & kViewFactory) && sameId(id, IPlugViewFactory::kIid)) found = static_cast<IPlugViewFactory*>(this);
    else if ((on & kDescribedFactory) && sameId(id, IPlugViewFactory2::kIid)) found = static_cast<IPlugViewFactory2*>(this);
    else if ((on & kState) && sameId(id, IPlugState::kIid)) found = static_cast<IPlugState*>(this);
    else if ((on & kSubControllers) && sameId(id, IPlugSubControllers::kIid)) found = static_cast<IPlugSubControllers*>(this);
    return answerQuery(object, found, refs_);
  }
  uint32_t FW_COMCALL addRefThunk() override { return uint32_t(++refs_); }
  uint32_t FW_COMCALL releaseThunk() override { return dropReference(this, refs_); }

  // Controller: "level" (plain), "gain" (extended), "own" (handed in); one object per name.
  FResult FW_COMCALL getValue(const char* name, FUnknown** value) override {
    if (!value) return kResultFalse;
    *value = nullptr;
    if (!name) return kResultFalse;
    FUnknown* found = nullptr;
    // The value is created on first request. The caller gets a reference of its own, added below,
    // on top of the one the root keeps.
    if (std::strcmp(name, "level") == 0) found = static_cast<IValue*>(root_->level());
    else if (std::strcmp(name, "gain") == 0) found = static_cast<IValue*>(root_->gain());
    else if (std::strcmp(name, "own") == 0) found = root_->own_;
    // Reached for an unknown name, and for "own" while no object has been handed in.
    if (!found) return kResultFalse;
    found->addRefThunk();
    *value = found;
    return kResultOk;
  }

  FResult FW_COMCALL executeCommand(const char* category, const char* name, int32_t checkOnly) override {
    // Counted before answering, so check-only calls and refused commands are included.
    ++shared_->commands;
    // Null parts become empty text: category "Edit", a null name and checkOnly 1 are recorded as
    // "Edit||1".
    shared_->lastCommand = std::string(category ? category : "") + "|" + (name ? name : "") + "|" +
                           std::to_string(checkOnly);
    return shared_->answer;
  }
  FResult FW_COMCALL apply() override {
    ++shared_->applies;
    return shared_->answer;
  }
  FResult FW_COMCALL selectionChanged(FUnknown* attributes) override {
    // A notice without attributes is still answered with kResultOk but not counted.
    if (attributes) ++shared_->selections;
    return kResultOk;
  }
  FResult FW_COMCALL testCondition(const char* name) override {
    return name && std::strcmp(name, "yes") == 0 ? kResultOk : kResultFalse;
  }
  FResult FW_COMCALL createView(const char* name, const FPlugRect* rect, FUnknown** plugView) override {
    if (!plugView) return kResultFalse;
    *plugView = nullptr;
    // canCreateView also covers a null name. The rectangle only has to be present; its contents
    // aren't read.
    if (!rect || canCreateView(name) != kResultOk || !root_->made_) return kResultFalse;
    root_->made_->addRefThunk();
    *plugView = root_->made_;
    return kResultOk;
  }
  FResult FW_COMCALL canCreateView(const char* name) override {
    return name && std::strcmp(name, "pane") == 0 ? kResultOk : kResultFalse;
  }
  FResult FW_COMCALL createView(FUnknown* description, const char* name, const FPlugRect* rect,
                                FUnknown** view) override {
    if (!view) return kResultFalse;
    *view = nullptr;
    void* found = nullptr;
    // The description is read before the name is checked, so the tag and view name are recorded
    // even when no view is handed out.
    if (description && description->queryInterface(IViewDescription::kIid, &found) == kResultOk && found) {
      auto* element = static_cast<IViewDescription*>(found);
      shared_->lastTag = element->getIntAttribute("tag", -1);
      shared_->lastViewName = element->getViewName();
      // Gives back the reference from queryInterface, after the view name has been stored in the
      // shared string.
      element->releaseThunk();
    }
    if (!rect || !name || std::strcmp(name, paneName()) != 0 || !root_->made_) return kResultFalse;
    root_->made_->addRefThunk();
    *view = root_->made_;
    return kResultOk;
  }
  FResult FW_COMCALL getClassId(uint8_t* classId) override {
    if (!classId) return kResultFalse;
    std::memcpy(classId, kStateClassId.bytes(), 16);
    return kResultOk;
  }
  FResult FW_COMCALL storeState(FUnknown* attributes) override {
    FAttributeInterface* set = attributesOf(attributes);
    if (!set) return kResultFalse;
    // Counts calls that brought a usable attribute set, whether or not setBinary then succeeds.
    ++shared_->stores;
    // level() creates the value if nobody has asked for it yet, so an untouched controller stores
    // 10.
    const int32_t level = root_->level()->getValue();
    const FResult result = set->setBinary("level", &level, int32_t(sizeof level), true);
    set->releaseThunk();
    return result;
  }
  FResult FW_COMCALL restoreState(FUnknown* attributes) override {
    FAttributeInterface* set = attributesOf(attributes);
    if (!set) return kResultFalse;
    ++shared_->restores;
    int32_t level = 0;
    // Key and size must match what storeState writes: the raw bytes of one int32_t under "level".
    const FResult result = set->getBinaryData("level", &level, int32_t(sizeof level));
    set->releaseThunk();
    // A failed read leaves the current level untouched.
    if (result == kResultOk) root_->level()->set(level);
    return result;
  }
  FResult FW_COMCALL getSubController(const char* name, FUnknown** controller) override {
    if (!controller) return kResultFalse;
    *controller = nullptr;
    // Requests for unknown names are counted as well.
    ++shared_->subs;
    // For "sub", the new object's first reference goes to the caller. It is given root_ rather
    // than this, so a sub-controller of a sub-controller also hangs directly on the root.
    if (!name || std::strcmp(name, "sub") != 0) return kResultFalse;
    *controller = static_cast<IPlugController*>(new TestController(shared_, root_));
    return kResultOk;
  }

  void FW_COMCALL setFeatures(int32_t mask) override { shared_->features = mask; }
  void FW_COMCALL setAnswer(FResult answer) override { shared_->answer = answer; }
  int32_t FW_COMCALL getCount(const char* what) override {
    const std::string w(what ? what : "");
    if (w == "command") return shared_->commands;
    if (w == "apply") return shared_->applies;
    if (w == "selection") return shared_->selections;
    if (w == "store") return shared_->stores;
    if (w == "restore") return shared_->restores;
    if (w == "sub") return shared_->subs;
    if (w == "write") return shared_->writes;
    if (w == "switch") return shared_->switches;
    if (w == "outside") return shared_->outside;
    if (w == "notifying") return shared_->notifying;
    // Reads the slots directly instead of calling level() and gain(), so that counting doesn't
    // create values. Listeners on the "own" object aren't included.
    if (w == "listeners")
      return (root_->level_ ? root_->level_->countListeners() : 0) +
             (root_->gain_ ? root_->gain_->countListeners() : 0);
    // Tells a null or misspelled counter name apart from a count of 0.
    return -1;
  }
  // The pointer goes into the shared string, so it must be read or copied before the next command
  // arrives.
  const char* FW_COMCALL getLastCommand() override { return shared_->lastCommand.c_str(); }
  void FW_COMCALL setOwnValue(FUnknown* value) override { keep(root_->own_, value); }
  void FW_COMCALL setMadeView(FUnknown* view) override { keep(root_->made_, view); }
  void FW_COMCALL setTextMode(int32_t mode) override { shared_->textMode = mode; }
  void FW_COMCALL fireChanged(const char* valueName) override {
    if (!valueName) return;
    // Creates the value if needed, in which case there are no listeners to tell. The name "own"
    // does nothing here.
    if (std::strcmp(valueName, "level") == 0) root_->level()->fire();
    if (std::strcmp(valueName, "gain") == 0) root_->gain()->fire();
  }
  int32_t FW_COMCALL getLastTag() override { return shared_->lastTag; }
  const char* FW_COMCALL getLastViewName() override { return shared_->lastViewName.c_str(); }
  int32_t FW_COMCALL getLevel() override { return root_->level()->getValue(); }
  void FW_COMCALL setLevel(int32_t level) override { root_->level()->set(level); }

  ~TestController() {
    // Drops only the root's reference; a value the host still holds lives on.
    if (level_) level_->releaseThunk();
    if (gain_) gain_->releaseThunk();
    if (own_) own_->releaseThunk();
    if (made_) made_->releaseThunk();
    if (root_ != this) root_->releaseThunk();
    // Must stay last. Releasing the values or the root above can run their destructors, which
    // lower the same count; this controller's own share keeps Shared alive until they are done.
    if (--shared_->refs == 0) delete shared_;
  }

 private:
  static const char* paneName() { return "pane"; }
  static void keep(FUnknown*& slot, FUnknown* object) {
    // The new object is referenced before the old one is released, so setting the same object
    // again can't destroy it in between.
    if (object) object->addRefThunk();
    if (slot) slot->releaseThunk();
    slot = object;
  }
  // A non-null result carries a reference that the caller must release; storeState and
  // restoreState do so before they return.
  static FAttributeInterface* attributesOf(FUnknown* attributes) {
    void* found = nullptr;
    if (!attributes || attributes->queryInterface(kAttributesId, &found) != kResultOk) return nullptr;
    return static_cast<FAttributeInterface*>(found);
  }
  TestValue* level() {
    // Starts at 10 with maximum 100. Called through root_ only, so a sub-controller's own slot
    // stays null.
    if (!level_) level_ = new TestValue(shared_, "Level", false, 100, 10);
    return level_;
  }
  TestValue* gain() {
    if (!gain_) gain_ = new TestValue(shared_, "Gain", true, 127, 64);
    return gain_;
  }

  Shared* shared_;          // deleted with the last controller or value of the tree
  TestController* root_;    // one reference unless this is the root
  int32_t refs_ = 1;
  TestValue* level_ = nullptr;  // the root's values, one reference each
  TestValue* gain_ = nullptr;
  // Filled through keep on the root only, and null until the test hands something in.
  FUnknown* own_ = nullptr;
  FUnknown* made_ = nullptr;
};

}  // namespace test_component_controller

FUnknown* makeTestController() {
  auto* controller = new test_component_controller::TestController(new test_component_controller::Shared, nullptr);
  // The cast picks the same base that queryInterface uses for kUnknownId, so the pointer returned
  // here equals the one a later query gives.
  return static_cast<IPlugController*>(controller);
}
