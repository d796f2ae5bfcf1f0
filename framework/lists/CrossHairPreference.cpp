/*
 * Keeps the cross-hair cursor settings in step with their editor, the stored preference state, a
 * defaults group and a toggle command. The settings in crossHairSettings() are what these paths
 * share; the editor values are separate copies, made on first request, which applyEditorValues
 * writes to the settings. One index selects a setting, its keys and its editor value, so loading,
 * saving and applying are loops over the same table. Registration creates a single preference,
 * which also handles command and colour cell messages.
 */
#include "framework/lists/CrossHairPreference.h"

#include <cerrno>
#include <cstdlib>

#include "framework/app/Action.h"
#include "framework/app/CommandManager.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/base/Persistence.h"
#include "framework/base/Text.h"
#include "framework/controls/Control.h"
#include "framework/editing/CrossHair.h"
#include "framework/io/Defaults.h"
#include "framework/io/Message.h"
#include "framework/skin/Wizard.h"
#include "framework/views/Colors.h"
#include "framework/views/View.h"

// ---------------------------------------------------------------- UMaskWidthValue

void UMaskWidthValue::getText(CmTextBase& text) { text.format("%d", 2 * getValue() - 1); }

// Turns a displayed odd width back into the stored step: 5 gives 3, and 4 gives 2, which getText
// then shows as 3. Text without a leading number or beyond 1000 either way leaves the value as it
// was; characters after the number are ignored.
void UMaskWidthValue::setText(const char* text) {
  if (!text) return;
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it, so an older ERANGE would reject good
  // input.
  errno = 0;
  const long n = std::strtol(text, &end, 10);
  if (end == text || errno == ERANGE || n < -1000 || n > 1000) return;
  setValue(int32_t((n - 1) / 2 + 1));
}

// ---------------------------------------------------------------- CrossHairCursorPreference

namespace {

// Per editor value: its name, the preference-state key and the defaults-store entry.
struct SettingKeys {
  const char* valueName;
  const char* stateKey;
  const char* defaultsKey;
};

// Rows are reached by ValueIndex, so their order must follow that enum. Stored data is found by
// these strings; after a change of key, settings saved earlier are no longer found.
const SettingKeys kKeys[CrossHairCursorPreference::kValueCount] = {
    {"enabled", "Enabled", "Show Cursor"},
    {"maskWidth", "MaskWidth", "Mask Width"},
    {"maskColor", "UserMaskColor", "Mask Color"},
    {"lineColor", "UserLineColor", "Line Color"},
    {"lineStyle", "LineStyle", "Line Style"},
};

int64_t settingOf(int index) {
  const UCrossHairSettings& s = crossHairSettings();
  switch (index) {
    case CrossHairCursorPreference::kEnabled: return s.enabled ? 1 : 0;
    case CrossHairCursorPreference::kMaskWidth: return s.maskWidth;
    case CrossHairCursorPreference::kMaskColor: return s.maskColor;
    case CrossHairCursorPreference::kLineColor: return s.lineColor;
    default: return s.lineStyle;
  }
}

// Stored numbers come from outside: the width is held to 1..3, colours to 24 bits.
void setSetting(int index, int64_t value) {
  UCrossHairSettings& s = crossHairSettings();
  switch (index) {
    case CrossHairCursorPreference::kEnabled: s.enabled = value != 0; break;
    case CrossHairCursorPreference::kMaskWidth: s.maskWidth = clampCrossHairMaskWidth(value); break;
    case CrossHairCursorPreference::kMaskColor: s.maskColor = uint32_t(value) & 0xFFFFFF; break;
    case CrossHairCursorPreference::kLineColor: s.lineColor = uint32_t(value) & 0xFFFFFF; break;
    default: s.lineStyle = int32_t(value); break;
  }
}

// The helpers below cast to UColorValue on this answer, so it must agree with the types made in
// getValue.
bool isColor(int index) {
  return index == CrossHairCursorPreference::kMaskColor || index == CrossHairCursorPreference::kLineColor;
}

// An editor value's setting form (colours as 0x00RRGGBB).
int64_t valueSetting(int index, UValue& value) {
  if (isColor(index)) return static_cast<UColorValue&>(value).getColor().toRGB();
  return value.getValue();
}

void setValueFromSetting(int index, UValue& value, int64_t setting) {
  if (isColor(index))
    static_cast<UColorValue&>(value).setColor(UColor::UColorFromRGB(uint32_t(setting)));
  else
    value.setValue(int32_t(setting));
}

CrossHairCursorPreference*& registered() {
  static CrossHairCursorPreference* preference = nullptr;
  return preference;
}

}  // namespace

