/*
 * Carries the one application object from construction through start-up to shut-down, and links
 * the layers below to it by hook functions. The constructor registers the object and creates the
 * controller; run prepares translations, schemes, the start window, the initialisers and the menu
 * bar, then enters the controller's loop, which calls back into startup for the remaining steps.
 * The destructor unhooks everything before the objects behind the hooks go. Name, versions, window
 * mover and the skin and About hooks are globals of the file, shared by all its methods. Skin
 * files are loaded through optional hooks that can refuse them.
 */
#include "framework/shell/Application.h"

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/app/ActionProcessor.h"
#include "framework/app/MenuBar.h"
#include "framework/base/MetaClass.h"
#include "framework/app/Command.h"
#include "framework/app/CommandManager.h"
#include "framework/app/Menu.h"
#include "framework/app/Translation.h"
#include "framework/base/Hooks.h"
#include "framework/base/HostClassRegistry.h"
#include "framework/base/ModalSeam.h"
#include "framework/base/Thread.h"
#include "framework/editing/Clipboard.h"
#include "framework/editing/FileDrop.h"
#include "framework/io/Defaults.h"
#include "framework/io/FileSystem.h"
#include "framework/io/Message.h"
#include "framework/io/Module.h"
#include "framework/io/NetMessenger.h"
#include "framework/io/Path.h"
#include "framework/lists/WindowMover.h"
#include "framework/skin/ViewFactory.h"
#include "framework/skin/Wizard.h"
#include "framework/skin/description/Description.h"
#include "framework/lists/Preferences.h"
#include "framework/shell/SkinManager.h"
#include "framework/shell/WindowManager.h"
#include "framework/shell/ScriptEngine.h"
#include "framework/views/Controller.h"
#include "framework/views/Scheme.h"
#include "framework/views/Window.h"
#include "framework/views/WindowSnapper.h"
#include "framework/controls/ModalDialog.h"

CM_REGISTER_ABSTRACT(UApplication, CmObject, 0);

namespace application_globals {

// Set by the UApplication constructor and cleared by its destructor; the hook functions below do
// nothing while it is null.
UApplication* gApplication = nullptr;
CmText gAppName;
CmText gVersion("Uninitialized");
CmText gLongVersion;
int32_t gAppInteger = -1;
// Created in run unless one exists, released by the destructor; getWindowMover lends it without a
// reference.
UWindowMover* gWindowMover = nullptr;
UApplication::SkinHooks gSkinHooks;
UApplication::AboutHooks gAboutHooks;

TranslatableText kApplicationText{"Application"};
constexpr uint8_t kDeleteKey = 22;
constexpr const char* kSkinGroup = "UApplication";
constexpr const char* kSkinKey = "LastSkinfile";  // the Delete key's framework code

// The hooks of the layers below, each reaching the one application.
void countActionHook(const char* label, const char* group, int32_t count) {
  if (gApplication) gApplication->countAction(label, group, count);
}

void menuDestroyedHook(UMenu* menu) {
  if (gApplication) gApplication->menuDestroyed(menu);
}

UView* defaultControlHook(UIDescriptionElement* element, UHandlerBase* handler) {
  return gApplication ? gApplication->createDefaultControl(element, handler) : nullptr;
}

void statusHook(const char* text) {
  if (gApplication) gApplication->showStartupStatus(text);
}

// Runs when run gives up during start-up and again in the destructor, so the lists may already be
// gone when it is called.
void deleteHookLists() {
  deletePreInitializerList();
  deleteInitializerList();
  deletePostInitializerList();
  deleteTerminatorList();
}

}  // namespace application_globals

using namespace application_globals;

// The controller's hooks: quitting, the last receiver of keys and the loop's first act.
class UApplication::Hooks : public GCommandKeyHooks {
 public:
  explicit Hooks(UApplication& application) : application_(application) {}
  bool canQuit() override { return application_.canQuit(); }
  bool keyCommand(const UKeyCode& key) override { return application_.handleKey(key); }
  void startup() override { application_.startup(); }

 private:
  // A plain reference: the destructor takes this object out of the controller before deleting it,
  // so it does not outlive the application.
  UApplication& application_;
};

