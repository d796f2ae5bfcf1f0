/*
 * Shows the manager's workspaces and layouts in two lists where they can be renamed, locked,
 * numbered, copied, removed and activated, and runs a small dialog that names a new layout. The
 * lists keep no entries of their own: each cell is drawn from the manager by row number. Edits and
 * button presses arrive through update(), go to the manager as calls on a row, and the manager's
 * own notification then refreshes both lists. The panel therefore registers as the manager's
 * dependent in its constructor and leaves it in its destructor. The install function at the end
 * hands the manager plain function pointers, so the manager can open both windows without knowing
 * their classes.
 */
#include "framework/shell/WindowManagerPanel.h"

#include <cstdio>

#include "framework/app/Menu.h"
#include "framework/base/ModalSeam.h"
#include "framework/controls/Control.h"
#include "framework/controls/Form.h"
#include "framework/controls/Label.h"
#include "framework/controls/TextEdit.h"
#include "framework/io/Defaults.h"
#include "framework/lists/ColumnList.h"
#include "framework/lists/MatrixClient.h"
#include "framework/lists/MatrixDef.h"
#include "framework/lists/MatrixView.h"
#include "framework/shell/WindowLayout.h"
#include "framework/shell/WindowManager.h"
#include "framework/skin/Wizard.h"
#include "framework/skin/description/Element.h"
#include "framework/skin/description/Elements.h"
#include "framework/views/Brushes.h"
#include "framework/views/Controller.h"
#include "framework/views/Desktop.h"
#include "framework/views/DrawPort.h"
#include "framework/views/KeyCode.h"
#include "framework/views/Scheme.h"
#include "framework/views/values/Value.h"

CM_REGISTER_CLASS(UWindowManagerPanel, UWindow, 0);
CM_REGISTER_CLASS(UNewLayoutDialog, UWindow, 0);

namespace window_manager_panel {

constexpr uint32_t kPanelStyle = 0x430D3;
constexpr uint32_t kListStyle = 0x0908001A;
constexpr int kRowHeight = 16;
constexpr int kTextInset = 3;
constexpr int kActiveColor = 19;  // "lightblue"
constexpr int kGreyColor = 7;     // "gray50"
constexpr int kCrossColor = 18;   // "blue"
constexpr int kBoxColor = 28;     // the application scheme's entry for the lock box and editor
constexpr int kEditFont = 9;
constexpr uint8_t kReturnKey = 4, kEscapeKey = 6, kEnterKey = 19;

// Makes the manager if there is none yet. Code that must not bring it to life, such as the panel's
// destructor, uses peekInstance instead.
UWindowManager& manager() { return *UWindowManager::getInstance(); }

bool usesIDs() { return manager().usesLayoutIDs(); }

// The workspaces or the manager's current layout list, entry by entry.
int entryCount(bool workspaces) {
  return workspaces ? manager().countWorkspaces() : manager().countLayouts();
}
// The entry is borrowed and may be null for a row that no longer exists, so callers test it before
// use.
UWindowLayout* entryAt(bool workspaces, int row) {
  return workspaces ? manager().getWorkspace(row) : manager().getLayout(row);
}
// The active workspace's or the current layout's row, -1 when none.
int activeRow(bool workspaces) {
  return workspaces ? manager().getActiveWorkspacePosition() : manager().getCurrentLayoutPosition();
}

void formatNumber(char* out, size_t size, long number) { std::snprintf(out, size, "%ld", number); }

// One per list: draws its cells, opens the name editor, toggles locks and sets IDs.
class ListDefinition : public UMatrixDef {
 public:
  ListDefinition(UWindowManagerPanel* panel, bool workspaces)
      : panel_(panel), workspaces_(workspaces) {}
  ListDefinition(const ListDefinition& other) = default;
  CmObject* clone() const override { return new ListDefinition(*this); }

