/*
 * Lets a user see and change which keys trigger the commands of a command manager. Lists, key
 * field and buttons report to the view's update(), which goes by sender or tag to a selection step
 * or a key operation. Picking a category refills the commands, picking a command refills its keys,
 * and the row indices together decide the current command that the key operations work on. Those
 * operations change the manager first, then the rows, then the key shown in menus. The dialog
 * around the view adds reset of all keys, search, a macro panel, and saving when OK is pressed.
 */
#include "framework/shell/CommandEditor.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "framework/app/CommandManager.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/controls/DialogControl.h"
#include "framework/controls/Form.h"
#include "framework/controls/Label.h"
#include "framework/controls/SeparatorView.h"
#include "framework/controls/TextMeasure.h"
#include "framework/io/Message.h"
#include "framework/lists/StringList.h"
#include "framework/shell/KeyCommandFiles.h"
#include "framework/shell/KeyCommandLists.h"
#include "framework/views/Brushes.h"
#include "framework/views/Scheme.h"
#include "framework/views/values/Value.h"

CM_REGISTER_CLASS(UKeyCodeEdit, UTextDisplay, 0);
CM_REGISTER_CLASS(GCommandEditorView, UView, 0);
CM_REGISTER_CLASS(GCommandEditor, UWindow, 0);

namespace command_editor {

// A missing scheme and a metric of 0 or less both give the fallback, so with the positive
// fallbacks used here no margin, height or width collapses to nothing.
int32_t editorMetric(const UScheme* scheme, int index, int32_t fallback) {
  const int32_t value = scheme ? scheme->getMetric(index) : 0;
  return value > 0 ? value : fallback;
}

// The key's translated text ("" for no key).
CmText keyText(const UKeyCode& key) {
  // An empty result doubles as the test for "no key" in assignKey(), updateHolder() and both reset
  // methods.
  CmText text;
  key.toString(text, true, false);
  return text;
}

// A question formatted from the translation table's form of the English text, cut to 256 bytes.
CmText formatQuestion(const char* english, const char* a, const char* b, const char* c) {
  char buffer[256];
  // The translated format may hold up to three %s, filled in the order a, b, c. Surplus arguments
  // are ignored, so callers with fewer names pass empty strings.
  std::snprintf(buffer, sizeof buffer, translateFormatText(english), a, b, c);
  return CmText(buffer);
}

// True when the alert's first button was chosen.
bool confirm(const CmText& message, const char* yes) {
  return askAlert(message.text(), translateText(yes), translateText("Cancel")) == 1;
}

// The parent holds the only reference; the returned pointer is lent and lasts as long as the
// button stays in the parent. The tag is what the target's update() switches on.
UTextButton* makeEditorButton(UView* parent, const URect& frame, const char* title,
                              CmObject* target, int32_t tag) {
  auto* button = new UTextButton(frame, 0, nullptr, translateText(title));
  button->setTarget(target, tag);
  parent->addSubView(CmRef<UView>::adopt(button));  // the reference passes on
  return button;
}

}  // namespace command_editor

using namespace command_editor;

// ---------------------------------------------------------------- UKeyCodeEdit

UKeyCodeEdit::UKeyCodeEdit() : UKeyCodeEdit(URect(0, 0, 120, 20), kBorder | kNoTitle) {}

UKeyCodeEdit::UKeyCodeEdit(const URect& frame, uint32_t style)
    : UTextDisplay(frame, style, nullptr, "", frame.right - frame.left) {
  setFocusable(true);
}

UKeyCodeEdit::UKeyCodeEdit(const UKeyCodeEdit& other)
    : UTextDisplay(other), key_(other.key_), text_(other.text_) {
  setFocusable(true);
}

bool UKeyCodeEdit::isReservedKey(const UKeyCode& key) {
  struct Reserved {
    uint8_t keyCode, modifiers;
  };
  static const Reserved kReserved[] = {
      {kTabKey, 0},  {kTabKey, UKeyCode::kShift}, {kPageUpKey, 0}, {kPageDownKey, 0},
      {kF1Key, 0},   {kShiftKey, 0},              {kCtrlKey, 0},   {kAltKey, 0},
  };
  // A lone Shift, Ctrl or Alt is refused whatever modifiers it carries; the table below would
  // match it only with modifiers 0.
  if (key.character == 0 &&
      (key.keyCode == kShiftKey || key.keyCode == kCtrlKey || key.keyCode == kAltKey))
    return true;
  // Key and modifiers must both match, so Tab and Shift+Tab stay with the dialog while Ctrl+Tab
  // can be captured, and F1 is refused but Shift+F1 is taken.
  for (const Reserved& r : kReserved)
    if (key.keyCode == r.keyCode && key.modifiers == r.modifiers) return true;
  return false;
}

