/*
 * Turns the command manager's tables into linked lists of key command records and shows them in
 * two modal dialogs, one listing the assigned keys and one filled by a wildcard search. The
 * collecting functions store translated category names and command titles in the records, and
 * GKeyCommandListDef reads that list for the matrix views. A paint has to be bracketed by
 * beginDraw and endDraw with an endRow after each row, because the definition steps along the list
 * together with the rows. Both dialogs take their columns from one stored setup, but only the key
 * list dialog writes it back.
 */
#include "framework/shell/KeyCommandLists.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "framework/app/Command.h"
#include "framework/app/CommandManager.h"
#include "framework/base/ModalSeam.h"
#include "framework/controls/TextEdit.h"
#include "framework/io/Defaults.h"
#include "framework/io/Wildcard.h"
#include "framework/lists/ColumnList.h"
#include "framework/views/DrawPort.h"
#include "framework/views/KeyCode.h"
#include "framework/views/Scheme.h"
#include "framework/views/values/ValueKinds.h"

namespace key_command_lists {

constexpr int32_t kCellInset = 3;
constexpr int32_t kMinColumnWidth = 50;
constexpr int32_t kColumnListFlags = 7;
constexpr uint32_t kKeyListFlags = 0x18001A;  // header, bars, single row selection
constexpr int32_t kMaxDialogSize = 5000;

// The values given here stand only while there is no application scheme; otherwise metrics 0 to 3
// replace all four. They are read for each instance, so a changed scheme counts from the next one
// made.
struct ListMetrics {
  int32_t margin = 4, buttonHeight = 22, buttonWidth = 70, controlHeight = 20;
  ListMetrics() {
    if (const UScheme* scheme = UScheme::getApplicationScheme()) {
      margin = scheme->getMetric(0);
      buttonHeight = scheme->getMetric(1);
      buttonWidth = scheme->getMetric(2);
      controlHeight = scheme->getMetric(3);
    }
  }
};

UColumnList* createDefaultColumns() {
  auto* columns = new UColumnList(kColumnListFlags);
  columns->addColumn(100, "Keys", kMinColumnWidth);
  columns->addColumn(100, "Categories", kMinColumnWidth);
  columns->addColumn(150, "Commands", kMinColumnWidth);
  return columns;
}

UColumnList* createStoredColumns() {
  FDefaults* group = FDefaultPool::global().getGroup(kDefaultsGroup, 0, true);
  CmObject* stored = group ? group->getObject(kColumnsKey, "UColumnList") : nullptr;
  // A group holding something else would leave the dialogs without a list: the defaults serve.
  if (!stored || static_cast<UColumnList*>(stored)->getColumnCount() == 0)
    return createDefaultColumns();
  // A clone keeps the stored setup untouched while a dialog changes its columns, and gives the
  // caller a reference of its own to release.
  return static_cast<UColumnList*>(stored->clone());
}

void storeColumns(const UColumnList& columns) {
  FDefaults* group = FDefaultPool::global().getGroup(kDefaultsGroup, 0, true);
  if (group) group->setObject(kColumnsKey, CmRef<CmObject>::adopt(columns.clone()));
}

// Walks categories, then commands, then the keys of each command, so rows come out grouped by
// category and a command with two keys gives two records. Records already in the list stay in
// front, as nothing is removed first.
void collectKeyCommands(GCommandManager& manager, CmLinkedList& records) {
  records.setOwnership(CmContainer::kOwning);
  std::vector<GKeyCommand*> keys;
  for (int c = 0; c < manager.countCategories(); ++c) {
    GCommandCategory* category = manager.getCategory(c);
    if (!category) continue;
    const char* categoryText = translateText(category->getName().text());
    for (GCommand* command : category->commands()) {
      // The vector is shared by the whole walk, so it is emptied here lest a previous command's
      // keys be listed under this one.
      keys.clear();
      // The lookup needs the untranslated names; the translated category and the title go only
      // into the record.
      manager.keyCommandsFor(category->getName().text(), command->getName().text(), keys);
      for (GKeyCommand* key : keys)
        if (key->getKey().pack() != 0)
          records.append(new GKeyCommand(categoryText, command->getTitle().text(), key->getKey()));
    }
  }
}

// Makes a search find the text anywhere in a name: "cut", "*cut" and "cut*" all become "*cut*",
// and a lone "*" stays as it is. A null or empty text leaves the pattern empty, which
// searchCommands takes as nothing to find.
void makeSearchPattern(const char* text, CmTextBase& pattern) {
  CmText source(text ? text : "");
  pattern.assign("");
  if (source.isEmpty()) return;
  if (source.text()[0] != '*') pattern.append("*");
  pattern.append(source.text());
  if (source.text()[source.length() - 1] != '*') pattern.append("*");
}

// Switches the process-wide text comparison to ignore case for its life.
class CaseIgnoredScope {
 public:
  // The setting found is remembered rather than assumed, so nested scopes each put back what they
  // met.
  CaseIgnoredScope() : before_(CmTextBase::isCaseSensitiveDefault()) {
    CmTextBase::setCaseSensitiveDefault(false);
  }
  ~CaseIgnoredScope() { CmTextBase::setCaseSensitiveDefault(before_); }
  // A copy would restore the setting a second time, at a moment when other code may already have
  // changed it.
  CaseIgnoredScope(const CaseIgnoredScope&) = delete;
  CaseIgnoredScope& operator=(const CaseIgnoredScope&) = delete;

