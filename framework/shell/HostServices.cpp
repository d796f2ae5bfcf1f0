/*
 * Lets components reach the running application through one static context and a few classes
 * created by class id. installHostServices makes the context the service manager's default and
 * queues registerHostClasses, which ties each class id to a maker function. A query on the context
 * yields the context itself or one of three static parts, and a query on a part goes back to the
 * context, so all four act as one object. Most calls look up the controller or application at that
 * moment and have an answer ready for when it does not exist yet. Only the menu-bar service and
 * the list are counted objects.
 */
#include "framework/shell/HostServices.h"

#include <windows.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "framework/app/CommandManager.h"
#include "framework/app/Menu.h"
#include "framework/app/MenuBar.h"
#include "framework/app/Translation.h"
#include "framework/base/HostClassRegistry.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/base/Text.h"
#include "framework/io/ComponentRegistry.h"
#include "framework/io/FileSystem.h"
#include "framework/io/Message.h"
#include "framework/io/Messenger.h"
#include "framework/io/Path.h"
#include "framework/shell/AboutDialog.h"
#include "framework/shell/Application.h"
#include "framework/views/Controller.h"

CM_REGISTER_CLASS(UHostMenuBar, CmObject, 0);
CM_REGISTER_CLASS(UHostList, CmObject, 0);

// A null text counts as empty and succeeds. With capacity 3, "en" (length 2) fits together with
// its terminator and gives true, while "eng" (length 3) leaves "" and gives false.
bool copyHostText(char* buffer, int32_t capacity, const char* text) {
  if (!buffer || capacity < 1) return false;
  const size_t length = text ? std::strlen(text) : 0;
  if (length >= size_t(capacity)) {
    buffer[0] = 0;
    return false;
  }
  if (length) std::memcpy(buffer, text, length);
  buffer[length] = 0;
  return true;
}

