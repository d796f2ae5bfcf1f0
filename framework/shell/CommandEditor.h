// The built-in key command editor: GCommandEditor, the modal dialog; GCommandEditorView, its
// categories, commands, keys, key field and buttons; UKeyCodeEdit, the field that captures one
// key. All key data stays in the command manager.
#pragma once

#include <cstdint>

#include "framework/app/Command.h"
#include "framework/base/Text.h"
#include "framework/controls/ModalDialog.h"
#include "framework/controls/TextDisplay.h"
#include "framework/shell/MacroEditor.h"
#include "framework/views/KeyCode.h"
#include "framework/views/View.h"

class GCommandManager;
class GKeyCommand;
class UTextButton;
class UStringList;
class UStringListWithTranslation;

// A focusable text display holding one key code.
class UKeyCodeEdit : public UTextDisplay {
  CM_CLASS(UKeyCodeEdit, UTextDisplay)
 public:
  // Key numbers of the keys it never takes alone.
  static constexpr uint8_t kTabKey = 2, kPageUpKey = 15, kPageDownKey = 16, kF1Key = 40;
  static constexpr uint8_t kShiftKey = 54, kCtrlKey = 55, kAltKey = 56;

  UKeyCodeEdit();
  UKeyCodeEdit(const URect& frame, uint32_t style);
  UKeyCodeEdit(const UKeyCodeEdit& other);
  CmObject* clone() const override { return new UKeyCodeEdit(*this); }

  // Takes any key but a lone modifier and the reserved ones; a taken key is stored with its
  // character upper-cased, shown translated and reported to the dependants.
  bool onKeyDown(const UKeyCode& key) override;
  // Both swap the text and background colours.
  void focusGained() override;
  void focusLost() override;

  // Whether the field leaves the key to the dialog.
  static bool isReservedKey(const UKeyCode& key);
  const UKeyCode& getKeyCode() const { return key_; }
  void setKeyCode(const UKeyCode& key) { key_ = key; }
  void setText(const char* text);
  const CmText& getText() const { return text_; }
  void getDisplayText(CmTextBase& out) const override { out.assign(text_); }
  bool hasInvertedColors() const { return inverted_; }

 private:
  void swapColors();

  UKeyCode key_;
  CmText text_;
  bool inverted_ = false;
};

class GCommandEditorView : public UView, public GMacroEditorLink {
  CM_CLASS(GCommandEditorView, UView)
 public:
  // Value tags of the lists and buttons.
  static constexpr int32_t kCommandsTag = 1000, kCategoriesTag = 1001, kKeysTag = 1002;
  static constexpr int32_t kAssignTag = 1003, kRemoveTag = 1004, kResetTag = 1005;
  static constexpr int32_t kImportTag = 1006, kExportTag = 1007, kShowListTag = 1008;
  static constexpr int32_t kKeyListHeight = 120;

  GCommandEditorView() : GCommandEditorView(URect(0, 0, 400, 250), nullptr) {}
  // manager: lent, must outlive the view (null: the global manager).
  GCommandEditorView(const URect& frame, GCommandManager* manager);
  ~GCommandEditorView() override;
  GCommandEditorView(const GCommandEditorView&) = delete;
  GCommandEditorView& operator=(const GCommandEditorView&) = delete;
  CmObject* clone() const override { return nullptr; }

  // "SelectCommand" with "Category" (translated) and "Title".
  int notify(FMessage& message) override;
  // From the manager, the key field, a category and the lists and buttons by tag.
  void update(CmObject* sender, int32_t hint) override;
  void resizeSubViews(const URect& oldBounds) override;

  // The operations behind the buttons (each does nothing without what it needs). "Show List"
  // runs the list of all key commands.
  void assignKey();
  void removeKey();
  void resetKeys();
  void resetAllKeys();
  void exportKeys();
  void importKeys();
  void showKeyList();
  // Selects the category row by its shown text, then the command row by its title.
  bool selectCommand(const char* category, const char* title);
  // The conflict rule for a key about to be given to a command: false means stop.
  bool resolveConflict(const UKeyCode& key);

