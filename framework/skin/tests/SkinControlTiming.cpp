// Timing figures (not a test): one drag step of a 64 x 64 "rotate-handle" knob (the mouse moves,
// the value changes, the window repaints the knob) and one update of a 16 x 200 bitmap scroll bar
// through its offscreen, in an open window. Prints microseconds per run against the goal; fails
// when a run did not do what it measures.
#include <windows.h>

#include <cstdio>
#include <memory>

#include "framework/controls/tests/TurnClock.h"
#include "framework/skin/BitmapScrollBar.h"
#include "framework/skin/DIBitmap.h"
#include "framework/skin/Registration.h"
#include "framework/skin/SkinKnobs.h"
#include "framework/views/BitmapCollection.h"
#include "framework/views/KnobMode.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/values/ScrollValue.h"
#include "framework/base/tests/TimingClock.h"

namespace {

double nowMicroseconds() { return timingSeconds() * 1e6; }

UDIBitmap* solid(int32_t width, int32_t height, uint32_t rgb) {
  auto* bitmap = new UDIBitmap(UPoint(width, height), 32, nullptr);
  bitmap->fill(UColor::UColorFromRGB(rgb));
  return bitmap;
}

void report(const char* what, double each, double goal) {
  std::printf("%-60s %10.2f us (goal < %.0f us)\n", what, each, goal);
}

}  // namespace

int main() {
  registerFrameworkSkin();
  controls_test_support::TurnClock system;
  UController::setApplicationName("Rx-fw_skin_control_timing");
  std::unique_ptr<UController> controller(new UController(UController::kSingleFrame, nullptr));
  controller->setSystem(&system);
  auto* panel = new UPanel(URect(100, 100, 400, 400), UWindow::kCaption, "timing");

  UDIBitmap* handle = solid(20, 20, 0xC02010);
  UDIBitmap* background = solid(64, 64, 0x2040A0);
  auto* knob = new UBitmapKnob(URect(10, 10, 74, 74), UKnob::kRotateHandle, 0, 0, 1000, handle,
                               CmRef<UBitmap>::adopt(background), UPoint());
  panel->addSubView(knob);
  if (!panel->open()) {
    std::fprintf(stderr, "the window did not open\n");
    return 1;
  }
  for (int i = 0; i < 20; ++i) controller->processNextMessage();

  // A linear drag: one pixel to the right per turn, each turn one step of the loop.
  setKnobMode(kKnobLinear);
  const int steps = 400;
  UPoint at(32, 32);
  system.cursor = knob->localToScreen(at);
  system.buttons = 1;
  controller->setEventMouseButtons(1);
  int turns = 0;
  system.onTurn = [&](window_test_support::FakeSystem& s) {
    ++turns;
    s.cursor.x += 1;
    if (turns >= steps) s.buttons = 0;
  };
  const double start = nowMicroseconds();
  knob->onMouseDown(UPoint(32, 32));
  const double each = (nowMicroseconds() - start) / steps;
  system.onTurn = nullptr;
  if (knob->getIntValue() < 1000 * (steps - 10) / 200 / 2) {
    std::fprintf(stderr, "the drag did not turn the knob (value %d)\n", int(knob->getIntValue()));
    return 1;
  }
  report("64 x 64 rotate-handle knob: one drag step", each, 2000);

  auto* collection = new UBitmapCollection;
  const int32_t sizes[6][2] = {{16, 32}, {16, 32}, {16, 8}, {16, 4}, {16, 3}, {16, 3}};
  for (int i = 0; i < 12; ++i) {
    UDIBitmap* bitmap = i < 6 ? solid(sizes[i][0], sizes[i][1], 0x303030 + 0x101010 * uint32_t(i))
                              : solid(sizes[i - 6][1], sizes[i - 6][0], 0x303030);
    collection->add(bitmap);
    bitmap->release();
  }
  auto* value = new UScrollValue;
  value->setMax(10000);
  value->setPageSize(500);
  auto* bar = new UBitmapScrollBar(URect(100, 10, 116, 210), "bar", collection, UBitmapScrollBar::kVertical, value,
                                   false, 2, 4);
  panel->addSubView(bar);
  URect all;
  bar->getSizeRect(all);
  const int updates = 1000;
  bar->update(all);
  const double barStart = nowMicroseconds();
  for (int i = 0; i < updates; ++i) {
    value->setValue((i * 37) % 10000);
    bar->update(all);
  }
  const double barEach = (nowMicroseconds() - barStart) / updates;
  bar->computeThumbRect();
  if (bar->thumbFillsTrack() || bar->getThumbLength() <= 0) {
    std::fprintf(stderr, "the bar placed no thumb\n");
    return 1;
  }
  report("16 x 200 bitmap scroll bar: one update (tiled, offscreen)", barEach, 1000);

  panel->close();
  panel->release();
  value->release();
  collection->release();
  handle->release();
  return 0;
}