  bool drawCell(UDrawPort& port, const URect& cellRect, int column, int row) override;
  bool cellClicked(const URect& cellRect, int column, int row, int byKeyboard) override;
  bool keyDown(const UKeyCode& key) override;
  const char* getRowText(int row) override;
  // The in-place editor's text renames the entry of row (tag - 1000).
  void update(CmObject* sender, int32_t hint) override;

  // Opens the in-place editor on the row's name.
  void editName(const URect& cellRect, int row);

 private:
  void chooseID(const URect& cellRect, int row);
  void drawLockBox(UDrawPort& port, const URect& cellRect, bool locked);

  // Not owned. The panel makes the list that uses this definition and removes its views in its own
  // destructor, so the pointer lasts as long as the list is shown.
  UWindowManagerPanel* panel_;
  bool workspaces_;
  // Holds the text last returned by getRowText, whose pointer is good only until the next call on
  // this definition.
  CmText text_;
};

// Puts the port's pen, brush and font back after a cell.
class PortState {
 public:
  // Takes copies, not the port's pointers, so later changes to the port cannot alter what is put
  // back. Where the port has no pen, brush or font, the default-made member is set in the
  // destructor.
  explicit PortState(UDrawPort& port) : port_(port) {
    if (UPen* pen = port.getPen()) pen_ = *pen;
    if (UBrush* brush = port.getBrush()) brush_ = *brush;
    if (UFont* font = port.getFont()) font_ = *font;
  }
  ~PortState() {
    port_.setPen(pen_);
    port_.setBrush(brush_);
    port_.setFont(font_);
  }
  PortState(const PortState&) = delete;
  PortState& operator=(const PortState&) = delete;
  const UFont& font() const { return font_; }

