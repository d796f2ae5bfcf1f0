// UApplication: the user-interface application. It makes the controller, shows the start
// window, builds the File and Edit menus, answers its menu commands and a second program start,
// loads skin files and runs the program. GApplication adds documents, undo and redo, the recent
// documents, auto save, the start-up action, the usage profile and its preference page.
// One application per program: the constructor records it (UApplication::get), the destructor
// forgets it.
#pragma once

#include <cstdint>

#include "framework/base/Lists.h"
#include "framework/base/Object.h"
#include "framework/base/Text.h"
#include "framework/views/KeyCode.h"

class CmString;
class FFileType;
class FNPath;
class FThread;
class GActionProcessor;
class GDocument;
class UController;
class UHandlerBase;
class UIDescriptionElement;
class UMenu;
class UMenuBar;
class UMenuItem;
class UView;
class UWindow;
class UWindowMover;
class UValue;

class UApplication : public CmObject {
  CM_CLASS(UApplication, CmObject)
 public:
  // Menu tags of buildMenuBar.
  enum Tag {
    kNew = 1, kOpen, kClose, kSave, kSaveAs, kRevert, kQuit,
    kUndo, kRedo, kCut, kCopy, kPaste, kDelete, kSelectAll, kSelectNone,
    kAbout
  };
  // backgroundSkinState.
  static constexpr int32_t kSkinLoadNone = -2;
  static constexpr int32_t kSkinLoadRunning = 1;
  static constexpr int32_t kSkinLoadDone = 0;
  static constexpr int32_t kSkinLoadFailed = -1;
  static constexpr uint32_t kStartWindowTime = 8000;  // ms run waits for the start window
  static constexpr uint32_t kAppConstant = 0x3F3F3F3F;

  // name null: the translated "Application".
  UApplication(int windowMode, const char* name, bool deferFrameShow);
  ~UApplication() override;
  UApplication(const UApplication&) = delete;
  UApplication& operator=(const UApplication&) = delete;
  // The application of the program, or null (lent).
  static UApplication* get();

  int notify(FMessage& message) override;

  // Virtual operations, in slot order.
  virtual void run();
  virtual void startup();
  virtual bool loadSettings();
  virtual void setUserFlag(bool on) { userFlag_ = on; }
  virtual bool getUserFlag() const { return userFlag_; }
  // The bar made, handed to the controller by run (owned by the application from then on).
  virtual UMenuBar* buildMenuBar();
  virtual UMenuItem* findMenuItem(int32_t tag);
  virtual UMenu* getFileMenu() const { return fileMenu_; }
  virtual UMenu* getEditMenu() const { return editMenu_; }
  virtual void menuDestroyed(UMenu* menu);
  virtual bool createSchemes();
  virtual bool acceptSkin() { return true; }
  virtual UView* createDefaultControl(UIDescriptionElement* element, UHandlerBase* handler);
  // A new mover the caller owns.
  virtual UWindowMover* createWindowMover();
  virtual bool canQuit() { return true; }
  virtual void emptyHook() {}
  virtual const CmText& getAppName() const;
  virtual void setAppName(const char* name);
  virtual const CmText& getVersion() const;
  virtual const CmText& getLongVersion() const;
  virtual void setVersions(const char* version, const char* longVersion);
  virtual bool returnsTrue() { return true; }
  virtual void setAppInteger(int32_t value);
  virtual int32_t getAppInteger() const;
  virtual uint32_t getAppConstant() const { return kAppConstant; }
  virtual void showAboutBox(bool atStartup);
  virtual void closeStartWindow();
  virtual void showStartupStatus(const char* text);
  virtual bool openFileWithProject(const FNPath& path, const FNPath* projectFolder);
  // The elements are FNPath objects.
  virtual bool openFiles(const CmLinkedList& paths);
  virtual bool canOpenDocument(const FNPath& path);
  virtual bool openFile(const char* pathText);
  virtual bool handleKey(const UKeyCode& key);
  virtual void countAction(const char* label, const char* group, int32_t count);
  virtual void setUsageProfiling(bool on);
  virtual bool isUsageProfiling() const { return false; }
  virtual CmObject* getUsageProfileObject() const { return nullptr; }
  virtual void unusedHook(void* argument);

  // Skin files.
  bool loadSkinFile(const FNPath& path, bool reportErrors);
  bool loadLastSkin(bool reportErrors);
  // The application name into text (the frame's title).
  static void getApplicationTitle(CmTextBase& text);