// Files dropped on the frame window.
class UApplication::Opener final : public UFileOpener {
 public:
  explicit Opener(UApplication& application) : application_(application) {}
  ~Opener() = default;
  bool canOpenFile(const char* path) override {
    if (!path || !*path) return false;
    FNPath file(path, FPath::kFile);
    return application_.canOpenDocument(file);
  }
  bool openFile(const char* path, int /*flags*/) override {
    return path && *path && application_.openFile(path);
  }

 private:
  UApplication& application_;
};

UApplication::UApplication(int windowMode, const char* name, bool deferFrameShow)
    : deferFrameShow_(deferFrameShow) {
  mainThread_ = new FThread;
  gAppName.assign(name ? name : translate(kApplicationText));
  // Must precede the registration of statusHook, which reaches the application through this
  // pointer.
  gApplication = this;
  // The frame's title and the first-instance lookup use the name the program gave, else this.
  if (!*UController::getApplicationName()) UController::setApplicationName(gAppName.text());
  // The hooks are installed before the controller is created, so they are already in place while
  // it is being built.
  hooks_ = new Hooks(*this);
  opener_ = new Opener(*this);
  UController::setHooks(hooks_);
  controller_ = new UController(windowMode, this);
  // From here on, so that what the settings and the initialisers load reaches the start window.
  setComponentStatusFunction(&statusHook);
  if (controller_->isQuitting()) {
    // The controller can decide to quit while it is being built. The flag tells the constructor of
    // GApplication to skip its own set-up.
    startAborted_ = true;
  } else {
    runDeferredRegistrations();
    // The frame the controller showed waits for startup.
    if (deferFrameShow_ && windowMode == UController::kMdiFrame && controller_->getFrameWindow())
      ShowWindow(controller_->getFrameWindow(), SW_HIDE);
  }
}

// Works roughly backwards: first the hooks of the lower layers are cut, then the windows, skins
// and menus go, then the controller, and last the hook objects and the thread object.
UApplication::~UApplication() {
  // What this program put on the system clipboard goes with it; other programs' data stays.
  if (controller_ && controller_->getFrameWindow() &&
      GetClipboardOwner() == controller_->getFrameWindow())
    UClipboard::instance().removeAll();
  // The hooks of the layers below stop reaching this application.
  if (UDesktopDrop::getFileOpener() == opener_) UDesktopDrop::setFileOpener(nullptr);
  GCommand::setUsageCounter(nullptr);
  UMenu::setDestroyHook(nullptr);
  setUIDefaultControlMaker(nullptr);
  setComponentStatusFunction(nullptr);
  if (GCommandManager* manager = GCommandManager::instance()) {
    manager->setApplication(nullptr);
  }
  if (NMessenger* messenger = NMessenger::instance()) messenger->stop();
  UWindowManager::uninstall();
  UWindowManager::deleteInstance();
  // Done while the controller still exists, as closing a window may need it.
  closeStartWindowNow();
  FSkinManager::setGlobal(nullptr);
  UIWizard::releaseInstance();
  UIScriptContext::destroy();  // after the skins and their scripts
  // The snapper must let go of the mover before the release, or it would keep a pointer to a freed
  // object.
  if (gWindowMover) {
    if (UWindowSnapper::get() == gWindowMover) UWindowSnapper::install(nullptr);
    gWindowMover->release();
    gWindowMover = nullptr;
  }
  if (menuBar_) {
    if (controller_ && controller_->getMenuBar() == menuBar_) controller_->setMenuBar(nullptr);
    // Both menus belong to the bar and carry no reference of their own, so the pointers are
    // cleared rather than released.
    fileMenu_ = editMenu_ = nullptr;
    menuBar_->release();
    menuBar_ = nullptr;
  }
  // The hook objects are deleted further down, so a call the controller makes while it is torn
  // down still has a target.
  delete controller_;
  controller_ = nullptr;
  // Null when a preference manager already existed as run started; that one belongs to somebody
  // else.
  if (preferenceManager_) preferenceManager_->release();
  preferenceManager_ = nullptr;
  if (&UController::hooks() == hooks_) UController::setHooks(nullptr);
  delete hooks_;
  delete opener_;
  deleteHookLists();
  delete mainThread_;
  // If another application has registered itself since, its entry stays.
  if (gApplication == this) gApplication = nullptr;
}

UApplication* UApplication::get() { return gApplication; }

int UApplication::getWindowMode() const { return controller_ ? controller_->getMode() : 0; }

