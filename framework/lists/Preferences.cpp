/*
 * Keeps named application settings in a tree, shows them as controls on a page and stores them in
 * defaults groups. A setting keeps its live state apart from what a page edits: createView hands
 * the controls a copy, applyPage carries the copy into the live state, and revertPage goes back to
 * the state found at construction. A callback, where given, links the live value to the
 * application in both directions. The first manager created becomes the global one, and the
 * defaults pool's startup and save callbacks load and save every setting in its tree. A setting
 * has to be bound to a group and key before it is loaded or saved; until then both do nothing.
 * Page views are applied before releaseView, which drops the edited copy.
 */
#include "framework/lists/Preferences.h"

#include <cstring>
#include <string>
#include <vector>

#include "framework/app/OptionMenu.h"
#include "framework/base/Container.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/base/Persistence.h"
#include "framework/base/String.h"
#include "framework/controls/CheckBox.h"
#include "framework/controls/Control.h"
#include "framework/controls/DialogControl.h"
#include "framework/controls/Form.h"
#include "framework/controls/Label.h"
#include "framework/controls/PasswordDisplay.h"
#include "framework/controls/Slider.h"
#include "framework/controls/TextDisplay.h"
#include "framework/controls/TextEdit.h"
#include "framework/controls/ValueBox.h"
#include "framework/io/Defaults.h"
#include "framework/io/Message.h"
#include "framework/io/Path.h"
#include "framework/lists/PathSelector.h"
#include "framework/views/Geometry.h"
#include "framework/views/Scheme.h"
#include "framework/views/View.h"
#include "framework/views/values/ValueKinds.h"

CM_REGISTER_CLASS(GPreference, GModel, 0);
CM_REGISTER_CLASS(GPreferenceValue, GPreference, 0);
CM_REGISTER_CLASS(GPrefBoolValue, GPreferenceValue, 0);
CM_REGISTER_CLASS(GPathPreference, GPreference, 0);
CM_REGISTER_CLASS(GPreferenceManager, CmObject, 0);

