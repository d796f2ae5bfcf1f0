/*
 * Lets a component's controller, values and element descriptions serve as framework objects, by
 * asking the component for small interfaces and translating the calls. UPluginController is the
 * entry: findValue wraps component values in UPluginValue, createView wraps plug views in
 * UPlugView, and getSubController builds further controllers, all on request. UPluginValue passes
 * reads and writes to the component's value and turns its change notices into framework ones.
 * UViewDescriptionAdapter lends a skin element to the component while it makes a view. Optional
 * interfaces are held just for the length of a call, and an interface the component lacks leads to
 * a neutral answer or a fallback.
 */
#include "framework/shell/PluginController.h"

#include <cstring>
#include <memory>

#include "framework/app/Action.h"
#include "framework/base/Dependencies.h"
#include "framework/base/MetaClass.h"
#include "framework/io/Attributes.h"
#include "framework/io/Message.h"
#include "framework/shell/PlugView.h"
#include "framework/shell/PresetPool.h"
#include "framework/shell/PresetValue.h"
#include "framework/skin/WizardService.h"
#include "framework/skin/description/AttributeList.h"
#include "framework/skin/description/Element.h"
#include "framework/skin/description/Elements.h"
#include "framework/views/View.h"

CM_REGISTER_CLASS(UPluginValue, UValue, 0);
CM_REGISTER_CLASS(UPluginController, FController, 0);

namespace plug_controller {

constexpr FResult kFailed = int32_t(0x80004005u);  // E_FAIL
// Longest text taken from a component's extended value.
constexpr int32_t kMaxExtendedText = 1 << 20;

// An interface of that id asked of object, released with the holder; null when not answered.
template <class Interface>
class Held {
 public:
  // A null object is allowed and gives an empty holder, so callers can pass component_ unchecked
  // and test only the result.
  Held(FUnknown* object, const FUID& id) {
    void* found = nullptr;
    if (object && object->queryInterface(id, &found) == kResultOk) pointer_ = static_cast<Interface*>(found);
  }
  ~Held() {
    if (pointer_) pointer_->releaseThunk();
  }
  // Not copyable, because two holders of one pointer would release a single reference twice.
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  Interface* operator->() const { return pointer_; }
  Interface* get() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }

 private:
  Interface* pointer_ = nullptr;
};

// The framework object behind an interface (asked by the null id, no reference), or null.
CmObject* frameworkObjectOf(FUnknown* object) {
  void* found = nullptr;
  if (!object || object->queryInterface(FUID(), &found) != kResultOk) return nullptr;
  return static_cast<CmObject*>(found);
}

// The set stored into (or restored from) through the state interface; false for a store that is
// not an FAttributes set.
bool passState(IPlugState* state, FAttributeStore& attributes, bool restore) {
  // The kind is checked before the cast below, since only an FAttributes has the accessor that the
  // component reads and writes through.
  if (!state || !attributes.isKindOf("FAttributes")) return false;
  FUnknown* access = static_cast<FAttributes&>(attributes).getAccessor();
  return (restore ? state->restoreState(access) : state->storeState(access)) == kResultOk;
}

// The component's preset-list target: stores into and restores from attribute sets through the
// component's state interface.
class StateTarget : public CmObject {
 public:
  explicit StateTarget(IPlugState* state) : state_(state) { state_->addRefThunk(); }
  ~StateTarget() override { state_->releaseThunk(); }
  StateTarget(const StateTarget&) = delete;
  StateTarget& operator=(const StateTarget&) = delete;
  // Cannot be copied: a caller that clones it gets null.
  CmObject* clone() const override { return nullptr; }

  bool storeState(FAttributeStore& attributes) override { return passState(state_, attributes, false); }
  bool restoreState(FAttributeStore& attributes) override { return passState(state_, attributes, true); }

 private:
  IPlugState* state_;  // one reference
};

}  // namespace plug_controller

using plug_controller::Held;

// ---- UViewDescriptionAdapter