bool UKeyCodeEdit::onKeyDown(const UKeyCode& key) {
  if (isReservedKey(key)) return false;
  key_ = key;
  // Only a to z are changed, for example 'k' to 'K'; the modifiers stay as typed, so Shift still
  // makes a different key.
  if (key_.character >= 'a' && key_.character <= 'z') key_.character = char(key_.character - 'a' + 'A');
  key_.toString(text_, true, false);
  invalidate();
  // Sent last, because the editor view answers by reading getKeyCode() to find the key's present
  // holder.
  changed(0);
  return true;
}

// Changes only what is shown: key_ keeps its value and the dependants are not told.
void UKeyCodeEdit::setText(const char* text) {
  text_.assign(text ? text : "");
  invalidate();
}

// Both colours are read before either is set. The swap undoes itself, so the normal colours come
// back only if focusGained() and focusLost() arrive in pairs.
void UKeyCodeEdit::swapColors() {
  UFont font(getTextFont());
  const UColor text = font.getColor();
  const UColor back = getBackBrush().getColor();
  font.setColor(back);
  setTextFont(font);
  setBackBrush(UBrush(text));
  inverted_ = !inverted_;
  invalidate();
}

void UKeyCodeEdit::focusGained() { swapColors(); }
void UKeyCodeEdit::focusLost() { swapColors(); }

// ---------------------------------------------------------------- GCommandEditorView

GCommandEditorView::GCommandEditorView(const URect& frame, GCommandManager* manager)
    : UView(frame, nullptr), manager_(manager ? manager : &GCommandManager::get()) {
  // The parts must exist before the fill methods use them. With category 0 and command -1 as
  // starting indices, the view opens with commands listed but no current command.
  layout();
  manager_->addDependent(this);
  fillCategories();
  fillCommands();
  fillKeys();
}

// The manager outlives the view, and the lists and key field can still report while they are torn
// down, so each link back to this view is cut first.
GCommandEditorView::~GCommandEditorView() {
  manager_->removeDependent(this);
  if (keyField_) keyField_->removeDependent(this);
  for (UStringList* list : {static_cast<UStringList*>(categories_),
                            static_cast<UStringList*>(commands_), keys_})
    if (list) list->setSelectionTarget(nullptr, 0);
}