UWindowMover* UApplication::getWindowMover() { return gWindowMover; }

void UApplication::setSkinHooks(const SkinHooks& hooks) { gSkinHooks = hooks; }
const UApplication::SkinHooks& UApplication::getSkinHooks() { return gSkinHooks; }
void UApplication::setAboutHooks(const AboutHooks& hooks) { gAboutHooks = hooks; }

// Handles three messages: a chosen menu item, the question whether an item is available, and the
// command line of a second program start. Every other message goes to the base class.
int UApplication::notify(FMessage& message) {
  if (message.isName("MenuSelect")) {
    const int64_t tag = message.getInt64("Tag");
    if (tag == kQuit) {
      // canQuit is asked first and may refuse; the message counts as handled either way.
      if (canQuit()) controller_->requestQuit();
      return 1;
    }
    if (tag == kAbout) {
      showAboutBox(false);
      return 1;
    }
    return 0;
  }
  if (message.isName("MenuCanSelect")) {
    const int64_t tag = message.getInt64("Tag");
    return tag == kQuit || tag == kAbout ? 1 : 0;
  }
  if (message.isName("AppStartedTwice")) {
    CmText text;
    if (auto* line = dynamic_cast<CmString*>(message.getObject("CommandLine"))) {
      text.assign(line->text());
    }
    // Trimmed, without any double quote.
    std::string cleaned;
    // A line such as "C:\my file.txt" with blanks around it becomes C:\my file.txt; blanks inside
    // the path stay.
    for (const char* p = text.text(); *p; ++p)
      if (*p != '"') cleaned += *p;
    const size_t first = cleaned.find_first_not_of(" \t\r\n");
    const size_t last = cleaned.find_last_not_of(" \t\r\n");
    // With nothing but blanks both searches return npos, and substr would throw for that start, so
    // this case gives an empty string directly.
    cleaned = first == std::string::npos ? std::string() : cleaned.substr(first, last - first + 1);
    if (getWindowMode() == UController::kMdiFrame) {
      if (HWND frame = controller_->getFrameWindow()) {
        ShowWindow(frame, SW_RESTORE);
        SetForegroundWindow(frame);
      }
    }
    // An empty command line gets here too, so openFileWithProject has to cope with an empty path.
    openFile(cleaned.c_str());
    return 1;
  }
  return CmObject::notify(message);
}

// Performs the start-up in a fixed order and then enters the loop. Each way of giving up closes
// the start window, if there is one, and deletes the initialiser lists.
void UApplication::run() {
  if (controller_->isQuitting()) {
    startAborted_ = true;
    return;
  }
  // Comes before the menu bar and the start window, whose texts are looked up in the translations.
  UTranslationTable::get().loadTranslations();
  if (createSchemes()) {
    UScheme* schemes[3] = {UScheme::getApplicationScheme(), UScheme::getMenuScheme(),
                           UScheme::getCurrent()};
    for (int i = 0; i < 3; ++i) {
      UScheme* scheme = schemes[i];
      // Takes each distinct scheme once. createSchemes here uses one object for all three roles,
      // so only the first pass does any work.
      if (!scheme || (i > 0 && scheme == schemes[0]) || (i > 1 && scheme == schemes[1])) continue;
      scheme->takeSystemColors();
      scheme->takeSystemMetrics();
    }
  }
  // The preference hooks among the initialisers add their entries to it.
  if (!GPreferenceManager::get()) preferenceManager_ = new GPreferenceManager;
  UControllerSystem& system = controller_->system();
  // Taken before the start window appears, so its fade and the loading count towards the display
  // time checked below.
  const uint32_t start = system.getTickCount();
  showAboutBox(true);
  // Lets the new window handle its waiting messages before the settings and initialisers keep this
  // thread busy.
  if (startWindow_) controller_->processAllPendingMessages();
  loadSettings();
  if (startAborted_) {
    closeStartWindow();
    deleteHookLists();
    return;
  }
  if (!runInitializers()) {
    closeStartWindow();
    deleteHookLists();
    startAborted_ = true;
    return;
  }
  // A null bar is allowed and leaves the program without a new menu bar.
  if (UMenuBar* bar = buildMenuBar()) {
    if (menuBar_ && menuBar_ != bar) {
      // The controller must drop the old bar before the release, or it would point to a freed
      // object.
      if (controller_->getMenuBar() == menuBar_) controller_->setMenuBar(nullptr);
      menuBar_->release();
    }
    menuBar_ = bar;
    controller_->setMenuBar(bar);
  }
  // Keeps the start window up until kStartWindowTime has passed since start, looking every 20
  // milliseconds for a mouse button or modifier key that ends the wait early. If loading took
  // longer than that, the first pass already leaves the loop.
  while (startWindow_) {
    if (system.readMouseButtons() != 0) break;
    if (controller_->updateModifiers() != 0) break;
    if (system.getTickCount() - start > kStartWindowTime) break;
    system.sleep(20);
  }
  if (!gWindowMover) {
    gWindowMover = createWindowMover();
    // A snapper that is already installed keeps its place; the mover takes the role only when it
    // is free.
    if (gWindowMover && !UWindowSnapper::get()) UWindowSnapper::install(gWindowMover);
  }
  controller_->run(this);
}