 private:
  UDrawPort& port_;
  UPen pen_;
  UBrush brush_;
  UFont font_;
};

// The text in the port's font, grey when asked.
void drawText(UDrawPort& port, const PortState& state, const char* text, const URect& rect,
              int align, bool grey) {
  // The colour is set on a copy of the saved font. The port stays grey afterwards until the
  // caller's PortState goes out of scope, so a caller without one would leak the colour into later
  // cells.
  if (grey) {
    UFont font(state.font());
    font.setColor(UColor::UColorPredefined(kGreyColor));
    port.setFont(font);
  }
  port.drawStringInRect(text, rect, align, 0);
}

// Columns are 0 number, 1 name, 2 lock and 3 ID; makeList adds the last one to the workspace list
// only. A row without an entry still gets its number, and the other columns stay blank.
bool ListDefinition::drawCell(UDrawPort& port, const URect& cellRect, int column, int row) {
  UWindowLayout* entry = entryAt(workspaces_, row);
  const PortState state(port);
  char number[24];
  URect r(cellRect);
  switch (column) {
    case 0:
      // Only the active workspace is marked with a filled cell; the current layout gets no such
      // mark. The fill comes before the number, which would otherwise be covered.
      if (workspaces_ && row == activeRow(true)) {
        URect fill(cellRect);
        fill.inset(1);
        port.setBrushColor(kActiveColor);
        port.fillRect(fill);
      }
      formatNumber(number, sizeof number, long(row) + 1);
      r.right -= kTextInset;
      // This number and the ID column swap emphasis: with IDs in use the workspace position is
      // grey and the ID plain, without them the other way round.
      drawText(port, state, number, r, 2, workspaces_ && usesIDs());
      break;
    case 1:
      if (!entry) break;
      r.left += kTextInset;
      drawText(port, state, entry->getName().text(), r, 1, false);
      break;
    case 2:
      if (entry) drawLockBox(port, cellRect, entry->isLocked());
      break;
    case 3: {
      if (!entry) break;
      const int32_t id = entry->getID();
      // An ID of 0 or more is printed even when IDs are off. An ID of -1 means undefined and shows
      // a dash only while IDs are in use; other negative values leave the cell empty.
      if (id >= 0)
        formatNumber(number, sizeof number, long(id));
      else if (id == -1 && usesIDs())
        std::snprintf(number, sizeof number, "-");
      else
        break;
      r.left += kTextInset;
      drawText(port, state, number, r, 1, !usesIDs());
      break;
    }
    default:
      break;
  }
  return true;
}

void ListDefinition::drawLockBox(UDrawPort& port, const URect& cellRect, bool locked) {
  URect box(cellRect);
  box.inset(2);
  // The width is taken from the height, which makes a square at the left of the cell however wide
  // the column is dragged.
  box.right = box.left + box.getHeight();
  if (UScheme* scheme = UScheme::getApplicationScheme()) port.setBrush(scheme->getBrush(kBoxColor));
  port.fillRect(box);
  // A default pen keeps the outline independent of whatever pen the port had before.
  port.setPen(UPen());
  port.frameRect(box);
  if (!locked) return;
  box.inset(2);
  UPen pen(kCrossColor);
  pen.width = 2;
  port.setPen(pen);
  port.moveTo(UPoint(box.left, box.top));
  port.lineTo(UPoint(box.right, box.bottom));
  port.moveTo(UPoint(box.right, box.top));
  port.lineTo(UPoint(box.left, box.bottom));
}

// Returns true when the click was used up. The keyboard can only open the name editor; activating,
// locking and choosing an ID need the mouse. A single click on the number or name returns false,
// as those columns act on a double click.
bool ListDefinition::cellClicked(const URect& cellRect, int column, int row, int byKeyboard) {
  if (row < 0 || !panel_) return false;
  if (byKeyboard && column != 1) return false;
  UController* controller = UController::get();
  const bool doubleClick = !byKeyboard && controller && controller->isDoubleClick();
  switch (column) {
    case 0:
      if (doubleClick) panel_->activateRow(workspaces_, row);
      return doubleClick;
    case 1:
      if (!byKeyboard && !doubleClick) return false;
      editName(cellRect, row);
      return true;
    case 2: {
      UMatrixView* view = getView();
      if (!view) return false;
      // The lock applies to the selected rows, not just the clicked one. With rows 1 and 3
      // selected, a click in row 3's box toggles both, each from its own state, so a locked and an
      // unlocked row trade states.
      for (int n = 0; n < view->getRowCount(); ++n) {
        if (!view->isRowSelected(n)) continue;
        if (workspaces_)
          manager().toggleWorkspaceLock(n);
        else
          manager().toggleLayoutLock(n);
      }
      view->invalidate();
      return true;
    }
    case 3:
      if (!usesIDs()) return false;
      chooseID(cellRect, row);
      return true;
    default:
      return false;
  }
}

// Lays a text field over the cell. Nothing is renamed here: the field reports to this definition's
// update(), which does the renaming.
void ListDefinition::editName(const URect& cellRect, int row) {
  UMatrixView* view = getView();
  UWindowLayout* entry = entryAt(workspaces_, row);
  if (!view || !entry) return;
  auto* edit = new UTextEdit(cellRect, 1, entry->getName().text(), nullptr, 0);
  if (UScheme* scheme = view->getScheme()) {
    edit->setTextFont(scheme->getFont(kEditFont));
    edit->setBackBrush(scheme->getBrush(kBoxColor));
  }
  // The tag carries the row, since the editor's value knows nothing else about its entry. With a
  // base of 1000, row 2 gets tag 1002 and update() subtracts the base to get 2 again.
  edit->setTarget(this, UWindowManagerPanel::kRenameTagBase + row);
  view->setEditControl(edit, true);
  // Gives up the creation reference, so the editor must not be touched here after this.
  edit->release();
}

// Offers "Undefined" and the numbers 1 to 9 below the cell. Each tag is the ID plus one, so the
// result minus one is the new ID: "Undefined" has tag 0 and gives -1, "3" has tag 4 and gives 3.
void ListDefinition::chooseID(const URect& cellRect, int row) {
  UWindowLayout* entry = entryAt(workspaces_, row);
  UMatrixView* view = getView();
  if (!entry || !view || !view->getCellArea()) return;
  UMenu menu;
  menu.appendItem(translateText("Undefined"), 0);
  menu.appendSeparator();
  char number[24];
  for (long n = 1; n <= 9; ++n) {
    formatNumber(number, sizeof number, n);
    menu.appendItem(number, int32_t(n + 1));
  }
  const int32_t id = entry->getID();
  // Finds the tag to mark for the present ID: -1 gives 0 and 5 gives 6. An ID the menu does not
  // offer, such as 0 or 12, gives -1, which matches no item.
  const int check = id == -1 ? 0 : (id >= 1 && id <= 9 ? int(id) + 1 : -1);
  UPoint at(cellRect.left, cellRect.bottom);
  // The cell is in the cell area's coordinates, while the popup is placed on the screen.
  view->getCellArea()->localToScreen(at);
  const int chosen = menu.trackPopup(at, check, nullptr, UMenu::kNoDefaultTag, nullptr);
  // A negative result means nothing was chosen. Tag 1 belongs to no numbered item and would
  // otherwise turn into ID 0.
  if (chosen < 0 || chosen == 1) return;
  if (workspaces_)
    manager().setWorkspaceID(row, chosen - 1);
  else
    manager().setLayoutID(row, chosen - 1);
  view->invalidate();
}

// Return and Enter are used up even when no row is selected. With several rows selected, only the
// first is activated.
bool ListDefinition::keyDown(const UKeyCode& key) {
  if (!panel_) return false;
  if (key.keyCode == kReturnKey || key.keyCode == kEnterKey) {
    UMatrixView* view = getView();
    const int row = view ? view->getFirstSelectedRow() : -1;
    if (row >= 0) panel_->activateRow(workspaces_, row);
    return true;
  }
  if (key.keyCode == kEscapeKey) {
    panel_->postClose();
    return true;
  }
  return false;
}

const char* ListDefinition::getRowText(int row) {
  UWindowLayout* entry = entryAt(workspaces_, row);
  if (!entry) return nullptr;
  text_.assign(entry->getName().text());
  return text_.text();
}

// Receives the in-place editor's value when its text is committed. The row is checked against the
// manager again because entries may have gone since the editor was opened.
void ListDefinition::update(CmObject* sender, int32_t /*hint*/) {
  if (!sender || !sender->isKindOf("UValue")) return;
  auto* value = static_cast<UValue*>(sender);
  const int row = value->getTag() - UWindowManagerPanel::kRenameTagBase;
  if (row < 0 || !entryAt(workspaces_, row)) return;
  CmText name;
  value->getText(name);
  if (workspaces_)
    manager().renameWorkspace(row, name.text());
  else
    manager().renameLayout(row, name.text());
}

// The value's name of each tag, in tag order.
const char* const kValueNames[UWindowManagerPanel::kValueCount] = {
    "newWorkspace", "removeWorkspace", "activateWorkspace", "newLayout", "removeLayout",
    "restoreLayout", "useIDs", "keepOpen", "projectLayouts", "ok", "layout2workspace",
    "workspace2layout", "autoInstantiateLayouts"};

// Null and empty text count as blank. Only spaces and tabs are skipped, so a line break makes the
// text non-blank.
bool isBlank(const char* text) {
  for (; text && *text; ++text)
    if (*text != ' ' && *text != '\t') return false;
  return true;
}

}  // namespace window_manager_panel