 private:
  bool before_;
};

// A cheap necessary condition of a wildcard match: the pattern's literal characters appear in
// the text in order (case ignored). Most texts fail it and skip the full match.
bool hasLiteralsInOrder(const char* pattern, const char* text) {
  // Each literal takes the first equal character behind the previous one's place, which is enough
  // to decide the order. For "*c?t*" and "Cut" the c takes position 0 and the t position 2; "Tic"
  // fails, as no t follows its c.
  const char* t = text;
  for (const char* p = pattern; *p; ++p) {
    char c = *p;
    // A "?" uses up no character here, so "a?b" passes for "ab"; the full match has to refuse
    // that.
    if (c == '*' || c == '?') continue;
    // The character after a backslash counts as a literal, so an escaped star is looked for in the
    // text itself. A backslash at the very end stops the scan with success.
    if (c == '\\') {
      if (!p[1]) break;
      c = *++p;
    }
    const char wanted = CmTextBase::toLowerChar(c);
    while (*t && CmTextBase::toLowerChar(*t) != wanted) ++t;
    if (!*t) return false;
    ++t;
  }
  return true;
}

// The first key of every command that has one, read in one pass over the manager's table. The
// names are borrowed from the manager's key commands, which outlive the search.
struct CommandName {
  const char* category;
  const char* name;
  // Contents are compared, not pointers: the table holds names from the key commands, while
  // searchCommands looks up with names from the commands.
  bool operator==(const CommandName& other) const {
    return std::strcmp(category, other.category) == 0 && std::strcmp(name, other.name) == 0;
  }
};

// Covers the same characters that operator== compares, so equal pairs hash alike. The value mixed
// in between the two names keeps "ab" with "c" from feeding the same bytes as "a" with "bc".
struct CommandNameHash {
  size_t operator()(const CommandName& n) const {
    size_t h = 14695981039346656037ull & size_t(-1);
    for (const char* p = n.category; *p; ++p) h = (h ^ uint8_t(*p)) * 1099511628211ull;
    h = (h ^ 0x1f) * 1099511628211ull;
    for (const char* p = n.name; *p; ++p) h = (h ^ uint8_t(*p)) * 1099511628211ull;
    return h;
  }
};

using FirstKeys = std::unordered_map<CommandName, UKeyCode, CommandNameHash>;

// emplace leaves an existing entry alone, so of several keys for one command the earliest in the
// manager's table stays. Building the map once spares searchCommands a pass over the key commands
// for each hit.
void collectFirstKeys(const GCommandManager& manager, FirstKeys& keys) {
  keys.reserve(size_t(manager.countKeyCommands()));
  for (int i = 0; i < manager.countKeyCommands(); ++i)
    if (const GKeyCommand* k = manager.getKeyCommand(i))
      keys.emplace(CommandName{k->getCategory().text(), k->getCommandName().text()}, k->getKey());
}

// The former results go before the text is looked at, so an empty text also clears the list. A
// command is listed once even when both its category and its title match, and one without a key
// gets a default UKeyCode.
int searchCommands(GCommandManager& manager, const char* text, CmLinkedList& records) {
  records.setOwnership(CmContainer::kOwning);
  records.removeAll();
  CmText pattern;
  makeSearchPattern(text, pattern);
  if (pattern.isEmpty()) return 0;
  FirstKeys firstKeys;
  collectFirstKeys(manager, firstKeys);
  // Stands before the expression is built and lasts over all the matching; the setting is
  // process-wide and is put back on return.
  CaseIgnoredScope ignoreCase;
  const CmRegularExpression expression(pattern.text(), false);
  auto matches = [&](const char* candidate) {
    return hasLiteralsInOrder(pattern.text(), candidate) && expression.matches(candidate);
  };
  int found = 0;
  for (int c = 0; c < manager.countCategories(); ++c) {
    GCommandCategory* category = manager.getCategory(c);
    if (!category) continue;
    const char* categoryText = translateText(category->getName().text());
    // Tested once for the category: a hit lists all its commands whatever their titles are.
    const bool categoryMatches = matches(categoryText);
    for (GCommand* command : category->commands()) {
      if (!categoryMatches && !matches(command->getTitle().text())) continue;
      const auto key =
          firstKeys.find(CommandName{category->getName().text(), command->getName().text()});
      records.append(new GKeyCommand(categoryText, command->getTitle().text(),
                                     key != firstKeys.end() ? key->second : UKeyCode()));
      ++found;
    }
  }
  return found;
}

void runListKeyDialog(CmLinkedList& records) {
  auto* dialog = new UListKeyDialog(URect(0, 0, 490, 430), UListKeyDialog::kStyle,
                                    translateText("List of key commands"), &records);
  FModalSeam::instance().runModal(dialog);
  // The reference made by new is given back before the records are emptied, since the dialog's
  // rows point into them.
  dialog->release();
  records.removeAll();
}

// The view filling the dialog above its button row.
URect listArea(const UModalDialog& dialog, int32_t top) {
  // With margin 4 and button height 22, a size of 490 x 430 and top 4 give the area from (4, 4) to
  // (486, 396). The max calls keep it at least one unit wide and high in a dialog too small for
  // its contents.
  const ListMetrics m;
  const UPoint size = dialog.getSize();
  const int32_t bottom = std::max(top + 1, size.y - 3 * m.margin - m.buttonHeight);
  return URect(m.margin, top, std::max(m.margin + 1, size.x - m.margin), bottom);
}

}  // namespace key_command_lists

