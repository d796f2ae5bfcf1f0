/*
 * Builds a settings page that gives modifier keys to named entries, and the preference that owns
 * the data behind it. The page edits a copy of the program-wide pool: createEditorView() makes the
 * copy, applyEditorValues() writes it into the program-wide pool, and resetEditorValues() refills
 * it from a snapshot that the first restoreState() takes. While the page sits in a window, its
 * idle tick keeps the held keys in current_. The set list and the button report through tagged
 * values to update(), which either shows another set or has the matrix definition write current_
 * into the selected entry.
 */
#include "framework/lists/EditModifierPage.h"

#include <cstdio>
#include <vector>

#include "framework/base/Hooks.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/controls/Control.h"
#include "framework/controls/DialogControl.h"
#include "framework/controls/Form.h"
#include "framework/controls/Label.h"
#include "framework/controls/SeparatorView.h"
#include "framework/controls/TextDisplay.h"
#include "framework/editing/EditModifiers.h"
#include "framework/io/SettingsFile.h"
#include "framework/lists/ColumnList.h"
#include "framework/lists/MatrixView.h"
#include "framework/lists/StringList.h"
#include "framework/views/Controller.h"
#include "framework/views/DrawPort.h"
#include "framework/views/KeyCode.h"
#include "framework/views/Scheme.h"
#include "framework/views/values/ValueKinds.h"

CM_REGISTER_CLASS(GEditModifierView, UView, 0);
CM_REGISTER_CLASS(GEditModifierPreference, GPreference, 0);

namespace {

GEditModifierPool* gSnapshot = nullptr;  // counted

// The translated key names of bits, "" for none.
void modifierKeysText(int32_t bits, CmTextBase& out) {
  // Only the low four bits count, so 0x13 gives the same text as 3.
  UKeyCode key(0, 0, uint8_t(bits & 15));
  key.toString(out, true, true);
}

// The question of an entry whose keys would be taken: the format with the name put in.
std::vector<char> conflictQuestion(const char* name) {
  const char* format =
      translateFormatText("This modifier combination is used by %s.\nDo you want to overwrite it?");
  // The first call only measures; the buffer then gets one byte more for the closing zero, so a
  // length of 60 makes 61 bytes. A negative length, which reports a failure, leaves an empty
  // string.
  const int length = std::snprintf(nullptr, 0, format, name);
  std::vector<char> text(size_t(length > 0 ? length : 0) + 1, 0);
  if (length > 0) std::snprintf(text.data(), text.size(), format, name);
  return text;
}

}  // namespace

// GEditModifierMatrixDef

GEditModifierMatrixDef::GEditModifierMatrixDef(const GEditModifierMatrixDef& other)
    : UMatrixDef(other), set_(other.set_) {
  if (set_) set_->addRef();
}

GEditModifierMatrixDef::~GEditModifierMatrixDef() {
  if (set_) set_->release();
}

void GEditModifierMatrixDef::showSet(GEditModifiers* set) {
  // The new set is referenced before the old one is released, so showing the same set again cannot
  // drop its last reference in between.
  if (set) set->addRef();
  if (set_) set_->release();
  set_ = set;
  UMatrixView* view = getView();
  // Without a view the set is still kept; only the row count and the selection are left alone.
  if (!view) return;
  // The former painting state is handed back to restorePainting(), so a caller that had already
  // suspended painting keeps it suspended.
  const bool suspended = view->suspendPainting();
  view->setRowCount(set_ ? set_->getCount() : 0);
  view->selectRow(0);
  view->restorePainting(suspended);
  view->redrawRow(-1);
}