using namespace window_manager_panel;

// ---------------------------------------------------------------- UWindowManagerPanel

UWindowManagerPanel::UWindowManagerPanel()
    : UPanel(URect(100, 100, 400, 400), kPanelStyle, translateText("Organize Workspaces")) {
  // Must come before the template is built: the controller's createView makes no list while owner
  // is null.
  values_.owner = this;
  UWindowManager& wm = manager();
  for (int32_t tag = 0; tag < kValueCount; ++tag) {
    UValue* value = values_.addValue(nullptr, tag, kValueNames[tag]);
    int32_t initial = 0;
    if (tag == kUseIDs) initial = wm.usesLayoutIDs() ? 1 : 0;
    if (tag == kKeepOpen) initial = 1;
    if (tag == kProjectLayouts) initial = wm.usesProjectLayouts() ? 1 : 0;
    if (tag == kAutoInstantiate) initial = wm.autoInstantiates() ? 1 : 0;
    if (!value) continue;
    value->setValue(initial);
    value->setTarget(this, tag, false);  // bound once its initial value is set
  }
  UIWizard* wizard = UIWizard::instance();
  // Building the template calls back into the controller, which makes the two lists and finds the
  // title label. The values must already exist by then, as the title reads the project switch.
  // Without a wizard or template the panel stays empty and its view pointers null, which is why
  // the other methods test them.
  UView* view = wizard ? wizard->createViewFromTemplate(kTemplateName, &values_, nullptr) : nullptr;
  if (view) {
    UScheme* scheme = getScheme();
    const int32_t m0 = scheme ? scheme->getMetric(0) : 0;
    const int32_t m1 = scheme ? scheme->getMetric(1) : 0;
    const int32_t m2 = scheme ? scheme->getMetric(2) : 0;
    const int32_t m9 = scheme ? scheme->getMetric(9) : 0;
    addSubView(view);  // the reference passes on
    fitToSubViews(m0, m0);
    // Attached only after the panel has been fitted around the view, so that the view follows
    // later resizing and not the fitting itself.
    view->setAttachment(UView::kAttachMask);
    // The rectangle holds the least width and height, then the greatest width and height. Without
    // a scheme the metrics are 0 and the limits come to 60 by 150 and 140 by 10000; larger metrics
    // widen them to suit the margins and controls.
    setSizeLimits(URect(6 * m0 + 3 * m2 + 60, 2 * (m9 + 6 * m0 + m1) + 150,
                        6 * m2 + 10 * m0 + 140, 10000));
  }
  // From here on the manager's changes reach update(). Done last, when the lists are in place.
  wm.addDependent(this);
}