// ---- GKeyCommandListDef

GKeyCommand* GKeyCommandListDef::recordAt(int row) const {
  if (!records_ || row < 0) return nullptr;
  // Only the row on which the running node stands is served from it. Any other row, even during a
  // paint, goes through the counted lookup by index.
  if (iterating_ && node_ && nodeRow_ == row) return static_cast<GKeyCommand*>(node_->element);
  ++indexedLookups_;
  return static_cast<GKeyCommand*>(records_->at(row));
}

void GKeyCommandListDef::cellText(const GKeyCommand& record, int column, CmTextBase& out) {
  switch (column) {
    case kKeyColumn: record.getKey().toString(out, true, false); break;
    case kCategoryColumn: out.assign(record.getCategory().text()); break;
    case kCommandColumn: out.assign(record.getCommandName().text()); break;
    default: out.assign(""); break;
  }
}

bool GKeyCommandListDef::drawCell(UDrawPort& port, const URect& cellRect, int column, int row) {
  GKeyCommand* record = recordAt(row);
  if (!record) return true;
  CmText text;
  cellText(*record, column, text);
  URect inset(cellRect);
  inset.left += key_command_lists::kCellInset;
  port.drawStringInRect(text.text(), inset, 1, 0);
  return true;
}

const char* GKeyCommandListDef::getRowText(int row) {
  GKeyCommand* record = recordAt(row);
  return record ? record->getCommandName().text() : nullptr;
}

