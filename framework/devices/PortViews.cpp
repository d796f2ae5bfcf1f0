/*
 * Shows registered ports in two ways: a setup matrix where they are listed, renamed and hidden,
 * and a value whose popup offers the ports another port can connect to. Both query the registry
 * with a PPortFilter and sort the result by stable insertion. Registry changes reach the matrix
 * through update, and reach the values through refreshPortValues, which walks a list kept by their
 * constructors and destructors. A popup is filled, measured, placed and run, then the chosen
 * item's tag becomes the value and the menu is emptied. Menu items and menuPorts_ must match row
 * for row.
 */
#include "framework/devices/PortViews.h"

#include <algorithm>
#include <vector>

#include "framework/base/Hold.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/controls/TextMeasure.h"
#include "framework/devices/DeviceTree.h"
#include "framework/lists/ColumnList.h"
#include "framework/lists/MatrixPopupList.h"
#include "framework/lists/MatrixView.h"
#include "framework/views/Desktop.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Scheme.h"
#include "framework/views/Window.h"

CM_REGISTER_ABSTRACT(PPortSetupDef, UMatrixDef, 0);
CM_REGISTER_ABSTRACT(PPortValue, UMenuValue, 0);
CM_REGISTER_ABSTRACT(PPortSelectionDef, UMatrixDef, 0);

namespace portviews {

constexpr const char* kNotConnectedText = "Not Connected";
constexpr const char* kSeparatorText = "~-~";
constexpr int kTextMargin = 2;
constexpr int kTickWidth = 12;  // room for the tick before the connected port's name

// Every live PPortValue, in construction order (main thread only). Never destroyed: ports may
// still report to the registry while static objects go away.
std::vector<PPortValue*>& portValueList() {
  static auto* values = new std::vector<PPortValue*>;
  return *values;
}

// The result points into s, so it is good only while s lives and is unchanged.
const char* textOf(const CmString& s) { return s.text() ? s.text() : ""; }

bool isAudioPort(PPort& port) { return port.getInterface()->isType("audio"); }

// Setup rows: device name, outputs before inputs, then (but for audio) system name.
int compareSetupRows(PPort& a, PPort& b) {
  CmString deviceA, deviceB;
  a.getDeviceName(deviceA);
  b.getDeviceName(deviceB);
  if (int c = deviceA.getText().compare(textOf(deviceB))) return c;
  if (a.isOutputKind() != b.isOutputKind()) return a.isOutputKind() ? -1 : 1;
  // Two audio ports of one device and direction count as equal, so insertStable leaves them in the
  // registry's order instead of sorting them by name.
  if (isAudioPort(a) && isAudioPort(b)) return 0;
  return a.getSystemName().getText().compare(textOf(b.getSystemName()));
}

// Stable insertion: a port goes after every port that compares equal.
template <class Compare>
void insertStable(std::vector<PPort*>& sorted, PPort* port, Compare compare) {
  // The vector must already be sorted by the same comparison. The search starts at the end, so a
  // port that belongs last costs a single comparison.
  auto at = sorted.end();
  while (at != sorted.begin() && compare(*port, **(at - 1)) < 0) --at;
  sorted.insert(at, port);
}

// Peers of subtype "merged" do not count as use of the port. toggleVisible applies the same test
// when it picks the peers to disconnect, and the two must agree.
bool hasUnmergedConnections(PPort& port) {
  for (int32_t i = 0, n = port.countConnections(); i < n; ++i) {
    PPort* peer = port.getConnection(i);
    if (peer && !peer->getInterface()->isSubtype("merged")) return true;
  }
  return false;
}

// Peers outside the registry are passed over, since a value stores a port number that is resolved
// through the registry. With several registered peers, the first in connection order stands for
// the connection.
PPort* firstRegisteredConnection(PPort* port) {
  if (!port) return nullptr;
  for (int32_t i = 0, n = port->countConnections(); i < n; ++i) {
    PPort* peer = port->getConnection(i);
    if (peer && (peer->getFlags() & PPort::kRegistered)) return peer;
  }
  return nullptr;
}

// Types that differ only in case compare as equal, so neighbours typed "Audio" and "audio" get no
// separator between them in the menu.
int compareTypes(PPort& a, PPort& b) {
  CmString typeA(a.getType() ? a.getType() : ""), typeB(b.getType() ? b.getType() : "");
  if (typeA.getText().compare(textOf(typeB), kCaseIgnore) == 0) return 0;
  return typeA.getText().compare(textOf(typeB), kCaseExact);
}

// The six ranked subtypes are ordered by rank alone: "system" (3) comes before "side" (5). All
// others share rank 6 and are ordered by their text.
int compareSubtypes(PPort& a, PPort& b) {
  const int rankA = PPortValue::subtypeRank(a.getSubtype());
  const int rankB = PPortValue::subtypeRank(b.getSubtype());
  if (rankA != rankB) return rankA < rankB ? -1 : 1;
  if (rankA < 6) return 0;
  CmString subA(a.getSubtype() ? a.getSubtype() : "");
  return subA.getText().compare(b.getSubtype() ? b.getSubtype() : "", kCaseExact);
}

// The position of the port in its owner's input or output list; -1 when it has none.
int32_t positionInOwner(PPort& port) {
  auto* owner = dynamic_cast<PPortOwner*>(port.getOwner());
  if (!owner) return -1;
  const bool outputs = port.isOutputKind();
  for (int32_t i = 0, n = owner->countPorts(outputs); i < n; ++i)
    if (owner->getPort(outputs, i) == &port) return i;
  return -1;
}

// The index of the port's device among its parent's children in the device tree; -1 when the
// owner is no node of a tree.
int32_t deviceIndex(PPort& port) {
  // A port without an owner gets -1 as well, since dynamic_cast of a null pointer yields null.
  auto* node = dynamic_cast<PDeviceNode*>(port.getOwner());
  FNode* parent = node ? node->getParent() : nullptr;
  return parent ? parent->indexOfChild(node) : -1;
}

}  // namespace portviews