  void selectCategory(int32_t row);
  void selectCommandRow(int32_t row);
  void selectKeyRow(int32_t row);
  // The holder label's text for the key field's key.
  void updateHolder();
  void fillCategories();
  void fillCommands();
  void fillKeys();
  // After an import or a manager change: category 0, command -1, key -1, both lists re-filled.
  void resetSelection();

  // The macro panel's link.
  GCommand* getMacroSourceCommand() override { return current_; }
  void macroCategoryChanged(const char* category) override;
  void macroManagerChanged() override { resetSelection(); }

  GCommandManager* getManager() const { return manager_; }  // lent
  GCommand* getCurrentCommand() const { return current_; }  // lent
  int32_t getCategoryIndex() const { return categoryIndex_; }
  int32_t getCommandIndex() const { return commandIndex_; }
  int32_t getKeyIndex() const { return keyIndex_; }
  // The parts, lent.
  UStringListWithTranslation* getCategoryList() const { return categories_; }
  UStringListWithTranslation* getCommandList() const { return commands_; }
  UStringList* getKeyList() const { return keys_; }
  UKeyCodeEdit* getKeyField() const { return keyField_; }
  const CmText& getHolderText() const { return holderText_; }

 private:
  void layout();
  // The command of the selected category and command rows, or null.
  GCommand* commandOfRows() const;
  // The category name of the selected row ("" when none).
  const char* selectedCategoryName() const;
  void setHolder(const char* text);
  // Menus of the command show key, or none with a zero key.
  void showMenuKey(GCommand* command, const UKeyCode& key);
  // Menus of the command show its last remaining key, or none.
  void showLastMenuKey(GCommand* command);
  void clearKeyField();

  GCommandManager* manager_;
  UStringListWithTranslation* categories_ = nullptr;
  UStringListWithTranslation* commands_ = nullptr;
  UStringList* keys_ = nullptr;
  UKeyCodeEdit* keyField_ = nullptr;
  UView* holderLabel_ = nullptr;
  CmText holderText_;
  int32_t categoryIndex_ = 0;
  int32_t commandIndex_ = -1;
  int32_t keyIndex_ = -1;
  GCommand* current_ = nullptr;
  bool filling_ = false;
};

class GCommandEditor : public UModalDialog {
  CM_CLASS(GCommandEditor, UModalDialog)
 public:
  static constexpr int32_t kOkTag = 1, kResetAllTag = 10000, kMacrosTag = 10001, kSearchTag = 10002;
  static constexpr int32_t kWidth = 540, kHeight = 330;
  static constexpr int kStyle = 0x3001;
  static constexpr int32_t kMacroPanelHeight = 200;

  // The manager's editor (null: the global manager).
  GCommandEditor();
  explicit GCommandEditor(GCommandManager* manager);
  ~GCommandEditor() override;

  void update(CmObject* sender, int32_t hint) override;
  // Opens centred on the desktop.
  bool createNativeWindow() override;
  // Keeps the current command as the last command record and hides the macro panel.
  void close() override;

  // Shows or hides the macro panel (made on first use).
  void toggleMacroPanel();
  bool isMacroPanelShown() const;
  // The command search runs modally; a chosen result is selected through "SelectCommand".
  void runSearch();

  GCommandEditorView* getEditorView() const { return view_; }  // lent
  UView* getMacroPanel() const { return macroPanel_; }          // lent, null before first use
  GCommandManager* getManager() const { return manager_; }      // lent

 private:
  void build();

  GCommandManager* manager_;
  GCommandEditorView* view_ = nullptr;
  UView* macroPanel_ = nullptr;  // one reference: the dialog's while shown, else ours
  UTextButton* macrosButton_ = nullptr;
  bool closing_ = false;
};


// Registers the editor classes.
void registerCommandEditor();