  bool isStartAborted() const { return startAborted_; }
  bool isFrameShowDeferred() const { return deferFrameShow_; }
  int32_t getBackgroundSkinState() const { return backgroundSkinState_; }
  void setBackgroundSkinState(int32_t state) { backgroundSkinState_ = state; }
  UController* getController() const { return controller_; }
  int getWindowMode() const;
  // The start window (lent; null when none). The start window's maker sets it; a window it
  // sets is the application's to close (closeStartWindow).
  UWindow* getStartWindow() const { return startWindow_; }
  void setStartWindow(UWindow* window) { startWindow_ = window; }
  const FThread* getMainThread() const { return mainThread_; }
  // The window mover run made (lent), or null.
  static UWindowMover* getWindowMover();

  // Skin steps of loadSkinFile that later libraries fill (null: no manager yet).
  struct SkinHooks {
    // The skin manager's checks before a load (it shows its own alerts when reporting).
    bool (*checkSkin)(const FNPath& path, bool reportErrors) = nullptr;
    // Whether the skin manager takes the path at all.
    bool (*acceptsPath)(const FNPath& path) = nullptr;
    // Whether the path is a valid skin for this application.
    bool (*isValidSkin)(const FNPath& path) = nullptr;
    // The description loaded from the path is now the skin of this path.
    void (*registerSkin)(const FNPath& path) = nullptr;
    // The colour-theme manager takes the skin's name.
    void (*setThemeSkinName)(const char* name) = nullptr;
    // The manager's default skin path (a new path the caller owns), or null.
    FNPath* (*defaultSkinPath)() = nullptr;
    // The first skin of the manager's list (a new path the caller owns), or null.
    FNPath* (*firstSkinPath)() = nullptr;
  };
  static void setSkinHooks(const SkinHooks& hooks);
  static const SkinHooks& getSkinHooks();

  // The start window and the about box, installed by the about dialog's code (null members: no
  // start window; the about box is an alert with the name; no status).
  struct AboutHooks {
    // The start window, shown; the application holds it until closeStartWindow.
    UWindow* (*createStartWindow)(UApplication& application) = nullptr;
    // The about box of the menu command.
    void (*showAbout)(UApplication& application) = nullptr;
    // The status text on the start window.
    void (*showStatus)(UWindow* startWindow, const char* text) = nullptr;
  };
  static void setAboutHooks(const AboutHooks& hooks);

 protected:
  // Closes and forgets the start window without asking (the base of closeStartWindow).
  void closeStartWindowNow();

  bool userFlag_ = false;
  bool startAborted_ = false;
  bool deferFrameShow_;
  int32_t backgroundSkinState_ = kSkinLoadNone;
  UMenu* fileMenu_ = nullptr;
  UMenu* editMenu_ = nullptr;
  UWindow* startWindow_ = nullptr;
  FThread* mainThread_ = nullptr;

 private:
  class Hooks;
  class Opener;
  UController* controller_ = nullptr;
  Hooks* hooks_ = nullptr;
  Opener* opener_ = nullptr;
  UMenuBar* menuBar_ = nullptr;  // the bar run installed (one reference)
  CmObject* preferenceManager_ = nullptr;  // the preference manager run made (one reference)
};

class GApplication : public UApplication {
  CM_CLASS(GApplication, UApplication)
 public:
  GApplication(int windowMode, const char* name, bool deferFrameShow);
  ~GApplication() override;
  GApplication(const GApplication&) = delete;
  GApplication& operator=(const GApplication&) = delete;
  // The application when it is a GApplication, or null (lent).
  static GApplication* get();

  int notify(FMessage& message) override;
  void startup() override;
  UMenuBar* buildMenuBar() override;
  void menuDestroyed(UMenu* menu) override;
  bool openFileWithProject(const FNPath& path, const FNPath* projectFolder) override;
  bool canOpenDocument(const FNPath& path) override;
  bool handleKey(const UKeyCode& key) override;
  void countAction(const char* label, const char* group, int32_t count) override;
  void setUsageProfiling(bool on) override;
  bool isUsageProfiling() const override { return usageProfiling_; }
  CmObject* getUsageProfileObject() const override { return usageProfileObject_; }