// Called by the registry's reportChange for each change, before the registry's own dependents are
// notified.
void refreshPortValues(PPort* changed, int32_t code) {
  // A copy: a value may go away while its dependents hear of the change.
  std::vector<PPortValue*>& live = portviews::portValueList();
  // Each pointer is looked up in the live list before it is used, so a value destroyed by an
  // earlier call is skipped. Values created during the loop are not in the copy and miss this
  // round.
  const std::vector<PPortValue*> values = live;
  for (PPortValue* value : values)
    if (std::find(live.begin(), live.end(), value) != live.end())
      value->registryChanged(changed, code);
}

// ---- PPortSetupDef

PPortSetupDef::PPortSetupDef(const PPortFilter& filter) : rows_(0, 10), filter_(filter) {
  rows_.setOwnership(CmContainer::kShared);
  // Whatever the caller asked for, hidden ports must be listed too; otherwise a port switched off
  // in the Visible column would disappear and could not be switched on again.
  filter_.visibility = PPortFilter::kAnyVisibility;
  PPortRegistry::instance().addDependent(this);
  reload();
}

// Without this the registry would go on notifying a destroyed object.
PPortSetupDef::~PPortSetupDef() { PPortRegistry::instance().removeDependent(this); }

// The order of the table must follow the column constants, because getCellText, drawCell and
// cellAction choose by them. The caller receives the list with its initial reference.
UColumnList* PPortSetupDef::columns() {
  auto* list = new UColumnList;
  static const struct {
    int32_t width;
    const char* title;
  } kColumns[kColumnCount] = {{100, "Device"},           {35, "I/O"},    {190, "Port System Name"},
                              {150, "Show As"},          {50, "Visible"}, {50, "State"}};
  for (int i = 0; i < kColumnCount; ++i)
    list->addColumn(kColumns[i].width, kColumns[i].title, i == kColumnCount - 1 ? 50 : 30);
  return list;
}