// The walk starts at the head as row 0, so the node can serve a row only after endRow has passed
// all rows before it. The counter is reset here and not in endDraw, which lets it be read after
// the paint.
void GKeyCommandListDef::beginDraw() {
  indexedLookups_ = 0;
  node_ = records_ ? records_->getHead() : nullptr;
  nodeRow_ = 0;
  iterating_ = true;
}

// Node and row number advance together, because recordAt trusts the node only when the number
// equals the row asked for.
void GKeyCommandListDef::endRow() {
  if (!iterating_ || !node_) return;
  node_ = node_->next;
  ++nodeRow_;
}

// The node is dropped because records may be removed between paints, which would leave it
// dangling.
void GKeyCommandListDef::endDraw() {
  iterating_ = false;
  node_ = nullptr;
  nodeRow_ = -1;
}

// ---- UMatrixKeyView

UMatrixKeyView::UMatrixKeyView(const URect& frame, GKeyCommandListDef* definition,
                               UColumnList* columns, CmLinkedList* records)
    : UMatrixView(frame, key_command_lists::kKeyListFlags, 0, definition, columns),
      records_(records) {
  setFocusable(true);
  setRowCount(records ? records->getCount() : 0);
}

// The row number also advances over nodes without an element, so it stays equal to the list
// position. When two commands share a key, the first in list order is found.
int UMatrixKeyView::findKeyRow(const UKeyCode& key) const {
  if (!records_) return -1;
  const uint32_t packed = packKeyCode(key);
  int row = 0;
  for (CmLinkedListNode* n = records_->getHead(); n; n = n->next, ++row)
    if (n->element && static_cast<GKeyCommand*>(n->element)->getPackedKey() == packed) return row;
  return -1;
}

// An assigned key never reaches the base class: a navigation key that some command uses jumps to
// that command's row and does not move the selection in the usual way.
bool UMatrixKeyView::onKeyDown(const UKeyCode& key) {
  const int row = findKeyRow(key);
  if (row < 0) return UMatrixView::onKeyDown(key);
  deselectAll();
  selectRow(row);
  makeCellVisible(0, row);
  return true;
}

// ---- UListKeyDialog

UListKeyDialog::UListKeyDialog(const URect& frame, int style, const char* title,
                               CmLinkedList* records)
    : UModalDialog(frame, style, title) {
  using namespace key_command_lists;
  const ListMetrics m;
  UColumnList* columns = createStoredColumns();
  keyView_ = new UMatrixKeyView(listArea(*this, m.margin), new GKeyCommandListDef(records),
                                columns, records);
  columns->release();
  keyView_->setAttachment(UView::kAttachMask);
  addSubView(keyView_);
  addHelpButton("keycommands");
  addOkCancelButtons(0, -2, nullptr);
  setSizeLimits(URect(3 * m.margin + 2 * m.buttonWidth, 80, kMaxDialogSize, kMaxDialogSize));
  setFocusView(keyView_);
}

