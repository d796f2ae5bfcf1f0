// GCommandManager: the process-wide registry of commands and key commands and the dispatch
// chain of "Interpret"/"CanInterpret". GKeyCommand: a key bound to a command by category and
// name. ICommandHost: the manager's interface for components (see CommandHost.h).
#pragma once

#include <cstdint>
#include <vector>

#include "framework/app/Command.h"
#include "framework/app/CommandHost.h"
#include "framework/base/Object.h"
#include "framework/base/Text.h"
#include "framework/views/Controller.h"
#include "framework/views/KeyCode.h"

class GAction;
class UMenu;
class UMenuBar;
class UWindow;

// The lookup value of a key: normalised, then modifiers << 24 | key number << 16 | character.
uint32_t packKeyCode(const UKeyCode& key);

class GKeyCommand : public CmObject {
  CM_CLASS(GKeyCommand, CmObject)
 public:
  GKeyCommand() = default;
  GKeyCommand(const char* category, const char* name, const UKeyCode& key);
  GKeyCommand(const GKeyCommand& other) = default;
  CmObject* clone() const override { return new GKeyCommand(*this); }

  // Same category and command name.
  bool isEqual(const CmObject* other) const override;
  // By category, then command name.
  int compare(const CmObject* other) const override;
  // The legacy record: two strings, then character, key number and modifiers.
  bool readBinary(FObjectArchive& archive) override;
  bool writeBinary(FObjectArchive& archive) override;

  UKeyCode getKey() const { return key_; }
  void setKey(const UKeyCode& key);
  uint32_t getPackedKey() const { return packedKey_; }
  const CmText& getCategory() const { return category_; }
  const CmText& getCommandName() const { return commandName_; }
  void setCommandName(const char* name) { commandName_.assign(name); }
  bool isFor(const char* category, const char* name) const;

 private:
  UKeyCode key_;
  uint32_t packedKey_ = 0;
  CmText category_;
  CmText commandName_;
};

// The controller's last receiver of keys: the active menu bar's key equivalents, then the key
// commands. The application's hooks derive from it.
class GCommandKeyHooks : public UControllerHooks {
 public:
  bool keyCommand(const UKeyCode& key) override;
  // Installs a process-wide instance unless hooks of the application are installed already.
  static void installDefault();
};

// One entry of a default key table: category, name, character, key number, modifiers.
struct GKeyCommandDefinition {
  const char* category;
  const char* name;
  char character;
  uint8_t keyNumber;
  uint8_t modifiers;
};

class GCommandManager : public CmObject, public ICommandHost {
  CM_CLASS(GCommandManager, CmObject)
 public:
  static constexpr uint32_t kPersistKeyCommands = 0x1;
  static constexpr uint32_t kNoCreate = 0x2;
  static constexpr uint32_t kMacrosEnabled = 0x4;

  GCommandManager();
  ~GCommandManager() override;
  GCommandManager(const GCommandManager&) = delete;
  GCommandManager& operator=(const GCommandManager&) = delete;

  // The global manager: the first constructed, else one made now.
  static GCommandManager& get();
  static GCommandManager* instance();

  int addRef() override { return 1; }
  int release() override { return 1; }
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  uint32_t FW_COMCALL addRefThunk() override { return 1; }
  uint32_t FW_COMCALL releaseThunk() override { return 1; }
  int notify(FMessage& message) override;
  // The legacy key-command table.
  bool readBinary(FObjectArchive& archive) override;
  bool writeBinary(FObjectArchive& archive) override;
  // "Categories" and "Macros".
  bool storeState(FAttributeStore& attributes) override;
  bool restoreState(FAttributeStore& attributes) override;

  uint32_t getFlags() const { return flags_; }
  void setNoCreate(bool on) { setFlag(kNoCreate, on); }
  void setPersistKeyCommands(bool on) { setFlag(kPersistKeyCommands, on); }
  void setMacrosEnabled(bool on) { setFlag(kMacrosEnabled, on); }
  bool macrosEnabled() const { return (flags_ & kMacrosEnabled) != 0; }

  // Registry.
  GCommandCategory* findCategory(const char* name) const;
  GCommand* findCommand(const char* category, const char* name) const;
  int countCategories() const { return int(categories_.size()); }
  GCommandCategory* getCategory(int index) const;
  int indexOfCategory(const char* name) const;
  bool addCategory(const char* name);
  bool removeCategory(const char* name);
  // The command added (lent); null (the command released) when refused.
  GCommand* addCommand(CmRef<GCommand> command);
  GCommand* findOrCreateCommand(const char* category, const char* name, const char* title);
  GCommand* newCommand(const char* category, const char* name, const UKeyCode* key,
                       const char* title);
  GCommand* defineCommandKey(const char* category, const char* name, const UKeyCode& key);
  void defineCommands(const GKeyCommandDefinition* table, int count);
  void removeCommand(const char* category, const char* name);
  void removeAllCommands();
  void renameCommand(const char* category, const char* oldName, const char* newName);