void GCommandEditorView::layout() {
  UScheme* scheme = getScheme();
  const int32_t s = editorMetric(scheme, UScheme::kMargin, 6);
  const int32_t bh = editorMetric(scheme, 1, 20);
  const int32_t standardWidth = editorMetric(scheme, 2, 60);
  const int32_t width = getWidth(), height = getHeight();
  // With a width of 528 and s = 6, m is 172: the categories take 142, the commands run from 148 to
  // 320, and the key panel gets 326 to 528. The 30 taken from the categories goes to the panel.
  const int32_t m = (width - 2 * s) / 3;
  const uint32_t listFlags = UFormLayouter::kStringListStyle;

  categories_ = new UStringListWithTranslation(URect(0, 0, m - 30, height), listFlags,
                                               translateText("Categories"));
  categories_->setAttachment(kAttachLeft | kAttachTop | kAttachBottom);
  categories_->setSelectionTarget(this, kCategoriesTag);
  addSubView(CmRef<UView>::adopt(categories_));
  const int32_t commandLeft = m - 30 + s;
  commands_ = new UStringListWithTranslation(URect(commandLeft, 0, commandLeft + m, height),
                                             listFlags, translateText("Commands"));
  commands_->setAttachment(kAttachLeft | kAttachTop | kAttachBottom);
  commands_->setSelectionTarget(this, kCommandsTag);
  addSubView(CmRef<UView>::adopt(commands_));
  auto* separator = new USeparatorView(categories_, commands_, 0, nullptr);
  separator->setFirstLimit((width - 2 * s) / 6);
  separator->setSecondLimit((m - 30) / 2);
  addSubView(CmRef<UView>::adopt(separator));

  const int32_t panelLeft = commandLeft + m + s;
  auto* panel = new UFrame(URect(panelLeft, 0, width, height), UFrame::kGroupFrame,
                           translateText("Keyboard"));
  panel->setAttachment(kAttachMask);
  addSubView(CmRef<UView>::adopt(panel));
  // The lower bound keeps the parts from getting a negative width in a very narrow view.
  const int32_t inner = std::max<int32_t>(panel->getWidth() - 2 * s, 10);
  // From here y walks down the panel. With s = 6 and bh = 20 the key list spans 16 to 136, the
  // caption 142 to 162, the key field 162 to 182, the holder label 185 to 205, and the buttons
  // start at 211.
  int32_t y = s + bh / 2;
  keys_ = new UStringList(URect(s, y, s + inner, y + kKeyListHeight), listFlags, 0, 0,
                          translateText("Keys"));
  keys_->setSelectionTarget(this, kKeysTag);
  panel->addSubView(CmRef<UView>::adopt(keys_));
  y = keys_->getFrameRect().bottom + s;
  panel->addSubView(CmRef<UView>::adopt(new ULabel(
      URect(s, y, s + inner, y + bh), translateText("Type new Key Command"), ULabel::kLeft, 0)));
  y += bh;
  keyField_ = new UKeyCodeEdit(URect(s, y, s + inner, y + bh), UTextDisplay::kBorder | UTextDisplay::kNoTitle);
  keyField_->addDependent(this);
  panel->addSubView(CmRef<UView>::adopt(keyField_));
  y += bh + s / 2;
  holderLabel_ = new ULabel(URect(s, y, s + inner, y + bh), "", ULabel::kLeft, 0);
  panel->addSubView(CmRef<UView>::adopt(holderLabel_));
  y += bh + s;

  // Two rows of three buttons, all as wide as the widest caption when that is wider.
  static const char* const kTitles[6] = {"Reset", "Remove", "Assign", "Export", "Import", "Show List"};
  // Parallel to kTitles: entry i of both arrays describes the same button, so they must be
  // reordered together.
  static const int32_t kTags[6] = {kResetTag, kRemoveTag, kAssignTag, kExportTag, kImportTag, kShowListTag};
  int32_t bw = standardWidth;
  if (scheme) {
    for (const char* title : kTitles)
      bw = std::max<int32_t>(bw, measureTextWidth(scheme->getFont(0), translateText(title)) + 20);
  }
  for (int i = 0; i < 6; ++i) {
    // Column is i % 3 and row is i / 3. Import, i = 4, lands in column 1 of row 1: with s = 6, bw
    // = 60 and bh = 20 that is x = 69 and 23 below the first row.
    const int32_t x = s + (i % 3) * (bw + s / 2);
    const int32_t top = y + (i / 3) * (bh + s / 2);
    makeEditorButton(panel, URect(x, top, x + bw, top + bh), kTitles[i], this, kTags[i]);
  }
}

void GCommandEditorView::resizeSubViews(const URect& oldBounds) { UView::resizeSubViews(oldBounds); }

const char* GCommandEditorView::selectedCategoryName() const {
  // False asks for the untranslated name, which is what the manager is searched by;
  // selectCommand() passes true to compare with the text on screen.
  const char* name = categories_ ? categories_->getText(categoryIndex_, false) : nullptr;
  return name ? name : "";
}

GCommand* GCommandEditorView::commandOfRows() const {
  if (categoryIndex_ < 0 || commandIndex_ < 0) return nullptr;
  // The row was added with the title to show and the name beside it, and this reads the name back.
  // A row number alone would not do, since hidden commands have no row.
  const char* name = commands_->getText(commandIndex_, false);
  return name ? manager_->findCommand(selectedCategoryName(), name) : nullptr;
}