UWindowManagerPanel::~UWindowManagerPanel() {
  if (FDefaults* group = FDefaultPool::global().getGroup(kDefaultsGroup, 0, true))
    group->setInt(kKeepOpenKey, values_.getIntByTag(kKeepOpen));
  // The manager may already have been released at the application's end; getInstance would make a
  // new one just to leave it.
  if (UWindowManager* wm = UWindowManager::peekInstance()) wm->removeDependent(this);
  // The views go before the values they show.
  removeAllSubViews();
  // These pointers are borrowed from the view tree, so they dangle once the views are removed.
  workspaceList_ = layoutList_ = nullptr;
  layoutsTitle_ = nullptr;
}

// Supplies the views the template cannot make by itself, recognised by the element's name. Other
// names get null. The rectangle stays at its default when the element is not a view element, as
// only that type can be cast and asked for one.
CmObject* UWindowManagerPanel::Controller::createView(UIDescriptionElement* element,
                                                      CmObject* /*description*/) {
  if (!owner || !element) return nullptr;
  const char* name = element->getName().text();
  const bool workspaces = cmNameEquals(name, "workspaceList");
  if (!workspaces && !cmNameEquals(name, "layoutList")) return nullptr;
  URect rect;
  if (element->isType(kUITagView)) static_cast<UIViewElement*>(element)->getRect(rect);
  return owner->makeList(workspaces, rect);
}

// Only watches for the title label and sets its text at once; the view is passed back unchanged.
CmObject* UWindowManagerPanel::Controller::viewCreated(CmObject* view,
                                                       UIDescriptionElement* element) {
  if (owner && view && element && view->isKindOf("ULabel") &&
      cmNameEquals(element->getName().text(), "layoutsTitle")) {
    owner->layoutsTitle_ = static_cast<ULabel*>(view);
    owner->updateLayoutsTitle();
  }
  return view;
}

