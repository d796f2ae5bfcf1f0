// GCommandInformer: the command tree of the skin-based key command editor (categories, commands,
// keys and the store column). GCommandEditController: the controller of the skin template
// "KeyCommands" (values, views, trees, alternate sets and key command presets).
#pragma once

#include <cstdint>

#include "framework/controls/DialogController.h"
#include "framework/lists/TreeInformer.h"
#include "framework/shell/PresetValue.h"
#include "framework/views/values/ValueList.h"

class FAttributes;
class FPresetList;
class GCommand;
class GCommandManager;
class GMacroCommandInformer;
class GTree;
class GTreeEntry;
class GTreeView;
class GTreeViewer;
class UKeyCodeEdit;
class UStringList;
class UView;
class UWindow;

class GCommandInformer : public GTreeInformer {
  CM_CLASS(GCommandInformer, GTreeInformer)
 public:
  // The option value that hides the store column.
  static constexpr int32_t kHideStore = 4;
  // The entry flag of a ticked store cell.
  static constexpr uint16_t kStoreFlag = 0x4;
  static constexpr int kKeysColumn = 1;
  static constexpr int kStoreColumn = 2;

  GCommandInformer() : GCommandInformer(nullptr, nullptr) {}
  // tree: the command tree (root object the manager); manager lent.
  GCommandInformer(GTree* tree, GCommandManager* manager);
  GCommandInformer(const GCommandInformer&) = delete;
  CmObject* clone() const override { return nullptr; }

  const char* getTitle(CmObject* object) override;
  bool drawCell(GTreeEntry* entry, UDrawPort& port, const URect& cell, int column, int row) override;
  bool setupColumns(CmObject* object, UColumnList* columns, bool flag) override;
  // A click in the store column ticks or clears the entry and everything below it; with a
  // modifier held, every entry of the tree.
  bool beginEdit(GTreeEntry* entry, const URect& cell, int column, GTreeViewerBase* viewer,
                 int mode) override;
  bool canHaveChildren(CmObject* object, GTreeEntry* parent) override;
  bool getObjectChildren(CmObject* object, CmContainer& out, int& flags) override;

  // The cell texts: column 0 the title, 1 the translated keys joined by "; ", 2 a tick or "".
  void getCellText(GTreeEntry* entry, int column, CmTextBase& out);
  // The store tick of the entry and of every entry below it (the tree's root: all).
  void setStoreTick(GTreeEntry* entry, bool on);
  // Held: what a click with a modifier does.
  int32_t getOptionValue() const { return optionValue_; }
  void setOptionValue(int32_t value) { optionValue_ = value; }
  bool isStoreHidden() const { return (optionValue_ & kHideStore) != 0; }
  GCommandManager* getManager() const { return manager_; }

 private:
  GCommandManager* manager_;
  int32_t optionValue_ = kHideStore;
};

class GCommandEditController : public UDialogController {
  CM_CLASS(GCommandEditController, UDialogController)
 public:
  static constexpr const char* kTemplateName = "KeyCommands";
  static constexpr int32_t kDialogStyle = 0x3001;
  enum Tag : int32_t {
    kOk = 1,
    kNewMacro = 5000,
    kDeleteMacro = 5001,
    kAddToMacro = 5002,
    kResetAll = 10000,
    kShowMacros = 10001,
    kExpandAll = 10002,
    kCollapseAll = 10003,
    kAssignedCommand = 10004,
    kFindCommandFromKey = 10005,
    kRemoveKeyCommand = 10006,
    kAssignKeyCommand = 10007,
    kResetCurrent = 10008,
    kSearchText = 10009,
    kSearch = 10010,
    kStorageFilter = 10011,
    kImportKeyFile = 10012,
    kStoreAlternateSet = 10013,
    kDeleteAlternateSet = 10014,
    kLoadAlternateSet = 10015,
    kKeyListTag = 1002,
  };

  // The global command manager (the class registry's instance).
  GCommandEditController();
  // manager lent: it outlives the controller.
  explicit GCommandEditController(GCommandManager* manager);
  GCommandEditController(const GCommandEditController&) = delete;
  GCommandEditController& operator=(const GCommandEditController&) = delete;
  ~GCommandEditController() override;
  CmObject* clone() const override { return nullptr; }

  // Skin questions.
  UValue* findValueNamed(const char* name, int flags) override;
  // "macroCommands": the manager's macros are enabled.
  bool testCondition(const char* condition) override;
  // "Preset": the key command preset controller (lent), made on first request.
  UHandlerBase* getSubController(const char* name) override;
  CmObject* createView(UIDescriptionElement* element, CmObject* description) override;
  CmObject* viewCreated(CmObject* view, UIDescriptionElement* element) override;
  void templateViewCreated(CmObject* view, UIDescriptionElement* templateElement) override;