namespace host_services {

// The framework object behind an interface (asked with the null id), or null.
CmObject* frameworkObjectOf(FUnknown* unknown) {
  // The pointer is lent: the callers here only inspect it, compare it or copy from it, and do not
  // release it.
  if (!unknown) return nullptr;
  void* object = nullptr;
  if (unknown->queryInterface(FUID(), &object) != kResultOk) return nullptr;
  return static_cast<CmObject*>(object);
}

// The basic interface of an object (no reference kept), or null.
void* basicInterfaceOf(FUnknown* unknown) {
  if (!unknown) return nullptr;
  void* object = nullptr;
  if (unknown->queryInterface(kIUnknownId, &object) != kResultOk || !object) return nullptr;
  // Gives back the reference the query added. The result therefore serves only as an address to
  // compare, valid while the caller's own reference keeps the object alive.
  static_cast<FUnknown*>(object)->releaseThunk();
  return object;
}

bool onMainThread() {
  UController* controller = UController::get();
  // Before a controller exists the caller is taken to be on the main thread, so
  // FileOpening::openFile goes the direct way instead of posting.
  return controller ? controller->isMainThread() : true;
}

// The application's menu bar, or null without a GApplication or bar.
UMenuBar* applicationMenuBar() {
  // The GApplication is required as well as the bar, because addItem calls it without a further
  // check once this function has returned a bar.
  if (!GApplication::get()) return nullptr;
  UController* controller = UController::get();
  return controller ? dynamic_cast<UMenuBar*>(controller->getMenuBar()) : nullptr;
}

// The tag's text on items: the tag widened with its sign, as an unsigned decimal.
void tagText(int32_t tag, char (&text)[24]) {
  // Tag 5 becomes "5"; tag -1 widens to all 64 bits set and becomes "18446744073709551615", 20
  // digits, which fits the 24 bytes. addItem and removeItems must both use this form, since items
  // are found again by comparing the text.
  std::snprintf(text, sizeof text, "%" PRIu64, uint64_t(int64_t(tag)));
}

// The index before the separator that ends group `position`, or -1 (append).
int insertIndex(const UMenu& menu, int32_t position) {
  // Groups count from 0. For the items A, B, separator, C, separator, position 0 gives index 2
  // (behind B), position 1 gives index 4 (behind C), and position 2 finds no separator and gives
  // -1. A negative position matches no count and appends too.
  int32_t separators = 0;
  for (int i = 0; i < menu.countOwnItems(); ++i) {
    const UMenuItem* item = menu.getItem(i);
    if (!item || item->title().compare(UMenuItem::kSeparatorTitle) != 0) continue;
    if (separators == position) return i;
    ++separators;
  }
  return -1;
}

// Posts "ServiceAction"/"OpenFile" with the two paths (taken over) to the application.
void postOpenFile(FPath* path, FPath* projectFolder) {
  auto* message = new FMessage("ServiceAction");
  message->setString("Command", "OpenFile");
  message->setObject("Path", path, true);
  if (projectFolder) message->setObject("ProjectDir", projectFolder, true);
  FMessenger* messenger = FMessenger::instance();
  UApplication* application = UApplication::get();
  if (messenger && application) {
    // adopt hands the creation reference over to the post. Without a messenger or application
    // nobody takes the message, so the other branch has to release it.
    messenger->postMessage(application, CmRef<FMessage>::adopt(message));
  } else {
    message->release();
  }
}

// A new native path of the file system's native kind, copied from any framework path.
FNPath* nativeCopy(const FPath& path) {
  // The caller owns the copy. A posted message is handled later, when the path object it was
  // copied from may have changed or gone.
  auto* copy = new FNPath(path.getKind());
  copy->assign(path);
  return copy;
}

// An interface of the static context: queries go to the context, counting does nothing.
template <class Interface>
struct ContextPart : Interface {
  // Forwarding keeps the identity rule of component interfaces: asking any part for the basic
  // interface yields the context's pointer, so isSameObject sees the parts and the context as one
  // object.
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override {
    return UHostContext::instance().queryInterface(id, object);
  }
  uint32_t FW_COMCALL addRefThunk() override { return 1; }
  uint32_t FW_COMCALL releaseThunk() override { return 1; }
};

struct FileOpening final : ContextPart<IHostFileOpening> {
  FResult FW_COMCALL openFile(FUnknown* path, FUnknown* projectFolder) override {
    CmObject* pathObject = frameworkObjectOf(path);
    if (!pathObject || !pathObject->isKindOf("FPath")) return kResultFalse;
    CmObject* projectObject = frameworkObjectOf(projectFolder);
    // A project folder that is no FPath is treated as absent, and the file is still opened without
    // it.
    auto* project = projectObject && projectObject->isKindOf("FPath")
                        ? static_cast<FPath*>(projectObject) : nullptr;
    const FPath& file = *static_cast<FPath*>(pathObject);
    // Off the main thread kResultOk only says that the request was handed on, not that the file
    // opened. On the main thread the application's own answer decides the result.
    if (!onMainThread()) {
      postOpenFile(nativeCopy(file), project ? nativeCopy(*project) : nullptr);
      return kResultOk;
    }
    UApplication* application = UApplication::get();
    if (!application) return kResultFalse;
    // Local native copies are enough here, because openFileWithProject is called directly while
    // they exist.
    FNPath nativeFile(file.getKind());
    nativeFile.assign(file);
    FNPath nativeProject(FPath::kFolder);
    if (project) nativeProject.assign(*project);
    return application->openFileWithProject(nativeFile, project ? &nativeProject : nullptr)
               ? kResultOk : kResultFalse;
  }
};

struct StartupProgress final : ContextPart<IHostStartupProgress> {
  FResult FW_COMCALL showProgress(const char* text) override {
    UApplication* application = UApplication::get();
    UWindow* window = application ? application->getStartWindow() : nullptr;
    // No start window means there is nowhere to show progress, which is not an error for the
    // component.
    if (!window) return kResultOk;
    const bool startup = window->isKindOf("UAboutDialog") &&
                         static_cast<UAboutDialog*>(window)->isStartWindow();
    // An about dialog acting as the start window gets any text, so a null or empty one reaches it
    // too. Any other start window is updated only by a text with content.
    if (startup || (text && *text)) showStartWindowStatus(window, text);
    if (UController* controller = UController::get()) controller->trackMouseStep();
    return kResultOk;
  }
};

struct ClassFactory final : ContextPart<IHostClassFactory> {
  FResult FW_COMCALL createInstance(const FUID& classId, void** object) override {
    // Checked before the registry is asked, since there would be no place for the created
    // interface.
    if (!object) return kHostInvalidArgument;
    return createHostInstance(nullptr, classId, object);
  }
};

// The context's constructor stores the addresses of these three objects, and its queryInterface
// hands them out without counting, so they have to last as long as the program.
FileOpening gFileOpening;
StartupProgress gStartupProgress;
ClassFactory gClassFactory;

// The comparer is a shared static object, whereas the menu-bar service and the list are new for
// each creation. Those two have two base classes at different addresses, so the cast to the
// interface must happen before the pointer leaves here.
FUnknown* makeComparer() { return &UHostObjectComparer::instance(); }
FUnknown* makeMenuBar() { return static_cast<IHostMenuBar*>(new UHostMenuBar); }
FUnknown* makeList() { return static_cast<IHostList*>(new UHostList); }
FUnknown* nativeFileSystem() { return FNFileSystem::instance().getAccessor(); }

}  // namespace host_services

