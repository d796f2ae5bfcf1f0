/*
 * Lets the user edit a column list in a modal dialog built from a template held here as text. The
 * controller holds two lists, the one being edited and the one kept for OK or Cancel, and is a
 * dependent of the edited one only. Buttons and the width field arrive in update() as tagged
 * values and act on the selected row; the list view passes clicks and selections on through its
 * definition. Edits go to the working list, whose change notice comes back to the same update()
 * and repaints the view.
 */
#include "framework/lists/ColumnChooser.h"

#include "framework/base/BitSet.h"
#include "framework/io/Message.h"
#include "framework/lists/ColumnList.h"
#include "framework/lists/MatrixView.h"
#include "framework/skin/Wizard.h"
#include "framework/skin/description/Element.h"
#include "framework/skin/description/Elements.h"
#include "framework/views/Controller.h"
#include "framework/views/Desktop.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Scheme.h"
#include "framework/views/Window.h"
#include "framework/views/values/Value.h"

namespace column_chooser {

constexpr int kBoxSize = 13;
constexpr int kTickInset = 3;
constexpr int kCheckBoxElement = 7;
constexpr int kHideableTickColor = 13;
constexpr int kFixedTickColor = 21;
constexpr int32_t kListFlags = 3;
constexpr int32_t kBoxColumnWidth = 20;
constexpr int32_t kTitleColumnWidth = 100;

// Names tie this text to the code: the template's own name is kTemplateName, "columns" is matched
// in createView(), and the button and edit names are those given to the values in the constructor.
// A name changed on one side has to change on the other.
const char kChooserTemplate[] =
    "<skin><templates>"
    "<template name=\"chooseColumnsDlg\" title=\"Choose Columns\">"
    "<col style=\"equalsize\">"
    "<decor style=\"dialogframe\"><col>"
    "<row><label title=\"Select the columns you want to display.\"/></row>"
    "<row><view name=\"columns\" size=\"0,0,200,300\"/>"
    "<col margin=\"0\" style=\"equalsize\">"
    "<button name=\"up\" title=\"Move Up\"/>"
    "<button name=\"down\" title=\"Move Down\"/>"
    "<button name=\"show\" title=\"Show\"/>"
    "<button name=\"hide\" title=\"Hide\"/>"
    "</col></row>"
    "<row><label title=\"Width of selected column (in pixels):\"/>"
    "<edit name=\"width\" style=\"border\" size=\"0,0,40,0\"/></row>"
    "</col></decor>"
    "<align style=\"right\" attach=\"all\">"
    "<row attach=\"bottom left right\" margin=\"0\">"
    "<button name=\"ok\" title=\"OK\" attach=\"right\"/>"
    "<button name=\"cancel\" title=\"Cancel\" attach=\"right\"/>"
    "</row></align>"
    "</col></template></templates></skin>";

// Falls back to the current scheme when the definition has no view or the view has no scheme. The
// result can still be null, so drawCell() tests it.
UScheme* chooserScheme(UMatrixDef& definition) {
  UMatrixView* view = definition.getView();
  UScheme* scheme = view ? view->getScheme() : nullptr;
  return scheme ? scheme : UScheme::getCurrent();
}

bool chooserDoubleClick() {
  UController* controller = UController::get();
  return controller && controller->isDoubleClick();
}

}  // namespace column_chooser

using namespace column_chooser;

// ---- the list of the columns ----

bool UColumnChooserDef::drawCell(UDrawPort& port, const URect& cellRect, int column, int row) {
  UColumnList* list = chooser_ ? chooser_->getWorkingList() : nullptr;
  UColumn* listed = list ? list->getColumn(row) : nullptr;
  if (!listed) return false;
  if (column == 0) {
    UScheme* scheme = chooserScheme(*this);
    // Without a scheme no box is drawn, but the row does have a column, so the answer stays true.
    if (!scheme) return true;
    URect box(0, 0, kBoxSize, kBoxSize);
    box.centerIn(cellRect);
    scheme->drawStandardElement(port, box, kCheckBoxElement, nullptr);
    if (listed->isVisible()) {
      URect tick(box);
      tick.inset(kTickInset);
      const bool hideable = listed->hasFlag(UColumn::kHideable);
      scheme->drawTick(port, tick,
                       scheme->getBrushColor(hideable ? kHideableTickColor : kFixedTickColor));
    }
  } else if (column == 1) {
    port.drawStringInRect(listed->getDisplayTitle().text(), cellRect, 1, 0);
  }
  return true;
}

