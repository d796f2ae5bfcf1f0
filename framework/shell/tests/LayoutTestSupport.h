// Shared rig of the window layout tests, robustness program and timing program: a window
// factory that makes real document windows or panels, and writers and readers of layout
// binaries of every version.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/editing/DocWindow.h"
#include "framework/io/Attributes.h"
#include "framework/io/BinaryArchive.h"
#include "framework/io/MemoryStream.h"
#include "framework/shell/WindowLayout.h"
#include "framework/views/WindowKinds.h"

namespace layout_test_support {

constexpr uint32_t kDocStyle = UWindow::kCaption | UWindow::kSizable | UWindow::kMaximizable |
                               UWindow::kMinimizable;
constexpr uint32_t kPanelStyle = UWindow::kCaption;

// Makes document windows (or panels) and is the factory of exactly the windows it made. The
// factory keeps one reference to each; releaseWindows closes and releases them.
class FakeFactory : public UWindowFactory {
 public:
  FakeFactory(const char* id, bool panels) : id_(id), panels_(panels) {}
  ~FakeFactory() override { releaseWindows(); }

  const char* getFactoryID() override { return id_.c_str(); }
  bool isFactoryOf(UWindow* window) override {
    return std::find(made.begin(), made.end(), window) != made.end();
  }
  bool closesForLayout(UWindow* /*window*/, int32_t /*context*/) override { return closes; }
  UWindow* createWindow(int32_t /*context*/) override {
    ++creates;
    if (giveNothing) return nullptr;
    if (UWindow* window = next) {
      next = nullptr;
      return window;
    }
    return make(URect(120, 120, 420, 320));
  }
  bool storeWindowState(UWindow* window, FAttributes* attributes, int32_t context) override {
    if (refuse) return false;
    return UWindowFactory::storeWindowState(window, attributes, context);
  }

  UWindow* make(const URect& frame) {
    UWindow* window = panels_ ? static_cast<UWindow*>(new UPanel(frame, kPanelStyle, id_.c_str()))
                              : new UDocWindow(frame, kDocStyle, id_.c_str());
    made.push_back(window);
    return window;
  }
  // A shown window at the screen position.
  UWindow* open(const UPoint& at) {
    UWindow* window = make(URect(0, 0, 300, 200));
    window->open();
    window->moveTo(at);
    return window;
  }
  void releaseWindows() {
    for (UWindow* window : made) {
      window->close();
      window->release();
    }
    made.clear();
  }
  std::vector<UWindow*> shown() const {
    std::vector<UWindow*> out;
    for (UWindow* window : made)
      if (window->isVisible()) out.push_back(window);
    return out;
  }

  std::vector<UWindow*> made;
  bool closes = true;
  bool refuse = false;
  bool giveNothing = false;
  UWindow* next = nullptr;  // the window the next createWindow answers (then a new one)
  int creates = 0;

 private:
  std::string id_;
  bool panels_;
};

// The bytes of a memory stream.
inline std::vector<uint8_t> bytesOf(FMemoryStream& stream) {
  return std::vector<uint8_t>(stream.getBuffer(), stream.getBuffer() + stream.getSize());
}

// One old-form state: its factory ID and stored byte count (the bytes themselves are 0..n-1).
struct OldState {
  std::string factoryID;
  int32_t byteCount;
};

// A layout binary of versions 0 to 3 as the old writers made it. statesWritten < 0 writes as
// many states as the count says.
inline std::vector<uint8_t> oldLayoutBinary(int32_t version, const char* name, int32_t stateCount,
                                            const std::vector<OldState>& states,
                                            const std::vector<int32_t>& zOrder, uint16_t flags,
                                            int16_t swap = 0) {
  FMemoryStream stream;
  stream.writeInt32(version);
  if (version == 3) stream.writeInt16(swap);
  stream.writeString(name);
  stream.writeInt32(stateCount);
  for (const OldState& state : states) {
    stream.writeString(state.factoryID.c_str());
    stream.writeInt32(state.byteCount);
    for (int32_t i = 0; i < state.byteCount; ++i) stream.writeUInt8(uint8_t(i));
  }
  if (version > 0) {
    stream.writeInt32(int32_t(zOrder.size()));
    for (int32_t entry : zOrder) stream.writeInt32(entry);
    if (version >= 2) stream.writeUInt16(flags);
  }
  return bytesOf(stream);
}

// A layout binary of versions 4 and 5: states as attribute sets ("Factory ID", "State" with a
// "Position"). stateCount may differ from the states written.
inline std::vector<uint8_t> newLayoutBinary(int32_t version, const char* name, int32_t stateCount,
                                            const std::vector<std::string>& factoryIDs,
                                            const std::vector<int32_t>& zOrder, uint16_t flags,
                                            int32_t screenWidth, int32_t screenHeight) {
  FMemoryStream stream;
  FBinaryArchive archive(&stream, true);
  stream.writeInt32(version);
  stream.writeString(name);
  stream.writeInt32(stateCount);
  int32_t x = 10;
  for (const std::string& id : factoryIDs) {
    auto* set = new FAttributes;
    set->setString("Factory ID", id.c_str());
    auto* state = new FAttributes;
    state->setObject("Position", new UPoint(x, x + 5), true);
    x += 40;
    set->setObject("State", state, true);
    set->writeBinary(archive);
    set->release();
  }
  stream.writeInt32(int32_t(zOrder.size()));
  for (int32_t entry : zOrder) stream.writeInt32(entry);
  stream.writeUInt16(flags);
  if (version == 5) {
    stream.writeInt32(screenWidth);
    stream.writeInt32(screenHeight);
  }
  return bytesOf(stream);
}

// Reads the bytes into the layout; its readBinary's answer.
inline bool readLayout(UWindowLayout& layout, const std::vector<uint8_t>& bytes) {
  FMemoryStream stream;
  stream.write(bytes.data(), int64_t(bytes.size()));
  stream.rewind();
  FBinaryArchive archive(&stream, false);
  return layout.readBinary(archive);
}

inline std::vector<uint8_t> writeLayout(UWindowLayout& layout) {
  FMemoryStream stream;
  FBinaryArchive archive(&stream, true);
  if (!layout.writeBinary(archive)) return {};
  return bytesOf(stream);
}

}  // namespace layout_test_support