  // Dispatch.
  int dispatch(FMessage& message);
  int interpret(GAction* action);
  bool canInterpret(GAction* action);
  bool editorCanInterpret(FMessage& message);
  void addHandler(CmObject* handler);
  void removeHandler(CmObject* handler);
  // The chain's last receiver, whose answer stands whatever it is (not owned; null: 0).
  void setApplication(CmObject* application) { application_ = application; }

  // Macros (refused under noCreate or without macros).
  GCommand* addMacro(const char* name, const UKeyCode& key);
  GMacroCommand* findOrCreateMacro(const char* name, const char* title);

  // Menus.
  UMenu* createMacroMenu();
  void removeMacroMenu(UMenu* menu);
  void buildMacroMenu(UMenu* menu);
  void rebuildMacroMenus();
  void updateMenuKeys(GCommand* command, const UKeyCode& key);
  void updateAllMenuKeys();
  // The frame shows the window's own bar, the application's when it has none.
  void activateMenuBarFor(UWindow* window);
  // "Toggle Alternate Key Commands": the loader a higher library installs (null: none).
  using AlternateSetLoader = bool (*)(GCommandManager& manager);
  static void setAlternateSetLoader(AlternateSetLoader loader);
  // With a loaded skin holding the template "KeyCommands", runs a "GCommandEditController" made
  // by name in it; else a "GCommandEditor" made by name through the modal seam.
  void openKeyCommandEditor(bool checkOnly);
  // The key-command editor's last selection.
  void setEditorSelection(const char* category, const char* name);
  const CmText& getEditorCategory() const { return editorCategory_; }
  const CmText& getEditorCommand() const { return editorCommand_; }

  // Key commands.
  bool addKeyCommand(const char* category, const char* name, const UKeyCode& key);
  GKeyCommand* findKeyCommand(const UKeyCode& key) const;
  bool removeKeyCommand(const UKeyCode& key);
  // Appends (not owned) every entry of the command in table order; true when any.
  bool keyCommandsFor(const char* category, const char* name,
                      std::vector<GKeyCommand*>& out) const;
  bool firstKeyOf(const char* category, const char* name, UKeyCode& key) const;
  void removeKeyCommandsOf(const char* category, const char* name);
  void clearKeyCommands();
  void resetToDefaultKeys();
  bool describeKeys(const char* category, const char* name, CmTextBase& text) const;
  bool handleKey(const UKeyCode& key);
  int countKeyCommands() const { return int(keyCommands_.size()); }
  GKeyCommand* getKeyCommand(int index) const;
  int countPendingKeyCommands() const { return int(pending_.size()); }
  // The settings file "Key Commands", else the legacy "Key Commands.bin".
  bool loadKeyCommands();
  bool saveKeyCommands();
  // Registers the defaults-store load and save callbacks (once).
  static void registerStoreCallbacks();

  // ICommandHost.
  FResult FW_COMCALL registerCommand(const char* category, const char* name) override;
  FResult FW_COMCALL unregisterCommand(const char* category, const char* name) override;
  FResult FW_COMCALL addCommandHandler(ICommandHandler* handler) override;
  FResult FW_COMCALL removeCommandHandler(ICommandHandler* handler) override;
  FResult FW_COMCALL executeCommand(const char* category, const char* name) override;
  FResult FW_COMCALL canExecuteCommand(const char* category, const char* name) override;
  int32_t FW_COMCALL countCommandCategories() override { return countCategories(); }
  FResult FW_COMCALL getCategoryName(int32_t index, const char** name) override;
  int32_t FW_COMCALL getCategoryIndex(const char* name) override;
  FResult FW_COMCALL getCategoryTitle(int32_t index, const char** title) override;
  int32_t FW_COMCALL countCommands(int32_t categoryIndex) override;
  FResult FW_COMCALL getCommandName(int32_t categoryIndex, int32_t commandIndex,
                                    const char** name) override;
  FResult FW_COMCALL getCommandTitle(int32_t categoryIndex, int32_t commandIndex,
                                     const char** title) override;
  int32_t FW_COMCALL getCommandIndex(int32_t categoryIndex, const char* name) override;
  FResult FW_COMCALL getEditorSelection(const char** category, const char** name) override;

 private:
  void setFlag(uint32_t bit, bool on) { flags_ = on ? (flags_ | bit) : (flags_ & ~bit); }
  bool noCreate() const { return (flags_ & kNoCreate) != 0; }
  void insertKeyCommand(GKeyCommand* keyCommand);
  void removeKeyCommandAt(int index);
  void restoreMacros(FAttributeStore& attributes);
  void restoreCategories(FAttributeStore& attributes);
  // The command of the interface's calls: registered, else a temporary one (made owned).
  GCommand* commandForCall(const char* category, const char* name, GCommand*& temporary);

  std::vector<CmObject*> handlers_;
  std::vector<GCommandCategory*> categories_;
  std::vector<UMenu*> macroMenus_;
  std::vector<GKeyCommand*> keyCommands_;  // sorted by category, then name
  std::vector<GKeyCommand*> pending_;
  uint32_t flags_ = kPersistKeyCommands;
  CmObject* application_ = nullptr;
  CmText editorCategory_;
  CmText editorCommand_;
};