void GCommandEditorView::fillCategories() {
  // While filling_ is set, the select methods ignore reports from the lists, so rebuilding rows
  // does not count as a choice by the user. It is a plain flag, not a counter: a fill method
  // clears it on return.
  filling_ = true;
  categories_->removeAll();
  for (int i = 0; i < manager_->countCategories(); ++i)
    if (GCommandCategory* category = manager_->getCategory(i))
      categories_->addString(category->getName().text(), true, nullptr);
  // An index beyond the new list selects nothing, and the index itself is left alone.
  if (categoryIndex_ >= 0 && categoryIndex_ < categories_->getCount())
    categories_->setSelectedRow(categoryIndex_);
  filling_ = false;
}

void GCommandEditorView::fillCommands() {
  filling_ = true;
  commands_->removeAll();
  if (GCommandCategory* category = manager_->findCategory(selectedCategoryName())) {
    for (GCommand* command : category->commands())
      if (command->isVisible())
        commands_->addString(command->getTitle().text(), false, command->getName().text());
  }
  filling_ = false;
}

void GCommandEditorView::fillKeys() {
  filling_ = true;
  keys_->removeAll();
  filling_ = false;
  // The one place where current_ is set: a changed category or command index takes effect for the
  // key operations only once this method has run.
  current_ = commandOfRows();
  if (!current_) {
    keyIndex_ = -1;
    return;
  }
  clearKeyField();
  std::vector<GKeyCommand*> entries;
  manager_->keyCommandsFor(current_->getCategory().text(), current_->getName().text(), entries);
  // Rows keep the manager's order. The last one is the key that menus show, which removeKey() and
  // showLastMenuKey() count on.
  for (GKeyCommand* entry : entries) keys_->addString(keyText(entry->getKey()).text());
}

// The indices are set first because the fill methods read them. Command -1 leaves current_ null,
// so assigning, removing and resetting keys do nothing until a command is picked again.
void GCommandEditorView::resetSelection() {
  categoryIndex_ = 0;
  commandIndex_ = -1;
  keyIndex_ = -1;
  fillCategories();
  fillCommands();
  fillKeys();
}

void GCommandEditorView::selectCategory(int32_t row) {
  if (filling_) return;
  // A negative row keeps the former category, but its commands are still refilled and the first
  // one selected.
  if (row >= 0) categoryIndex_ = row;
  fillCommands();
  commandIndex_ = 0;
  // fillCommands() has cleared the flag by now, so it is set again to keep this selection from
  // coming back through selectCommandRow().
  filling_ = true;
  commands_->setSelectedRow(0);
  filling_ = false;
  fillKeys();
}

void GCommandEditorView::selectCommandRow(int32_t row) {
  if (filling_) return;
  commandIndex_ = row;
  fillKeys();
}

void GCommandEditorView::selectKeyRow(int32_t row) {
  if (filling_) return;
  keyIndex_ = row;
  // The field shows the row; it keeps the key code of the last key typed.
  if (row >= 0) keyField_->setText(keys_->getString(row));
}

bool GCommandEditorView::selectCommand(const char* category, const char* title) {
  if (!category || !title) return false;
  int32_t categoryRow = -1;
  // The loop runs to the end, so among equal texts the last category row wins, while the command
  // search below stops at its first match.
  for (int32_t row = 0; row < categories_->getCount(); ++row)
    if (CmText(categories_->getText(row, true)).compare(category, kCaseExact) == 0) categoryRow = row;
  if (categoryRow < 0) return false;
  categories_->setSelectedRow(categoryRow);
  // The list may already have reported the new row through update(); the direct call covers the
  // case where it has not. Either way the command list must belong to this category before it is
  // searched.
  if (categoryIndex_ != categoryRow) selectCategory(categoryRow);
  categories_->makeCellVisible(0, categoryRow);
  for (int32_t row = 0; row < commands_->getCount(); ++row) {
    if (CmText(commands_->getText(row, true)).compare(title, kCaseExact) != 0) continue;
    commands_->setSelectedRow(row);
    if (commandIndex_ != row) selectCommandRow(row);
    commands_->makeCellVisible(0, row);
    return true;
  }
  // The category stays selected even though the title was not found in it.
  return false;
}

void GCommandEditorView::macroCategoryChanged(const char* category) {
  if (category && CmText(selectedCategoryName()).compare(category, kCaseExact) == 0) fillCommands();
}

void GCommandEditorView::setHolder(const char* text) {
  holderText_.assign(text ? text : "");
  if (holderLabel_) holderLabel_->setName(holderText_.text());
}