bool UColumnChooserDef::cellClicked(const URect& /*cellRect*/, int column, int row,
                                    int /*byKeyboard*/) {
  UColumnList* list = chooser_ ? chooser_->getWorkingList() : nullptr;
  if (!list || row < 0 || row >= list->getColumnCount()) return false;
  if (column == 1 && !chooserDoubleClick()) return true;
  chooser_->toggleRow(row);
  return true;
}

bool UColumnChooserDef::rowSelected(int row) {
  if (chooser_) chooser_->updateButtons(row);
  return true;
}

// ---- the controller ----

UColumnChooser::UColumnChooser(UColumnList* list, bool live) : live_(live) {
  // One reference to each list is held whichever way round they go: addRef() covers the caller's
  // list and the new copy brings its own. The destructor can therefore release both alike. With a
  // null list both stay null, which the other methods test for.
  if (list) {
    list->addRef();
    auto* copy = new UColumnList(*list);
    working_ = live ? list : copy;
    saved_ = live ? copy : list;
    working_->addDependent(this);
  }
  // The tag is what update() switches on; the name is that of the control in the template.
  addValue(this, kUp, "up");
  addValue(this, kDown, "down");
  addValue(this, kShow, "show");
  addValue(this, kHide, "hide");
  addValue(this, kOk, "ok");
  addValue(this, kCancel, "cancel");
  addIntValue(0, kMaxWidthValue, this, kWidth, "width");
}

// The view goes first, so that its definition no longer points here. The chooser leaves the
// working list's dependents before releasing it, because in live mode that list is the caller's
// and can outlive the chooser.
UColumnChooser::~UColumnChooser() {
  dropMatrix();
  if (working_) {
    working_->removeDependent(this);
    working_->release();
  }
  if (saved_) saved_->release();
}

CmObject* UColumnChooser::createView(UIDescriptionElement* element, CmObject* /*description*/) {
  // Once matrix_ is set, further requests get null. run() clears it at the end, so a later run can
  // make a new view.
  if (!element || matrix_ || !cmNameEquals(element->getName().text(), kListName)) return nullptr;
  URect frame;
  if (element->isType(kUITagView)) static_cast<UIViewElement*>(element)->getRect(frame);
  auto* columns = new UColumnList(kListFlags);
  columns->addColumn(kBoxColumnWidth, nullptr);
  columns->addColumn(kTitleColumnWidth, nullptr);
  matrix_ = new UMatrixView(frame, kMatrixFlags, 0, new UColumnChooserDef(this), columns,
                            kBarSize);
  columns->release();  // the view keeps its own
  matrix_->setRowCount(working_ ? working_->getColumnCount() : 0);
  matrix_->addRef();  // ours; the creation reference goes to the caller
  return matrix_;
}

void UColumnChooser::dropMatrix() {
  if (!matrix_) return;
  // The view can outlive the reference dropped below, and its definition holds an uncounted
  // pointer to this chooser. With the pointer cleared, its callbacks do nothing instead of
  // reaching a chooser that is gone.
  if (auto* definition = static_cast<UColumnChooserDef*>(matrix_->getMatrixDef()))
    definition->setChooser(nullptr);
  matrix_->release();
  matrix_ = nullptr;
}

int UColumnChooser::getSelectedRow() const {
  return matrix_ ? matrix_->getFirstSelectedRow() : -1;
}

void UColumnChooser::updateButtons(int row) {
  UColumn* column = working_ ? working_->getColumn(row) : nullptr;
  // Row -1 (no selection) finds no column, so the field and the buttons stay as they were.
  if (!column) return;
  if (UValue* width = findValueByTag(kWidth)) width->setValue(column->getWidth());
  const bool movable = column->hasFlag(UColumn::kMovable);
  setEnabledByTag(kShow, !column->isVisible());
  setEnabledByTag(kHide, column->isVisible());
  // Of five movable columns, row 0 gets only Down and row 4 only Up.
  setEnabledByTag(kUp, movable && row > 0);
  setEnabledByTag(kDown, movable && row < working_->getColumnCount() - 1);
}