UViewDescriptionAdapter::UViewDescriptionAdapter(UIDescriptionElement* element) : element_(element) {}

// Frees the attribute list, which exists only if an attribute was asked for.
UViewDescriptionAdapter::~UViewDescriptionAdapter() { delete attributes_; }

// The description interface is the only one offered. createView keeps the adapter on its stack, so
// a reference taken here does not prolong its life beyond that call.
FResult FW_COMCALL UViewDescriptionAdapter::queryInterface(const FUID& id, void** object) {
  if (!object) return kNoInterface;
  if (id == kIUnknownId || id == kIid) {
    ++refCount_;
    *object = static_cast<IViewDescription*>(this);
    return kResultOk;
  }
  *object = nullptr;
  return kNoInterface;
}

// The text is lent by the element. Without an element the answer is an empty string, never null,
// as in the other text getters here except getAttribute.
const char* FW_COMCALL UViewDescriptionAdapter::getName() {
  return element_ ? element_->getName().text() : "";
}

// Only a view element has a title, and the type check is what makes the cast valid.
const char* FW_COMCALL UViewDescriptionAdapter::getViewName() {
  if (element_ && element_->isType(kUITagView)) return static_cast<UIViewElement*>(element_)->title.text();
  return "";
}

const char* FW_COMCALL UViewDescriptionAdapter::getData() {
  return element_ ? element_->getData().text() : "";
}

// The list is written on the first request and then reused, which also keeps it in place for the
// texts getAttribute returns from it. Changes made to the element afterwards do not show up in it,
// whereas properties are read from the element each time.
const UIAttributeList& UViewDescriptionAdapter::attributes() {
  if (!attributes_) {
    attributes_ = new UIAttributeList;
    if (element_) element_->writeAttributes(*attributes_);
  }
  return *attributes_;
}

const char* FW_COMCALL UViewDescriptionAdapter::getAttribute(const char* name) {
  if (!name) return nullptr;
  return attributes().getAttribute(name);
}

// A leading # selects hexadecimal, and parsing starts after it, so "#1F" is read as 1F, that is
// 31; other text is read as decimal. A missing attribute and one that cannot be parsed both give
// defaultValue.
int32_t FW_COMCALL UViewDescriptionAdapter::getIntAttribute(const char* name, int32_t defaultValue) {
  const char* text = getAttribute(name);
  if (!text) return defaultValue;
  int32_t value = 0;
  const bool read = text[0] == '#' ? uiParseHex(text + 1, value) : uiParseDecimal(text, value);
  return read ? value : defaultValue;
}

int32_t FW_COMCALL UViewDescriptionAdapter::countProperties() {
  return element_ ? element_->countProperties() : 0;
}

// An index the element has no property for, answered with null, becomes an empty string, so the
// component need not test for null.
const char* FW_COMCALL UViewDescriptionAdapter::getPropertyName(int32_t index) {
  const char* text = element_ ? element_->propertyName(index) : nullptr;
  return text ? text : "";
}

const char* FW_COMCALL UViewDescriptionAdapter::getPropertyValue(int32_t index) {
  const char* text = element_ ? element_->propertyValue(index) : nullptr;
  return text ? text : "";
}

const char* FW_COMCALL UViewDescriptionAdapter::getProperty(const char* name) {
  const char* text = element_ && name ? element_->getProperty(name) : nullptr;
  return text ? text : "";
}

// ---- UPluginValue

FResult FW_COMCALL UPluginValue::ChangeAccess::queryInterface(const FUID& id, void** object) {
  return owner_->queryInterface(id, object);
}
// Counting goes to the value itself, so a component that keeps the change interface keeps the
// value alive. The listener below does the opposite.
uint32_t FW_COMCALL UPluginValue::ChangeAccess::addRefThunk() { return uint32_t(owner_->addRef()); }
uint32_t FW_COMCALL UPluginValue::ChangeAccess::releaseThunk() { return uint32_t(owner_->release()); }
void FW_COMCALL UPluginValue::ChangeAccess::changed(int32_t hint) { owner_->changed(hint); }