  // The fifteen operations GApplication adds, in slot order.
  virtual int32_t documentHook(int32_t a, int32_t b);
  virtual void knobModeChanged(int32_t mode);
  // A new document (one reference for the caller), or null.
  virtual GDocument* newDocument(int32_t flags);
  // path null: the open dialog asks. The document (owned by the open documents), or null.
  virtual GDocument* openDocument(const FNPath* path, bool reload);
  // path null: the document's own path, else its default name.
  virtual bool saveDocument(GDocument* document, const FNPath* path);
  virtual void reservedHook() {}
  virtual GDocument* getActiveDocument();
  // Appends the document file type (lent) to the list.
  virtual void getDocumentFileTypes(CmLinkedList& list);
  virtual FFileType* getDocumentFileType();
  virtual UMenuItem* insertMenuItem(UMenu* menu, const char* category, const char* name,
                                    const char* text, int index);
  virtual UMenuItem* bindMenuItem(UMenu* menu, int32_t tag, const char* category,
                                  const char* name);
  virtual void bindMenuItemToCommand(UMenuItem* item, const char* category, const char* name);
  virtual UMenu* addRecentMenu(const char* name);
  virtual void addRecentDocument(const FNPath& path);
  // menu null: every recent menu.
  virtual void updateRecentMenu(UMenu* menu);

  // Documents and Edit menus.
  void updateEditMenus();
  void setDocumentActionProcessor(GActionProcessor* processor);
  void setCurrentActionProcessor(GActionProcessor* processor);
  GActionProcessor* getCurrentActionProcessor() const { return currentActionProcessor_; }
  GActionProcessor* getDocumentActionProcessor() const { return documentActionProcessor_; }
  CmLinkedList& getDocuments() { return documents_; }
  CmLinkedList& getRecentMenus() { return recentMenus_; }

  // Auto save and start-up settings.
  void setAutoSave(bool on);
  bool getAutoSave() const { return autoSave_; }
  int32_t getAutoSaveInterval() const { return autoSaveInterval_; }
  void setAutoSaveInterval(int32_t milliseconds) { autoSaveInterval_ = milliseconds; }
  int32_t getAutoSaveFiles() const { return autoSaveFiles_; }
  void setAutoSaveFiles(int32_t count) { autoSaveFiles_ = count; }
  int32_t getStartupAction() const { return startupAction_; }
  void setStartupAction(int32_t action) { startupAction_ = action; }

  // Usage profile.
  bool loadUsageProfile();
  bool saveUsageProfile();
  bool sendUsageProfile();
  CmLinkedList& getUsageProfile() { return usageProfile_; }
  // Takes over the caller's reference (the previous one is released).
  void setUsageProfileObject(CmObject* object);

  // The folder components may keep extra files in, or null (lent). Nothing sets it by default.
  FNPath* getAuxiliaryFolder() const { return auxiliaryFolder_; }
  // Keeps a reference of its own to the folder (null clears); the previous one is released.
  void setAuxiliaryFolder(FNPath* folder);

  // The application's entries on the preference page, by flag.
  static void addApplicationPreferences(uint32_t flags);
  // The entries' callback: direction 0 reads into the value, 1 writes it into the program.
  static void applyApplicationPreference(UValue* value, int32_t direction);

 protected:
  // The recent-documents object takes this application (constructor) and forgets it
  // (destructor).
  void attachDocuments();
  void detachDocuments();
  // A File or Edit command: 1 done (or available), -1 unavailable or refused, 0 not ours.
  int interpretCommand(const char* category, const char* name, bool perform);
  // The save dialog, then the save; the old path comes back when saving fails.
  bool saveDocumentAs(GDocument* document);
  // Saves the document under path (lent); the old path comes back when saving fails.
  bool saveDocumentUnder(GDocument* document, FNPath* path);
  // The start-up action of the value (window mode 1 adds one to the setting).
  void runStartupAction(int32_t action);

  GActionProcessor* globalActionProcessor_ = nullptr;  // owned
  CmLinkedList documents_;
  CmLinkedList recentMenus_;
  GActionProcessor* currentActionProcessor_ = nullptr;
  GActionProcessor* documentActionProcessor_ = nullptr;
  bool autoSave_ = false;
  int32_t autoSaveInterval_ = 600000;
  int32_t autoSaveFiles_ = 1;
  int32_t startupAction_ = 0;
  CmLinkedList usageProfile_;
  bool usageProfiling_ = false;
  CmObject* usageProfileObject_ = nullptr;
  FNPath* auxiliaryFolder_ = nullptr;  // one reference
};
