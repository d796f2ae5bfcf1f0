/*
 * Records the arrangement of the desktop's panel and document windows and puts it back later. A
 * capture asks the window manager for each window's factory and lets that factory save the window
 * into a state; a restore goes through the states, has the factories make or reuse windows, closes
 * the leftovers and rebuilds the front-to-back order. Z-order entries are positions in the state
 * list, so the two must change together. File-level pointers carry the layout being restored, and
 * the window and state that a single-window restore leaves for the next full one. Layouts and
 * states can also be stored as attributes or in a versioned binary form.
 */
#include "framework/shell/WindowLayout.h"

#include <windows.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "framework/base/MetaClass.h"
#include "framework/base/Persistence.h"
#include "framework/io/Attributes.h"
#include "framework/shell/WindowManager.h"
#include "framework/views/Desktop.h"
#include "framework/views/Window.h"

CM_REGISTER_CLASS(UWindowState, CmObject, 0);
CM_REGISTER_CLASS(UWindowLayout, CmObject, 0);
CM_REGISTER_ABSTRACT(UWindowFactory, CmObject, 0);

namespace {

// Restore bookkeeping (no references held).
UWindowLayout* gRestoringLayout = nullptr;
// Set together by UWindowLayout::restoreWindow and used up by the next restore. The state's
// destructor clears both, and restore drops them when the window is in neither plane.
UWindow* gKeptWindow = nullptr;
UWindowState* gKeptState = nullptr;
URect (*gScreenRectSource)() = nullptr;

// ---- what the layouts ask of the window manager

UWindowFactory* factoryNamed(const char* id) {
  return UWindowManager::getInstance()->findFactory(id);
}

UWindowFactory* factoryForWindow(UWindow* window) {
  return UWindowManager::getInstance()->findFactoryForWindow(window);
}

bool capturesScreenSize() { return UWindowManager::getInstance()->isScreenSizeCapture(); }

void setRestoring(bool on) { UWindowManager::getInstance()->setRestoring(on); }

// ---- helpers

FAttributes* asAttributes(FAttributeStore& store) { return dynamic_cast<FAttributes*>(&store); }

int32_t clampToInt32(double value) {
  if (!(value == value)) return 0;
  if (value >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (value <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return int32_t(value);  // truncated toward zero
}

// Compares addresses only and does not touch the window, so the pointer may belong to a window
// that has already left the desktop.
bool inPlane(UWindow* window, int plane) {
  const std::vector<UWindow*>& windows = UDesktop::get().plane(plane);
  return std::find(windows.begin(), windows.end(), window) != windows.end();
}

bool inPanelOrDocumentPlane(UWindow* window) {
  return inPlane(window, UWindow::kPanelPlane) || inPlane(window, UWindow::kDocumentPlane);
}

// The panel plane's windows, then the document plane's, each front first.
std::vector<UWindow*> layoutWindows() {
  UDesktop& desktop = UDesktop::get();
  // A vector of its own, so callers can open, close or reorder windows while looping over the
  // result.
  std::vector<UWindow*> windows = desktop.plane(UWindow::kPanelPlane);
  const std::vector<UWindow*>& documents = desktop.plane(UWindow::kDocumentPlane);
  windows.insert(windows.end(), documents.begin(), documents.end());
  return windows;
}

int indexOf(const std::vector<UWindow*>& windows, const UWindow* window) {
  auto it = std::find(windows.begin(), windows.end(), window);
  return it == windows.end() ? -1 : int(it - windows.begin());
}

// Brings a window to the front of its plane and of the display without taking the focus: the
// restoring bit is set, so focus changes are suppressed.
void activateWindow(UWindow* window) {
  // SWP_NOACTIVATE raises the native window without activating it. Without a native window only
  // the desktop's own order changes.
  if (UNativeWindow native = window->getNativeWindow())
    SetWindowPos(native, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  UDesktop::get().bringToFront(window);
}

// One reference to each window taken for the duration of a restore, so that a window a
// controller releases when it closes stays valid until the restore is done.
class HeldWindows {
 public:
  HeldWindows() = default;
  // A copy would release the same references a second time.
  HeldWindows(const HeldWindows&) = delete;
  HeldWindows& operator=(const HeldWindows&) = delete;
  ~HeldWindows() {
    for (UWindow* window : held_) window->release();
  }
  void hold(UWindow* window) {
    // A window may be held twice in one restore, once as a candidate for closing and once as
    // restored; each hold has its own release.
    window->addRef();
    held_.push_back(window);
  }

 private:
  std::vector<UWindow*> held_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// UWindowState

UWindowState::UWindowState(const char* factoryID) { setFactoryID(factoryID); }

UWindowState::UWindowState(const UWindowState& other) : CmObject(other), factoryID_(other.factoryID_) {
  // The clone arrives with one reference, which adopt takes over, so none is added or left behind.
  if (other.stateAttributes_)
    setStateAttributes(CmRef<FAttributes>::adopt(static_cast<FAttributes*>(other.stateAttributes_->clone())));
}

UWindowState::~UWindowState() {
  // Restore recognises the kept state by its address, so the pair must not outlive the state.
  if (gKeptState == this) {
    gKeptState = nullptr;
    gKeptWindow = nullptr;
  }
  setStateAttributes(nullptr);
}

void UWindowState::setStateAttributes(CmRef<FAttributes> attributes) {
  // The argument holds its own reference while the old set is released, so a caller that retained
  // the current set may pass it in again.
  if (stateAttributes_) stateAttributes_->release();
  stateAttributes_ = attributes.detach();
}

bool UWindowState::capture(UWindowFactory* factory, UWindow* window, int32_t context) {
  // Emptied before the arguments are checked, so a failed capture leaves an empty set and not the
  // values of an earlier one.
  if (stateAttributes_) stateAttributes_->clear();
  else stateAttributes_ = new FAttributes;
  if (!factory || !window) return false;
  return factory->storeWindowState(window, stateAttributes_, context);
}

UWindow* UWindowState::createWindow(int32_t context) {
  UWindowFactory* factory = factoryNamed(factoryID_.text());
  if (!factory || !stateAttributes_) return nullptr;
  // The same set is read again each time the state is restored, so its cursors are reset first.
  stateAttributes_->resetCursors();
  return factory->restoreWindow(stateAttributes_, context);
}

bool UWindowState::getRect(URect& rect, CmTextBase& factoryID) {
  factoryID.assign(factoryID_.text());
  if (!stateAttributes_) return false;
  int64_t minimized = 0;
  if (stateAttributes_->getInt64("Minimized", minimized) && minimized != 0) return false;
  UPoint position;
  if (!readPointAttribute(*stateAttributes_, "Position", position)) return false;
  UPoint size(10, 10);
  readPointAttribute(*stateAttributes_, "Size", size);
  // The sums are made in double and then clamped, so a large position plus a size cannot overflow.
  // Position (100, 50) with size (300, 200) gives the rectangle (100, 50, 400, 250).
  rect = URect(position.x, position.y, clampToInt32(double(position.x) + size.x),
               clampToInt32(double(position.y) + size.y));
  return true;
}

bool UWindowState::storeState(FAttributeStore& attributes) {
  attributes.setStringRef("Factory ID", factoryID_.text());
  if (stateAttributes_) {
    CmObject* copy = stateAttributes_->clone();
    // When the store refuses the clone, its reference is still held here and must be released.
    if (copy && !attributes.setObject("State", copy, true)) copy->release();
  }
  return true;
}

bool UWindowState::restoreState(FAttributeStore& attributes) {
  CmText id;
  if (attributes.getString("Factory ID", id)) factoryID_ = id;
  FAttributes* set = asAttributes(attributes);
  FAttributes* state = set ? set->getMember("State") : nullptr;
  // The state shares the member set with the source attributes instead of cloning it. Without a
  // "State" member the old set is cleared, whereas a missing "Factory ID" keeps the old ID.
  setStateAttributes(CmRef<FAttributes>::retain(state));
  return true;
}

bool UWindowState::readBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  if (!stream) return false;
  CmText id;
  if (!stream->readString(id)) return false;
  factoryID_ = id;
  int32_t count = 0;
  if (!stream->readInt32(count) || count < 0 || count > kMaxStoredBytes) return false;
  // A count larger than what the stream still holds is refused before any byte is copied. The
  // factory ID has already been replaced by then.
  if (count > stream->bytesAvailable()) return false;
  storedBytes_.setSize(0);
  storedBytes_.rewind();
  uint8_t chunk[4096];
  // Copies through the fixed buffer, so 10000 bytes pass as 4096, 4096 and 1808. A short read or
  // write ends in failure with the bytes copied so far left in place.
  for (int32_t left = count; left > 0;) {
    const int32_t n = std::min<int32_t>(left, int32_t(sizeof chunk));
    if (stream->read(chunk, n) != n) return false;
    if (storedBytes_.write(chunk, n) != n) return false;
    left -= n;
  }
  storedBytes_.rewind();
  return true;
}

bool UWindowState::writeBinary(FObjectArchive& /*archive*/) { return true; }

// ---------------------------------------------------------------------------------------------
// UWindowLayout

UWindowLayout::UWindowLayout() { states_.setOwnership(CmContainer::kOwning); }

UWindowLayout::UWindowLayout(const UWindowLayout& other)
    : CmObject(other),
      id_(other.id_),
      name_(other.name_),
      zOrder_(other.zOrder_),
      flags_(other.flags_),
      screenWidth_(other.screenWidth_),
      screenHeight_(other.screenHeight_) {
  // The list must own its entries before the clones are appended, since each clone's only
  // reference goes to the list. Cloning in the same order keeps the copied z-order positions
  // valid.
  states_.setOwnership(CmContainer::kOwning);
  for (int i = 0; i < other.states_.getCount(); ++i) states_.append(other.states_.at(i)->clone());
}

UWindowLayout::~UWindowLayout() {
  if (gRestoringLayout == this) gRestoringLayout = nullptr;
}

UWindowState* UWindowLayout::getState(int index) const {
  if (index < 0 || index >= states_.getCount()) return nullptr;
  return static_cast<UWindowState*>(states_.at(index));
}

UWindowLayout* UWindowLayout::getRestoringLayout() { return gRestoringLayout; }
UWindow* UWindowLayout::getKeptWindow() { return gKeptWindow; }
UWindowState* UWindowLayout::getKeptState() { return gKeptState; }

void UWindowLayout::setScreenRectSource(URect (*source)()) { gScreenRectSource = source; }

URect UWindowLayout::currentScreenRect() {
  return gScreenRectSource ? gScreenRectSource() : UDesktop::getScreenRect();
}

bool UWindowLayout::capture(int32_t context) {
  // With screen size capture off, the earlier width and height stay. A layout that still has 0 for
  // them is never scaled by restore.
  if (capturesScreenSize()) {
    const URect screen = currentScreenRect();
    screenWidth_ = screen.getWidth();
    screenHeight_ = screen.getHeight();
  }
  states_.removeAll();
  zOrder_.clear();
  flags_ |= kCaptured;

  // The pairs get reordered below, while the plain window list keeps the front-to-back order from
  // which the z-order is built.
  std::vector<std::pair<UWindow*, UWindowFactory*>> pairs;
  std::vector<UWindow*> windows;
  for (UWindow* window : layoutWindows()) {
    if (UWindowFactory* factory = factoryForWindow(window)) {
      pairs.emplace_back(window, factory);
      windows.push_back(window);
    }
  }

  // Owned windows after their owners; the moves are bounded so that an ownership cycle ends.
  const size_t count = pairs.size();
  size_t moves = 0;
  // A window whose owner comes later goes to the end and the scan starts over, so restore reaches
  // the owner's state first. [child, owner, other] becomes [owner, other, child] after one move.
  // Two windows that own each other would swap forever; the bound ends that after 5 moves.
  for (size_t i = 0; i < count && moves <= count * count;) {
    UWindow* owner = pairs[i].first->getParentWindow();
    bool later = false;
    if (owner && owner != &UDesktop::get()) {
      for (size_t j = i + 1; j < count; ++j)
        if (pairs[j].first == owner) later = true;
    }
    if (later) {
      // Copied before the erase, which invalidates references to the element.
      std::pair<UWindow*, UWindowFactory*> moved = pairs[i];
      pairs.erase(pairs.begin() + long(i));
      pairs.push_back(moved);
      ++moves;
      i = 0;
    } else {
      ++i;
    }
  }

  std::vector<UWindow*> captured;
  for (auto& pair : pairs) {
    const char* id = pair.second->getFactoryID();
    if (!id) continue;
    auto* state = new UWindowState(id);
    // A captured state hands its reference to the owning list; a failed one is released here and
    // its window gets no z-order entry.
    if (state->capture(pair.second, pair.first, context)) {
      states_.append(state);
      captured.push_back(pair.first);
    } else {
      state->release();
    }
  }
  // Translates the front-to-back order into state positions. With windows [child, owner, other]
  // and states [owner, other, child] the z-order is 2, 0, 1.
  for (UWindow* window : windows) {
    const int k = indexOf(captured, window);
    if (k >= 0) zOrder_.push_back(k);
  }
  return true;
}

// The steps depend on their order: list the windows that may close, restore the states, close what
// was not reused, raise the rest from back to front, and only then maximize or mark the active
// document.
bool UWindowLayout::restore(int32_t context) {
  if (!isCaptured()) return false;

  bool scaling = false;
  double xScale = 1.0, yScale = 1.0;
  if (screenWidth_ > 0 && screenHeight_ > 0) {
    const URect screen = currentScreenRect();
    const int32_t w = screen.getWidth(), h = screen.getHeight();
    // Scales only when the captured screen exceeds the current one in width or height. A layout
    // from 1600 x 1200 on a 1280 x 1200 screen gets the factors 0.8 and 1.0.
    if (screenWidth_ > w || screenHeight_ > h) {
      scaling = true;
      xScale = double(w) / double(screenWidth_);
      yScale = double(h) / double(screenHeight_);
    }
  }
  gRestoringLayout = this;

  // A kept window that has left the desktop is not used.
  if (gKeptWindow && !inPanelOrDocumentPlane(gKeptWindow)) {
    gKeptWindow = nullptr;
    gKeptState = nullptr;
  }

  HeldWindows held;
  std::vector<UWindow*> closeList;
  for (UWindow* window : layoutWindows()) {
    // The kept window was already restored by restoreWindow and is claimed by its state below, so
    // it must not be closed.
    if (window == gKeptWindow) continue;
    UWindowFactory* factory = factoryForWindow(window);
    if (!factory || !factory->closesForLayout(window, context)) continue;
    held.hold(window);
    closeList.push_back(window);
    if (window->isMaximized()) window->maximize(false);
  }

  // Stays set while windows are made, closed and raised, and is cleared before the final maximize
  // or drawActive.
  setRestoring(true);
  // The window restored from each state position (null when the state restored nothing).
  const int stateCount = states_.getCount();
  std::vector<UWindow*> byState(size_t(stateCount), nullptr);
  std::vector<UWindow*> restored;
  UWindow* maximized = nullptr;
  for (int i = 0; i < stateCount; ++i) {
    UWindowState* state = getState(i);
    UWindow* window = nullptr;
    // The kept pair stands in for a factory call and is cleared at once, so it serves one restore
    // only.
    if (state == gKeptState && gKeptWindow) {
      window = gKeptWindow;
      gKeptWindow = nullptr;
      gKeptState = nullptr;
    } else if (FAttributes* attributes = state->getStateAttributes()) {
      if (UWindowFactory* factory = factoryNamed(state->getFactoryID().text())) {
        attributes->resetCursors();
        window = factory->restoreWindow(attributes, context);
      }
    }
    if (!window) continue;
    held.hold(window);
    if (scaling) scaleWindow(window, state, xScale, yScale);
    // When several restored windows are maximized, the last one in state order is used.
    if (window->isMaximized()) maximized = window;
    byState[size_t(i)] = window;
    restored.push_back(window);
    // A factory may answer with an existing window; taking it off the close list keeps it open.
    closeList.erase(std::remove(closeList.begin(), closeList.end(), window), closeList.end());
  }

  // Closing one window can take others off the desktop, so membership is tested again each time.
  // The held references keep the pointers valid for that test.
  for (UWindow* window : closeList)
    if (inPanelOrDocumentPlane(window)) window->requestClose();

  // Front-to-back lists; z-order entries are state positions.
  std::vector<UWindow*> documents, panels;
  // Skips empty positions and minimized windows. If two states gave the same window, its first and
  // therefore frontmost place counts.
  auto sortIn = [&](UWindow* window) {
    if (!window || window->isMinimized()) return;
    std::vector<UWindow*>& list = window->isKindOf("UPanel") ? panels : documents;
    if (indexOf(list, window) < 0) list.push_back(window);
  };
  // The stored positions can come from a file, so those outside the state list are ignored.
  // Without a z-order, the order of the states serves as front to back.
  if (!zOrder_.empty()) {
    for (int32_t entry : zOrder_)
      if (entry >= 0 && entry < stateCount) sortIn(byState[size_t(entry)]);
  } else {
    for (UWindow* window : restored) sortIn(window);
  }

  if (!maximized) {
    // Each call puts its window on top, so the list is walked backwards: for front-to-back A, B, C
    // the calls go C, B, A and A ends in front. This is skipped for a maximized window, which is
    // brought to the front below.
    for (auto it = documents.rbegin(); it != documents.rend(); ++it)
      if (inPlane(*it, UWindow::kDocumentPlane)) activateWindow(*it);
  }
  // Raised after the documents so that the panels end up above them.
  for (auto it = panels.rbegin(); it != panels.rend(); ++it)
    if (inPlane(*it, UWindow::kPanelPlane)) activateWindow(*it);
  setRestoring(false);

  if (maximized) {
    if (inPlane(maximized, UWindow::kDocumentPlane)) UDesktop::get().bringToFront(maximized);
    maximized->maximize(true);
  } else {
    for (size_t i = 0; i < documents.size(); ++i)
      if (inPlane(documents[i], UWindow::kDocumentPlane)) documents[i]->drawActive(i == 0);
  }
  gRestoringLayout = nullptr;
  return true;
}

bool UWindowLayout::restoreWindow(UWindow* window, int32_t context) {
  if (!window) return false;
  UWindowFactory* factory = factoryForWindow(window);
  if (!factory) return false;
  gRestoringLayout = this;
  const char* id = factory->getFactoryID();
  UWindowState* found = nullptr;
  // Takes the first state with the same factory ID, even if several windows of that kind were
  // captured.
  for (int i = 0; id && i < states_.getCount() && !found; ++i)
    if (getState(i)->getFactoryID().compare(id) == 0) found = getState(i);
  if (!found) {
    gRestoringLayout = nullptr;
    return false;
  }
  setRestoring(true);
  // The pair stays set after this method returns, so the next restore takes this window for this
  // state and does not run the factory again.
  gKeptWindow = window;
  gKeptState = found;
  UWindow* result = found->createWindow(context);
  if (result && !result->isMinimized()) activateWindow(result);
  setRestoring(false);
  gRestoringLayout = nullptr;
  return result == window;
}

void UWindowLayout::scaleWindow(UWindow* window, UWindowState* state, double xScale, double yScale) {
  if (!window || !state) return;
  URect rect;
  CmText id;
  if (!state->getRect(rect, id)) return;  // no stored position: the window stays where it is
  // The position comes from the state but the size below from the window itself, which already has
  // its restored size. At a scale of 0.5, a stored left of 333 becomes 166 and a 600 x 400 window
  // becomes 300 x 200.
  window->moveTo(UPoint(clampToInt32(rect.left * xScale), clampToInt32(rect.top * yScale)));
  if (window->getStyleFlags() & UWindow::kSizable) {
    const UPoint size = window->getSize();
    window->setSize(UPoint(clampToInt32(size.x * xScale), clampToInt32(size.y * yScale)));
  }
}

bool UWindowLayout::storeState(FAttributeStore& attributes) {
  FAttributes* set = asAttributes(attributes);
  if (!set) return false;
  set->setString("Name", name_.text());
  for (int i = 0; i < states_.getCount(); ++i) set->appendStoredObject("Window States", getState(i), false);
  for (int32_t entry : zOrder_) set->appendInt("Z-Order", entry);
  // Sizes of 0 and an unset lock are left out, and restoreState reads their absence as 0 and
  // unlocked. The captured and workspace flags are not written here.
  if (screenWidth_ > 0) set->setInt("ScreenWidth", screenWidth_);
  if (screenHeight_ > 0) set->setInt("ScreenHeight", screenHeight_);
  if (isLocked()) set->setInt("Locked", 1);
  set->setInt("ID", id_);
  return true;
}

bool UWindowLayout::restoreState(FAttributeStore& attributes) {
  FAttributes* set = asAttributes(attributes);
  if (!set) return false;
  // The attributes carry no captured flag, and without it restore would refuse the layout.
  flags_ |= kCaptured;
  CmText name;
  if (set->getString("Name", name)) name_ = name;
  states_.removeAll();
  zOrder_.clear();
  set->resetList("Window States");
  while (FAttributes* entry = set->nextAttributes("Window States")) {
    if (states_.getCount() >= kMaxStates) {
      entry->release();
      break;
    }
    auto* state = new UWindowState;
    // The state retains its own member set, so the entry can be released right after.
    state->restoreState(*entry);
    states_.append(state);
    entry->release();
  }
  set->resetList("Z-Order");
  int32_t entry = 0;
  // Reads at most one entry per state. The values are not checked here; restore skips positions
  // that are out of range.
  while (int32_t(zOrder_.size()) < states_.getCount() && set->nextInt32("Z-Order", entry))
    zOrder_.push_back(entry);
  int64_t value = 0;
  screenWidth_ = set->getInt64("ScreenWidth", value) ? clampToInt32(double(value)) : 0;
  value = 0;
  screenHeight_ = set->getInt64("ScreenHeight", value) ? clampToInt32(double(value)) : 0;
  bool locked = false;
  set->getBool("Locked", locked);
  setFlag(kLocked, locked);
  value = 0;
  if (set->getInt64("ID", value)) id_ = int32_t(value);
  return true;
}

bool UWindowLayout::readBinary(FObjectArchive& archive) {
  states_.removeAll();
  zOrder_.clear();  // its entries were positions in the states just removed
  FBinaryIO* stream = archive.getStream();
  if (!stream) return false;
  int32_t version = 0;
  // Version 0 ends after the states and version 1 after the z-order; 2 and later add the flags,
  // and 5 adds the screen size. Only version 3 has the byte-swap value before the name. States are
  // old binary records up to version 3 and attribute sets from 4 on.
  if (!stream->readInt32(version) || version < 0 || version > kBinaryVersion) return false;

  int16_t swap = 0;
  if (version == 3 && !stream->readInt16(swap)) return false;
  CmText name;
  if (!stream->readString(name)) return false;
  name_ = name;
  int32_t count = 0;
  if (!stream->readInt32(count) || count < 0 || count > kMaxStates) return false;
  for (int32_t i = 0; i < count; ++i) {
    auto* state = new UWindowState;
    bool ok;
    if (version >= 4) {
      auto* set = new FAttributes;
      ok = set->readBinary(archive) && archive.getStatus() == 0 && state->restoreState(*set);
      set->release();
    } else {
      // Set before the bytes are read into the stream; it is 0 for versions other than 3.
      state->getStoredBytes().setByteSwap(uint16_t(swap));
      ok = state->readBinary(archive);
    }
    if (!ok) {
      // Not yet in the owning list, so the state must be released here.
      state->release();
      return false;
    }
    states_.append(state);
  }
  if (version == 0) return true;

  int32_t zCount = 0;
  if (!stream->readInt32(zCount) || zCount < 0 || zCount > states_.getCount()) return false;
  // Read into a local vector, so a failed read leaves the layout's z-order empty and not half
  // filled.
  std::vector<int32_t> zOrder(size_t(zCount), 0);
  if (!stream->readInt32Array(zOrder.data(), zCount)) return false;
  zOrder_ = std::move(zOrder);
  if (version == 1) {
    // Version 1 stores no flags, so the layout is marked as captured here.
    flags_ |= kCaptured;
    return true;
  }
  uint16_t flags = 0;
  if (!stream->readUInt16(flags)) return false;
  flags_ = flags;
  if (version == 5) {
    int32_t width = 0, height = 0;
    if (!stream->readInt32(width) || !stream->readInt32(height)) return false;
    screenWidth_ = width;
    screenHeight_ = height;
  }
  return archive.getStatus() == 0;
}

bool UWindowLayout::writeBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  if (!stream) return false;
  // The fields must keep the order in which readBinary takes them for version 5. A z-order with
  // more entries than there are states would be refused on reading.
  if (!stream->writeInt32(kBinaryVersion) || !stream->writeString(name_.text()) ||
      !stream->writeInt32(states_.getCount()))
    return false;
  for (int i = 0; i < states_.getCount(); ++i) {
    auto* set = new FAttributes;
    const bool ok = getState(i)->storeState(*set) && set->writeBinary(archive);
    set->release();
    if (!ok) return false;
  }
  if (!stream->writeInt32(int32_t(zOrder_.size())) ||
      !stream->writeInt32Array(zOrder_.data(), int32_t(zOrder_.size())) || !stream->writeUInt16(flags_) ||
      !stream->writeInt32(screenWidth_) || !stream->writeInt32(screenHeight_))
    return false;
  return archive.getStatus() == 0;
}

// ---------------------------------------------------------------------------------------------
// UWindowFactory

UWindowFactory::UWindowFactory() { UWindowManager::getInstance()->addFactory(this); }

// Makes nothing, so the inherited restoreWindow answers null until a factory overrides this or
// restoreWindow itself.
UWindow* UWindowFactory::createWindow(int32_t /*context*/) { return nullptr; }

UWindow* UWindowFactory::restoreWindow(FAttributes* attributes, int32_t context) {
  UWindow* window = createWindow(context);
  if (!window) return nullptr;
  // Painting is held back while the attributes load, then put back as it was found; the window is
  // painted here only if the caller had not suspended it. setStateApplied must come before open,
  // which would otherwise apply the saved state.
  const bool wasSuspended = window->isPaintSuspended();
  window->setPaintSuspended(true);
  if (attributes) window->loadAttributes(*attributes);
  window->setStateApplied();
  window->setPaintSuspended(wasSuspended);
  if (!wasSuspended) window->paint(false);
  window->open();
  return window;
}

bool UWindowFactory::storeWindowState(UWindow* window, FAttributes* attributes, int32_t /*context*/) {
  if (!window || !attributes) return false;
  window->saveAttributes(*attributes);
  return true;
}