// The listener does not count: the value object may hold it without keeping the value alive;
// the value takes it back in its destructor.
FResult FW_COMCALL UPluginValue::ListenerAccess::queryInterface(const FUID& id, void** object) {
  return owner_->queryInterface(id, object);
}
uint32_t FW_COMCALL UPluginValue::ListenerAccess::addRefThunk() { return 1; }
uint32_t FW_COMCALL UPluginValue::ListenerAccess::releaseThunk() { return 1; }

// Answers only for this value's own name, compared with case, and hands the object out with a
// reference the caller must release. On any failure with a valid pointer, the caller finds null
// there.
FResult FW_COMCALL UPluginValue::ListenerAccess::getValue(const char* name, FUnknown** value) {
  if (!value) return kResultFalse;
  *value = nullptr;
  if (!name || !owner_->valueObject_ || owner_->name_.compare(name, kCaseExact) != 0) return kResultFalse;
  owner_->valueObject_->addRefThunk();
  *value = owner_->valueObject_;
  return kResultOk;
}

void FW_COMCALL UPluginValue::ListenerAccess::changed() { owner_->changed(kHintChanged); }

UPluginValue::UPluginValue() : change_(this), listener_(this) { setImmediate(true); }

UPluginValue::UPluginValue(FUnknown* valueObject, const char* name)
    : change_(this), listener_(this), name_(name), valueObject_(valueObject) {
  setImmediate(true);
  attach();
}

// The copy shares the component's object but registers on its own through attach(), with its own
// listener, so each of the two can be destroyed independently.
UPluginValue::UPluginValue(const UPluginValue& other)
    : UValue(other), change_(this), listener_(this), name_(other.name_), valueObject_(other.valueObject_) {
  attach();
}

UPluginValue::~UPluginValue() { detach(); }

// Takes a reference to the object and then looks for a way to hear of its changes: its listener
// list if it has one, otherwise, for a framework object, a dependency that arrives through
// update(). With neither, changes become known only through the change interface.
void UPluginValue::attach() {
  if (!valueObject_) return;
  valueObject_->addRefThunk();
  {
    Held<IValue> extended(valueObject_, IValue::kIid2);
    // The holder releases its reference at the end of this block. The pointer stays usable because
    // valueObject_ keeps the object alive, and detach() clears it before letting the object go.
    extended_ = extended.get();  // kept without a reference of its own
  }
  void* found = nullptr;
  if (valueObject_->queryInterface(IPlugValueListeners::kIid, &found) == kResultOk && found) {
    // This reference is kept, unlike the one for extended_, and released in detach() after the
    // listener has been taken out.
    listeners_ = static_cast<IPlugValueListeners*>(found);
    listeners_->addListener(&listener_);
  } else if (CmObject* object = plug_controller::frameworkObjectOf(valueObject_)) {
    dependent_ = object->addDependent(this);
  }
}

// Undoes attach() by whichever way was used. The listener must be withdrawn here, because it is a
// member of this value and the object's list would otherwise point into freed memory.
void UPluginValue::detach() {
  if (!valueObject_) return;
  if (listeners_) {
    listeners_->removeListener(&listener_);
    listeners_->releaseThunk();
    listeners_ = nullptr;
  } else if (dependent_) {
    if (CmObject* object = plug_controller::frameworkObjectOf(valueObject_)) object->removeDependent(this);
    dependent_ = false;
  }
  extended_ = nullptr;
  FUnknown* object = valueObject_;
  // Cleared before the release, so that a call coming back into this value while the object goes
  // away sees no object and answers 0 or nothing.
  valueObject_ = nullptr;
  object->releaseThunk();
}