// Makes one list and remembers it without holding a reference of its own. The returned list goes
// on to the template builder.
UMatrixView* UWindowManagerPanel::makeList(bool workspaces, const URect& rect) {
  auto* columns = new UColumnList;
  columns->addColumn(25, "#", 15);
  columns->addColumn(185, translateText("Name"), 50);
  columns->addColumn(55, translateText("Locked"), 15);
  if (workspaces) columns->addColumn(25, translateText("ID"), 15);
  auto* list = new UMatrixView(rect, kListStyle, 0, new ListDefinition(this, workspaces), columns);
  columns->release();  // the view holds its own
  list->setRowHeight(kRowHeight);
  // The rows must exist before the active one can be selected.
  list->setRowCount(entryCount(workspaces));
  const int active = activeRow(workspaces);
  if (active >= 0) list->selectRow(active);
  (workspaces ? workspaceList_ : layoutList_) = list;
  return list;
}

void UWindowManagerPanel::updateLayoutsTitle() {
  if (!layoutsTitle_) return;
  layoutsTitle_->setName(values_.getIntByTag(kProjectLayouts) > 0
                             ? translateText("Workspace Presets (in Project)")
                             : translateText("Workspace Presets (Global)"));
}

// The layout is recomputed only when the number of rows has changed. The repaint is unconditional,
// because a new name, lock, ID or active entry leaves the count as it was.
void UWindowManagerPanel::refreshList(bool workspaces) {
  UMatrixView* list = workspaces ? workspaceList_ : layoutList_;
  if (!list) return;
  const int count = entryCount(workspaces);
  if (list->getRowCount() != count) {
    list->setRowCount(count);
    list->relayout();
  }
  list->invalidate();
}

// The close is posted, not done on the spot, because callers are still inside handlers of the
// panel's own views and definitions.
void UWindowManagerPanel::postClose() { postCloseWindow(this); }

// Serves double clicks, the Return key and the buttons alike. A negative row, which stands for no
// selection, does nothing and leaves the panel open.
void UWindowManagerPanel::activateRow(bool workspaces, int row) {
  if (row < 0) return;
  if (workspaces)
    manager().activateWorkspace(row);
  else
    manager().activateLayout(row);
  if (!isKeepOpen()) {
    postClose();
    return;
  }
  // Switching arrangements can bring other windows forward. The front document is allowed to paint
  // again and redrawn, then the panel takes the focus back so the user can go on working in it.
  if (UWindow* front = UDesktop::get().getFirstDocumentWindow()) {
    front->setPaintSuspended(false);
    front->invalidate();
  }
  activate();
}

// Selects the entry just made and opens its name for editing. A negative row means the manager
// made none.
void UWindowManagerPanel::showNewRow(bool workspaces, int row) {
  UMatrixView* list = workspaces ? workspaceList_ : layoutList_;
  if (!list || row < 0) return;
  list->setRowCount(entryCount(workspaces));
  list->relayout();
  list->deselectAll();
  list->selectRow(row);
  // Scrolling comes before the cell's rectangle is asked for, as it moves the cell and the editor
  // would otherwise open in the old place.
  list->makeCellVisible(1, row);
  URect cell;
  // The cast holds because makeList gives both lists a ListDefinition.
  if (list->getCellRect(1, row, cell))
    static_cast<ListDefinition*>(list->getMatrixDef())->editName(cell, row);
}