// Called through Hooks::startup at the start of the controller's loop, so the menu bar and the
// mover from run are in place. The registrations made first are the ones the destructor takes
// back.
void UApplication::startup() {
  GCommandManager::get().setApplication(this);
  GCommand::setUsageCounter(&countActionHook);
  UMenu::setDestroyHook(&menuDestroyedHook);
  setUIDefaultControlMaker(&defaultControlHook);
  UDesktopDrop::setFileOpener(opener_);

  runPostInitializers();
  if (const char* folder = controller_->getProgramFolder(); folder && *folder)
    SetCurrentDirectoryA(folder);
  // A background load may still be running. The loop waits in steps of 100 milliseconds for
  // another thread to change the state; a failed load then asks the program to quit.
  if (backgroundSkinState_ != kSkinLoadNone) {
    while (backgroundSkinState_ == kSkinLoadRunning) controller_->system().sleep(100);
    if (backgroundSkinState_ == kSkinLoadFailed) controller_->requestQuit();
  }
  closeStartWindow();
  // Built after the post-initialisers, so that menu changes they make are included.
  if (UMenuBarLink* bar = controller_->getMenuBar()) bar->buildNativeMenu();
  if (deferFrameShow_ && getWindowMode() == UController::kMdiFrame)
    controller_->showFrameWindow();
  const char* commandLine = UController::getCommandLine();
  if (commandLine && *commandLine) {
    // The limit is MAX_PATH - 1, or 259 characters.
    CmText text(commandLine, MAX_PATH - 1);
    UController::expandLongPath(text);
    // Only the path within the first pair of double quotes.
    std::string path(text.text());
    // "C:\a b.txt" /x is cut to C:\a b.txt. Without any quotes the whole text is taken as the
    // path, arguments included.
    if (!path.empty() && path[0] == '"') path.erase(0, 1);
    const size_t quote = path.find('"');
    if (quote != std::string::npos) path.resize(quote);
    openFile(path.c_str());
  }
}

bool UApplication::loadSettings() { return runPreInitializers(); }