void UColumnChooser::toggleRow(int row) {
  UColumn* column = working_ ? working_->getColumn(row) : nullptr;
  if (!column || !column->hasFlag(UColumn::kHideable)) return;
  const int32_t number = column->getNumber();
  // The number serves as a bit index below, so it must lie within the range the bit set may grow
  // to.
  if (number < 0 || number >= UColumnList::kMaxNumber) return;
  CmBitSet visible;
  working_->getVisibleColumns(visible);
  // The whole set is read, one bit flipped and the set handed back: with columns 0, 1 and 3
  // visible, toggling 1 passes on 0 and 3.
  visible.toggle(number);
  working_->setVisibleColumns(visible);
  updateButtons(row);
}

void UColumnChooser::moveSelected(int step) {
  if (!matrix_ || !working_) return;
  const int from = getSelectedRow();
  const int to = from + step;
  // Both ends need the test: with nothing selected from is -1, and a step of 1 would then give 0,
  // which looks like a valid row.
  if (from < 0 || to < 0 || to >= matrix_->getRowCount()) return;
  if (!working_->moveColumn(from, to)) return;
  // Rows are positions, so the selection has to follow the column to its new row: Up from row 2
  // selects row 1.
  matrix_->deselectAll();
  matrix_->selectRow(to);
  matrix_->makeCellVisible(0, to);
}

// setWidth() wants the column's number, not its row, since the two differ once columns have been
// moved. With a minimum of 50, an entry of 30 is refused.
void UColumnChooser::setSelectedWidth(int32_t width) {
  if (!matrix_ || !working_) return;
  const int row = getSelectedRow();
  UColumn* column = working_->getColumn(row);
  if (!column) return;
  // A refused width: the field shows the width the column keeps.
  if (!working_->setWidth(column->getNumber(), width)) updateButtons(row);
}

void UColumnChooser::applyWorking() {
  // In live mode the edits are in the caller's list already.
  if (live_ || !working_ || !saved_) return;
  saved_->copyFrom(*working_);
  // copyFrom() sends no notice of its own, so the list's dependents are told here.
  saved_->changed(UColumnList::kHintChanged);
}

int UColumnChooser::notify(FMessage& message) {
  return message.isName("hasOwnButtons") ? 1 : CmObject::notify(message);
}

void UColumnChooser::closeDialog() {
  if (UWindow* window = UDesktop::get().findWindowForObject(this)) window->close();
}

void UColumnChooser::update(CmObject* sender, int32_t hint) {
  if (sender && sender == working_) {
    if (!matrix_) return;
    matrix_->invalidate();
    if (UWindow* window = matrix_->getWindow()) window->paint(true);
    return;
  }
  // Only values belonging to this chooser are handled below. The kind is tested first because the
  // cast for indexOf() is valid only for a UValue.
  if (!sender || !sender->isKindOf("UValue") || indexOf(static_cast<UValue*>(sender)) < 0) {
    CmObject::update(sender, hint);
    return;
  }
  auto* value = static_cast<UValue*>(sender);
  const bool pressed = value->getValue() != 0;
  switch (value->getTag()) {
    case kOk:
      applyWorking();
      closeDialog();
      break;
    case kCancel:
      if (live_ && working_ && saved_) {
        working_->copyFrom(*saved_);
        working_->changed(UColumnList::kHintChanged);
      }
      closeDialog();
      break;
    case kUp:
    case kDown:
      // Only a nonzero value counts as a press, so a value going back to 0 does not move the
      // column a second time.
      if (pressed) moveSelected(value->getTag() == kUp ? -1 : 1);
      break;
    case kShow:
    case kHide:
      // Show and Hide share one toggle; updateButtons() enables just the one that fits the
      // column's present state.
      if (pressed) toggleRow(getSelectedRow());
      break;
    case kWidth:
      setSelectedWidth(value->getValue());
      break;
    default:
      break;
  }
}

// The result does not tell OK from Cancel. The outcome is in the list itself.
bool UColumnChooser::run() {
  auto* wizard = new UIWizard;
  wizard->loadDescriptionText(kChooserTemplate);
  const bool built = wizard->runTemplateDialog(kTemplateName, this, 0, nullptr);
  wizard->release();
  dropMatrix();  // the dialog and its views are gone
  return built;
}