namespace {

enum class StoreType { kInteger, kFloat, kString };

// Any value that is neither text nor float, such as a check box or menu value, is stored as its
// integer.
StoreType storeTypeOf(const UValue* value) {
  if (value->isKindOf("UStringValue")) return StoreType::kString;
  if (value->isKindOf("UFloatValue")) return StoreType::kFloat;
  return StoreType::kInteger;
}

// The value under key in the value's type, or only when the key is absent.
void writeValue(FDefaults& group, const char* key, UValue* value, bool onlyWhenAbsent) {
  switch (storeTypeOf(value)) {
    case StoreType::kString: {
      const char* text = static_cast<UStringValue*>(value)->getString().text();
      onlyWhenAbsent ? group.initString(key, text) : group.setString(key, text);
      break;
    }
    case StoreType::kFloat: {
      const double number = static_cast<UFloatValue*>(value)->getFloatValue();
      onlyWhenAbsent ? group.initFloat(key, number) : group.setFloat(key, number);
      break;
    }
    case StoreType::kInteger:
      onlyWhenAbsent ? group.initInt(key, value->getValue()) : group.setInt(key, value->getValue());
      break;
  }
}

// What is stored under key into value (its target hears it); missing: "", 0.0 or 0.
void readValue(const FDefaults& group, const char* key, UValue* value) {
  // The updating writers are used so that the value's target learns of what was read. A caller who
  // does not want that has to take the target off first, as GPreferenceValue::load does.
  switch (storeTypeOf(value)) {
    case StoreType::kString: {
      const char* text = group.getString(key);
      static_cast<UStringValue*>(value)->setStringUpdating(text ? text : "");
      break;
    }
    case StoreType::kFloat:
      static_cast<UFloatValue*>(value)->writeFloat(float(group.getFloatValue(key)));
      break;
    case StoreType::kInteger:
      value->writeValue(group.getIntValue(key));
      break;
  }
}

// The caller gets the one reference. Only the text kinds use the name; check boxes and buttons
// fall to the default.
UValue* makeKindValue(int32_t kind, const char* name) {
  switch (kind) {
    case GPreferenceValue::kTextEdit:
    case GPreferenceValue::kPassword:
      return new UStringValue(name);
    case GPreferenceValue::kOptionMenu:
    case GPreferenceValue::kValueBox:
    case GPreferenceValue::kSliderRange:
    case GPreferenceValue::kSliderFrame:
      return new UIntValue(0, 1000);
    default:
      return new UValue;
  }
}

// The masked text field of kind 7.
UView* makePasswordView(const URect& rect, UValue* value, const char* name) {
  return new UPasswordDisplay(rect, 0, value, name, -1);
}

int32_t metric(int index) { return schemeOrPlain(nullptr).getMetric(index); }

// "min", a slider, "max" and, when room is left, the name.
UView* makeSliderRange(const URect& rect, UValue* value, const char* name) {
  // With a spacing of 10, a width of 400 leaves 400 - 2 * 40 = 320 for the slider, which is over
  // 300: the slider is cut to 200 (40 to 240), "max" takes 250 to 280 and the name 290 to 400. A
  // width of 300 leaves 220, so the slider keeps it all (40 to 260), "max" ends at 300 and the
  // name is left out.
  const int32_t row = metric(3), s = metric(0);
  const int32_t width = rect.right - rect.left;
  auto* view = new UView(URect(rect.left, rect.top, rect.right, rect.top + row), name);
  auto* low = new ULabel(URect(0, 0, 30, row), "min", 0, 0);
  view->addSubView(low);
  int32_t sliderWidth = width - 2 * (30 + s);
  const bool nameFits = sliderWidth > 300;
  if (nameFits) sliderWidth = 200;
  int32_t x = 30 + s;
  view->addSubView(new USlider(URect(x, 0, x + sliderWidth, row), 0, value));
  x += sliderWidth + s;
  view->addSubView(new ULabel(URect(x, 0, x + 30, row), "max", 0, 0));
  x += 30 + s;
  if (nameFits) view->addSubView(new ULabel(URect(x, 0, width, row), name, 0, 0));
  return view;
}

// A frame titled with the name holding a slider and a display of the value.
UView* makeSliderFrame(const URect& rect, UValue* value, const char* name) {
  // Slider and display share one value, so the number shown follows the slider. With a row of 18,
  // a spacing of 10, a width of 300 and a display of 50, the frame is 56 high, both controls start
  // at 18 + 5 = 23, the slider spans 10 to 230 and the display 240 to 290.
  const int32_t row = metric(3), s = metric(0);
  const int32_t width = rect.right - rect.left, height = 2 * row + 2 * s;
  auto* view = new UView(URect(rect.left, rect.top, rect.right, rect.top + height), name);
  auto* frame = new UFrame(URect(0, 0, width, height), 0, name);
  view->addSubView(frame);
  const int32_t top = row + s / 2;
  const int32_t displayWidth = metric(4);
  frame->addSubView(new USlider(URect(s, top, width - 2 * s - displayWidth, top + row), 0, value));
  frame->addSubView(
      new UTextDisplay(URect(width - s - displayWidth, top, width - s, top + row), 0, value, "", 0));
  return view;
}

}  // namespace

// ---------------------------------------------------------------- GPreference

GPreference::GPreference(const GPreference& other)
    : GModel(other), sortKey_(other.sortKey_), group_(other.group_), key_(other.key_) {}

UView* GPreference::createView(const URect&) { return nullptr; }

void GPreference::bind(const char* group, const char* key) {
  group_.assign(group ? group : "");
  key_.assign(key ? key : "");
}

// Group and key are joined without a separator, so "Audio/" and "Rate" give "Audio/Rate", but
// "Audio" and "Rate" give "AudioRate". After setKey the group is empty and the name is the key
// alone. Without a key, out is left untouched.
bool GPreference::getStorageName(CmTextBase& out) const {
  if (key_.isEmpty()) return false;
  out.assign(group_);
  out.append(key_);
  return true;
}

// Null for a setting without a group or key, and possibly for a missing group when create is
// false, so callers test the result. Saving creates the group, loading does not.
FDefaults* GPreference::getStore(bool create) const {
  if (group_.isEmpty() || key_.isEmpty()) return nullptr;
  return FDefaultPool::global().getGroup(group_.text(), 0, create);
}