void GCommandEditorView::clearKeyField() {
  keyField_->setText("");
  setHolder("");
}

void GCommandEditorView::updateHolder() {
  const UKeyCode& key = keyField_->getKeyCode();
  // A key without text is not looked up and counts as having no holder.
  GKeyCommand* holder = keyText(key).length() > 0 ? manager_->findKeyCommand(key) : nullptr;
  if (!holder) {
    setHolder("");
    return;
  }
  CmText text(translateText(holder->getCategory().text()));
  text.append(" - ");
  text.append(translateText(holder->getCommandName().text()));
  setHolder(text.text());
}

void GCommandEditorView::showMenuKey(GCommand* command, const UKeyCode& key) {
  if (command) manager_->updateMenuKeys(command, key);
}

void GCommandEditorView::showLastMenuKey(GCommand* command) {
  // resolveConflict() passes null when the key's holder names a command the manager does not find.
  if (!command) return;
  std::vector<GKeyCommand*> entries;
  manager_->keyCommandsFor(command->getCategory().text(), command->getName().text(), entries);
  showMenuKey(command, entries.empty() ? UKeyCode() : entries.back()->getKey());
}

bool GCommandEditorView::resolveConflict(const UKeyCode& key) {
  GKeyCommand* holder = manager_->findKeyCommand(key);
  if (!holder) return true;
  const CmText category(holder->getCategory());
  const CmText name(holder->getCommandName());
  GCommand* owner = manager_->findCommand(category.text(), name.text());
  // The question is put only when the holding command still exists; an entry without one loses the
  // key unasked. Declining returns false before anything has changed.
  if (owner) {
    const CmText message = formatQuestion(
        "\"%s\" is already used as key command by \"%s->%s\".\nDo you want to reassign this "
        "existing key command?",
        keyText(key).text(), translateText(category.text()), translateText(name.text()));
    if (!confirm(message, "Assign")) return false;
  }
  manager_->removeKeyCommand(key);
  // Must follow the removal, so that the former owner's menus fall back to a key it still has, or
  // to none.
  showLastMenuKey(owner);
  return true;
}

void GCommandEditorView::assignKey() {
  // A locked manager takes no new key: nothing is asked or moved.
  if (!current_ || (manager_->getFlags() & GCommandManager::kNoCreate)) return;
  const UKeyCode key = keyField_->getKeyCode();
  const CmText text = keyText(key);
  if (text.length() == 0) return;
  int32_t present = -1;
  for (int32_t row = 0; row < keys_->getCount() && present < 0; ++row)
    if (text.compare(keys_->getString(row), kCaseExact) == 0) present = row;
  if (present >= 0) {
    // The key moves to the end of the list, unasked.
    manager_->removeKeyCommand(key);
    filling_ = true;
    // With rows A, B, C, assigning A again leaves B, C here, and the row added below makes it B,
    // C, A. As the last row, A also becomes the key in the menus.
    keys_->removeString(present);
    filling_ = false;
  } else if (!resolveConflict(key)) {
    return;
  }
  // A key the manager refuses (locked) is not listed.
  if (manager_->addKeyCommand(current_->getCategory().text(), current_->getName().text(), key) &&
      manager_->findKeyCommand(key)) {
    keys_->addString(text.text());
    showMenuKey(current_, key);
  } else {
    // The key may have been removed above before the manager refused it, so the menus go back to
    // the last key the command has left.
    showLastMenuKey(current_);
  }
  // The field's key may have changed hands, so its holder is looked up anew.
  updateHolder();
}

void GCommandEditorView::removeKey() {
  if (!current_ || keyIndex_ < 0 || keyIndex_ >= keys_->getCount()) return;
  const CmText text(keys_->getString(keyIndex_));
  const CmText message =
      formatQuestion("Do you want to remove this key command\n\"%s\" ?", text.text(), "", "");
  if (!confirm(message, "Remove")) return;
  UKeyCode key;
  // A row holds only text, so the key is read back from it. This has to be the reverse of
  // keyText(), which wrote the row in translated form.
  key.parse(text.text(), true);
  if (manager_->removeKeyCommand(key)) {
    // Taken before the row goes, because the count changes: with 3 rows, index 2 is the last, and
    // menus then move to row 1. If no row remains, shown stays a zero key and the menus show none.
    const bool wasLast = keyIndex_ == keys_->getCount() - 1;
    filling_ = true;
    keys_->removeString(keyIndex_);
    filling_ = false;
    if (wasLast) {
      UKeyCode shown;
      if (keys_->getCount() > 0) shown.parse(keys_->getString(keys_->getCount() - 1), true);
      showMenuKey(current_, shown);
    }
  }
  clearKeyField();
  // Another removal starts at the first row; if the list is now empty, the range check at the top
  // ends it.
  keyIndex_ = 0;
}