// ---- UHostContext ------------------------------------------------------------------------

UHostContext::UHostContext()
    : fileOpening_(&host_services::gFileOpening),
      startupProgress_(&host_services::gStartupProgress),
      classFactory_(&host_services::gClassFactory) {}

// The context is built on the first call, and later calls return the same object.
UHostContext& UHostContext::instance() {
  static UHostContext context;
  return context;
}

FUnknown* UHostContext::context() { return static_cast<IHostApplicationServices*>(&instance()); }

FResult FW_COMCALL UHostContext::queryInterface(const FUID& id, void** object) {
  if (!object) return kNoInterface;
  FUnknown* found = nullptr;
  // Both service ids and the basic id must lead to the same pointer, the one context() hands out,
  // because components are compared by it. No reference is added, as counting does nothing here.
  if (id == kIid || id == kSecondIid || id == kIUnknownId) {
    found = static_cast<IHostApplicationServices*>(this);
  } else if (id == IHostFileOpening::kIid) {
    found = fileOpening_;
  } else if (id == IHostStartupProgress::kIid) {
    found = startupProgress_;
  } else if (id == IHostClassFactory::kIid) {
    found = classFactory_;
  }
  *object = found;
  return found ? kResultOk : kNoInterface;
}

const char* FW_COMCALL UHostContext::getApplicationName() {
  UApplication* application = UApplication::get();
  // Without an application the answer is an empty text, not null. The two methods below do the
  // same.
  return application ? application->getAppName().text() : "";
}

const char* FW_COMCALL UHostContext::getVersionText() {
  UApplication* application = UApplication::get();
  return application ? application->getVersion().text() : "";
}

const char* FW_COMCALL UHostContext::getBuildText() {
  UApplication* application = UApplication::get();
  return application ? application->getLongVersion().text() : "";
}

FResult FW_COMCALL UHostContext::getProgramFolder(char** buffer) {
  // *buffer is memory of the caller and must hold kFolderSize bytes. A path of 260 bytes or more
  // arrives as "" while the result stays kResultOk, unlike in getAuxiliaryFolder.
  if (!buffer || !*buffer) return kResultOk;
  UController* controller = UController::get();
  copyHostText(*buffer, kFolderSize, controller ? controller->getProgramFolder() : "");
  return kResultOk;
}

FResult FW_COMCALL UHostContext::getMainWindow(void** window) {
  if (!window) return kResultOk;
  UController* controller = UController::get();
  *window = controller && controller->getMode() == UController::kMdiFrame
                ? static_cast<void*>(controller->getFrameWindow()) : nullptr;
  return kResultOk;
}

FResult FW_COMCALL UHostContext::getLanguageCode(char* buffer) {
  if (!buffer) return kResultOk;
  char code[8] = {};
  UTranslationTable::get().getLanguageCode(code);
  // Cuts the code to two characters, so the copy into three bytes fits: "enu" becomes "en".
  code[kLanguageSize - 1] = 0;
  copyHostText(buffer, kLanguageSize, code);
  return kResultOk;
}

FResult FW_COMCALL UHostContext::translate(const char* text, char* buffer, int32_t size) {
  if (!text || !buffer || size <= 0) return kHostInvalidArgument;
  const char* translated = UTranslationTable::get().lookup(text);
  // A text without a translation is passed back unchanged.
  copyHostText(buffer, size, translated ? translated : text);
  return kResultOk;
}

FResult FW_COMCALL UHostContext::command(const char* category, const char* name, int32_t execute) {
  if (!category || !name) return kHostInvalidArgument;
  GCommandManager& manager = GCommandManager::get();
  // Any non-zero execute runs the command; 0 only asks whether it could run.
  return execute ? manager.executeCommand(category, name) : manager.canExecuteCommand(category, name);
}