// Sorts afresh from the registry each time. A row number is just a position in rows_, so it may
// name another port after a reload and must not be kept across one.
void PPortSetupDef::reload() {
  rows_.removeAll();
  CmArray found(20, 20);
  PPortRegistry::instance().queryPorts(filter_, found);
  std::vector<PPort*> sorted;
  for (int32_t i = 0; i < found.getCount(); ++i)
    portviews::insertStable(sorted, static_cast<PPort*>(found.at(i)), &portviews::compareSetupRows);
  for (PPort* port : sorted) rows_.add(port);
}

// Answers null for a row outside the list, which callers rely on, as the view's row count is set
// separately from rows_.
PPort* PPortSetupDef::getRowPort(int32_t row) const {
  return row >= 0 && row < rows_.getCount() ? static_cast<PPort*>(rows_.at(row)) : nullptr;
}

// The constructor fills rows_ before a view exists, so the row count is handed over here.
void PPortSetupDef::viewAttached() {
  if (UMatrixView* view = getView()) view->setRowCount(rows_.getCount());
}

bool PPortSetupDef::refreshRows() {
  viewAttached();
  return true;
}

// The Visible column yields an empty text; drawCell paints a check box there instead.
void PPortSetupDef::getCellText(PPort& port, int column, CmString& text) {
  text.getText() = "";
  switch (column) {
    case kDeviceColumn:
      port.getDeviceName(text);
      break;
    case kDirectionColumn:
      // Output-kind ports read "In" and the others "Out". The row colours below and the "I|"
      // prefix in the registry's makeID follow the same convention, so change them together.
      text.getText() = translateText(port.isOutputKind() ? "In" : "Out");
      break;
    case kSystemNameColumn:
      text.getText() = port.getSystemName().getText();
      break;
    case kShowAsColumn:
      port.getDisplayName(text);
      break;
    case kStateColumn:
      // A port is "Active" only when it has at least one connection and is not disabled.
      text.getText() = translateText(
          port.countConnections() == 0 || (port.getFlags() & PPort::kDisabled) ? "Inactive"
                                                                                : "Active");
      break;
    default:
      break;
  }
}

bool PPortSetupDef::drawCell(UDrawPort& drawPort, const URect& cellRect, int column, int row) {
  PPort* port = getRowPort(row);
  if (!port) return true;
  // The tint covers the columns up to the system name, which relies on the order of the column
  // constants. If the scheme lacks the colour, the cell is left unfilled.
  if (column <= kSystemNameColumn) {
    UScheme* scheme = getView() ? getView()->getScheme() : UScheme::getApplicationScheme();
    UColor fill;
    if (scheme && scheme->getColorByName(port->isOutputKind() ? "inputPortColor" : "outputPortColor",
                                         fill)) {
      drawPort.setBrush(UBrush(fill));
      drawPort.fillRect(cellRect);
    }
  }
  if (column == kVisibleColumn) {
    UScheme* scheme = getView() ? getView()->getScheme() : UScheme::getApplicationScheme();
    if (scheme) {
      // The box is a centred square, 4 units smaller than the shorter side. In a cell 50 wide and
      // 18 high the size is 14, placed 18 from the left and 2 from the top.
      const int32_t size = std::min(cellRect.getWidth(), cellRect.getHeight()) - 4;
      const int32_t x = cellRect.left + (cellRect.getWidth() - size) / 2;
      const int32_t y = cellRect.top + (cellRect.getHeight() - size) / 2;
      scheme->drawCheckBox(drawPort, URect(x, y, x + size, y + size), !port->isHidden(),
                           UColor(), size);
    }
    return true;
  }
  CmString text;
  getCellText(*port, column, text);
  drawPort.drawStringInRect(portviews::textOf(text), cellRect, 1, portviews::kTextMargin);
  return true;
}

bool PPortSetupDef::cellClicked(const URect& cellRect, int column, int row, int byKeyboard) {
  return cellAction(cellRect, column, row, byKeyboard);
}