// Clearing the group also cuts the setting off from the defaults, since getStore needs both parts.
void GPreference::setKey(const char* key) {
  group_.assign("");
  key_.assign(key ? key : "");
}

// ---------------------------------------------------------------- GPreferenceValue

GPreferenceValue::GPreferenceValue() { init(0, nullptr, nullptr, 0, nullptr); }

GPreferenceValue::GPreferenceValue(int32_t kind, const char* name, UValue* value) {
  init(kind, name, nullptr, 0, value);
}

GPreferenceValue::GPreferenceValue(int32_t kind, const char* name, GPreferenceCallback callback,
                                   int32_t tag, UValue* value) {
  init(kind, name, callback, tag, value);
}

// Shared by the constructors. A given value's reference is taken over and released in the
// destructor; without one, a value that suits the kind is made.
void GPreferenceValue::init(int32_t kind, const char* name, GPreferenceCallback callback,
                            int32_t tag, UValue* value) {
  setName(name ? name : "");
  // A kind outside the known range becomes a check box, so the later switches meet only known
  // kinds.
  kind_ = (kind < kCheckBox || kind > kPassword) ? kCheckBox : kind;
  callback_ = callback;
  value_ = value ? value : makeKindValue(kind_, name);
  // Direction 0 asks the application to fill the value. This must happen before the clone below,
  // so that the default copy holds the application's state at construction and not an empty value.
  if (callback_) {
    value_->setTarget(this, tag, false);
    callback_(value_, 0);
  }
  // The default copy is what revertPage returns to. It reports to this object too, so a change
  // made to it is carried into value_ by update.
  defaultCopy_ = static_cast<UValue*>(value_->clone());
  defaultCopy_->setTarget(this, kDefaultTag, false);
}

GPreferenceValue::~GPreferenceValue() {
  for (UValue** value : {&pageCopy_, &defaultCopy_, &value_}) {
    if (!*value) continue;
    // A value supplied by the caller may aim at some other object, and that target is left alone.
    // Only a link to this object is cut, because others may keep the value alive after it is gone.
    if ((*value)->getTargetObject() == this) (*value)->setTarget(nullptr, (*value)->getTag(), false);
    (*value)->release();
    *value = nullptr;
  }
}

// Direction 0 lets the application write its state into the value, and direction 1 hands the
// value's state to the application. False means there is no callback, which tells GPrefBoolValue
// to write its flag itself.
bool GPreferenceValue::callBack(UValue* value, int32_t direction) {
  if (!callback_) return false;
  callback_(value, direction);
  return true;
}

// With detach, the receiver's target is taken off during the assignment and put back with its old
// tag, so the copy is not heard as a user's change. Without detach, the target hears it, which is
// how applyPage reaches the callback.
void GPreferenceValue::copyState(UValue* to, const UValue* from, bool detach) {
  if (!to || !from) return;
  CmObject* target = to->getTargetObject();
  const int32_t tag = to->getTag();
  const bool owned = (to->getFlags() & UValue::kOwnsTarget) != 0;
  detach = detach && !owned;  // detaching would release an owned target
  if (detach) to->setTarget(nullptr, tag, false);
  to->assign(*from);
  if (detach) to->setTarget(target, tag, false);
}

// Tells the three values apart by pointer, not by tag. The default copy changes value_ silently,
// while value_ itself passes its state to the application.
void GPreferenceValue::update(CmObject* sender, int32_t hint) {
  if (sender && sender == defaultCopy_) {
    copyState(value_, defaultCopy_, true);
  } else if (sender && sender == value_) {
    callBack(value_, 1);
  } else if (sender && sender == pageCopy_) {
    // A button acts at once, so its press goes straight to value_ and from there to the callback.
    // Edits of the other kinds wait in the page copy for applyPage.
    if (kind_ == kButton) copyState(value_, pageCopy_, false);
  } else {
    GPreference::update(sender, hint);
  }
}