int32_t GEditModifierMatrixDef::assign(int32_t bits) {
  UMatrixView* view = getView();
  if (!set_ || !view) return 0;
  const int row = view->getFirstSelectedRow();
  if (row < 0 || row >= set_->getCount()) return 0;
  // Bits of 0 skip the search, since many entries may be without keys. Example: the entries hold
  // 1, 2 and 4, row 2 is selected and bits is 1. Entry 0 conflicts, and after answer 1 it gets 0
  // and entry 2 gets 1. The selected row itself is passed over, so giving an entry the keys it
  // already has raises no question.
  if (bits != 0) {
    for (int32_t i = 0; i < set_->getCount(); ++i) {
      if (i == row || set_->getEntryModifiers(i) != bits) continue;
      const std::vector<char> question = conflictQuestion(translateText(set_->getEntryName(i)));
      const int answer =
          askAlert(question.data(), translateText("Overwrite"), translateText("Cancel"));
      // Leaves before the first write, so both entries keep their keys.
      if (answer != 1) return answer;
      set_->setEntryModifiers(i, 0);
      view->redrawRow(i);
      break;  // only the first conflict
    }
  }
  set_->setEntryModifiers(row, bits);
  view->redrawRow(row);
  return 1;
}

bool GEditModifierMatrixDef::getCellText(int column, int row, CmTextBase& out) const {
  // A failed call leaves out untouched; drawCell() then draws nothing but still returns true.
  if (!set_ || row < 0 || row >= set_->getCount()) return false;
  if (column == 0) {
    out.assign(translateText(set_->getEntryName(row)));
    return true;
  }
  const int32_t bits = set_->getEntryModifiers(row);
  // Tests the same four bits that modifierKeysText() shows, so an entry with only higher bits set
  // reads "(none)" and not an empty cell.
  if (bits & 15)
    modifierKeysText(bits, out);
  else
    out.assign(translateText("(none)"));
  return true;
}

bool GEditModifierMatrixDef::drawCell(UDrawPort& port, const URect& cellRect, int column, int row) {
  CmText text;
  if (getCellText(column, row, text)) port.drawStringInRect(text.text(), cellRect, 1, 4);
  return true;
}

const char* GEditModifierMatrixDef::getRowText(int row) {
  if (!set_ || row < 0 || row >= set_->getCount()) return nullptr;
  return translateText(set_->getEntryName(row));
}

// GEditModifierView

GEditModifierView::GEditModifierView() : UView(URect(0, 0, 0, 0), "") {
  // No controls are made here and their pointers stay null, which is why the destructor,
  // setCurrentModifiers() and the pool branch of update() test them.
  pool_ = new GEditModifierPool;
}