FResult FW_COMCALL UHostContext::openFile(const char* path, const char* projectFolder) {
  if (!path) return kHostInvalidArgument;
  // Posted from whichever thread calls, the main one included, so kResultOk does not tell whether
  // the file opened. The message takes over both new paths.
  host_services::postOpenFile(new FNPath(path, FPath::kFile),
                              projectFolder ? new FNPath(projectFolder, FPath::kFolder) : nullptr);
  return kResultOk;
}

FResult FW_COMCALL UHostContext::getAuxiliaryFolder(char** buffer) {
  GApplication* application = GApplication::get();
  FNPath* folder = application ? application->getAuxiliaryFolder() : nullptr;
  // Covers both a missing application and an application without such a folder.
  if (!folder) return kResultFalse;
  CmText path;
  folder->getFullPath(path);
  // A path that does not fit whole is not written at all.
  if (path.length() >= kFolderSize) return kResultFalse;
  // A null buffer still gets kResultOk, so a component can first ask whether the folder exists and
  // fits.
  if (buffer && *buffer) copyHostText(*buffer, kFolderSize, path.text());
  return kResultOk;
}

// ---- UHostObjectComparer -----------------------------------------------------------------

UHostObjectComparer& UHostObjectComparer::instance() {
  static UHostObjectComparer comparer;
  return comparer;
}

FResult FW_COMCALL UHostObjectComparer::queryInterface(const FUID& id, void** object) {
  if (!object) return kNoInterface;
  if (id == kIid || id == kIUnknownId) {
    *object = static_cast<IHostObjectComparer*>(this);
    return kResultOk;
  }
  *object = nullptr;
  return kNoInterface;
}

FResult FW_COMCALL UHostObjectComparer::isSameObject(FUnknown* a, FUnknown* b) {
  CmObject* objectA = host_services::frameworkObjectOf(a);
  CmObject* objectB = host_services::frameworkObjectOf(b);
  // Two framework objects are compared by their object address, so different interfaces of one
  // object count as the same. If either side is no framework object, the basic interfaces decide,
  // and two null sides then compare equal.
  if (objectA && objectB) return objectA == objectB ? kResultOk : kResultFalse;
  return host_services::basicInterfaceOf(a) == host_services::basicInterfaceOf(b) ? kResultOk
                                                                                  : kResultFalse;
}

FResult FW_COMCALL UHostObjectComparer::compare(int32_t* result, FUnknown* a, FUnknown* b) {
  CmObject* objectA = host_services::frameworkObjectOf(a);
  CmObject* objectB = host_services::frameworkObjectOf(b);
  // On a bad argument *result is left untouched, so the caller must look at the result code first.
  if (!result || !objectA || !objectB) return kHostInvalidArgument;
  *result = objectA->compare(objectB);
  return kResultOk;
}

// ---- UHostMenuBar ------------------------------------------------------------------------

FResult FW_COMCALL UHostMenuBar::queryInterface(const FUID& id, void** object) {
  if (!object) return kNoInterface;
  if (id == kIid) {
    addRef();
    *object = static_cast<IHostMenuBar*>(this);
    return kResultOk;
  }
  if (id == kApplicationBarIid) {
    *object = nullptr;
    // This id yields an interface of the application's own bar, not of this service, so the
    // reference counting is the bar's. A GApplication is not needed for it.
    UController* controller = UController::get();
    auto* bar = controller ? dynamic_cast<UMenuBar*>(controller->getMenuBar()) : nullptr;
    return bar ? bar->queryInterface(IMenuBar::kIid, object) : kNoInterface;
  }
  return CmObject::queryInterface(id, object);
}

FResult FW_COMCALL UHostMenuBar::addItem(int32_t tag, const char* menuName, const char* title,
                                         int32_t position, const char* category,
                                         const char* commandName) {
  UMenuBar* bar = host_services::applicationMenuBar();
  if (!bar) return kHostFailed;
  UMenu* menu = menuName ? bar->findMenuByName(menuName) : nullptr;
  // A null menu name ends here as well, because the lookup above then leaves menu null.
  if (!menu || !category || !commandName) return kHostInvalidArgument;
  const int index = host_services::insertIndex(*menu, position);
  GCommand* command = GCommandManager::get().findOrCreateCommand(category, commandName, nullptr);
  if (command) command->setHideable(false);
  // Without a title the item shows the command's.
  const char* shown = title ? title : command ? command->getTitle().text() : commandName;
  UMenuItem* item = GApplication::get()->insertMenuItem(menu, category, commandName, shown, index);
  // The tag is stored as the item's name, the only link between the item and the component.
  // removeItems searches for exactly this text.
  if (item) {
    char text[24];
    host_services::tagText(tag, text);
    item->setItemName(text);
  }
  return kResultOk;
}