// References differ by id. The change interface comes with one, while the listener and the
// framework pointer come without, the latter as frameworkObjectOf expects.
FResult FW_COMCALL UPluginValue::queryInterface(const FUID& id, void** object) {
  if (!object) return kNoInterface;
  if (id == kIUnknownId || id == IPluginValueChange::kIid) {
    addRef();
    *object = static_cast<IPluginValueChange*>(&change_);
    return kResultOk;
  }
  if (id == IPluginValueListener::kIid) {
    *object = static_cast<IPluginValueListener*>(&listener_);
    return kResultOk;
  }
  if (id == FUID()) {
    *object = static_cast<CmObject*>(this);
    return kResultOk;
  }
  *object = nullptr;
  return kNoInterface;
}

void UPluginValue::update(CmObject* sender, int32_t hint) {
  // Matters only when attach() chose the dependency. Notices from other senders are ignored, and
  // so is the one for the object's destruction, after which there is no new value to report.
  if (dependent_ && hint != kHintDestroyed && sender && sender == plug_controller::frameworkObjectOf(valueObject_))
    changed(kHintChanged);
}

// The value is clamped first and then compared, so a request beyond the range does nothing when
// the object already stands at the limit. With a maximum of 100 and a current value of 100,
// setting 150 ends at the comparison.
void UPluginValue::setValue(int32_t value) {
  if (!valueObject_) return;
  value = clamp(value);
  if (value == plain()->getValue()) return;
  if (extended_)
    extended_->setValueUpdating(value, 0);
  else
    plain()->writeValue(value);
}

int32_t UPluginValue::getValue() const { return valueObject_ ? plain()->getValue() : 0; }
int32_t UPluginValue::getMin() const { return valueObject_ ? plain()->getMin() : 0; }
int32_t UPluginValue::getMax() const { return valueObject_ ? plain()->getMax() : 0; }

// The limits belong to the component's object; without the extended interface they can be read but
// not changed, and the call has no effect.
void UPluginValue::setMin(int32_t value) {
  if (extended_) extended_->setMin(value);
}

void UPluginValue::setMax(int32_t value) {
  if (extended_) extended_->setMax(value);
}

// Without the extended interface the base class turns the position into a plain value.
void UPluginValue::setNormalized(float position) {
  if (extended_)
    extended_->setNormalizedUpdating(position, 0);
  else
    UValue::setNormalized(position);
}

// The setting goes to this value and to the object by each interface it offers, so that both sides
// agree on whether changes are announced.
void UPluginValue::setNotifying(bool on) {
  UValue::setNotifying(on);
  if (!valueObject_) return;
  if (extended_) extended_->setNotifying(on);
  Held<IPlugValueNotification> notification(valueObject_, IPlugValueNotification::kIid);
  if (notification) notification->setNotification(1, on);
}

// The component is told before the base class, so it already knows of the edit when the framework
// side reacts. endEdit keeps the same order.
void UPluginValue::beginEdit() {
  if (extended_) extended_->setEditing(1);
  UValue::beginEdit();
}

void UPluginValue::endEdit() {
  if (extended_) extended_->setEditing(0);
  UValue::endEdit();
}

// The component's state wins when it can be asked, since an edit can also have been started on its
// side.
bool UPluginValue::isEditing() const {
  return extended_ ? extended_->isEditing() != 0 : UValue::isEditing();
}

void UPluginValue::setEditingFlag(bool on) {
  if (extended_) extended_->setEditing(on);
  UValue::setEditingFlag(on);
}

void UPluginValue::getText(CmTextBase& text) {
  text.assign("");
  if (!valueObject_) return;
  if (extended_) {
    int32_t length = 0;
    // Called with no buffer, this asks for the length alone; the second call fetches the text. A
    // length of 5 allocates 6 characters, passes 6 as the size and ends the text at index 5.
    extended_->getTextSized(nullptr, &length);
    if (length <= 0) return;
    // Limits the allocation however large a length the component reports; longer text is cut.
    if (length > plug_controller::kMaxExtendedText) length = plug_controller::kMaxExtendedText;
    std::unique_ptr<char[]> buffer(new char[size_t(length) + 1]);
    buffer[0] = 0;
    int32_t size = length + 1;
    extended_->getTextSized(buffer.get(), &size);
    // Ended here as well, so a component that fills the whole buffer without a final zero cannot
    // make assign() read past it.
    buffer[size_t(length)] = 0;
    text.assign(buffer.get());
    return;
  }
  // The plain interface takes no size, so the component must keep within kTextSize characters, the
  // ending zero included.
  char buffer[IPlugValue::kTextSize];
  buffer[0] = 0;
  plain()->getText(buffer);
  buffer[IPlugValue::kTextSize - 1] = 0;
  text.assign(buffer);
}