GEditModifierView::GEditModifierView(const URect& rect, GEditModifierPool* pool)
    : UView(rect, "") {
  // A pool made here already carries the reference that the destructor releases; only a pool
  // passed in needs one added.
  pool_ = pool ? pool : new GEditModifierPool;
  if (pool) pool->addRef();
  pool_->addDependent(this);
  const UScheme& scheme = schemeOrPlain(nullptr);
  const int32_t m0 = scheme.getMetric(0), m1 = scheme.getMetric(1), m3 = scheme.getMetric(3);
  const int32_t width = rect.right - rect.left, height = rect.bottom - rect.top;

  // The set list, left, down to three quarters of the page.
  const URect listRect(m0, m0, m0 + 150, (height / 4) * 3);
  // The height is divided before it is multiplied: a page 402 high puts the list's bottom at 300.
  setList_ = new UStringList(listRect, 0x380012, 0, 0, translateText("Categories"));
  setList_->setAttachment(0xB00);
  addSubView(setList_);

  // The entries matrix, right of it.
  auto* columns = new UColumnList;
  columns->addColumn(150, translateText("Action"));
  columns->addColumn(80, translateText("Modifiers"));
  definition_ = new GEditModifierMatrixDef;
  const URect matrixRect(listRect.right, m0, width - m0, listRect.bottom);
  entries_ = new UMatrixView(matrixRect, 0x38001A, 0, definition_, columns);
  columns->release();
  // showSet() and assign() reach the matrix through this link, so it must be in place before
  // showSet() at the end of the constructor.
  definition_->setView(entries_);
  entries_->setAttachment(0xF00);
  addSubView(entries_);

  // The separator between them.
  auto* separator = new USeparatorView(setList_, entries_, 0, nullptr);
  const int32_t matrixWidth = entries_->getFrameRect().right - entries_->getFrameRect().left;
  // The limits follow the matrix's starting width: 600 gives 150 and 100.
  separator->setFirstLimit(matrixWidth / 4);
  separator->setSecondLimit(matrixWidth / 6);
  addSubView(separator);
  setAttachment(0xF00);

  // The keys held now, then "Assign", below the set list.
  const URect displayRect(m0, listRect.bottom + m0, m0 + 150, listRect.bottom + m0 + m3);
  display_ = new UTextDisplay(displayRect, UTextDisplay::kBorder, nullptr, "", -1);
  display_->setAttachment(0x800);
  addSubView(display_);
  const URect buttonRect(m0, displayRect.bottom + m0, m0 + 150, displayRect.bottom + m0 + m1);
  auto* pressed = new UIntValue(0, 1);
  // The tag is how update() tells the button's value from the list's selection value.
  pressed->setTarget(this, kAssignTag, false);
  assign_ = new UTextButton(buttonRect, 0, pressed, translateText("Assign"));
  pressed->release();
  assign_->setAttachment(0x800);
  addSubView(assign_);

  // The hint, right of display and button.
  const URect hintRect(displayRect.right + m0, displayRect.top, width - m0, buttonRect.bottom);
  auto* frame = new UFrame(hintRect, UFrame::kGroupFrame, "");
  frame->setAttachment(0xD00);
  const URect textRect(0, 0, hintRect.right - hintRect.left, hintRect.bottom - hintRect.top);
  auto* hint = new ULabel(textRect,
                          translateText("Press the 'Assign' Button while Holding Down Modifier Keys"),
                          ULabel::kLeft | ULabel::kWrap, 0);
  hint->setAttachment(0xF00);
  frame->addSubView(hint);
  addSubView(frame);

  // The list is filled before its target is set, so selecting row 0 does not yet call update();
  // the first set is shown directly below.
  fillSetList();
  setList_->setSelectionTarget(this, kSetListTag);
  definition_->showSet(pool_->getSet(0));
}

GEditModifierView::~GEditModifierView() {
  // The targets are cleared first because the controls are still there while this destructor runs,
  // and a late change must not reach a page that is being taken down.
  if (setList_) setList_->setSelectionTarget(nullptr, 0);
  if (assign_ && assign_->getValue()) assign_->getValue()->setTarget(nullptr, 0, false);
  pool_->removeDependent(this);
  pool_->release();
}

bool GEditModifierView::attachedToWindow(UView* parent) {
  const bool result = UView::attachedToWindow(parent);
  // Ticks run only while the page is in a window; detachedFromWindow() stops them before the base
  // class detaches.
  setIdleEnabled(true);
  return result;
}

bool GEditModifierView::detachedFromWindow(UView* parent) {
  setIdleEnabled(false);
  return UView::detachedFromWindow(parent);
}

void GEditModifierView::onIdle(uint32_t) {
  UController* controller = UController::get();
  if (controller) setCurrentModifiers(controller->updateModifiers());
}

void GEditModifierView::setCurrentModifiers(int32_t bits) {
  bits &= 15;
  // Unchanged keys end here, so idle ticks repaint nothing until a key goes down or up.
  if (bits == current_ || !display_) return;
  current_ = bits;
  CmText text;
  modifierKeysText(bits, text);
  display_->setValueFromText(text.text());
  display_->invalidate();
}

void GEditModifierView::update(CmObject* sender, int32_t hint) {
  if (sender == pool_) {
    if (entries_) entries_->redrawRow(-1);
    return;
  }
  if (!sender || !sender->isKindOf("UValue")) {
    CmObject::update(sender, hint);
    return;
  }
  auto* value = static_cast<UValue*>(sender);
  if (value->getTag() == kSetListTag) {
    const int32_t row = value->getValue();
    // A row outside the list, such as -1, keeps the present set on show.
    if (row >= 0 && row < setList_->getCount())
      definition_->showSet(pool_->findSet(setList_->getString(row)));
  } else if (value->getTag() == kAssignTag && value->getValue() >= 0) {
    definition_->assign(current_);
  }
}