CrossHairCursorPreference::CrossHairCursorPreference()
    : GPreference("Cross Hair Cursor"), provider_(*this) {
  GCommandManager::get().addHandler(this);
}

CrossHairCursorPreference::~CrossHairCursorPreference() {
  // The manager is asked for through instance and checked, so the destructor also works when there
  // is none.
  if (GCommandManager* manager = GCommandManager::instance()) manager->removeHandler(this);
  for (UValue*& value : values_) {
    if (value) value->release();
    value = nullptr;
  }
}

UValue* CrossHairCursorPreference::getValue(ValueIndex index) {
  // A value is made on first request and kept, so later calls answer the same object, lent by the
  // preference. A new one does not yet hold the current setting; loadEditorValues fills it.
  if (index < 0 || index >= kValueCount) return nullptr;
  if (!values_[index]) {
    UValue* value = nullptr;
    switch (index) {
      case kEnabled: value = new UValue; break;
      case kMaskWidth: value = new UMaskWidthValue; break;
      case kMaskColor:
      case kLineColor: value = new UColorValue; break;
      default: value = new UIntValue(0, 1); break;
    }
    value->setTarget(this, int32_t(index), false);
    values_[index] = value;
  }
  return values_[index];
}

UValue* CrossHairCursorPreference::findValue(const char* name) {
  for (int i = 0; i < kValueCount; ++i)
    if (cmNameEquals(name, kKeys[i].valueName)) return getValue(ValueIndex(i));
  return nullptr;
}

void CrossHairCursorPreference::loadEditorValues() {
  for (int i = 0; i < kValueCount; ++i)
    if (values_[i]) setValueFromSetting(i, *values_[i], settingOf(i));
}

// An editor value, where one exists, wins over the setting, so edits not yet applied are stored
// too.
bool CrossHairCursorPreference::storeState(FAttributeStore& attributes) {
  for (int i = 0; i < kValueCount; ++i)
    attributes.setInt(kKeys[i].stateKey, values_[i] ? valueSetting(i, *values_[i]) : settingOf(i));
  return true;
}

// Writes straight to the settings, leaves those without a stored key alone, then refreshes the
// editor so that it does not show old values.
bool CrossHairCursorPreference::restoreState(FAttributeStore& attributes) {
  for (int i = 0; i < kValueCount; ++i) {
    int64_t value = 0;
    if (attributes.getInt64(kKeys[i].stateKey, value)) setSetting(i, value);
  }
  loadEditorValues();
  return true;
}

// Changes the editor values only, making those that do not exist yet; the settings follow with
// applyEditorValues. The numbers stand in ValueIndex order, and the mask width 2 reads as 3 in the
// editor text.
void CrossHairCursorPreference::resetEditorValues() {
  const int64_t resets[kValueCount] = {0, 2, 0xAAFFAA, UColor::UColorPredefined(0).toRGB(), 2};
  for (int i = 0; i < kValueCount; ++i) setValueFromSetting(i, *getValue(ValueIndex(i)), resets[i]);
}

void CrossHairCursorPreference::applyEditorValues() {
  for (int i = 0; i < kValueCount; ++i)
    if (values_[i]) setSetting(i, valueSetting(i, *values_[i]));
}

UView* CrossHairCursorPreference::createEditorView(const UPoint& point) {
  UIWizard* wizard = UIWizard::instance();
  UView* view = wizard ? wizard->createViewFromTemplate(kTemplate, &provider_, nullptr) : nullptr;
  if (!view) return nullptr;
  // Must follow the creation of the view, as it fills only the values that exist by then.
  loadEditorValues();
  const URect& frame = view->getFrameRect();
  view->setFrameRect(URect(point, frame.getWidth(), frame.getHeight()), false);
  return view;
}

UView* CrossHairCursorPreference::createView(const URect& rect) {
  return createEditorView(UPoint(rect.left, rect.top));
}

