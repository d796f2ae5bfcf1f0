#include "framework/shell/Registration.h"

#include "framework/base/MetaClass.h"
#include "framework/lists/Registration.h"
#include "framework/shell/AboutDialog.h"
#include "framework/shell/Application.h"
#include "framework/shell/Document.h"
#include "framework/shell/InputDialogs.h"
#include "framework/shell/PreferenceEditor.h"
#include "framework/shell/PresetPool.h"
#include "framework/shell/PresetValue.h"
#include "framework/shell/PresetViews.h"
#include "framework/shell/Presets.h"

void registerFrameworkShell() {
  registerFrameworkLists();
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
  });
  FPresetPool::installHooks();
  registerPresetValueClasses();
  registerPresetViewClasses();
  installInputDialogs();
}