void GCommandEditorView::resetKeys() {
  if (!current_) return;
  const CmText message =
      formatQuestion("Do you want to reset this key command\n\"%s->%s\" ?",
                     translateText(current_->getCategory().text()),
                     translateText(current_->getName().text()), "");
  if (!confirm(message, "Reset")) return;
  // The rows themselves stay in place while the manager's entries are removed, so the row numbers
  // remain valid throughout the loop.
  for (int32_t row = 0; row < keys_->getCount(); ++row) {
    UKeyCode key;
    key.parse(keys_->getString(row), true);
    manager_->removeKeyCommand(key);
  }
  filling_ = true;
  keys_->removeAll();
  filling_ = false;
  keyField_->setText("");
  keyIndex_ = -1;
  UKeyCode last;
  for (int i = 0; i < current_->countDefaultKeys(); ++i) {
    const UKeyCode key = current_->getDefaultKey(i);
    const CmText text = keyText(key);
    // A default key held elsewhere is asked about one by one; declining skips that key and goes on
    // with the rest.
    if (text.length() == 0 || !resolveConflict(key)) continue;
    if (!manager_->addKeyCommand(current_->getCategory().text(), current_->getName().text(), key))
      continue;
    keys_->addString(text.text());
    last = key;
  }
  // Menus get the last default that was really added: with defaults F5 and Ctrl+R, declining
  // Ctrl+R leaves F5. If none was added, last is still a zero key and the menus show none.
  showMenuKey(current_, last);
}

void GCommandEditorView::resetAllKeys() {
  if (!confirm(CmText(translateText("Do you want to reset all key commands?")), "Reset All")) return;
  // In category and command order: a key taken by an earlier command is refused.
  manager_->resetToDefaultKeys();
  for (int i = 0; i < manager_->countCategories(); ++i) {
    GCommandCategory* category = manager_->getCategory(i);
    if (!category) continue;
    // Covers hidden commands too, which fillCommands() leaves out of the list.
    for (GCommand* command : category->commands()) {
      UKeyCode last;
      for (int k = 0; k < command->countDefaultKeys(); ++k)
        if (keyText(command->getDefaultKey(k)).length() > 0) last = command->getDefaultKey(k);
      showMenuKey(command, last);
    }
  }
  // fillKeys() clears the field only when there is a current command, so it is cleared here for
  // the case without one.
  clearKeyField();
  fillKeys();
}

void GCommandEditorView::exportKeys() { exportKeyCommandFile(*manager_); }

void GCommandEditorView::importKeys() {
  if (importKeyCommandFile(*manager_)) resetSelection();
}

void GCommandEditorView::showKeyList() {
  // The records live on the stack, so the list dialog has to be done with them when the call below
  // returns.
  CmLinkedList records;
  key_command_lists::collectKeyCommands(*manager_, records);
  key_command_lists::runListKeyDialog(records);
}

int GCommandEditorView::notify(FMessage& message) {
  if (message.isName("SelectCommand")) {
    selectCommand(message.getString("Category"), message.getString("Title"));
    // The message counts as handled even when no such command was found.
    return 1;
  }
  return UView::notify(message);
}

