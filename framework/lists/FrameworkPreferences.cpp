/*
 * Builds the framework's own preference entries and puts them under translated page paths in the
 * preference manager. Two are option menus over a string list, whose callbacks carry the chosen
 * index between the menu and global state; the others are a flag and a page object. The install
 * function only hands over entry points: registration happens when a hook or registrar runs, and
 * adds nothing unless the manager exists by then.
 */
#include "framework/lists/FrameworkPreferences.h"

#include <string>
#include <vector>

#include "framework/app/Translation.h"
#include "framework/base/Hooks.h"
#include "framework/base/ModalSeam.h"
#include "framework/editing/EditModifiers.h"
#include "framework/lists/EditModifierPage.h"
#include "framework/lists/Preferences.h"
#include "framework/views/KnobMode.h"
#include "framework/views/values/StringListValue.h"

namespace {

constexpr int32_t kLanguageTag = 1000;

// Direction 0 loads the current state into the value; other directions apply the value to the
// state. mouseModeCallback keeps the same convention.
void languageCallback(UValue* value, int32_t direction) {
  if (direction == 0)
    value->setValue(UTranslationTable::get().languageIndex());
  else
    UTranslationTable::get().setLanguageByIndex(value->getValue());
}

void mouseModeCallback(UValue* value, int32_t direction) {
  if (direction == 0)
    value->setValue(getValueBoxMouseMode());
  else
    setValueBoxMouseMode(value->getValue());
}

// The preference added to the manager at the path, or null (released) without one.
GPreferenceValue* addTo(GPreferenceValue* preference, const char* const* path, const char* sortKey) {
  // Consumes the caller's creation reference when there is no manager, so the preference must not
  // be touched after a null answer.
  GPreferenceManager* manager = GPreferenceManager::get();
  if (!manager) {
    preference->release();
    return nullptr;
  }
  return manager->addPreference(preference, path, sortKey) ? preference : nullptr;
}

// The registration's result is dropped, so the hook answers true even when no manager was there to
// add to.
bool languageHook() {
  registerLanguagePreference();
  return true;
}

bool mouseModeHook() {
  registerMouseModePreference();
  return true;
}

void popupToolboxRegistrar(bool* flag) { registerPopupToolboxPreference(flag); }

void editModifierPageRegistrar() { registerEditModifierPagePreference(); }

}  // namespace

GPreferenceValue* registerLanguagePreference() {
  if (!GPreferenceManager::get()) return nullptr;
  std::vector<std::string> names;
  UTranslationTable::get().languageChoices(names);
  auto* value = new UStringListValue;
  // The callback passes the value on as a language index, so the names must stay in the order
  // languageChoices gave them.
  for (const std::string& name : names) value->addString(name.c_str());
  auto* preference = new GPreferenceValue(GPreferenceValue::kOptionMenu, translateText("Language"),
                                          &languageCallback, kLanguageTag, value);
  const char* path[] = {translateText("General"), nullptr};
  return addTo(preference, path, "a language");
}

GPreferenceValue* registerMouseModePreference() {
  if (!GPreferenceManager::get()) return nullptr;
  auto* value = new UStringListValue;
  // A text's place in this list becomes the mode number in mouseModeCallback; reordering the texts
  // would relabel the modes.
  for (const char* text : {"Text Input on Left-Click", "Increment/Decrement on Left/Right-Click",
                           "Increment/Decrement on Left-Click and Drag"})
    value->addString(translateText(text));
  auto* preference = new GPreferenceValue(GPreferenceValue::kOptionMenu,
                                          translateText("Value Box/Time Control Mode"),
                                          &mouseModeCallback, 0, value);
  // The binding key is untranslated, unlike title and path, so it stays the same in every
  // language.
  preference->bind("UValueBox", "Mouse Mode");
  const char* path[] = {translateText("Editing"), translateText("Controls"), nullptr};
  return addTo(preference, path, nullptr);
}

GPreferenceValue* registerPopupToolboxPreference(bool* flag) {
  if (!GPreferenceManager::get()) return nullptr;
  auto* preference = new GPrefBoolValue(translateText("Popup Toolbox on right Click"), flag);
  preference->bind("GEditor", "Popup Toolbox");
  const char* path[] = {translateText("Editing"), translateText("Tools"), nullptr};
  return addTo(preference, path, nullptr);
}

bool registerEditModifierPagePreference() {
  GPreferenceManager* manager = GPreferenceManager::get();
  if (!manager) return false;
  const char* path[] = {translateText("Editing"), nullptr};
  return manager->addPreference(new GEditModifierPreference, path, nullptr);
}

void installFrameworkPreferenceHooks() {
  // Function-local statics are constructed on the first call only, which keeps a repeated call
  // from installing the hooks twice.
  static FInitializer language(&languageHook, "UTranslator");
  static FInitializer mouseMode(&mouseModeHook, "UValueBox");
  GEditModifierPool::setPageRegistrar(&editModifierPageRegistrar);
  setPopupToolboxRegistrar(&popupToolboxRegistrar);
}