// Builds the File and Edit menus from two tables, where a row without text is a separator. The bar
// goes to the caller with its reference, which run keeps in menuBar_; fileMenu_ and editMenu_
// merely point into it for findMenuItem.
UMenuBar* UApplication::buildMenuBar() {
  struct Item {
    const char* text;
    int32_t tag;
    char character;  // with Ctrl; 0: none
    uint8_t keyNumber;  // without modifier; 0: none
  };
  static const Item kFile[] = {
      {"New", kNew, 'N', 0},       {"Open...", kOpen, 'O', 0}, {"Close", kClose, 'W', 0},
      {nullptr, 0, 0, 0},          {"Save", kSave, 'S', 0},    {"Save As...", kSaveAs, 0, 0},
      {"Revert", kRevert, 0, 0},   {nullptr, 0, 0, 0},         {"Quit", kQuit, 'Q', 0},
  };
  static const Item kEdit[] = {
      {"Undo", kUndo, 'Z', 0},     {"Redo", kRedo, 'Y', 0},
      {nullptr, 0, 0, 0},          {"Cut", kCut, 'X', 0},
      {"Copy", kCopy, 'C', 0},     {"Paste", kPaste, 'V', 0},
      {"Delete", kDelete, 0, kDeleteKey},
      {nullptr, 0, 0, 0},          {"Select All", kSelectAll, 'A', 0},
      {"Select None", kSelectNone, 0, 0},
  };
  // Each item names this application as its receiver, so a choice comes back as a message to
  // notify or to an override of it.
  auto fill = [this](UMenu* menu, const Item* items, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      const Item& item = items[i];
      if (!item.text) {
        menu->appendSeparator();
        continue;
      }
      UCommandMenuItem* made = menu->appendItem(translateText(item.text), item.tag, this);
      // The N of "New" becomes Ctrl+N. A row may have a character, a key number or neither; if it
      // had both, the key number would win as it is set later.
      if (item.character) made->setKey(UKeyCode(item.character, 0, UKeyCode::kCtrl));
      if (item.keyNumber) made->setKey(UKeyCode(0, item.keyNumber, 0));
      if (item.tag == kQuit) made->setItemName("quit item");
      if (item.tag == kUndo || item.tag == kRedo) {
        // Undo and Redo start disabled, since there is nothing to undo yet, and carry the
        // kFixedEnabling flag.
        made->setEnabled(false);
        made->setFlag(UMenuItem::kFixedEnabling, true);
      }
    }
  };
  auto* bar = new UMenuBar;
  fileMenu_ = new UMenu(translateText("File"));
  fill(fileMenu_, kFile, sizeof kFile / sizeof kFile[0]);
  bar->appendMenu(fileMenu_);
  editMenu_ = new UMenu(translateText("Edit"), 0x80);
  fill(editMenu_, kEdit, sizeof kEdit / sizeof kEdit[0]);
  bar->appendMenu(editMenu_);
  return bar;
}

// Picks the menu by tag range, so the tags from kNew to kQuit and from kUndo to kSelectNone must
// stay contiguous and apart. A new item outside its range would not be found.
UMenuItem* UApplication::findMenuItem(int32_t tag) {
  UMenu* menu = nullptr;
  if (tag >= kNew && tag <= kQuit)
    menu = fileMenu_;
  else if (tag >= kUndo && tag <= kSelectNone)
    menu = editMenu_;
  else if (tag == kAbout && controller_) {
    // The controller holds the more general UMenuBarLink; a bar that is no UMenuBar has no help
    // menu to search, and the result is null.
    if (auto* bar = dynamic_cast<UMenuBar*>(controller_->getMenuBar())) menu = bar->getHelpMenu();
  }
  return menu ? menu->findItemByTag(tag) : nullptr;
}

void UApplication::menuDestroyed(UMenu* menu) {
  // No window manager means there is no menu list to clean.
  if (UWindowManager* manager = UWindowManager::peekInstance()) manager->removeMenu(menu);
}

// One scheme serves as application, menu and current scheme. Returning true makes run fill the
// schemes with the system's colours and metrics.
bool UApplication::createSchemes() {
  auto* scheme = new UScheme;
  UScheme::setApplicationScheme(scheme);
  UScheme::setMenuScheme(scheme);
  UScheme::setCurrent(scheme);
  // Gives up the reference from creation; from here the scheme lives by the references of the
  // three roles.
  scheme->release();
  return true;
}

UView* UApplication::createDefaultControl(UIDescriptionElement* /*element*/,
                                          UHandlerBase* /*handler*/) {
  // Null means no control is offered for the element. defaultControlHook gives the same answer
  // when there is no application.
  return nullptr;
}

UWindowMover* UApplication::createWindowMover() { return new UWindowMover; }

const CmText& UApplication::getAppName() const { return gAppName; }
void UApplication::setAppName(const char* name) { gAppName.assign(name ? name : ""); }
const CmText& UApplication::getVersion() const { return gVersion; }
const CmText& UApplication::getLongVersion() const { return gLongVersion; }

void UApplication::setVersions(const char* version, const char* longVersion) {
  gVersion.assign(version ? version : "");
  gLongVersion.assign(longVersion ? longVersion : "");
}

void UApplication::setAppInteger(int32_t value) { gAppInteger = value; }
int32_t UApplication::getAppInteger() const { return gAppInteger; }

// The start-up call creates the start window at most once and shows nothing without a hook. The
// other call falls back to an alert with the application's name.
void UApplication::showAboutBox(bool atStartup) {
  if (atStartup) {
    if (gAboutHooks.createStartWindow && !startWindow_)
      startWindow_ = gAboutHooks.createStartWindow(*this);
    return;
  }
  if (gAboutHooks.showAbout)
    gAboutHooks.showAbout(*this);
  else
    showAlert(gAppName.text());
}

