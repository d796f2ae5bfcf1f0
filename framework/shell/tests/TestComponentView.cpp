// The test component's plug view: records every call of the host, answers as the test sets,
// keeps the frame it is given and paints its parent window.
#include <windows.h>

#include <cstring>

#include "framework/shell/tests/TestComponent.h"
#include "framework/shell/tests/TestPlugViewProbe.h"

namespace test_component_view {

// Acts as a plug-in's view under a host: calls such as attach, size and focus are counted and
// their last arguments kept in one record, which a test reads through the probe interface of the
// same object. Through the probe the test also chooses the answers for wheel and key events.
// Attaching and resizing both repaint the parent window. View and probe share one reference count,
// and the last release gives back the held frame before the object goes.
bool sameId(const FUID& a, const FUID& b) { return std::memcmp(a.bytes(), b.bytes(), 16) == 0; }

constexpr FUID kBasicId{0x00000000, 0x00000000, 0xC0000000, 0x00000046};

class TestPlugView final : public FPlugView2, public FTestPlugViewProbe {
 public:
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override {
    if (!object) return kNoInterface;
    *object = nullptr;
    // With extended_ off the extended id is refused like an unknown one, so the host sees a view
    // that offers just the basic interface.
    if (sameId(id, kBasicId) || sameId(id, FPlugView::kInterfaceId) ||
        (extended_ && sameId(id, FPlugView2::kInterfaceId))) {
      *object = static_cast<FPlugView2*>(this);
    } else if (sameId(id, FTestPlugViewProbe::kInterfaceId)) {
      *object = static_cast<FTestPlugViewProbe*>(this);
    } else {
      return kNoInterface;
    }
    // Only a recognised id gets this far, so a refused query leaves no reference behind.
    ++refs_;
    return kResultOk;
  }
  uint32_t FW_COMCALL addRefThunk() override { return uint32_t(++refs_); }
  uint32_t FW_COMCALL releaseThunk() override {
    const int32_t left = --refs_;
    if (left == 0) delete this;
    return uint32_t(left);
  }

  FResult FW_COMCALL attached(void* parent) override {
    ++record_.attached;
    record_.parent = parent;
    paint();
    return kResultOk;
  }
  FResult FW_COMCALL removed() override {
    ++record_.removed;
    record_.parent = nullptr;
    return kResultOk;
  }
  void FW_COMCALL idle() override { ++record_.idles; }
  FResult FW_COMCALL onWheel(float distance) override {
    ++record_.wheels;
    record_.lastWheel = distance;
    return wheelAnswer_;
  }
  FResult FW_COMCALL onKeyDown(char character, uint8_t keyCode, uint8_t modifiers) override {
    return noteKey(record_.keyDowns, character, keyCode, modifiers);
  }
  FResult FW_COMCALL onSize(FPlugRect* newSize) override {
    ++record_.sizes;
    if (newSize) record_.lastSize = *newSize;
    paint();
    return kResultOk;
  }
  FResult FW_COMCALL onFocus(int32_t gained) override {
    // The conditional yields the counter itself, not a copy, so the increment lands in the record.
    ++(gained ? record_.focusGained : record_.focusLost);
    return kResultOk;
  }
  FResult FW_COMCALL getSize(FPlugRect* size) override {
    if (!size) return int32_t(0x80070057u);
    *size = record_.lastSize;
    return kResultOk;
  }
  FResult FW_COMCALL setFrame(FPlugFrame* frame) override {
    ++(frame ? record_.frames : record_.nullFrames);
    // The new frame is referenced before the old one is released, so being given the same frame
    // again cannot drop its last reference in between.
    if (frame) frame->addRefThunk();
    if (record_.frame) record_.frame->releaseThunk();
    record_.frame = frame;
    return kResultOk;
  }
  FResult FW_COMCALL onKeyUp(char character, uint8_t keyCode, uint8_t modifiers) override {
    return noteKey(record_.keyUps, character, keyCode, modifiers);
  }

  TestPlugViewRecord* FW_COMCALL record() override { return &record_; }
  void FW_COMCALL setAnswers(bool extended, FResult wheel, FResult key) override {
    extended_ = extended;
    wheelAnswer_ = wheel;
    keyAnswer_ = key;
  }
  FPlugView* FW_COMCALL plugView() override { return this; }

 private:
  ~TestPlugView() {
    if (record_.frame) record_.frame->releaseThunk();
  }
  // Counts the key event, keeps it and gives the set answer.
  FResult noteKey(int32_t& counter, char character, uint8_t keyCode, uint8_t modifiers) {
    ++counter;
    record_.lastCharacter = character;
    record_.lastKeyCode = keyCode;
    record_.lastModifiers = modifiers;
    return keyAnswer_;
  }
  // Fills the parent's client area, as a component drawing in the window it was given.
  void paint() {
    HWND parent = static_cast<HWND>(record_.parent);
    // removed() clears the parent, and a window can be destroyed before a resize arrives; both
    // cases end the painting here.
    if (!parent || !IsWindow(parent)) return;
    HDC dc = GetDC(parent);
    if (!dc) return;
    RECT client;
    GetClientRect(parent, &client);
    HBRUSH brush = CreateSolidBrush(RGB(40, 90, 160));
    FillRect(dc, &client, brush);
    DeleteObject(brush);
    ReleaseDC(parent, dc);
  }

  int32_t refs_ = 1;
  bool extended_ = true;
  FResult wheelAnswer_ = kResultOk;
  FResult keyAnswer_ = kResultOk;
  TestPlugViewRecord record_;
};

}  // namespace test_component_view

FUnknown* makeTestPlugView() {
  // The object inherits FUnknown once through each interface, so the cast picks the view's; a
  // plain conversion would be ambiguous. The caller owns the initial reference.
  return static_cast<FPlugView2*>(new test_component_view::TestPlugView);
}