// Entering nothing or the system name itself clears the user name rather than storing a copy.
void PPortSetupDef::applyShowAs(PPort& port, const char* text) {
  const bool isSystemName = !text || !*text || port.getSystemName().getText().compare(text) == 0;
  port.setUserName(isSystemName ? "" : text);
}

// Asks the user only when a visible port with unmerged connections is about to be hidden. Any
// answer but the first button leaves the port as it is and returns false.
bool PPortSetupDef::toggleVisible(PPort& port) {
  if (!port.isHidden() && portviews::hasUnmergedConnections(port)) {
    if (askAlert(translateText("The port is currently used!\nHiding it will disconnect it."),
                 translateText("Hide"), translateText("Cancel")) != 1)
      return false;
    // Counts down because each disconnect shortens the connection list; counting up would skip the
    // peer that moves into the freed place.
    for (int32_t i = port.countConnections() - 1; i >= 0; --i) {
      PPort* peer = port.getConnection(i);
      if (peer && !peer->getInterface()->isSubtype("merged")) port.disconnect(peer);
    }
  }
  // Passing the current hidden state flips it: a hidden port is made visible and a visible one
  // hidden.
  port.getInterface()->setVisible(port.isHidden());
  return true;
}

// Serves clicks as well, since cellClicked passes its keyboard argument on as clickKind. In the
// Visible column only clickKind 0 toggles; other kinds are declined.
bool PPortSetupDef::cellAction(const URect& cellRect, int column, int row, int clickKind) {
  PPort* port = getRowPort(row);
  if (column == kVisibleColumn && clickKind != 0) return false;
  if (!port) return true;
  if (column == kShowAsColumn) {
    if (UMatrixView* view = getView()) {
      URect edit(cellRect.left + 1, cellRect.top, cellRect.right - 1, cellRect.bottom - 1);
      CmString text;
      port->getDisplayName(text);
      // The edited text does not come back from this call; it arrives later in update, with a
      // UValue as the sender.
      view->editCell(edit, portviews::textOf(text), this, 0, 1);
    }
  } else if (column == kVisibleColumn) {
    // Keeps the port alive while the alert is open and its connections are being removed, as the
    // row's port may leave the registry meanwhile.
    CmHold hold(port);
    toggleVisible(*port);
  }
  return true;
}

// Tells its senders apart: the registry means the rows changed, a UValue carries text from the
// Show As editor, and the rest goes to the base class.
void PPortSetupDef::update(CmObject* sender, int32_t hint) {
  if (sender == &PPortRegistry::instance()) {
    reload();
    if (UMatrixView* view = getView()) {
      // Painting is held back while the row count changes, so the view is redrawn once, by the
      // invalidate that follows.
      const bool suspended = view->suspendPainting();
      view->setRowCount(rows_.getCount());
      view->restorePainting(suspended);
      view->invalidate();
    }
    return;
  }
  if (sender && sender->isKindOf("UValue")) {
    UMatrixView* view = getView();
    // The edit value does not say which cell it belongs to, so the view's current cell decides. If
    // that is not in the Show As column, the text is dropped.
    PPort* port = view && view->getCurrentColumn() == kShowAsColumn
                      ? getRowPort(view->getCurrentRow())
                      : nullptr;
    if (port) {
      CmText text;
      static_cast<UValue*>(sender)->getText(text);
      applyShowAs(*port, text.text());
    }
    return;
  }
  UMatrixDef::update(sender, hint);
}

// ---- PPortValue

PPortValue::PPortValue(PPort* port, const PPortFilter& filter)
    : UMenuValue(nullptr, true), filter_(filter) {
  // Aliases are never offered, whatever filter the caller passes. The value joins the live list
  // last, so registry reports reach it only once its port and selection are set.
  filter_.addExcludedSubtype("alias");
  setPort(port);
  portviews::portValueList().push_back(this);
}

// Leaves the live list first, so a refreshPortValues loop in progress finds it gone and skips it.
PPortValue::~PPortValue() {
  auto& values = portviews::portValueList();
  values.erase(std::remove(values.begin(), values.end(), this), values.end());
  if (port_) {
    port_->removeDependent(this);
    port_->release();
  }
}