void GCommandEditorView::update(CmObject* sender, int32_t /*hint*/) {
  if (!sender) return;
  if (sender == manager_) {
    resetSelection();
    return;
  }
  if (sender == keyField_) {
    updateHolder();
    return;
  }
  // This check makes the cast below valid; other senders are ignored.
  if (!sender->isKindOf("UValue")) return;
  auto* value = static_cast<UValue*>(sender);
  const int32_t tag = value->getTag();
  switch (tag) {
    case kCategoriesTag:
      selectCategory(value->getValue());
      return;
    case kCommandsTag:
      selectCommandRow(value->getValue());
      return;
    case kKeysTag:
      selectKeyRow(value->getValue());
      return;
    default:
      break;
  }
  // For the lists above the value is a row, where 0 is the first and a negative one means none.
  // The buttons act only on a positive value, so the lists have to be handled before this test.
  if (value->getValue() <= 0) return;
  switch (tag) {
    case kAssignTag: assignKey(); break;
    case kRemoveTag: removeKey(); break;
    case kResetTag: resetKeys(); break;
    case kExportTag: exportKeys(); break;
    case kImportTag: importKeys(); break;
    case kShowListTag: showKeyList(); break;
    default: break;
  }
}

// ---------------------------------------------------------------- GCommandEditor

GCommandEditor::GCommandEditor() : GCommandEditor(nullptr) {}

GCommandEditor::GCommandEditor(GCommandManager* manager)
    : UModalDialog(URect(0, 0, kWidth, kHeight), kStyle, translateText("Key Commands")),
      manager_(manager ? manager : &GCommandManager::get()) {
  build();
}

void GCommandEditor::build() {
  UScheme* scheme = getScheme();
  const int32_t s = editorMetric(scheme, UScheme::kMargin, 6);
  const int32_t bh = editorMetric(scheme, 1, 20);
  const int32_t bw = editorMetric(scheme, 2, 60);
  const UPoint size = getSize();
  // For a size of 540 by 330 with s = 6 and bh = 20 the button row starts at 304, and the view
  // fills 6 to 534 across and 6 to 298 down.
  const int32_t rowTop = size.y - bh - s;

  view_ = new GCommandEditorView(URect(s, s, size.x - s, rowTop - s), manager_);
  view_->setAttachment(kAttachMask);
  addSubView(CmRef<UView>::adopt(view_));

  // From the right edge leftwards: OK, Reset All, Show Macros, Search.
  static const char* const kTitles[4] = {"OK", "Reset All", "Show Macros", "Search"};
  static const int32_t kTags[4] = {kOkTag, kResetAllTag, kMacrosTag, kSearchTag};
  int32_t widest = bw;
  if (scheme) {
    // Measured by the caption it takes on later, because toggleMacroPanel() changes the text but
    // not the button's width.
    widest = std::max<int32_t>(widest, measureTextWidth(scheme->getFont(0), translateText("Hide Macros")) + 20);
  }
  // Moves left after each button: with a size of 540, s = 6 and bw = 60, OK spans 474 to 534 and
  // Reset All 408 to 468.
  int32_t right = size.x - s;
  for (int i = 0; i < 4; ++i) {
    const int32_t width = i == 2 ? widest : bw;
    UTextButton* button =
        makeEditorButton(this, URect(right - width, rowTop, right, rowTop + bh), kTitles[i], this, kTags[i]);
    button->setAttachment(kAttachRight | kAttachBottom);
    if (i == 0) setDefaultButton(button);
    if (i == 2) macrosButton_ = button;
    right -= width + s;
  }
  addHelpButton("keycommands");
  setSizeLimits(URect(kWidth, kHeight, 10000, 10000));

  // The last command that was current when an editor closed.
  const CmText category(manager_->getEditorCategory());
  // The manager keeps untranslated names while selectCommand() compares shown text, hence the
  // translated category and the title. If the command is gone, the view keeps its opening state.
  if (GCommand* last = manager_->findCommand(category.text(), manager_->getEditorCommand().text()))
    view_->selectCommand(translateText(category.text()), last->getTitle().text());
}

GCommandEditor::~GCommandEditor() {
  // A panel that is not part of the dialog now is ours alone.
  if (macroPanel_) {
    // While the panel is shown, its one reference goes with the dialog's subviews; releasing it
    // here as well would drop it twice.
    if (!containsView(macroPanel_)) macroPanel_->release();
    macroPanel_ = nullptr;
  }
}

bool GCommandEditor::createNativeWindow() {
  if (!UModalDialog::createNativeWindow()) return false;
  centerOnDesktop();
  return true;
}

bool GCommandEditor::isMacroPanelShown() const { return macroPanel_ && containsView(macroPanel_); }