  // "Before Open", "Before Close", "MsgWindowSized" and "Interpret".
  int notify(FMessage& message) override;
  // The values' actions, the key field, the command tree's selection and macro renames.
  void update(CmObject* sender, int32_t hint) override;

  // Runs the template as the dialog; false when it cannot be built.
  bool run();

  // The operations behind the values (tests and the values' changes).
  void runCommand(int32_t tag);
  void assignKey();
  void removeSelectedKey();
  void resetCurrent();
  void resetAll();
  void findCommandFromKey();
  void search(const char* text);
  void showStoreColumn(bool on);
  void toggleMacroControls();
  // The preset data: a new attribute set the caller releases, or null when nothing is taken.
  FAttributes* createPresetData();
  void applyPresetData(FAttributes& attributes);
  // After import, reset all, loading a set or a macro change.
  void refreshWithTreeReload();

  // The command tree's selected command (lent), or null.
  GCommand* getSelectedCommand() const;
  // Selects the command's entry, expanding its ancestors and scrolling it into view.
  bool selectCommand(GCommand* command);

  GCommandManager* getManager() const { return manager_; }
  UValueList& getValues() { return values_; }
  // Lent; null until the skin made them.
  GTreeView* getCommandTree() const { return commandTree_; }
  GTreeViewer* getCommandViewer() const;
  GCommandInformer* getCommandInformer() const { return commandInformer_; }
  GTreeView* getMacroTree() const { return macroTree_; }
  GMacroCommandInformer* getMacroInformer() const { return macroInformer_; }
  UStringList* getKeyList() const { return keyList_; }
  UKeyCodeEdit* getKeyField() const { return keyField_; }
  UStringList* getAlternateSetList() const { return altSetList_; }
  UView* getShowMacrosView() const { return showMacros_; }
  UView* getMacroControls() const { return macroControls_; }
  bool isChanged() const { return changed_; }
  FPresetList* getPresetList() const { return presetList_; }

 private:
  class PresetSource : public UPresetSource {
   public:
    CmObject* createSnapshot(void* argument) override;
    void applySnapshot(void* argument, CmObject* object) override;
    GCommandEditController* owner = nullptr;
  };

  void addValues();
  GTreeView* makeCommandTree(const URect& rect);
  GTreeView* makeMacroTree(const URect& rect);
  void beforeOpen(UWindow* window);
  void beforeClose();
  void windowSized(UWindow* window, const URect& oldSize);
  bool macroControlsShown() const;
  void setShowMacrosTitle(const char* title);
  void refillKeyList();
  void updateAssignedCommand();
  void fillAlternateSets();
  void storeAlternateSet();
  void deleteAlternateSet();
  void loadAlternateSet();
  void importKeyFile();
  void macroCommand(int32_t tag);
  void reloadCommandMacros();
  // Reloads the entry (null: the root) and tells the viewers.
  void reloadTree(GTree* tree, GTreeEntry* entry);
  void loadAll(GTreeEntry* entry);
  void redrawCommandTree();
  void closeDialog();
  // The key field's translated text.
  void keyFieldText(CmTextBase& out) const;

  GCommandManager* manager_;
  UValueList values_;
  PresetSource source_;
  GTree* commandTreeData_ = nullptr;       // one reference
  GCommandInformer* commandInformer_ = nullptr;  // one reference
  GTree* macroTreeData_ = nullptr;         // one reference
  GMacroCommandInformer* macroInformer_ = nullptr;  // one reference
  GTreeView* commandTree_ = nullptr;  // the views: owned by the window
  GTreeView* macroTree_ = nullptr;
  UStringList* keyList_ = nullptr;
  UKeyCodeEdit* keyField_ = nullptr;
  UStringList* altSetList_ = nullptr;
  UView* showMacros_ = nullptr;
  UView* macroControls_ = nullptr;  // one reference of ours while out of the window
  UView* macroParent_ = nullptr;
  bool macroControlsOut_ = false;
  UWindow* window_ = nullptr;
  UPresetController* presets_ = nullptr;  // one reference
  FPresetList* presetList_ = nullptr;     // given back with unuse
  bool changed_ = false;
  bool watchingViewer_ = false;
  bool closed_ = false;  // after "Before Close": the views are going
};

void registerCommandEditController();