// While a page is up, the state stored is what the page shows, even if it was never applied.
// Otherwise the application is asked for its current state first.
bool GPreferenceValue::storeState(FAttributeStore& attributes) {
  if (pageCopy_) return pageCopy_->storeState(attributes);
  callBack(value_, 0);
  return value_->storeState(attributes);
}

// While a page is up, only the page copy is restored, and the application hears nothing until
// applyPage. Without a page, the restored value goes to the application directly.
bool GPreferenceValue::restoreState(FAttributeStore& attributes) {
  if (pageCopy_) return pageCopy_->restoreState(attributes);
  const bool done = value_->restoreState(attributes);
  callBack(value_, 1);
  return done;
}

// Changes only what the page shows; the live value follows with applyPage. Buttons are left out
// here and in applyPage, since a press is already passed on in update.
void GPreferenceValue::revertPage() {
  if (pageCopy_ && kind_ != kButton) copyState(pageCopy_, defaultCopy_, false);
}

void GPreferenceValue::applyPage() {
  if (pageCopy_ && kind_ != kButton) copyState(value_, pageCopy_, false);
}

// The page copy is made once and reused if the view is built again before releaseView. The live
// value is first refreshed from the application, so the page opens with the current state. The row
// kinds take their height from the metrics and ignore the bottom of rect.
UView* GPreferenceValue::createView(const URect& rect) {
  if (!pageCopy_) {
    pageCopy_ = static_cast<UValue*>(value_->clone());
    pageCopy_->setTarget(this, kPageTag, false);
  }
  callBack(value_, 0);
  // For a button the target is off during the copy; otherwise update would take the filling of the
  // page copy for a press and run the button's action.
  copyState(pageCopy_, value_, kind_ == kButton);
  setOnPage(true);

  const char* name = getName().text();
  const int32_t row = metric(3);
  const URect line(rect.left, rect.top, rect.right, rect.top + row);
  UView* view = nullptr;
  switch (kind_) {
    case kCheckBox:
      view = new UCheckBox(URect(rect.left, rect.top, rect.right, rect.top + metric(9)), pageCopy_, name);
      break;
    case kTextEdit:
      view = new UTextEdit(line, 0, pageCopy_, name, -1);
      break;
    case kOptionMenu:
      view = new UOptionMenu(line, 0x10001, pageCopy_, name, 0);
      break;
    case kValueBox:
      view = new UValueBox(line, 0, pageCopy_, name, -1);
      break;
    case kSliderRange:
      view = makeSliderRange(rect, pageCopy_, name);
      break;
    case kSliderFrame:
      view = makeSliderFrame(rect, pageCopy_, name);
      break;
    case kButton:
      view = new UTextButton(URect(rect.left, rect.top, rect.left + metric(2), rect.top + metric(1)), 0,
                             pageCopy_, name);
      break;
    case kPassword:
      view = makePasswordView(line, pageCopy_, name);
      break;
    default:
      break;
  }
  // The class is checked as well as the kind, because the cast to UTextDisplay is unchecked.
  if (view && !unit_.isEmpty() && (kind_ == kTextEdit || kind_ == kValueBox || kind_ == kPassword) &&
      view->isKindOf("UTextDisplay"))
    static_cast<UTextDisplay*>(view)->setUnitText(unit_.text());
  return view;
}

// Whatever was not applied is lost here. The target goes first, since controls that still hold the
// page copy must not report to this object any more.
void GPreferenceValue::releaseView() {
  if (pageCopy_) {
    pageCopy_->setTarget(nullptr, kPageTag, false);
    pageCopy_->release();
    pageCopy_ = nullptr;
  }
  setOnPage(false);
}

// The application is asked for its current state before writing, so a change it made without
// telling the value is stored too. An unbound setting writes nothing.
void GPreferenceValue::store(bool onlyWhenAbsent) {
  FDefaults* store = getStore(true);
  if (!store) return;
  callBack(value_, 0);
  writeValue(*store, getKey().text(), value_, onlyWhenAbsent);
}

// Writes the current state only when the key is absent, so a setting stored by an earlier run
// survives. It does not read the stored one; that is left to load.
void GPreferenceValue::bind(const char* group, const char* key) {
  GPreference::bind(group, key);
  store(true);
}