void GCommandEditor::toggleMacroPanel() {
  UScheme* scheme = getScheme();
  const int32_t s = editorMetric(scheme, UScheme::kMargin, 6);
  UPoint size = getSize();
  if (isMacroPanelShown()) {
    const int32_t height = macroPanel_->getFrameRect().getHeight();
    // Taken out before the dialog shrinks, so the panel keeps its height for the next time it is
    // shown.
    takeSubView(macroPanel_).detach();  // the dialog's reference comes back to macroPanel_
    size.y -= height + s;
    setSize(size);
    // Only after the shrink: attached on all sides any earlier, the view would lose the panel's
    // height as well.
    view_->setAttachment(kAttachMask);
    if (macrosButton_) macrosButton_->setName(translateText("Show Macros"));
    return;
  }
  if (!macroPanel_) {
    macroPanel_ = new UView(URect(0, 0, view_->getWidth(), kMacroPanelHeight), nullptr);
    // The panel's content gets the editor view as its link, through which it asks for the current
    // command and reports changed macros. It is built once and kept between toggles.
    auto* macros = new GMacroCommandView(URect(0, 0, view_->getWidth(), kMacroPanelHeight), view_);
    macros->setAttachment(kAttachMask);
    macroPanel_->addSubView(CmRef<UView>::adopt(macros));
  }
  const int32_t height = macroPanel_->getFrameRect().getHeight();
  // The editor view keeps its height while the dialog grows below it.
  view_->setAttachment(kAttachLeft | kAttachRight | kAttachTop);
  // With a panel height of 200 and s = 6, a dialog 330 high grows to 536. The panel then fills the
  // gap between the view and the button row, which moves down with the bottom edge.
  size.y += height + s;
  setSize(size);
  const URect below = view_->getFrameRect();
  macroPanel_->setFrameRect(URect(below.left, below.bottom + s, below.right, below.bottom + s + height), false);
  macroPanel_->setAttachment(kAttachMask);
  addSubView(CmRef<UView>::adopt(macroPanel_));  // the one reference is the dialog's while shown
  if (macrosButton_) macrosButton_->setName(translateText("Hide Macros"));
}

void GCommandEditor::runSearch() {
  auto* search = new UCommandSearchDialog(*manager_);
  FModalSeam::instance().runModal(search);
  CmText category, title;
  // The chosen texts are copied out before release() gives up the dialog's reference.
  const bool chosen = search->getSelection(category, title);
  search->release();
  if (!chosen) return;
  FMessage select("SelectCommand");
  select.setString("Category", category.text());
  select.setString("Title", title.text());
  view_->notify(select);
}

void GCommandEditor::close() {
  // Keeps the recording and the hiding of the panel from running again if close() is entered a
  // second time before the first call ends.
  if (!closing_) {
    closing_ = true;
    // Without a current command the manager keeps the selection recorded earlier.
    if (GCommand* current = view_ ? view_->getCurrentCommand() : nullptr)
      manager_->setEditorSelection(current->getCategory().text(), current->getName().text());
    // Hiding brings the panel's reference back to this object and returns the dialog to its height
    // without the panel.
    if (isMacroPanelShown()) toggleMacroPanel();
  }
  UModalDialog::close();
  closing_ = false;
}

void GCommandEditor::update(CmObject* sender, int32_t hint) {
  if (sender && sender->isKindOf("UValue")) {
    auto* value = static_cast<UValue*>(sender);
    if (value->getValue() > 0) {
      switch (value->getTag()) {
        case kOkTag:
          // close() comes first because it records the current command in the manager, which is
          // then saved. The key edits themselves reached the manager when they were made.
          close();
          manager_->saveKeyCommands();
          return;
        case kResetAllTag:
          view_->resetAllKeys();
          return;
        case kMacrosTag:
          toggleMacroPanel();
          return;
        case kSearchTag:
          runSearch();
          return;
        default:
          break;
      }
    }
  }
  // Reached by values of 0 or less, by unknown tags and by senders that are not values.
  UModalDialog::update(sender, hint);
}

void registerCommandEditor() {
  CmClassRegistry::registerClasses({
      &UKeyCodeEdit::kMetaClass,
      &GCommandEditorView::kMetaClass,
      &GCommandEditor::kMetaClass,
  });
}