FResult PPortValue::queryInterface(const FUID& id, void** object) {
  if (object && id == IPopupSelector::kIid) {
    // The caller gets its own reference and has to release it.
    addRef();
    *object = static_cast<IPopupSelector*>(this);
    return kResultOk;
  }
  return UMenuValue::queryInterface(id, object);
}

// The value holds a reference to its port and is registered as its dependent; both are undone when
// the port is replaced and in the destructor. Null leaves the value unbound.
void PPortValue::setPort(PPort* port) {
  if (port_) {
    port_->removeDependent(this);
    port_->release();
  }
  port_ = port;
  if (!port_) return;
  port_->addRef();
  port_->addDependent(this);
  // The menu must offer the opposite kind: input kinds for an output-kind port and the reverse.
  // This replaces the direction in the filter given to the constructor.
  filter_.direction = port_->isOutputKind() ? PPortFilter::kInputKind : PPortFilter::kOutputKind;
  if (PPort* peer = portviews::firstRegisteredConnection(port_)) selectPort(peer);
}

// Null selects kNotConnected. The value is set only when it differs, so repeated reports of an
// unchanged connection do not cause another setValue.
void PPortValue::selectPort(PPort* port) {
  const int32_t number = port ? port->getNumber() : kNotConnected;
  if (number != getValue()) setValue(number);
}

void PPortValue::reselect() {
  if (port_) selectPort(portviews::firstRegisteredConnection(port_));
}

size_t PPortValue::countLive() { return portviews::portValueList().size(); }

// A bound value ignores changes to ports of another type, and changes that name no port or no
// type; an unbound one reacts to all. A new user name cannot alter the connection, so it skips the
// reselect, but the text shown may differ, so dependents are told in each case.
void PPortValue::registryChanged(PPort* changedPort, int32_t code) {
  const char* type = changedPort ? changedPort->getType() : nullptr;
  if (port_ && !(type && port_->getInterface()->isType(type))) return;
  CmHold hold(this);
  if (code != PPort::kUserNameChanged) reselect();
  changed(kHintChanged);
}

// The position in the table is the rank, ignoring case: "Proxy" gives 2. Null and unlisted
// subtypes give 6, a number compareSubtypes also relies on.
int PPortValue::subtypeRank(const char* subtype) {
  static const char* const kFirst[] = {"merged", "virtual", "proxy", "system", "extern", "side"};
  CmString text(subtype ? subtype : "");
  for (int i = 0; i < 6; ++i)
    if (text.getText().compare(kFirst[i], kCaseIgnore) == 0) return i;
  return 6;
}

// Orders by type, then subtype, then the device's place in the tree or, within one owner, the
// port's place there. A port whose place is unknown has -1 and comes first; ties keep the
// registry's order.
int PPortValue::comparePorts(PPort& a, PPort& b) {
  if (int c = portviews::compareTypes(a, b)) return c;
  if (int c = portviews::compareSubtypes(a, b)) return c;
  if (a.getOwner() != b.getOwner()) {
    const int32_t indexA = portviews::deviceIndex(a), indexB = portviews::deviceIndex(b);
    return indexA < indexB ? -1 : indexA > indexB ? 1 : 0;
  }
  const int32_t positionA = portviews::positionInOwner(a), positionB = portviews::positionInOwner(b);
  return positionA < positionB ? -1 : positionA > positionB ? 1 : 0;
}