void UWindowManagerPanel::removeSelected(bool workspaces) {
  UMatrixView* list = workspaces ? workspaceList_ : layoutList_;
  if (!list) return;
  // Runs from the last row up, so a removal does not shift the rows still to be visited. With rows
  // 1 and 3 selected, 3 goes first and 1 still names the same entry; the other way round, 3 would
  // by then mean the former row 4.
  for (int row = list->getRowCount() - 1; row >= 0; --row) {
    if (!list->isRowSelected(row)) continue;
    if (workspaces) {
      // A refusal shows an alert and the loop carries on with the remaining rows.
      if (!manager().removeWorkspace(row))
        showAlert(translateText("The active workspace cannot be removed!"), translateText("OK"));
    } else {
      manager().removeLayout(row);
    }
  }
  // The selection goes by row number and would otherwise fall on entries that have moved up.
  list->deselectAll();
  list->setRowCount(entryCount(workspaces));
  list->relayout();
}

// Copies go into the other list, so the source's row count can be read once and its row numbers
// stay valid throughout the loop.
void UWindowManagerPanel::copySelected(bool layoutsToWorkspaces) {
  if (!workspaceList_ || !layoutList_) return;
  UMatrixView* from = layoutsToWorkspaces ? layoutList_ : workspaceList_;
  const int count = from->getRowCount();
  for (int row = 0; row < count; ++row) {
    if (!from->isRowSelected(row)) continue;
    if (layoutsToWorkspaces)
      manager().layoutToWorkspace(row);
    else
      manager().workspaceToLayout(row);
  }
}

void UWindowManagerPanel::pressed(int32_t tag) {
  UWindowManager& wm = manager();
  switch (tag) {
    case kNewWorkspace:
      // No name is asked for, since showNewRow opens the in-place editor on the proposed one.
      showNewRow(true, wm.newWorkspace(false));
      break;
    case kNewLayout:
      showNewRow(false, wm.newLayout(false));
      break;
    case kRemoveWorkspace:
      removeSelected(true);
      break;
    case kRemoveLayout:
      removeSelected(false);
      break;
    case kActivateWorkspace:
    case kRestoreLayout: {
      UMatrixView* list = tag == kActivateWorkspace ? workspaceList_ : layoutList_;
      // Only the first selected row counts; without a selection it is negative and activateRow
      // ignores it.
      if (list) activateRow(tag == kActivateWorkspace, list->getFirstSelectedRow());
      break;
    }
    case kLayoutToWorkspace:
      copySelected(true);
      break;
    case kWorkspaceToLayout:
      copySelected(false);
      break;
    default:
      break;
  }
}

// Two kinds of sender arrive here: the manager, when its entries or options change, and the
// panel's own values, when a control is used. Options are dealt with in the switch and return
// early; the remaining tags are buttons and fall through to pressed().
void UWindowManagerPanel::update(CmObject* sender, int32_t /*hint*/) {
  if (!sender) return;
  if (sender == UWindowManager::peekInstance()) {
    refreshList(true);
    refreshList(false);
    invalidate();
    return;
  }
  if (!sender->isKindOf("UValue")) return;
  auto* value = static_cast<UValue*>(sender);
  // Tags are unique only within this collection, so values from elsewhere are turned away before
  // their tag is looked at.
  if (values_.indexOf(value) < 0) return;
  const int32_t tag = value->getTag();
  const bool on = value->getValue() > 0;
  UWindowManager& wm = manager();
  switch (tag) {
    case kUseIDs:
      wm.setUseLayoutIDs(on);
      if (workspaceList_) workspaceList_->invalidate();
      return;
    // Needs no action now: the value is read when a row is activated and when the panel is
    // destroyed.
    case kKeepOpen:
      return;
    case kProjectLayouts:
      wm.setUseProjectLayouts(on);
      refreshList(false);
      updateLayoutsTitle();
      return;
    case kAutoInstantiate:
      wm.setAutoInstantiate(on);
      return;
    case kOk:
      wm.update();
      postClose();
      return;
    default:
      break;
  }
  // A button acts when its value reaches the maximum; the change back to its resting value is
  // ignored.
  if (value->getValue() == value->getMax()) pressed(tag);
}

// ---------------------------------------------------------------- UNewLayoutDialog