void UPluginValue::setText(const char* text) {
  if (valueObject_ && text) plain()->setText(text);
}

// Unlike setValue, neither clamps nor compares: even an equal value is sent on, and the extended
// interface gets 1 instead of 0 as its second argument.
void UPluginValue::writeValue(int32_t value) {
  if (!valueObject_) return;
  if (extended_)
    extended_->setValueUpdating(value, 1);
  else
    plain()->writeValue(value);
}

float UPluginValue::getNormalized() {
  return extended_ ? extended_->getNormalized() : UValue::getNormalized();
}

// ---- UPluginController

UPluginController::UPluginController() = default;

UPluginController::UPluginController(FUnknown* controller, int32_t number)
    : component_(controller), number_(number) {
  if (component_) component_->addRefThunk();
}

// Values already made and kept are carried over, with a new reference to each kept one.
// Sub-controllers and the preset controller are not copied; the copy makes its own when asked.
UPluginController::UPluginController(const UPluginController& other)
    : FController(other), component_(other.component_), number_(other.number_), values_(other.values_),
      kept_(other.kept_) {
  if (component_) component_->addRefThunk();
  for (UValue* value : kept_) value->addRef();
}

// Everything obtained from the component is released before the component itself, whose reference
// goes last.
UPluginController::~UPluginController() {
  for (SubEntry& entry : subControllers_) entry.controller->release();
  subControllers_.clear();
  if (presets_) presets_->release();
  presets_ = nullptr;
  for (UValue* value : kept_) value->release();
  kept_.clear();
  if (component_) component_->releaseThunk();
  component_ = nullptr;
}

// The caller receives a reference in both cases: an existing handler is retained and a new adapter
// starts with its own. The adapter also takes a reference to controller, so the caller's stays the
// caller's.
UHandlerBase* UPluginController::makeAdapter(FUnknown* controller) {
  if (!controller) return nullptr;
  // A framework object has no component controller table: a handler serves as it is, any
  // other object is no controller.
  if (CmObject* framework = plug_controller::frameworkObjectOf(controller)) {
    // A handler need not be a CmObject base, so this is a cast across the object's bases that only
    // a run-time check can make; it gives null when the object is no handler.
    UHandlerBase* handler = dynamic_cast<UHandlerBase*>(framework);
    if (handler) handler->retainHandler();
    return handler;
  }
  return new UPluginController(controller, 0);
}

// The returned value is lent; the controller owns it through values_ or kept_. Wrappers are found
// again by name in values_, so a second request gives the same one. Framework values are not
// entered there, and the component is asked for them each time.
UValue* UPluginController::findValue(const char* name) {
  if (!component_ || !name) return nullptr;
  if (UValue* made = values_.findValue(name)) return made;
  FUnknown* object = nullptr;
  static_cast<IPlugController*>(component_)->getValue(name, &object);
  if (!object) return nullptr;
  CmObject* framework = plug_controller::frameworkObjectOf(object);
  if (framework && framework->isKindOf("UValue")) {
    // The component's own value: kept (with the reference it gave) while the controller lives.
    auto* value = static_cast<UValue*>(framework);
    // The component adds a reference with each answer, but kept_ holds one per value. A value
    // already in the list has the extra reference given back, also when it is reached under a
    // second name.
    bool known = false;
    for (UValue* kept : kept_) known = known || kept == value;
    if (known)
      object->releaseThunk();
    else
      kept_.push_back(value);
    return value;
  }
  auto* wrapper = new UPluginValue(object, name);
  // The wrapper took its own reference in attach(), so the one from getValue is returned here.
  // Releasing it before the wrapper is made could destroy the object.
  object->releaseThunk();
  values_.addNamed(CmRef<UValue>::adopt(wrapper), name);
  return wrapper;
}

