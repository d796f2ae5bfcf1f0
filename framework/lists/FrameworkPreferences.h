// The framework's own preferences, added to the one GPreferenceManager when it exists: "Language"
// (page "General"), the value boxes' "Mouse Mode" ("Editing" / "Controls"), the edit-modifier
// page ("Editing") and "Popup Toolbox" ("Editing" / "Tools"). The lists library's registration
// installs the start-up hooks and the editing library's registrars that call these.
#pragma once

#include <cstdint>

class GPreferenceValue;

// Each answers the preference added (lent; the manager owns it), or null without a manager.
// The list preference "Language" (kind 2, tag 1000, sort key "a language"): the translation
// table's languages; a choice goes to setLanguageByIndex.
GPreferenceValue* registerLanguagePreference();
// "Value Box/Time Control Mode" (kind 2) on the "UValueBox" / "Mouse Mode" key; a choice sets
// the value boxes' mode.
GPreferenceValue* registerMouseModePreference();
// "Popup Toolbox on right Click" on the flag, stored as "GEditor" / "Popup Toolbox".
GPreferenceValue* registerPopupToolboxPreference(bool* flag);
// The edit-modifier page (a GEditModifierPreference) under "Editing"; false without a manager.
bool registerEditModifierPagePreference();

// Installs the start-up hooks ("UTranslator", "UValueBox") and the editing library's registrars.
// Repeating the call changes nothing.
void installFrameworkPreferenceHooks();