void GPreferenceValue::save() { store(false); }

// Without a group nothing changes. Without a callback the stored state goes straight into value_.
void GPreferenceValue::load() {
  FDefaults* store = getStore(false);
  if (!store) return;
  if (!callback_) {
    readValue(*store, getKey().text(), value_);
    return;
  }
  // What was read reaches the application through the callback, then comes back from it.
  auto* read = static_cast<UValue*>(value_->clone());
  // The clone keeps the tag, by which a callback can tell settings apart, but has no target. With
  // one, reading into it would send a notice to this object.
  read->setTarget(nullptr, value_->getTag(), false);
  readValue(*store, getKey().text(), read);
  callback_(read, 1);
  read->release();
  // The application may have adjusted or refused what it was given, so value_ takes what it now
  // holds rather than what was read.
  callback_(value_, 0);
}

// Moves a check box or menu to its next state without a page. It returns the state reached, or -1
// for other kinds and while a page is up, when the page copy is the one being edited.
int32_t GPreferenceValue::step() {
  if (pageCopy_ || (kind_ != kCheckBox && kind_ != kOptionMenu)) return -1;
  const int32_t now = value_->getValue();
  // Past the maximum it starts again at the minimum: with a range of 0 to 2, 1 goes to 2 and 2
  // goes to 0.
  value_->writeValue(now >= value_->getMax() ? value_->getMin() : now + 1);
  return value_->getValue();
}

// ---------------------------------------------------------------- GPrefBoolValue

GPrefBoolValue::GPrefBoolValue(const char* name, bool* flag)
    : GPreferenceValue(kCheckBox, name, nullptr), flag_(flag ? flag : &ownFlag_) {
  // The base constructor could not know the flag, so the default copy and the value are both set
  // from it here. A caller's flag is used in place and has to outlive this object; without one the
  // object's own flag serves.
  getDefaultCopy()->setValue(*flag_ ? 1 : 0);
  getValue()->setValue(*flag_ ? 1 : 0);
  // The base sets this target only when there is a callback. It is needed here without one too, as
  // update is what carries the value into the flag.
  getValue()->setTarget(this, 0, false);
}

// Without a callback a change of the value goes into the flag; with one, the flag is left to the
// callback.
void GPrefBoolValue::update(CmObject* sender, int32_t hint) {
  if (sender && sender == getValue()) {
    if (!callBack(getValue(), 1)) *flag_ = getValue()->getValue() != 0;
    return;
  }
  GPreferenceValue::update(sender, hint);
  // The default copy reaches the value with its target off: the bool follows here.
  if (sender && sender == getDefaultCopy() && !getCallback()) *flag_ = getValue()->getValue() != 0;
}

// The flag, not the value, is the live state here, because the application may change it directly.
// A page that is up comes first.
bool GPrefBoolValue::storeState(FAttributeStore& attributes) {
  const int32_t state = getPageCopy() ? getPageCopy()->getValue() : (*flag_ ? 1 : 0);
  return attributes.setInt("State", state);
}

bool GPrefBoolValue::restoreState(FAttributeStore& attributes) {
  int32_t state = 0;
  // A missing entry counts as success and leaves everything as it was.
  if (!attributes.getInt32("State", state)) return true;
  if (getPageCopy()) {
    getPageCopy()->setValue(state);
  } else {
    *flag_ = state != 0;
    getValue()->setValue(*flag_ ? 1 : 0);
  }
  return true;
}

UView* GPrefBoolValue::createView(const URect& rect) {
  // The application may have changed the flag since the last notice, so the value is refreshed
  // before the base class copies it to the page.
  getValue()->setValue(*flag_ ? 1 : 0);
  return GPreferenceValue::createView(rect);
}

// Calls GPreference::bind and not the direct base's, which would store from value_. The flag is
// what counts, and it is written only when the key is absent.
void GPrefBoolValue::bind(const char* group, const char* key) {
  GPreference::bind(group, key);
  if (FDefaults* store = getStore(true)) store->initInt(getKey().text(), *flag_ ? 1 : 0);
}