// A component with a condition interface decides alone. Only without one is its view factory
// asked, and then a name counts as true when a view of that name can be made.
bool UPluginController::testCondition(const char* name) {
  if (Held<IPlugCondition> condition(component_, IPlugCondition::kIid); condition)
    return condition->testCondition(name) == kResultOk;
  if (Held<IPlugViewFactory> factory(component_, IPlugViewFactory::kIid); factory)
    return factory->canCreateView(name) == kResultOk;
  return false;
}

// The result is lent and stays owned by this controller, which returns the same object for the
// same name until it is destroyed.
UHandlerBase* UPluginController::getSubController(const char* name) {
  if (!component_ || !name) return nullptr;
  // Checked before the component's own sub-controllers, so this name always means the preset
  // controller, and a component without the state interface has none.
  if (std::strcmp(name, "Preset") == 0) {
    if (presets_) return presets_;
    Held<IPlugState> state(component_, IPlugState::kIid);
    if (!state) return nullptr;
    uint8_t bytes[16] = {};
    if (state->getClassId(bytes) != kResultOk) return nullptr;
    FUID classId;
    // The list is looked up by the component's class id written as text, so controllers of the
    // same class reach the same name in the pool.
    classId.assignBytes(bytes);
    char listName[FUID::kStringSize];
    classId.toString(listName);
    FPresetList* list = FPresetPool::instance().findList(listName, 0, nullptr);
    auto* target = new plug_controller::StateTarget(state.get());
    auto* value = new UPresetListValue(target, list, UPresetListValue::kAttributesMode);
    target->release();  // the value's pointer keeps it
    presets_ = new UPresetController(CmRef<UPresetListValue>::adopt(value));
    return presets_;
  }
  for (SubEntry& entry : subControllers_)
    if (entry.name.compare(name, kCaseExact) == 0) return entry.controller;
  Held<IPlugSubControllers> subs(component_, IPlugSubControllers::kIid);
  if (!subs) return nullptr;
  FUnknown* found = nullptr;
  // A failing component may still have set the pointer; its reference is given back before the
  // name is reported as unknown.
  if (subs->getSubController(name, &found) != kResultOk || !found) {
    if (found) found->releaseThunk();
    return nullptr;
  }
  // The adapter takes its own reference to found, so the component's is released next. The
  // sub-controller inherits this controller's number.
  auto* controller = new UPluginController(found, number_);
  found->releaseThunk();
  subControllers_.push_back(SubEntry{CmText(name), controller});
  return controller;
}

// The described factory is preferred, and if it makes nothing the plain one is not tried. The
// result is either the component's own framework view, passed on with its reference, or a new
// UPlugView around its plug view.
CmObject* UPluginController::createView(UIDescriptionElement* element, CmObject* /*description*/) {
  if (!component_ || !element) return nullptr;
  Held<IPlugViewFactory> factory(component_, IPlugViewFactory::kIid);
  Held<IPlugViewFactory2> described(component_, IPlugViewFactory2::kIid);
  if (!factory && !described) return nullptr;
  URect rect;
  const char* viewName = "";
  if (element->isType(kUITagView)) {
    auto* view = static_cast<UIViewElement*>(element);
    view->getRect(rect);
    viewName = view->title.text();
  }
  // For an element that is not a view, the rectangle stays as URect makes it and the name stays
  // empty.
  FPlugRect edges{rect.left, rect.top, rect.right, rect.bottom};
  const char* name = element->getName().text();
  FUnknown* plugView = nullptr;
  if (described) {
    UViewDescriptionAdapter adapter(element);
    FUnknown* made = nullptr;
    described->createView(&adapter, name, &edges, &made);
    if (!made) return nullptr;
    CmObject* framework = plug_controller::frameworkObjectOf(made);
    if (framework && framework->isKindOf("UView")) return framework;  // the reference made
    void* found = nullptr;
    // The plug view comes with its own reference, so made can be released on the next line whether
    // or not the query succeeded.
    if (made->queryInterface(FPlugView::kInterfaceId, &found) == kResultOk) plugView = static_cast<FUnknown*>(found);
    made->releaseThunk();
  } else {
    factory->createView(name, &edges, &plugView);
  }
  if (!plugView) return nullptr;
  // UPlugView takes over the reference to plugView, so nothing is released here.
  auto* view = new UPlugView(rect, static_cast<FPlugView*>(plugView));
  view->setName(viewName);
  return view;
}