bool CrossHairCursorPreference::getPath(CmTextBase& path) const {
  path.assign("Cross Hair Cursor");
  return true;
}

// Saves the applied settings, unlike storeState, which prefers the editor values.
void CrossHairCursorPreference::saveDefaults() {
  FDefaults* group = FDefaultPool::global().getGroup(kDefaultsGroup, 0, true);
  if (!group) return;
  for (int i = 0; i < kValueCount; ++i) group->setInt(kKeys[i].defaultsKey, int32_t(settingOf(i)));
}

void CrossHairCursorPreference::loadDefaults() {
  // Reading does not create the group; without one the settings stay and only the editor is
  // refreshed.
  if (FDefaults* group = FDefaultPool::global().getGroup(kDefaultsGroup, 0, false)) {
    for (int i = 0; i < kValueCount; ++i) {
      int64_t value = 0;
      if (group->getInt64(kKeys[i].defaultsKey, value)) setSetting(i, value);
    }
  }
  loadEditorValues();
}

int CrossHairCursorPreference::notify(FMessage& message) {
  // CanInterpret only checks that the action names this command and answers 1; Interpret also
  // flips the setting.
  const bool interpreting = message.isName("Interpret");
  if (interpreting || message.isName("CanInterpret")) {
    CmObject* object = message.getObject("Action");
    if (!object || !object->isKindOf("GAction")) return 0;
    auto* action = static_cast<GAction*>(object);
    if (!action->getCategory().equalsText(kCategory) || !action->getName().equalsText(kCommand))
      return 0;
    if (interpreting) {
      setCrossHairEnabled(!isCrossHairEnabled());
      // An existing editor value must follow the toggle, or the next applyEditorValues would undo
      // it.
      if (values_[kEnabled]) values_[kEnabled]->setValue(isCrossHairEnabled() ? 1 : 0);
    }
    return 1;
  }
  if (message.isName("ColorCell Selected")) {
    CmObject* cell = message.getObject("ColorCell");
    if (!cell || !cell->isKindOf("UControl")) return 0;
    UValue* value = static_cast<UControl*>(cell)->getValue();
    if (value && value->isKindOf("UColorValue")) selectColor(value);
    return 1;
  }
  return 0;
}

// The caller must have checked that the value is a UColorValue, as the cast does not. The selector
// is made by class name, offered the present colour, run modally and asked for its choice only
// after kOk; a reply without a colour leaves the value as it was.
void CrossHairCursorPreference::selectColor(UValue* value) {
  CmObject* selector = CmClassRegistry::createObject("UColorSelector");
  if (!selector) return;
  auto* colorValue = static_cast<UColorValue*>(value);
  FMessage offer("Set Color");
  offer.setInt64("Color", colorValue->getColor().toRGB());
  selector->notify(offer);
  if (FModalSeam::instance().runModal(selector) == FModalSeam::kOk) {
    FMessage chosen("Get Color");
    if (selector->notify(chosen) > 0 && chosen.hasAttribute("Color"))
      colorValue->setColor(UColor::UColorFromRGB(uint32_t(chosen.getInt64("Color")) & 0xFFFFFF));
  }
  selector->release();
}

// Calling again answers the same preference. The first call leaves two references: the one from
// creation, held by the static pointer, and one for the manager, if there is a manager.
CrossHairCursorPreference* registerCrossHairCursorPreference(const char* categoryPath) {
  GCommandManager::get().findOrCreateCommand(CrossHairCursorPreference::kCategory,
                                             CrossHairCursorPreference::kCommand,
                                             "Show Cross Hair Cursor");
  CrossHairCursorPreference*& preference = registered();
  if (preference) return preference;
  preference = new CrossHairCursorPreference;
  if (GPreferenceManager* manager = GPreferenceManager::get()) {
    preference->addRef();  // the manager's
    manager->addPreferenceAt(preference, categoryPath, nullptr);
  }
  return preference;
}

// Gives up just the registration's own reference; while the manager holds one, the preference
// lives on and stays a command handler.
void unregisterCrossHairCursorPreference() {
  CrossHairCursorPreference*& preference = registered();
  if (preference) preference->release();
  preference = nullptr;
}
