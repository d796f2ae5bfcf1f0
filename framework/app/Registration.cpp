/*
 * Connects the app layer to the layers beneath it. registerFrameworkApp hands the class records to
 * the class registry, registers the view creators and then installs function pointers through
 * which the scheme, the skin and the node reader call back into menus and translations. The small
 * functions above it are the targets of those pointers. Host classes take a separate route: their
 * setup is queued and runs later, when the deferred registrations are carried out.
 */
#include "framework/app/Registration.h"

#include "framework/app/Action.h"
#include "framework/app/ColorPopups.h"
#include "framework/app/ActionProcessor.h"
#include "framework/app/Command.h"
#include "framework/app/CommandHost.h"
#include "framework/app/CommandManager.h"
#include "framework/app/ComboBox.h"
#include "framework/app/ContextMenu.h"
#include "framework/app/Executor.h"
#include "framework/app/HelpSwitch.h"
#include "framework/app/Menu.h"
#include "framework/app/MenuBar.h"
#include "framework/app/OptionMenu.h"
#include "framework/app/RadioGroupControl.h"
#include "framework/app/Switch.h"
#include "framework/app/TextSwitch.h"
#include "framework/app/Translation.h"
#include "framework/base/HostClassRegistry.h"
#include "framework/base/MetaClass.h"
#include "framework/io/Node.h"
#include "framework/io/Registration.h"
#include "framework/skin/Wizard.h"
#include "framework/skin/description/Element.h"
#include "framework/views/Bitmap.h"
#include "framework/views/Scheme.h"

namespace {

// An owner-drawn menu entry as the menu scheme draws it.
bool readMenuItem(CmObject* object, USchemeMenuItem& out) {
  // The kind check makes the cast below valid. On false the caller's entry is left untouched.
  if (!object->isKindOf("UMenuItem")) return false;
  auto* item = static_cast<UMenuItem*>(object);
  out.title.assign(item->title());
  out.hasSubMenu = item->getSubMenu() != nullptr;
  UKeyCode key;
  // Cleared first, so an item without a key does not keep text from an entry the caller reuses.
  out.keyText.assign("");
  if (item->getKey(key)) key.toString(out.keyText, true, false);
  CmObject* target = item->getTarget();
  // The item's target doubles as its icon when it is a bitmap; another kind of target, or none,
  // gives a null icon.
  out.icon = target && target->isKindOf("UBitmap") ? static_cast<UBitmap*>(target) : nullptr;
  return true;
}

// The app's host classes, registered at the start; the command manager exists from then on.
void registerAppHostClasses() {
  GCommandManager::get();
  registerCommandHostClass();
  registerMenuHostClasses();
  registerTranslationHostClasses();
  registerMenuValueHostClass();
}

// The skin reaches the translation table through these: English sources of translated names,
// and a skin's translation files.
const char* appFindOriginalText(const char* translated) {
  return UTranslationTable::get().findOriginal(translated);
}

bool appParseSkinTranslationText(const char* text, int length) {
  // The sign is tested before the cast, since a length of -1 would turn into a huge size_t. A
  // negative length answers false and nothing is parsed.
  return length >= 0 && UTranslationTable::get().parseTranslationText(text, size_t(length), true);
}

}  // namespace

void registerFrameworkApp() {
  registerFrameworkIo();
  CmClassRegistry::registerClasses({
      &GAction::kMetaClass,
      &GActionProcessorBase::kMetaClass,
      &GActionProcessor::kMetaClass,
      &GFilteredActionProcessor::kMetaClass,
      &GCombinedActionProcessor::kMetaClass,
      &GExecutor::kMetaClass,
      &GMacroExecutor::kMetaClass,
      &GCommand::kMetaClass,
      &GMacroCommand::kMetaClass,
      &GCommandCategory::kMetaClass,
      &GKeyCommand::kMetaClass,
      &GCommandManager::kMetaClass,
      &UMenuItem::kMetaClass,
      &UCommandMenuItem::kMetaClass,
      &UMenu::kMetaClass,
      &UMenuBar::kMetaClass,
      &UMenuValue::kMetaClass,
      &UOptionMenu::kMetaClass,
      &UOptionPopup::kMetaClass,
      &UColorSetPopup::kMetaClass,
      &UContextMenu::kMetaClass,
      &UComboBox::kMetaClass,
      &UHelpSwitch::kMetaClass,
  });
  registerOptionMenuCreator();
  registerComboBoxClass();
  installContextMenuService();
  // The static initialiser runs once per process, so a second call of registerFrameworkApp does
  // not queue the host classes again.
  static const bool hostClasses = (addDeferredRegistration(&registerAppHostClasses), true);
  (void)hostClasses;
  registerSwitchClasses();
  registerTextSwitchClasses();
  registerRadioGroupControl();
  UScheme::setMenuItemReader(&readMenuItem);
  GCommandManager::registerStoreCallbacks();
  GCommandKeyHooks::installDefault();
  // A double-byte language picks the skin's Asian variant.
  UTranslationTable::setAsiaHook(&UIWizard::defineAsianLanguage);
  UITranslationHooks translationHooks;
  translationHooks.findOriginal = &appFindOriginalText;
  translationHooks.parseTranslationText = &appParseSkinTranslationText;
  setUITranslationHooks(translationHooks);
  // Nodes get the same lookup as the skin, so both map a translated name back to the same source
  // text.
  FNode::setUntranslator(&appFindOriginalText);
}