void UApplication::closeStartWindow() { closeStartWindowNow(); }

void UApplication::closeStartWindowNow() {
  UWindow* window = startWindow_;
  if (!window) return;
  // Cleared before closing, so that a nested call or a status text arriving meanwhile no longer
  // finds the window.
  startWindow_ = nullptr;
  window->close();
  // The application's reference keeps a dialog alive through close, so it can still be examined
  // and released here. A window of another kind is just closed.
  if (dynamic_cast<UModalDialog*>(window)) window->release();
}

void UApplication::showStartupStatus(const char* text) {
  // A skin loading in the background may scan components; its texts are not shown.
  if (!controller_ || !controller_->isMainThread()) return;
  // A click may have closed the start window before the application does.
  if (startWindow_ && startWindow_->isVisible() && gAboutHooks.showStatus)
    gAboutHooks.showStatus(startWindow_, text);
}

bool UApplication::openFileWithProject(const FNPath& /*path*/, const FNPath* /*projectFolder*/) {
  return false;
}

bool UApplication::openFiles(const CmLinkedList& paths) {
  bool any = false;
  for (CmLinkedListNode* node = paths.getHead(); node; node = node->next) {
    if (auto* path = dynamic_cast<FNPath*>(node->element))
      any = openFileWithProject(*path, nullptr) || any;
  }
  return any;
}

// Refuses every document, so files dropped on the frame window are turned away until a derived
// class accepts them.
bool UApplication::canOpenDocument(const FNPath& /*path*/) { return false; }

bool UApplication::openFile(const char* pathText) {
  FNPath path(pathText ? pathText : "", FPath::kFile);
  return openFileWithProject(path, nullptr);
}

// Reached through Hooks::keyCommand after other receivers have passed on the key. The result tells
// whether a menu shortcut ran.
bool UApplication::handleKey(const UKeyCode& key) {
  if (!key.character || !controller_) return false;
  UMenuBarLink* bar = controller_->getMenuBar();
  return bar && bar->runShortcut(key);
}

void UApplication::countAction(const char* /*label*/, const char* /*group*/, int32_t /*count*/) {}
void UApplication::setUsageProfiling(bool /*on*/) {}
void UApplication::unusedHook(void* /*argument*/) {}

// Checks the file, loads it through the wizard and remembers it for the next start. A skin hook
// that is not set counts as consent, and alerts appear just with reportErrors.
bool UApplication::loadSkinFile(const FNPath& path, bool reportErrors) {
  FNPath file(path);
  char full[FPath::kMaxPath];
  file.getFullPathBuffer(full);
  if (!FNFileSystem::instance().fileExists(&file)) {
    if (reportErrors) {
      CmText text;
      text.format(translateFormat("Skin file '%s' not found!"), full);
      showAlert(text.text());
    }
    return false;
  }
  // checkSkin gets reportErrors and can therefore report by itself; a refusal by acceptsPath stays
  // silent.
  if (gSkinHooks.checkSkin && !gSkinHooks.checkSkin(file, reportErrors)) return false;
  if (gSkinHooks.acceptsPath && !gSkinHooks.acceptsPath(file)) return false;
  if (gSkinHooks.isValidSkin && !gSkinHooks.isValidSkin(file)) {
    if (reportErrors) {
      CmText text;
      text.format(translateFormat("'%s' is no valid skin file for this application!"),
                  file.getName());
      showAlert(text.text());
    }
    return false;
  }
  UIWizard* wizard = UIWizard::instance();
  if (wizard->loadSkinFile(&file)) {
    UIDescription* description = wizard->peekDescription();
    if (gSkinHooks.setThemeSkinName && description) {
      CmText name;
      description->getInfo("Skin-Name", name);
      gSkinHooks.setThemeSkinName(name.text());
    }
    wizard->notifyClients();
    // At this point the wizard has loaded the skin and its clients have been told. A refusal only
    // keeps the file from being registered and stored as the last skin.
    if (!acceptSkin()) return false;
    if (gSkinHooks.registerSkin) gSkinHooks.registerSkin(file);
    // Stored only after every check has passed; loadLastSkin tries this path first.
    FDefaultPool::global().setObject(kSkinGroup, kSkinKey, new FNPath(file));
    return true;
  }
  if (reportErrors) {
    // The parser's message and its context, each when there is one.
    CmText text(translateText("Skin parsing failed"));
    // With both parts present the alert reads "Skin parsing failed: message", then "Context:
    // source" on a second line.
    if (wizard->getErrorText().length() > 0) text.append(": ").append(wizard->getErrorText().text());
    if (wizard->getSourceName().length() > 0)
      text.append("\n").append(translateText("Context:")).append(" ")
          .append(wizard->getSourceName().text());
    showAlert(text.text());
  }
  return false;
}