// Runs before the base class's destructor, while the key view can still be read. The setup is
// stored however the dialog was closed, also after a cancel.
UListKeyDialog::~UListKeyDialog() {
  if (keyView_ && keyView_->getColumnList())
    key_command_lists::storeColumns(*keyView_->getColumnList());
}

void UListKeyDialog::update(CmObject* sender, int32_t hint) {
  if (sender && sender->isKindOf("UValue")) {
    auto* value = static_cast<UValue*>(sender);
    if (value->getTag() == 0 && value->getValue() > 0) close();
    return;
  }
  UModalDialog::update(sender, hint);
}

// ---- UCommandSearchDialog

UCommandSearchDialog::UCommandSearchDialog(GCommandManager& manager)
    : UModalDialog(URect(0, 0, 300, 400), UListKeyDialog::kStyle,
                   translateText("Search Key Command")),
      manager_(manager) {
  using namespace key_command_lists;
  results_.setOwnership(CmContainer::kOwning);
  const ListMetrics m;
  const UPoint size = getSize();
  searchValue_ = new UStringValue("");
  auto* edit = new UTextEdit(URect(m.margin, m.margin, std::max(m.margin + 1, size.x - m.margin),
                                   m.margin + m.controlHeight),
                             1, searchValue_, nullptr, 0);
  edit->setAttachment(UView::kAttachLeft | UView::kAttachTop | UView::kAttachRight);
  addSubView(edit);
  // Without a stored setup the result list takes the default columns.
  UColumnList* columns = createStoredColumns();
  resultView_ = new UMatrixView(listArea(*this, 2 * m.margin + m.controlHeight), kKeyListFlags, 0,
                                new GKeyCommandListDef(&results_), columns);
  columns->release();
  resultView_->setAttachment(UView::kAttachMask);
  addSubView(resultView_);
  addOkCancelButtons(1, -2, nullptr);
  addHelpButton("Search Key Commands");
  setSizeLimits(URect(300, 100, kMaxDialogSize, kMaxDialogSize));
  // Set only after the result view exists, so that no change of the value during construction
  // starts a search.
  searchValue_->setTarget(this, kSearchTag, false);
  setFocusView(edit);
}

UCommandSearchDialog::~UCommandSearchDialog() {
  // Cut first, so that nothing the views do on their way out can call update on a dialog being
  // destroyed.
  searchValue_->setTarget(nullptr, 0, false);
  // The views go before the value and the records they show.
  removeAllSubViews();
  setDefaultButton(nullptr);
  searchValue_->release();
}

void UCommandSearchDialog::search(const char* text) {
  key_command_lists::searchCommands(manager_, text, results_);
  if (!resultView_) return;
  // Old row numbers mean nothing in the new results. The explicit redraw is needed since a
  // different result may have the same number of rows.
  resultView_->deselectAll();
  resultView_->setRowCount(results_.getCount());
  resultView_->redrawRow(-1);
}

void UCommandSearchDialog::update(CmObject* sender, int32_t hint) {
  // Has to stand before the general UValue branch, which returns for every such sender.
  if (sender && sender == searchValue_) {
    search(searchValue_->getString().text());
    return;
  }
  if (sender && sender->isKindOf("UValue")) {
    auto* value = static_cast<UValue*>(sender);
    if (value->getTag() == 1 && value->getValue() > 0) close();
    return;
  }
  UModalDialog::update(sender, hint);
}

// The texts come from the result record, so they are the translated category name and the
// command's title, which may differ from the names the manager looks up. On false both outputs
// stay untouched.
bool UCommandSearchDialog::getSelection(CmTextBase& category, CmTextBase& command) const {
  if (!resultView_) return false;
  const int row = resultView_->getFirstSelectedRow();
  if (row < 0 || row >= results_.getCount()) return false;
  auto* record = static_cast<GKeyCommand*>(results_.at(row));
  if (!record) return false;
  category.assign(record->getCategory().text());
  command.assign(record->getCommandName().text());
  return true;
}