// Each appended item or separator needs one push to menuPorts_, null where no port belongs. With A
// and B of subtype "system" and C of subtype "side", the array is null, null, A, B, null, C.
void PPortValue::rebuildMenu() {
  CmArray found(20, 20);
  PPortRegistry::instance().queryPorts(filter_, found);
  // The connected port is listed even if the filter rejects it, for example because it is hidden;
  // without it the menu could not show the present connection.
  if (PPort* current = portviews::firstRegisteredConnection(port_))
    if (found.indexOfIdentical(current) < 0) found.add(current);
  std::vector<PPort*> sorted;
  for (int32_t i = 0; i < found.getCount(); ++i)
    portviews::insertStable(sorted, static_cast<PPort*>(found.at(i)), &PPortValue::comparePorts);

  UMenu* menu = getMenu();
  menu->removeAllItems();
  menuPorts_.clear();
  menu->appendItem(translateText(portviews::kNotConnectedText), kNotConnected);
  menuPorts_.push_back(nullptr);
  if (!sorted.empty()) {
    menu->appendSeparator();
    menuPorts_.push_back(nullptr);
  }
  PPort* previous = nullptr;
  for (PPort* port : sorted) {
    // A separator goes wherever direction, type or subtype changes. These are the leading sort
    // keys, so ports alike in them stand together.
    if (previous && (previous->isOutputKind() != port->isOutputKind() ||
                     portviews::compareTypes(*previous, *port) != 0 ||
                     portviews::compareSubtypes(*previous, *port) != 0)) {
      menu->appendSeparator();
      menuPorts_.push_back(nullptr);
    }
    CmString name;
    port->getDisplayName(name);
    // The item's tag is the port number, not the row, so showPopup can pass it on as the new value
    // directly.
    menu->appendItem(portviews::textOf(name), port->getNumber());
    menuPorts_.push_back(port);
    previous = port;
  }
  menuChanged();
}

// Both are emptied together to stay parallel, and so that no port pointer is kept after the menu
// has been used.
void PPortValue::endMenuUpdate() {
  getMenu()->removeAllItems();
  menuPorts_.clear();
}

PPort* PPortValue::getRowPort(int32_t row) const {
  return row >= 0 && row < int32_t(menuPorts_.size()) ? menuPorts_[size_t(row)] : nullptr;
}

// A row outside the menu counts as a separator, so callers can refuse it without a range check of
// their own.
bool PPortValue::isSeparatorRow(int32_t row) const {
  UMenuItem* item = row >= 0 && row < getMenu()->countOwnItems() ? getMenu()->getItem(row) : nullptr;
  return !item || item->isSeparator();
}

// A number whose port has left the registry reads as "Not Connected", just like kNotConnected
// itself.
void PPortValue::getItemText(int32_t number, CmString& text) {
  PPort* port = number != kNotConnected ? PPortRegistry::instance().portByNumber(number) : nullptr;
  if (port)
    port->getDisplayName(text);
  else
    text.getText() = translateText(portviews::kNotConnectedText);
}

void PPortValue::getTextForValue(int32_t value, CmTextBase& text) {
  CmString shown;
  getItemText(value, shown);
  text.assign(portviews::textOf(shown));
}

// A bound value shows its port's actual connection, not the stored number; only an unbound value
// resolves the number.
void PPortValue::getText(CmTextBase& text) {
  PPort* shown = port_ ? portviews::firstRegisteredConnection(port_)
                       : (getValue() != kNotConnected ? PPortRegistry::instance().portByNumber(getValue())
                                                      : nullptr);
  CmString name;
  if (shown)
    shown->getDisplayName(name);
  else
    name.getText() = translateText(portviews::kNotConnectedText);
  text.assign(portviews::textOf(name));
}

// Connection changes of the bound port only move the selection; other notices go to the base
// class.
void PPortValue::update(CmObject* sender, int32_t hint) {
  if (sender && sender == port_ && hint == PPort::kConnectionsChanged) {
    reselect();
    return;
  }
  UMenuValue::update(sender, hint);
}

// Names at most the first two connections: three peers A, B and C give "[ A ] [ B ] ...".
void PPortValue::connectionSummary(PPort& port, CmString& text) {
  text.getText() = "";
  const int32_t n = port.countConnections();
  for (int32_t i = 0; i < n && i < 2; ++i) {
    PPort* peer = port.getConnection(i);
    if (!peer) continue;
    CmString name;
    peer->getDisplayName(name);
    text.getText().append("[ ");
    text.getText().append(portviews::textOf(name));
    text.getText().append(" ] ");
  }
  if (n > 2) text.getText().append("...");
}