// Tries the stored path, then the default path, then the first available one, and stops at the
// first skin that loads.
bool UApplication::loadLastSkin(bool reportErrors) {
  // Each path is tried once.
  std::vector<FNPath*> tried;
  bool loaded = false;
  // Takes over the caller's reference: a duplicate is released at once, any other path goes into
  // tried and is released at the end. The paths must live that long because later ones are
  // compared with them.
  auto attempt = [&](FNPath* path) {
    if (!path) return;
    for (FNPath* earlier : tried) {
      if (earlier->isEqual(path)) {
        path->release();
        return;
      }
    }
    tried.push_back(path);
    // Testing for the file here means that a missing candidate is passed over quietly, even with
    // reportErrors, where loadSkinFile would show an alert.
    if (!loaded && (!gSkinHooks.acceptsPath || gSkinHooks.acceptsPath(*path)) &&
        FNFileSystem::instance().fileExists(path))
      loaded = loadSkinFile(*path, reportErrors);
  };
  if (auto* stored = dynamic_cast<FNPath*>(
          FDefaultPool::global().getObject(kSkinGroup, kSkinKey, nullptr)))
    attempt(new FNPath(*stored));
  if (!loaded && gSkinHooks.defaultSkinPath) attempt(gSkinHooks.defaultSkinPath());
  if (!loaded && gSkinHooks.firstSkinPath) attempt(gSkinHooks.firstSkinPath());
  // Covers every path in tried, whether it was loaded, refused or missing.
  for (FNPath* path : tried) path->release();
  return loaded;
}

void UApplication::getApplicationTitle(CmTextBase& text) { text.assign(gAppName.text()); }

// --- GApplication: construction and shut-down ---

CM_REGISTER_ABSTRACT(GApplication, UApplication, 0);

GApplication::GApplication(int windowMode, const char* name, bool deferFrameShow)
    : UApplication(windowMode, name, deferFrameShow) {
  // The container owns its entries, so the removeAll in the destructor disposes of them as well.
  usageProfile_.setOwnership(CmContainer::kOwning);
  // After an aborted start the action processors stay null and no documents are attached; the
  // destructor allows for that.
  if (startAborted_) return;
  globalActionProcessor_ = new GActionProcessor;
  // Shares the global processor without a reference of its own, which is why the destructor
  // releases only the global one.
  currentActionProcessor_ = globalActionProcessor_;
  attachDocuments();
}

// Runs before the destructor of UApplication, so the controller still exists and can drop this
// idle receiver before the members go.
GApplication::~GApplication() {
  if (UController* controller = getController()) controller->removeIdleReceiver(this);
  detachDocuments();
  currentActionProcessor_ = nullptr;
  documentActionProcessor_ = nullptr;
  if (globalActionProcessor_) globalActionProcessor_->release();
  globalActionProcessor_ = nullptr;
  if (usageProfileObject_) usageProfileObject_->release();
  usageProfileObject_ = nullptr;
  setAuxiliaryFolder(nullptr);
  documents_.removeAll();
  recentMenus_.removeAll();
  usageProfile_.removeAll();
}

void GApplication::setAuxiliaryFolder(FNPath* folder) {
  // The new folder is referenced before the old one is released: if both are the same object with
  // a single reference, the other order would destroy it. Null just clears the folder.
  if (folder) folder->addRef();
  if (auxiliaryFolder_) auxiliaryFolder_->release();
  auxiliaryFolder_ = folder;
}

// Null without an application or with one of another class. It is also null while the UApplication
// part is being built or destroyed, because the object is not a GApplication at that time.
GApplication* GApplication::get() { return dynamic_cast<GApplication*>(UApplication::get()); }
