/*
 * Makes the shell's classes known to the class registry and connects the modules that depend on
 * them. Control runs straight through one function: the lists library registers first, a batch of
 * class records follows, and then one call per module adds further records or installs hooks. The
 * calls hand nothing to each other, so what they achieve lives in the registry and in the modules
 * themselves. A new class belongs either in the batch or in the register function of its own
 * module.
 */
#include "framework/shell/Registration.h"

#include "framework/base/MetaClass.h"
#include "framework/lists/Registration.h"
#include "framework/shell/ApplicationPreferences.h"
#include "framework/shell/ColorTheme.h"
#include "framework/shell/ColorThemeEditor.h"
#include "framework/shell/CommandEditController.h"
#include "framework/shell/CommandEditor.h"
#include "framework/shell/AboutDialog.h"
#include "framework/shell/Application.h"
#include "framework/shell/CustomView.h"
#include "framework/shell/CustomViewSettings.h"
#include "framework/shell/Document.h"
#include "framework/shell/InputDialogs.h"
#include "framework/shell/KeyCommandFiles.h"
#include "framework/shell/LinkView.h"
#include "framework/shell/MatrixValue.h"
#include "framework/shell/Openers.h"
#include "framework/shell/PreferenceEditor.h"
#include "framework/shell/PresetPool.h"
#include "framework/shell/PresetValue.h"
#include "framework/shell/PresetViews.h"
#include "framework/shell/SkinManager.h"
#include "framework/shell/Presets.h"
#include "framework/shell/UsageProfile.h"
#include "framework/shell/WindowLayout.h"
#include "framework/shell/WindowManager.h"
#include "framework/shell/PlugWindowManager.h"
#include "framework/shell/PluginController.h"
#include "framework/shell/PlugView.h"
#include "framework/base/HostClassRegistry.h"
#include "framework/shell/WindowManagerPanel.h"
#include "framework/shell/HostServices.h"
#include "framework/shell/ScriptObjects.h"
#include "framework/shell/ScriptEngine.h"

// Adding the plug window manager's host class to the deferred registrations is the initialiser of
// a local static. It therefore happens on the first pass only, and a second call of this function
// does not queue it again.
void registerFrameworkShell() {
  registerFrameworkLists();
  // FPreset and FPresetList each hand in two records, their own and the alias declared in
  // Presets.h (PPreset, PPresetList). Without the alias lines those two names would not be
  // registered here.
  CmClassRegistry::registerClasses({
      &FPreset::kMetaClass,
      &FPreset::kAliasMetaClass,
      &FPresetList::kMetaClass,
      &FPresetList::kAliasMetaClass,
      &FPresetListOwnFile::kMetaClass,
      &FFilePresetList::kMetaClass,
      &FMultiPreset::kMetaClass,
      &FPresetPointer::kMetaClass,
      &FPresetPointerList::kMetaClass,
      &FPresetPool::kMetaClass,
      &GPreferenceTreeInformer::kMetaClass,
      &GPreferenceEditor::kMetaClass,
      &UAboutDialog::kMetaClass,
      &UApplication::kMetaClass,
      &GApplication::kMetaClass,
      &GDocument::kMetaClass,
      &GRecentDocumentPaths::kMetaClass,
      &GOpenDocumentOptions::kMetaClass,
      &UWindowState::kMetaClass,
      &UWindowLayout::kMetaClass,
      &UWindowFactory::kMetaClass,
      &UWindowManager::kMetaClass,
      &UPlugWindowManager::kMetaClass,
      &UPlugWindowFactory::kMetaClass,
      &UWindowManagerPanel::kMetaClass,
      &UNewLayoutDialog::kMetaClass,
      &UColorThemeItem::kMetaClass,
      &UColorTheme::kMetaClass,
      &UColorThemeManager::kMetaClass,
      &UColorThemeBitmap::kMetaClass,
      &UColorThemeItemList::kMetaClass,
      &UColorThemePanel::kMetaClass,
  });
  // The pool's class record is in the batch above, so it is registered before its hooks go in. The
  // window manager, its panel and the colour themes below follow the same order.
  FPresetPool::installHooks();
  registerPresetValueClasses();
  // Hands over class records only. No engine or context is made here; that waits for
  // UIScriptContext::create.
  registerScriptEngineClasses();
  registerPresetViewClasses();
  installInputDialogs();
  registerKeyCommandFiles();
  installWindowManagerPanel();
  registerUsageProfileClasses();
  UWindowManager::registerHooks();
  registerOpenerClasses();
  registerLinkViewClasses();
  registerApplicationPreferenceClasses();
  installColorThemes();
  installColorThemeEditor();
  registerCustomViewSettingsClasses();
  registerCustomViewClasses();
  registerPluginControllerClasses();
  registerPlugViewClasses();
  registerCommandEditor();
  registerCommandEditController();
  registerMatrixValueClasses();
  registerSkinManagerClasses();
  // Components create the plug window manager by its id once the application starts.
  static const bool plugHostClass = (addDeferredRegistration(&UPlugWindowManager::registerHostClass), true);
  (void)plugHostClass;
  installHostServices();
  registerScriptObjectClasses();
}