// Answers 1 for handled, 0 for not handled and -1 when the component reports failure. An interface
// the component lacks gives 0, which leaves the message open to others.
int UPluginController::handleMessage(FMessage& message) {
  if (message.isName("Interpret") || message.isName("CanInterpret")) {
    Held<IPlugCommandHandler> commands(component_, IPlugCommandHandler::kIid);
    CmObject* object = message.getObject("Action");
    if (!commands || !object || !object->isKindOf("GAction")) return 0;
    auto* action = static_cast<GAction*>(object);
    // CanInterpret runs the same command call with the check flag set, so the component should
    // only say whether it would act.
    const int32_t checkOnly = message.isName("CanInterpret") ? 1 : 0;
    const FResult result = commands->executeCommand(action->getCategory().text(), action->getName().text(), checkOnly);
    if (result == kResultOk) return 1;
    return result == plug_controller::kFailed ? -1 : 0;
  }
  if (message.isName("modal apply") || message.isName("Apply")) {
    Held<IPlugApply> apply(component_, IPlugApply::kIid);
    if (!apply) return 0;
    // Only the failure code refuses; any other answer from the component counts as applied.
    return apply->apply() == plug_controller::kFailed ? -1 : 1;
  }
  if (message.isName("Selection Changed")) {
    Held<IPlugSelectionNotice> selection(component_, IPlugSelectionNotice::kIid);
    if (!selection) return 0;
    selection->selectionChanged(static_cast<FMessageInterface*>(&message));
    return 1;
  }
  return 0;
}

// The caller owns the returned set. If the component cannot store, the half-filled set is released
// and null comes back, never a partial state.
FAttributes* UPluginController::storeState() {
  Held<IPlugState> state(component_, IPlugState::kIid);
  if (!state) return nullptr;
  auto* attributes = new FAttributes;
  if (plug_controller::passState(state.get(), *attributes, false)) return attributes;
  attributes->release();
  return nullptr;
}

// Accepts any object but acts only on an FAttributes; the type check makes the cast valid before
// the other overload does the work.
bool UPluginController::restoreState(CmObject* object) {
  if (!object || !object->isKindOf("FAttributes")) return false;
  return restoreState(*static_cast<FAttributes*>(object));
}

bool UPluginController::storeState(FAttributeStore& attributes) {
  Held<IPlugState> state(component_, IPlugState::kIid);
  return plug_controller::passState(state.get(), attributes, false);
}

// Without a component or its state interface the holder is empty, and passState turns that into
// false.
bool UPluginController::restoreState(FAttributeStore& attributes) {
  Held<IPlugState> state(component_, IPlugState::kIid);
  return plug_controller::passState(state.get(), attributes, true);
}

// After this the skin service can turn a component's controller into a framework handler through
// makeAdapter, without depending on this class directly.
void registerPluginControllerClasses() {
  CmClassRegistry::registerClasses({&UPluginValue::kMetaClass, &UPluginController::kMetaClass});
  UIWizardService::setControllerAdapterMaker(&UPluginController::makeAdapter);
}