void GPrefBoolValue::save() {
  if (FDefaults* store = getStore(true)) store->setInt(getKey().text(), *flag_ ? 1 : 0);
}

// Writes the flag first and then brings the value into line with it. An existing stored 0 gives
// false and any other number true.
void GPrefBoolValue::load() {
  FDefaults* store = getStore(false);
  if (!store) return;
  int32_t state = 0;
  store->getInt(getKey().text(), state);
  *flag_ = state != 0;
  getValue()->setValue(*flag_ ? 1 : 0);
}

// ---------------------------------------------------------------- GPathPreference

GPathPreference::GPathPreference(const char* name, FNPath* path) : GPreference(name ? name : "") {
  // A given path is shared with the caller and later changed in place, so the caller sees applied
  // and loaded paths in its own object. The separate copy in original_ keeps the starting path for
  // revertPage.
  if (path) path->addRef();
  path_ = path ? path : new FNPath;
  original_ = new FNPath(*path_);
}

GPathPreference::~GPathPreference() {
  original_->release();
  path_->release();
}

bool GPathPreference::storeState(FAttributeStore& attributes) {
  if (selector_) selector_->applyText();  // what is typed, even before its notice arrived
  // An open page has precedence: what the selector shows is stored, even if it was not applied.
  if (FNPath* shown = selectorPath()) return shown->storeState(attributes);
  return path_->storeState(attributes);
}

// With a page up, only the selector's path is restored, and its field has to be refreshed because
// the path changes underneath it. path_ then waits for applyPage.
bool GPathPreference::restoreState(FAttributeStore& attributes) {
  if (FNPath* shown = selectorPath()) {
    const bool done = shown->restoreState(attributes);
    refreshSelector();
    return done;
  }
  return path_->restoreState(attributes);
}

// Unlike a value setting, this puts path_ itself back at once, and then also the selector's copy
// if a page is up.
void GPathPreference::revertPage() {
  *path_ = *original_;
  if (FNPath* shown = selectorPath()) {
    *shown = *original_;
    refreshSelector();
  }
}

void GPathPreference::applyPage() {
  if (selector_) selector_->applyText();  // what is typed, even before its notice arrived
  if (FNPath* shown = selectorPath()) *path_ = *shown;
}

// The selector is made with the label above the field, hence a height of two rows. It browses for
// a file or a folder according to the kind path_ has now.
UView* GPathPreference::createView(const URect& rect) {
  const uint32_t options =
      UPathSelectorView::kLabelAbove | (path_->isFile() ? UPathSelectorView::kFileKind : 0u);
  // The selector edits this copy, so typing and browsing leave path_ alone until applyPage.
  auto* shown = new FNPath(*path_);
  selector_ = new UPathSelectorView(URect(rect.left, rect.top, rect.right, rect.top + 2 * metric(3)),
                                    options, shown, getName().text(), translateText("Browse..."),
                                    nullptr);
  shown->release();  // the selector holds its own
  selector_->updateText();
  setOnPage(true);
  return selector_;
}

// Null without a page or when the selector holds a path of another class, so callers fall back to
// path_.
FNPath* GPathPreference::selectorPath() const {
  FPath* shown = selector_ ? selector_->getFPath() : nullptr;
  return shown && shown->isKindOf("FNPath") ? static_cast<FNPath*>(shown) : nullptr;
}

void GPathPreference::refreshSelector() {
  if (selector_) selector_->updateText();
}

// The view was handed out by createView and is not released here. Only the pointer is dropped,
// which has to happen before the view is used no more, since the other methods go through it.
void GPathPreference::releaseView() {
  selector_ = nullptr;
  setOnPage(false);
}

// Stores a path only when none of this class is there yet, so an earlier choice survives. A clone
// is stored, so later changes to path_ reach the defaults only through save.
void GPathPreference::bind(const char* group, const char* key) {
  GPreference::bind(group, key);
  FDefaults* store = getStore(true);
  if (store && !store->getObject(getKey().text(), "FNPath"))
    store->setObject(getKey().text(), CmRef<CmObject>::adopt(path_->clone()));
}