// Starts at the chosen port. With nothing chosen it starts at the first port that has no
// connection yet, and failing both at row 0, "Not Connected".
int32_t PPortValue::initialPopupRow() const {
  PPort* chosen = getValue() != kNotConnected ? PPortRegistry::instance().portByNumber(getValue())
                                               : nullptr;
  if (chosen) {
    const auto at = std::find(menuPorts_.begin(), menuPorts_.end(), chosen);
    return at != menuPorts_.end() ? int32_t(at - menuPorts_.begin()) : 0;
  }
  for (int32_t row = 0; row < int32_t(menuPorts_.size()); ++row)
    if (PPort* port = getRowPort(row))
      if (port->countConnections() == 0) return row;
  return 0;
}

// Needs a filled menu, since the widths come from its items. The caller must release the returned
// list.
UColumnList* PPortValue::popupColumns() const {
  UScheme* scheme = UScheme::getApplicationScheme();
  UFont bold, plain;
  if (scheme) {
    bold = scheme->getFont(9);
    plain = scheme->getFont(9);
  }
  // Names are measured in bold because the current item is drawn that way and needs the most room.
  bold.setStyle(UFont::kBold);
  int32_t nameWidth = 0, summaryWidth = 0;
  bool anyConnected = false;
  for (int32_t row = 0; row < int32_t(menuPorts_.size()); ++row) {
    if (isSeparatorRow(row)) continue;
    UMenuItem* item = getMenu()->getItem(row);
    nameWidth = std::max(nameWidth, measureTextWidth(bold, item->title().text()));
    PPort* port = getRowPort(row);
    if (port && port->countConnections() > 0) {
      anyConnected = true;
      CmString summary;
      connectionSummary(*port, summary);
      summaryWidth = std::max(summaryWidth, measureTextWidth(plain, portviews::textOf(summary)));
    }
  }
  auto* list = new UColumnList(0);
  // A widest name of 120 gives 120 + 12 + 10 = 142, while one of 60 gives 82 and is raised to 100.
  list->addColumn(std::max<int32_t>(100, nameWidth + portviews::kTickWidth + 10), "", -1,
                  UColumnList::kAddUntranslated);
  // The summary column exists only if a listed port is connected, which is why drawCell treats it
  // as optional.
  if (anyConnected) list->addColumn(summaryWidth + 10, "", -1, UColumnList::kAddUntranslated);
  return list;
}

// Keeps the wanted top if the whole list fits above the desktop's bottom edge, and otherwise moves
// it up, though never above 0. Ten rows of 20 plus a frame of 4 need 204: at top 900 with the
// bottom at 1000, and kMostRowsShown at least 10, the top becomes 796 and no scrolling is needed.
PPortValue::PopupPlacement PPortValue::placePopup(int32_t top, int32_t itemCount,
                                                  int32_t rowHeight, int32_t frameHeight,
                                                  int32_t desktopBottom) {
  PopupPlacement place;
  // A row height of 0 would otherwise cause a division by zero further down.
  rowHeight = std::max<int32_t>(1, rowHeight);
  place.top = top;
  place.height = itemCount * rowHeight + frameHeight;
  if (place.top + place.height <= desktopBottom) return place;
  const int32_t wanted = std::min(itemCount, kMostRowsShown) * rowHeight + frameHeight;
  place.top = std::max<int32_t>(0, std::min(place.top, desktopBottom - wanted));
  if (place.top + place.height > desktopBottom) {
    const int32_t fit = std::max<int32_t>(0, (desktopBottom - place.top - frameHeight) / rowHeight);
    place.height = (fit + 1) * rowHeight + frameHeight;
    place.scroll = true;
  }
  return place;
}

