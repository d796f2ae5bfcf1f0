// UWindowManager: the one manager of named window arrangements. It keeps the global layouts,
// the workspaces and the project layouts (UWindowLayout), switches between them, offers them as
// menu items and key commands ("Workspaces", "Window Layout") and stores the global layouts and
// options in the settings file "Window Layouts". Windows are recreated by the registered window
// factories (UWindowFactory).
#pragma once

#include <cstdint>

#include "framework/base/Lists.h"
#include "framework/base/Object.h"
#include "framework/base/Text.h"

class FAttributeStore;
class FMessage;
class FObjectArchive;
class UMenu;
class UMenuItem;
class UWindow;
class UWindowFactory;
class UWindowLayout;

class UWindowManager : public CmObject {
  CM_CLASS(UWindowManager, CmObject)
 public:
  enum Flags : uint16_t {
    kRestoring = 0x0001,
    kModified = 0x0002,
    kScreenSizeCapture = 0x0004,
    kWorkspacesEnabled = 0x0008,
    kUseLayoutIDs = 0x0010,
    kUseProjectLayouts = 0x0020,
    kAutoInstantiate = 0x0040,
  };
  // Menu item ids.
  enum MenuTags : int32_t {
    kTagNewLayout = 2,
    kTagOrganizeLayouts = 3,
    kTagFirstLayout = 4,
    kTagLastLayout = 1003,
    kTagRecapture = 1024,
    kTagNewWorkspace = 1025,
    kTagFirstWorkspace = 1026,
    kTagLastWorkspace = 2025,
    kTagOrganize = 2046,
    kTagLockWorkspace = 2048,
  };
  static constexpr int kMaxMenuWorkspaces = 9;

  UWindowManager();
  // Copies every field; the lists' layouts are cloned, factories and menus shared (not owned).
  UWindowManager(const UWindowManager& other);
  UWindowManager& operator=(const UWindowManager&) = delete;
  ~UWindowManager() override;
  CmObject* clone() const override { return new UWindowManager(*this); }

  // The singleton, made on the first call; the manager keeps it (deleteInstance releases it).
  static UWindowManager* getInstance();
  // The singleton or null, nothing made.
  static UWindowManager* peekInstance();
  // Releases the singleton (the application's end; tests).
  static void deleteInstance();
  // First call only: installed flag, the singleton, command handler, default key commands.
  static void install();
  static bool isInstalled();
  // Tests: forget the installed flag (the handler leaves the command manager).
  static void uninstall();
  // What the manager asks of the new-layout dialog and the organizer panel. askLayoutName runs
  // the dialog on the layout (its name editable) and answers false on Cancel; createOrganizer
  // makes, opens and focuses the panel. Null entries: the proposed name stands; no panel.
  struct Dialogs {
    bool (*askLayoutName)(UWindowLayout& layout, const char* title) = nullptr;
    void (*createOrganizer)() = nullptr;
  };
  static void setDialogs(const Dialogs& dialogs);
  static const Dialogs& getDialogs();
  // Binds a workspaces menu item to its key command; by default (and after null) the
  // application's bindMenuItemToCommand when the application is a GApplication.
  static void setMenuBinder(void (*binder)(UMenuItem* item, const char* category,
                                           const char* name));
  // Registers the start-up hook and the "Window Layouts" load and save callbacks (once).
  static void registerHooks();
  // Loads or saves "Window Layouts" when installed and the singleton exists.
  static bool loadSettings();
  static bool saveSettings();

  // Flags.
  uint16_t getFlags() const { return flags_; }
  bool isRestoring() const { return (flags_ & kRestoring) != 0; }
  // Sets the restoring bit and the window system's layout-restore switch with it.
  void setRestoring(bool on);
  bool isModified() const { return (flags_ & kModified) != 0; }
  void setModified() { flags_ |= kModified; }
  void clearModified() { flags_ &= uint16_t(~kModified); }
  bool isScreenSizeCapture() const { return (flags_ & kScreenSizeCapture) != 0; }
  void setScreenSizeCapture() { flags_ |= kScreenSizeCapture; }
  void clearScreenSizeCapture() { flags_ &= uint16_t(~kScreenSizeCapture); }
  bool workspacesEnabled() const { return (flags_ & kWorkspacesEnabled) != 0; }
  bool usesLayoutIDs() const { return (flags_ & kUseLayoutIDs) != 0; }
  bool usesProjectLayouts() const { return (flags_ & kUseProjectLayouts) != 0; }
  bool autoInstantiates() const { return (flags_ & kAutoInstantiate) != 0; }
  int16_t getBinaryTrailer() const { return binaryTrailer_; }
  int32_t getContext() const { return context_; }
  void setContext(int32_t context) { context_ = context; }