UNewLayoutDialog::UNewLayoutDialog() : UNewLayoutDialog(nullptr, nullptr) {}

// The layout is borrowed and must outlive the dialog, as OK writes the name straight into it. It
// may be null, in which case the field starts empty and OK changes nothing but the result.
UNewLayoutDialog::UNewLayoutDialog(UWindowLayout* layout, const char* title)
    : UModalDialog(URect(150, 150, 500, 240), 0x2000, title), layout_(layout) {
  UScheme* scheme = getScheme();
  const int32_t margin = scheme ? scheme->getMetric(0) : 4;
  const int32_t buttonHeight = scheme ? scheme->getMetric(1) : 22;
  const int32_t controlHeight = scheme ? scheme->getMetric(3) : 20;
  const UPoint size = getSize();
  // Leaves room below the frame for the buttons and margins. Without a scheme, a height of 90
  // gives 90 - 12 - 22 = 56, so the frame runs from 4 to 56. In a window too low for that, the
  // frame is kept one unit high.
  const int32_t bottom = size.y - 3 * margin - buttonHeight;
  auto* frame = new UFrame(URect(margin, margin, size.x - margin, bottom > margin ? bottom : margin + 1),
                           UFrame::kGroupFrame, "");
  frame->setAttachment(UView::kAttachMask);
  addSubView(frame);  // the reference passes on
  const bool workspace = layout && layout->isWorkspace();
  const int32_t width = frame->getFrameRect().getWidth();
  // Centres the field in the frame's own coordinates: a frame 52 high and a field 20 high give a
  // top of 16.
  const int32_t top = (frame->getFrameRect().getHeight() - controlHeight) / 2;
  edit_ = new UTextEdit(URect(margin, top, width - margin, top + controlHeight), 17,
                        layout ? layout->getName().text() : "",
                        workspace ? translateText("Workspace Name") : translateText("Layout Name"),
                        150);
  edit_->setAttachment(UView::kAttachMask);
  frame->addSubView(edit_);
  // The tags 1 for OK and -1 for Cancel are the ones update() tests.
  addOkCancelButtons(1, -1, nullptr);
  setFocusView(edit_);
}

// Acts on a pressed button only; a value of 0 or less is a release. The result is set on the OK
// path alone, after the name has been stored, so Cancel leaves the layout untouched.
void UNewLayoutDialog::update(CmObject* sender, int32_t /*hint*/) {
  if (!sender || !sender->isKindOf("UValue")) return;
  auto* value = static_cast<UValue*>(sender);
  if (value->getValue() <= 0) return;
  const int32_t tag = value->getTag();
  if (tag == 1) {
    if (layout_ && edit_) {
      CmText name;
      edit_->getValue()->getText(name);
      // An emptied field keeps the proposed name: a nameless entry cannot be told apart.
      if (!isBlank(name.text())) layout_->setName(name.text());
    }
    result_ = true;
    close();
  } else if (tag == -1) {
    close();
  }
}

// The creation reference is kept across the modal run, so the result can still be read after the
// dialog has closed. True means OK was pressed, even if the name was left as proposed.
bool runNewLayoutDialog(UWindowLayout& layout, const char* title) {
  auto* dialog = new UNewLayoutDialog(&layout, title);
  FModalSeam::instance().runModal(dialog);
  const bool named = dialog->getResult();
  dialog->release();
  return named;
}

void createWindowManagerPanel() {
  auto* panel = new UWindowManagerPanel;
  panel->open();  // the desktop holds the creation reference until the panel closes
  panel->activate();
}

// Has to run before the manager first asks for a name or the organizer; until then its entries are
// null, so a proposed name stands and no panel opens.
void installWindowManagerPanel() {
  UWindowManager::Dialogs dialogs;
  dialogs.askLayoutName = &runNewLayoutDialog;
  dialogs.createOrganizer = &createWindowManagerPanel;
  UWindowManager::setDialogs(dialogs);
}
