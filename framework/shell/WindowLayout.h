// Window layouts: UWindowLayout (a captured arrangement of the top-level windows: one
// UWindowState per window, the front-to-back order and the screen size at capture time),
// UWindowState (which factory made a window and the window's saved state) and UWindowFactory
// (how the framework makes and saves each kind of window; factories register with the window
// manager when constructed).
#pragma once

#include <cstdint>
#include <vector>

#include "framework/base/Lists.h"
#include "framework/base/Object.h"
#include "framework/base/Ref.h"
#include "framework/base/Text.h"
#include "framework/io/MemoryStream.h"
#include "framework/views/Geometry.h"

class FAttributes;
class UWindow;
class UWindowFactory;

class UWindowState : public CmObject {
  CM_CLASS(UWindowState, CmObject)
 public:
  UWindowState() = default;
  explicit UWindowState(const char* factoryID);
  // Factory ID copied, state attributes cloned; stored bytes are not copied.
  UWindowState(const UWindowState& other);
  UWindowState& operator=(const UWindowState&) = delete;
  ~UWindowState() override;
  CmObject* clone() const override { return new UWindowState(*this); }

  // Empties the state attributes (making them when absent) and answers the factory's
  // storeWindowState.
  virtual bool capture(UWindowFactory* factory, UWindow* window, int32_t context);
  // The window the state's factory restores (not referenced for the caller: windows belong to
  // the desktop), or null without factory or attributes.
  virtual UWindow* createWindow(int32_t context);
  // The stored rectangle (x, y, x + width, y + height; 10 x 10 without "Size"). False without
  // attributes, when minimized, or without "Position". factoryID is copied in every case.
  virtual bool getRect(URect& rect, CmTextBase& factoryID);

  // "Factory ID" and "State".
  bool storeState(FAttributeStore& attributes) override;
  bool restoreState(FAttributeStore& attributes) override;
  // The old binary form: factory ID, int32 byte count (at most kMaxStoredBytes), the bytes.
  bool readBinary(FObjectArchive& archive) override;
  // There is no binary writer: nothing is written, true.
  bool writeBinary(FObjectArchive& archive) override;

  static constexpr int32_t kMaxStoredBytes = 1048575;

  const CmText& getFactoryID() const { return factoryID_; }
  void setFactoryID(const char* id) { factoryID_.assign(id ? id : ""); }
  FMemoryStream& getStoredBytes() { return storedBytes_; }
  // No reference added.
  FAttributes* getStateAttributes() const { return stateAttributes_; }
  // Null clears; the old set is released.
  void setStateAttributes(CmRef<FAttributes> attributes);

 private:
  CmText factoryID_;
  FMemoryStream storedBytes_;
  FAttributes* stateAttributes_ = nullptr;
};

class UWindowLayout : public CmObject {
  CM_CLASS(UWindowLayout, CmObject)
 public:
  enum Flags : uint16_t { kCaptured = 0x0002, kWorkspace = 0x0004, kLocked = 0x0008 };

  UWindowLayout();
  // Deep copy: id, name, flags, screen size and z-order copied, every state cloned.
  UWindowLayout(const UWindowLayout& other);
  UWindowLayout& operator=(const UWindowLayout&) = delete;
  ~UWindowLayout() override;
  CmObject* clone() const override { return new UWindowLayout(*this); }

  // Fills the layout from the open windows of the panel and document planes; true.
  virtual bool capture(int32_t context);
  // Arranges the windows as stored; false when the layout was never captured.
  virtual bool restore(int32_t context);
  // Applies the first state of the window's factory to the window; true when the factory
  // answered with that same window.
  virtual bool restoreWindow(UWindow* window, int32_t context);
  // Moves (and for sizable windows resizes) the window by the scale; a state without a
  // "Position" leaves the window where it is.
  virtual void scaleWindow(UWindow* window, UWindowState* state, double xScale, double yScale);

  bool storeState(FAttributeStore& attributes) override;
  bool restoreState(FAttributeStore& attributes) override;
  // Reads versions 0 to 5; counts are bounded before anything is made. A failed read keeps the
  // states read so far and answers false.
  bool readBinary(FObjectArchive& archive) override;
  // Writes version 5.
  bool writeBinary(FObjectArchive& archive) override;

  static constexpr int32_t kMaxStates = 1000;
  static constexpr int32_t kBinaryVersion = 5;

  int32_t getID() const { return id_; }
  void setID(int32_t id) { id_ = id; }
  const CmText& getName() const { return name_; }
  void setName(const char* name) { name_.assign(name ? name : ""); }
  uint16_t getFlags() const { return flags_; }
  void setFlags(uint16_t flags) { flags_ = flags; }
  void setFlag(uint16_t bits, bool on) { flags_ = on ? uint16_t(flags_ | bits) : uint16_t(flags_ & ~bits); }
  bool isCaptured() const { return (flags_ & kCaptured) != 0; }
  bool isWorkspace() const { return (flags_ & kWorkspace) != 0; }
  bool isLocked() const { return (flags_ & kLocked) != 0; }
  int32_t getScreenWidth() const { return screenWidth_; }
  int32_t getScreenHeight() const { return screenHeight_; }
  void setScreenSize(int32_t width, int32_t height) {
    screenWidth_ = width;
    screenHeight_ = height;
  }
  // The states, in capture order (the layout owns them).
  CmLinkedList& getStates() { return states_; }
  int getStateCount() const { return states_.getCount(); }
  // No reference added; null for a bad position.
  UWindowState* getState(int index) const;
  const std::vector<int32_t>& getZOrder() const { return zOrder_; }
  std::vector<int32_t>& getZOrder() { return zOrder_; }

  // Restore bookkeeping: the layout being restored (during a restore), and the window and
  // state kept by restoreWindow for the next full restore. No references held.
  static UWindowLayout* getRestoringLayout();
  static UWindow* getKeptWindow();
  static UWindowState* getKeptState();

  // The screen rectangle capture records and restore compares with: the desktop's unless a
  // source is set (tests); null gives back the desktop's.
  static void setScreenRectSource(URect (*source)());
  static URect currentScreenRect();

 private:
  int32_t id_ = -1;
  CmText name_;
  CmLinkedList states_;          // owning UWindowState
  std::vector<int32_t> zOrder_;  // front to back: positions in states_
  uint16_t flags_ = 0;
  int32_t screenWidth_ = 0;
  int32_t screenHeight_ = 0;
};

class UWindowFactory : public CmObject {
  CM_CLASS(UWindowFactory, CmObject)
 public:
  // Registers the factory with the window manager. The destructor does not unregister it: a
  // factory lives as long as the manager's list is used.
  UWindowFactory();
  UWindowFactory(const UWindowFactory&) = delete;
  UWindowFactory& operator=(const UWindowFactory&) = delete;
  ~UWindowFactory() override = default;

  // The text that identifies the factory in stored states.
  virtual const char* getFactoryID() = 0;
  virtual bool isFactoryOf(UWindow* window) = 0;
  // True when a layout restore may close the window.
  virtual bool closesForLayout(UWindow* window, int32_t context) = 0;
  // The window to restore into (an existing or a new one; it belongs to the desktop), or null.
  virtual UWindow* createWindow(int32_t context);
  // createWindow, the attributes loaded into it with painting suspended and its saved-state
  // opening suppressed, then shown; the window, or null.
  virtual UWindow* restoreWindow(FAttributes* attributes, int32_t context);
  // The window's state into the attributes; its result.
  virtual bool storeWindowState(UWindow* window, FAttributes* attributes, int32_t context);
};