  // Queries: -1, null or "Not found" for a bad position. No reference added.
  int countWorkspaces() const;
  UWindowLayout* getWorkspace(int n) const;
  CmLinkedList& getCurrentLayoutList();
  const CmLinkedList& getGlobalLayouts() const { return globalLayouts_; }
  const CmLinkedList& getProjectLayouts() const { return projectLayouts_; }
  int countLayouts();
  UWindowLayout* getLayout(int n);
  UWindowLayout* getActiveWorkspace() const { return activeWorkspace_; }
  int getActiveWorkspacePosition() const;
  int32_t getWorkspaceID(int n) const;
  int32_t getLayoutID(int n);
  const char* getWorkspaceName(int n) const;
  const char* getLayoutName(int n);
  UWindowLayout* getCurrentLayout() const { return currentLayout_; }
  int getCurrentLayoutPosition();
  int findByID(int32_t id, bool inWorkspaces);
  UWindowFactory* findFactory(const char* factoryID) const;
  UWindowFactory* findFactoryForWindow(UWindow* window) const;
  int countFactories() const { return factories_.getCount(); }

  // Factories (not owned).
  void addFactory(UWindowFactory* factory);
  void removeFactory(UWindowFactory* factory);

  // Workspaces.
  int newWorkspace(bool askName);
  bool activateWorkspace(int n);
  bool toggleWorkspaceLock(int n);
  bool removeWorkspace(int n);
  bool renameWorkspace(int n, const char* name);
  bool setWorkspaceID(int n, int32_t id);
  bool workspaceToLayout(int n);
  bool layoutToWorkspace(int n);
  void enableWorkspaces();
  void disableWorkspaces();

  // Layouts.
  int newLayout(bool askName);
  bool recaptureCurrentLayout();
  bool activateLayout(int n);
  bool removeLayout(int n);
  bool renameLayout(int n, const char* name);
  bool setLayoutID(int n, int32_t id);
  bool toggleLayoutLock(int n);
  void setCurrentLayout(UWindowLayout* layout);  // lent: one of the manager's layouts
  // A new layout the caller releases, or null when the capture fails.
  UWindowLayout* captureLayout();
  bool restoreLayout(CmObject* layout);
  bool restoreWindowFromLayout(UWindow* window, CmObject* layout);

  // Options.
  void setUseLayoutIDs(bool on);
  void setUseProjectLayouts(bool on);
  void setAutoInstantiate(bool on);

  // Projects.
  bool storeProjectState(FAttributeStore& attributes);
  bool restoreProjectState(FAttributeStore& attributes);
  // Takes the list's layouts (shared: one reference more each); the list itself stays the
  // caller's.
  void setProjectWorkspaces(const CmContainer& list);

  // Menus. createWorkspacesMenu: the caller holds the returned reference; the manager keeps one
  // of its own until removeMenu.
  UMenu* createWorkspacesMenu();
  void buildWorkspacesMenu(UMenu* menu);
  void removeMenu(UMenu* menu);
  int countMenus() const { return menus_.getCount(); }
  // The window menu title "Window", " (%d)" or " (%d.)" with the active workspace.
  void getWindowMenuTitle(CmTextBase& title) const;
  void update();
  void openOrganizer();

  // Persistence.
  bool storeState(FAttributeStore& attributes) override;
  bool restoreState(FAttributeStore& attributes) override;
  bool readBinary(FObjectArchive& archive) override;
  bool writeBinary(FObjectArchive& archive) override;
  // Replace list's contents with layouts read from the archive; false on a failed layout.
  static bool readLayoutList(FObjectArchive& archive, CmLinkedList& list);
  static bool writeLayoutList(FObjectArchive& archive, const CmLinkedList& list);
  // Attribute form: one member named name per layout.
  static bool storeLayoutList(FAttributeStore& attributes, const char* name,
                              const CmLinkedList& list);
  static bool restoreLayoutList(FAttributeStore& attributes, const char* name,
                                CmLinkedList& list);
  // A layout list and an int32 position; the layout there with a new reference the caller
  // releases, or null.
  static UWindowLayout* readLayoutSelection(FObjectArchive& archive);

  int notify(FMessage& message) override;

 private:
  // Captures the present windows into a new layout flagged workspace (and locked when asked)
  // with the active workspace's name and ID; null on failure.
  UWindowLayout* captureWorkspace(const UWindowLayout& from, bool locked);
  // Puts replacement (the caller's reference) in old's place; the active workspace follows.
  bool replaceWorkspace(UWindowLayout* old, UWindowLayout* replacement);
  // Sets the name and/or ID (null: kept), modified, update; false for a null layout.
  bool changeLayout(UWindowLayout* layout, const char* name, const int32_t* id);
  void setFlag(uint16_t bit, bool on) {
    flags_ = on ? uint16_t(flags_ | bit) : uint16_t(flags_ & ~bit);
  }
  // The new-layout dialog on the layout; false on Cancel.
  bool askName(UWindowLayout& layout, const char* title);
  int interpret(FMessage& message);
  int menuSelect(int32_t tag);
  int resolvePosition(int number, bool inWorkspaces);

  uint16_t flags_ = kAutoInstantiate;
  int16_t binaryTrailer_ = -1;
  CmLinkedList globalLayouts_;   // owning UWindowLayout
  CmLinkedList workspaces_;      // owning UWindowLayout
  CmLinkedList projectLayouts_;  // owning UWindowLayout
  UWindowLayout* activeWorkspace_ = nullptr;
  UWindowLayout* currentLayout_ = nullptr;
  CmLinkedList factories_;  // not owning UWindowFactory
  CmLinkedList menus_;      // owning UMenu
  int32_t context_ = 0;
};