void GEditModifierView::fillSetList() {
  setList_->removeAll();
  // The names go in untranslated because update() passes the row's text back to findSet().
  for (int32_t i = 0; i < pool_->getCount(); ++i) setList_->addString(pool_->getSet(i)->getName());
  setList_->setSelectedRow(0);
}

// GEditModifierPreference

GEditModifierPreference::GEditModifierPreference() : GPreference(translateText("Tool Modifiers")) {}

GEditModifierPreference::GEditModifierPreference(const GEditModifierPreference& other)
    : GPreference(other), copy_(other.copy_), view_(other.view_) {
  if (copy_) copy_->addRef();
}

GEditModifierPreference::~GEditModifierPreference() {
  if (copy_) copy_->release();
}

bool GEditModifierPreference::storeState(FAttributeStore& attributes) {
  // While a page is open, edits that were not yet applied are what gets stored.
  return (copy_ ? *copy_ : GEditModifierPool::get()).storeState(attributes);
}

bool GEditModifierPreference::restoreState(FAttributeStore& attributes) {
  // The snapshot has to be taken before the pool is restored below, so that it holds the values
  // from before any stored settings. The static object sets up the release at shut-down once.
  if (!gSnapshot) {
    gSnapshot = static_cast<GEditModifierPool*>(GEditModifierPool::get().clone());
    static FTerminator release(&GEditModifierPreference::releaseSnapshot, "GEditModifierPreference");
  }
  GEditModifierPool& pool = copy_ ? *copy_ : GEditModifierPool::get();
  const bool result = pool.restoreState(attributes);
  // The sender must be the pool the page was built on: update() compares it with its own pool
  // before redrawing the entries.
  if (view_) view_->update(&pool, 1);
  return result;
}

void GEditModifierPreference::resetEditorValues() {
  // Before the first restoreState() there is no snapshot, and reverting changes nothing.
  if (!gSnapshot || !copy_) return;
  copy_->copyValuesFrom(*gSnapshot);
  if (view_) view_->update(copy_, 1);
}

void GEditModifierPreference::applyEditorValues() {
  if (copy_) GEditModifierPool::get().copyValuesFrom(*copy_);
}

UView* GEditModifierPreference::createEditorView(const URect& rect) {
  // A copy that still exists is used again with its edits. Its first reference belongs to the
  // preference; the page adds its own.
  if (!copy_) copy_ = static_cast<GEditModifierPool*>(GEditModifierPool::get().clone());
  URect r(rect);
  // A rectangle 300 wide is widened to 350 by moving its right edge.
  if (r.right - r.left < kMinWidth) r.right = r.left + kMinWidth;
  view_ = new GEditModifierView(r, copy_);
  return view_;
}

void GEditModifierPreference::releaseEditorCopy() {
  // A page still in use keeps the pool alive through its own reference.
  if (copy_) copy_->release();
  copy_ = nullptr;
  view_ = nullptr;
}

void GEditModifierPreference::releaseView() {
  releaseEditorCopy();
  setOnPage(false);
}

bool GEditModifierPreference::getPath(CmTextBase& out) const {
  out.assign(GEditModifierPool::kFileName);
  return true;
}

bool GEditModifierPreference::saveDefaults() {
  return saveSettingsFile(GEditModifierPool::kFileName, GEditModifierPool::kRootName, this, false);
}

bool GEditModifierPreference::loadDefaults() {
  return loadSettingsFile(GEditModifierPool::kFileName, GEditModifierPool::kRootName, this);
}

const char* GEditModifierPreference::getTitle() const { return translateText("Tool Modifiers"); }

GEditModifierPool* GEditModifierPreference::getSnapshot() { return gSnapshot; }

bool GEditModifierPreference::releaseSnapshot() {
  if (gSnapshot) gSnapshot->release();
  // Cleared so that a second call does nothing and a later restoreState() takes a new snapshot.
  gSnapshot = nullptr;
  return true;
}