void GPathPreference::save() {
  if (FDefaults* store = getStore(true))
    store->setObject(getKey().text(), CmRef<CmObject>::adopt(path_->clone()));
}

void GPathPreference::load() {
  FDefaults* store = getStore(false);
  if (!store) return;
  // Without a stored path the current one stays. The content is copied, so path_ remains the
  // object shared with the caller.
  if (CmObject* stored = store->getObject(getKey().text(), "FNPath")) *path_ = *static_cast<FNPath*>(stored);
}

// ---------------------------------------------------------------- GPreferenceManager

namespace {

GPreferenceManager* gManager = nullptr;

void loadAllPreferences() {
  // The pool callbacks stay registered after a manager is destroyed, so there may be none when
  // they run.
  if (gManager) gManager->loadAll();
}

void saveAllPreferences() {
  if (gManager) gManager->saveAll();
}

// The entry's own name, else its object's name.
const char* entryName(const GTreeEntry* entry) {
  if (const char* own = entry->getOwnName()) return own;
  CmObject* data = entry->getData();
  if (data && data->isKindOf("GModel")) return static_cast<GModel*>(data)->getName().text();
  return "";
}

// Every preference below entry, depth first.
template <typename Visit>
void forEachPreference(GTreeEntry* entry, const Visit& visit) {
  // The entry itself is not visited, only what lies below it, and null is accepted. visit must not
  // remove the entry it is called for, since the walk goes on from that entry to its children and
  // siblings.
  for (GTreeEntry* child = entry ? entry->firstChild() : nullptr; child; child = child->nextSibling()) {
    CmObject* data = child->getData();
    if (data && data->isKindOf("GPreference")) visit(static_cast<GPreference*>(data));
    forEachPreference(child, visit);
  }
}

}  // namespace

GPreferenceManager::GPreferenceManager() {
  tree_ = new GTree(kTreeName, nullptr, GTree::kTakeDataReference);
  // A second manager works on its own tree but is not reached by get or by the pool callbacks
  // while the first exists.
  if (!gManager) gManager = this;
  // A static initializer runs once in the process, so creating further managers does not register
  // the callbacks again.
  static const bool registered = (FDefaultPool::addStartupCallback(&loadAllPreferences),
                                  FDefaultPool::addSaveCallback(&saveAllPreferences), true);
  (void)registered;
}

// Only the global manager clears the global pointer; destroying another one leaves it in place.
GPreferenceManager::~GPreferenceManager() {
  if (gManager == this) gManager = nullptr;
  tree_->release();
}

GPreferenceManager* GPreferenceManager::get() { return gManager; }

// Walks a list of names ended by null, one level per name; a null or empty list gives the root.
// Among children of the same name the first wins. Without create, the first missing name ends the
// walk with null.
GTreeEntry* GPreferenceManager::findCategory(const char* const* path, bool create) {
  GTreeEntry* entry = tree_->getRoot();
  for (; path && *path && entry; ++path) {
    GTreeEntry* found = nullptr;
    for (GTreeEntry* child = entry->firstChild(); child && !found; child = child->nextSibling())
      if (std::strcmp(entryName(child), *path) == 0) found = child;
    if (!found && create) found = tree_->addNamedEntry(entry, *path, -1);
    entry = found;
  }
  return entry;
}

// Takes over the caller's reference in every case: the tree keeps it on success, and it is
// released here on failure. Missing categories on the path are created, and they remain even if
// adding the entry fails.
bool GPreferenceManager::addPreference(GPreference* preference, const char* const* path,
                                       const char* sortKey) {
  if (!preference) return false;
  GTreeEntry* category = findCategory(path, true);
  GTreeEntry* entry =
      category ? tree_->addEntry(category, preference, preference->getName().text(), -1) : nullptr;
  if (!entry) {
    preference->release();
    return false;
  }
  // findFocusIndex skips entries that are not folders, so settings with a view do not take up a
  // position there.
  if (preference->hasView()) entry->setFlag(GTreeEntry::kFolder, false);
  if (sortKey) preference->setSortKey(sortKey);
  return true;
}