FResult FW_COMCALL UHostMenuBar::removeItems(int32_t tag) {
  UController* controller = UController::get();
  // While the application quits the bar is left alone and the component still gets success.
  if (controller && controller->isQuitting()) return kResultOk;
  UMenuBar* bar = host_services::applicationMenuBar();
  if (!bar) return kHostFailed;
  char text[24];
  host_services::tagText(tag, text);
  for (UMenu* menu : bar->menus()) {
    if (!menu) continue;
    // Runs backwards so that a removal moves only items already visited. Going forwards, removing
    // item 2 would bring item 3 to index 2 and the loop would skip it.
    for (int i = menu->countOwnItems() - 1; i >= 0; --i) {
      UMenuItem* item = menu->getItem(i);
      if (item && item->getItemName().compare(text) == 0) menu->removeItem(item);
    }
  }
  return kResultOk;
}

// ---- UHostList ---------------------------------------------------------------------------

UHostList::UHostList(const UHostList& list) : IHostList(), CmObject(), elements_(list.elements_) {
  // The copied vector holds the same pointers, so each needs a reference for this list; both
  // destructors release their own.
  for (FUnknown* element : elements_) element->addRefThunk();
}

UHostList::~UHostList() {
  for (FUnknown* element : elements_) element->releaseThunk();
}

FResult FW_COMCALL UHostList::queryInterface(const FUID& id, void** object) {
  if (object && id == kHostListClassId) {
    addRef();
    *object = static_cast<IHostList*>(this);
    return kResultOk;
  }
  return CmObject::queryInterface(id, object);
}

int32_t FW_COMCALL UHostList::getCount() { return int32_t(elements_.size()); }

FUnknown* FW_COMCALL UHostList::at(int32_t index) {
  // The element is lent without a reference. A caller that keeps it beyond a later remove, or
  // beyond the list, must add one.
  return index >= 0 && index < getCount() ? elements_[size_t(index)] : nullptr;
}

FResult FW_COMCALL UHostList::add(FUnknown* element) {
  // Null is accepted but not stored, so the copy constructor, the destructor and remove can use
  // stored pointers unchecked. The same element may be added twice, with one reference for each
  // entry.
  if (!element) return kResultOk;
  element->addRefThunk();
  elements_.push_back(element);
  return kResultOk;
}

FResult FW_COMCALL UHostList::remove(FUnknown* element) {
  if (!element) return kResultOk;
  for (size_t i = 0; i < elements_.size(); ++i) {
    // Compares plain pointers, so a different interface of the same object does not match. Only
    // the first of several equal entries goes.
    if (elements_[i] != element) continue;
    elements_.erase(elements_.begin() + long(i));
    // Released after the erase, so the list no longer holds the pointer if this was the last
    // reference. The loop must then stop, as the indexes have moved.
    element->releaseThunk();
    break;
  }
  return kResultOk;
}

// ---- Registration ------------------------------------------------------------------------

void registerHostClasses() {
  registerClass(IHostObjectComparer::kIid, &host_services::makeComparer);
  registerClass(IHostMenuBar::kIid, &host_services::makeMenuBar);
  registerClass(kHostListClassId, &host_services::makeList);
  // Both file system ids lead to the same accessor.
  registerClass(kHostFileSystemClassId1, &host_services::nativeFileSystem);
  registerClass(kHostFileSystemClassId2, &host_services::nativeFileSystem);
}

void installHostServices() {
  CmClassRegistry::registerClasses({&UHostMenuBar::kMetaClass, &UHostList::kMetaClass});
  FServiceManager::setDefaultContext(UHostContext::context());
  // The static initialiser runs once, so a repeated call does not queue the registration again.
  // The comma expression only supplies a value to initialise with.
  static const bool queued = (addDeferredRegistration(&registerHostClasses), true);
  (void)queued;
}