// Answers true only when a selectable row was accepted. The hold keeps this value alive while the
// popup runs, as its owner may let go of it meanwhile.
bool PPortValue::showPopup(const UPoint& screenPoint) {
  CmHold hold(this);
  beginMenuUpdate();
  bool chosen = false;
  const int32_t itemCount = getMenu()->countOwnItems();
  if (itemCount > 0) {
    UColumnList* columns = popupColumns();
    const int32_t width = columns->getTotalVisibleWidth();
    auto* view = new UMatrixView(URect(0, 0, width, 100),
                                 UMatrixView::kRowSelection | UMatrixView::kSingleSelection, 0,
                                 new PPortSelectionDef(this), columns);
    // Gives up the reference from popupColumns; from here on the list belongs to the view.
    columns->release();
    const int32_t rowHeight = view->getRowHeight();
    UScheme* scheme = UScheme::getApplicationScheme();
    const PopupPlacement place = placePopup(screenPoint.y, itemCount, rowHeight, 4,
                                            UDesktop::getScreenRect().bottom);
    // The scroll bar gets extra width, so it does not cover the columns measured before.
    const int32_t barWidth = place.scroll && scheme ? scheme->getMetric(UScheme::kScrollBarWidth) : 0;
    if (place.scroll) view->setMatrixFlags(view->getMatrixFlags() | UMatrixView::kVerticalBar);
    view->setFrameRect(URect(0, 0, width + barWidth, place.height), false);
    view->setRowCount(itemCount);
    const int32_t first = initialPopupRow();
    view->selectRow(first);
    view->makeCellVisible(0, first);
    int32_t row = -1, column = -1;
    bool accepted = false;
    {
      // The inner scope ends the client before the view it uses is released.
      UMatrixPopupListClient client(view);
      accepted = client.runPopupList(UPoint(screenPoint.x, place.top), &row, &column, 0);
    }
    view->release();
    // The row is checked again, because the tag read below exists only for a real item.
    if (accepted && row >= 0 && row < itemCount && !isSeparatorRow(row)) {
      beginEdit();
      // Has to happen before endMenuUpdate, which removes the item that holds the tag.
      setValueUpdating(getMenu()->getItem(row)->getItemTag(), true);
      endEdit();
      chosen = true;
    }
  }
  endMenuUpdate();
  return chosen;
}

// ---- PPortSelectionDef

bool PPortSelectionDef::drawCell(UDrawPort& port, const URect& cellRect, int column, int row) {
  if (!value_) return true;
  // Separator rows are drawn as one line through the middle of each cell and hold no text.
  if (value_->isSeparatorRow(row)) {
    const int32_t y = cellRect.top + cellRect.getHeight() / 2;
    port.moveTo(UPoint(cellRect.left, y));
    port.lineTo(UPoint(cellRect.right, y));
    return true;
  }
  PPort* itemPort = value_->getRowPort(row);
  if (column == 0) {
    UMenuItem* item = value_->getMenu()->getItem(row);
    // The tick follows the value's number, which is also the tag of the matching item; "Not
    // Connected" is ticked when the value is kNotConnected.
    const bool current = value_->getMenu()->getItem(row)->getItemTag() == value_->getValue();
    UScheme* scheme = getView() ? getView()->getScheme() : UScheme::getApplicationScheme();
    URect text(cellRect);
    if (current && scheme) {
      UFont font(scheme->getFont(9));
      font.setStyle(UFont::kBold);
      port.setFont(font);
      scheme->drawTick(port, URect(cellRect.left, cellRect.top, cellRect.left + portviews::kTickWidth,
                                   cellRect.bottom),
                       UColor());
    }
    // Names are indented whether or not a tick is drawn, so they line up; popupColumns adds the
    // same width.
    text.left += portviews::kTickWidth;
    port.drawStringInRect(item->title().text(), text, 1, portviews::kTextMargin);
  } else if (column == 1 && itemPort && itemPort->countConnections() > 0) {
    CmString summary;
    PPortValue::connectionSummary(*itemPort, summary);
    port.drawStringInRect(portviews::textOf(summary), cellRect, 1, portviews::kTextMargin);
  }
  return true;
}

// Separators cannot be activated; nor can any row once there is no value.
bool PPortSelectionDef::canActivateCell(int, int row) { return value_ && !value_->isSeparatorRow(row); }