// Splits the path at slashes and drops empty parts, so "/Audio//Input/" gives "Audio" and "Input".
// A null or empty path adds the setting at the root.
bool GPreferenceManager::addPreferenceAt(GPreference* preference, const char* path,
                                         const char* sortKey) {
  std::vector<std::string> names;
  for (const char* p = path ? path : ""; *p;) {
    const char* end = std::strchr(p, '/');
    const size_t length = end ? size_t(end - p) : std::strlen(p);
    if (length) names.emplace_back(p, length);
    p += length + (end ? 1 : 0);
  }
  std::vector<const char*> list;
  // The pointers are taken only after all names are in place, since a growing vector moves its
  // strings and would leave earlier pointers dangling.
  for (const std::string& name : names) list.push_back(name.c_str());
  list.push_back(nullptr);
  return addPreference(preference, list.data(), sortKey);
}

// The root is not a setting, so an empty path gives null, as does a category without data. The
// object is borrowed from the tree.
CmObject* GPreferenceManager::findPreference(const char* const* path) {
  GTreeEntry* entry = findCategory(path, false);
  return entry && entry != tree_->getRoot() ? entry->getData() : nullptr;
}

// Takes only the direct children that carry data, not deeper levels. The result tells whether the
// container holds anything, including what was in it before the call.
bool GPreferenceManager::collect(const char* const* path, CmContainer& container) {
  if (GTreeEntry* category = findCategory(path, false))
    for (GTreeEntry* child = category->firstChild(); child; child = child->nextSibling())
      if (CmObject* data = child->getData()) container.add(data);
  return !container.isEmpty();
}

void GPreferenceManager::loadAll() {
  forEachPreference(tree_->getRoot(), [](GPreference* preference) { preference->load(); });
}

void GPreferenceManager::saveAll() {
  forEachPreference(tree_->getRoot(), [](GPreference* preference) { preference->save(); });
}

// Settings without an open page are skipped, as there is nothing edited to carry over.
void GPreferenceManager::applyAllPages(CmObject*) {
  forEachPreference(tree_->getRoot(), [](GPreference* preference) {
    if (preference->isOnPage()) preference->applyPage();
  });
}

// Gives the position of a folder entry, counted depth first from 0, or -1 when the path is empty
// or not found. With folders Audio, its child Input, and Video, "Audio-Input" gives 1 and "Video"
// gives 2.
int32_t GPreferenceManager::findFocusIndex(const char* path) const {
  if (!path || !*path) return -1;
  int32_t position = 0;
  int32_t found = -1;
  CmText entryPath;
  const auto visit = [&](const auto& self, GTreeEntry* entry) -> void {
    for (GTreeEntry* child = entry->firstChild(); child && found < 0; child = child->nextSibling()) {
      if (!child->isFolder()) continue;
      entryPath.assign(entryName(child));
      // Builds the full name from the entry upward, putting each parent in front, and leaves out
      // the root.
      for (GTreeEntry* up = child->getParentEntry(); up && up != tree_->getRoot(); up = up->getParentEntry()) {
        CmText joined(entryName(up));
        joined.append("-");
        joined.append(entryPath);
        entryPath.assign(joined);
      }
      // A folder with neither data nor children cannot be the result but still counts as a
      // position.
      if ((child->getData() || child->hasChildren()) && entryPath.compare(path) == 0) {
        found = position;
        return;
      }
      // Counted before going down, so a parent comes before its children. Once found is set, the
      // loop conditions end the search on every level.
      ++position;
      self(self, child);
    }
  };
  visit(visit, tree_->getRoot());
  return found;
}

// The editor is created by its registered name, so false means that no such class is registered.
// True says only that the editor ran, not how it was closed.
bool GPreferenceManager::runEditor(const char* path) {
  CmObject* editor = CmClassRegistry::createObject("GPreferenceEditor");
  if (!editor) return false;
  FMessage setup(kEditorSetup);
  setup.setObject("Tree", tree_, false);
  setup.setInt64("FocusIndex", findFocusIndex(path));
  // The editor gets its tree and starting position before the modal run begins, because runModal
  // returns only when the run is over.
  editor->notify(setup);
  FModalSeam::instance().runModal(editor);
  editor->release();
  return true;
}
