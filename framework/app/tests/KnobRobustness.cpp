// Robustness cases of the knobs, the bitmap scroll bar, the bitmap text displays and the option
// toggle: controls made from random skin bitmaps (collections of 0 to 16 bitmaps of any size,
// handles, backgrounds, film strips, bitmap fonts), random styles and ranges (minimum =
// maximum too) and long texts, drawn and driven by scripted mouse holds, modifiers and the wheel.
// A collection counts every request for a bitmap it does not have.
#include <windows.h>

#include <functional>
#include <memory>
#include <random>
#include <string>

#include "framework/controls/OptionToggle.h"
#include "framework/controls/tests/RobustnessRun.h"
#include "framework/controls/tests/TurnClock.h"
#include "framework/io/Message.h"
#include "framework/skin/BitmapFont.h"
#include "framework/skin/BitmapScrollBar.h"
#include "framework/skin/BitmapTextDisplay.h"
#include "framework/skin/DIBitmap.h"
#include "framework/skin/FilmStrip.h"
#include "framework/skin/Registration.h"
#include "framework/skin/SkinKnobs.h"
#include "framework/views/BitmapCollection.h"
#include "framework/views/KnobMode.h"
#include "framework/views/Window.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/values/ScrollValue.h"
#include "framework/views/values/ValueKinds.h"

namespace knob_robustness {

using controls_test_support::TurnClock;
using robustness_support::checkRobustValue;
using robustness_support::robustnessFailure;

// Both ends are included, and low must not be above high, as the distribution requires. The cases
// draw from the generator they are given, so the seed decides what they build.
int pick(std::mt19937& random, int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }

// A collection that counts requests outside its bitmaps.
class CountingCollection : public UBitmapCollection {
 public:
  // Counts the request and then passes it on, so a scroll bar gets the same answer as from a plain
  // collection.
  UBitmap* getAt(int32_t index) override {
    if (index < 0 || index >= getCount()) ++outside;
    return UBitmapCollection::getAt(index);
  }
  UBitmap* select(int32_t index) override {
    if (index < 0 || index >= getCount()) ++outside;
    return UBitmapCollection::select(index);
  }
  int outside = 0;
};

// Each side is at least 1, so a bitmap is never empty. The caller owns the reference and releases
// it.
UDIBitmap* randomBitmap(std::mt19937& random, int largest) {
  auto* bitmap = new UDIBitmap(UPoint(pick(random, 1, largest), pick(random, 1, largest)), 32, nullptr);
  bitmap->fill(UColor::UColorFromRGB(uint32_t(random()) & 0xFFFFFF));
  return bitmap;
}

UValue* randomValue(std::mt19937& random, bool scroll) {
  int32_t a = pick(random, -3000, 3000), b = pick(random, -3000, 3000);
  if (a > b) std::swap(a, b);
  if (pick(random, 0, 3) == 0) b = a;  // minimum = maximum
  // This runs after the line above and may widen a single point again: -20 to 35 first becomes -20
  // to -20, then perhaps -20 to -18.
  if (pick(random, 0, 5) == 0) b = a + pick(random, 1, 2);  // ranges of one and two
  UValue* value;
  if (scroll) {
    auto* s = new UScrollValue;
    s->setMin(a);
    s->setMax(b);
    // One time in six the page size is 0 to 5000; otherwise it is -2 to 1, to try negative, zero
    // and tiny pages.
    s->setPageSize(pick(random, -2, 3) == 3 ? pick(random, 0, 5000) : pick(random, -2, 1));
    // Half of the scroll values keep the steps they were created with.
    if (pick(random, 0, 1)) {
      s->setLineStep(pick(random, -1, 200));
      s->setPageStep(pick(random, -1, 2000));
    }
    value = s;
  } else if (pick(random, 0, 4) == 0) {
    value = new UValue;  // Boolean
  } else {
    value = new UIntValue(a, b);
  }
  // Drawn from a wider span than the limits, so that values below the minimum and above the
  // maximum are set too.
  value->setValue(pick(random, -4000, 4000));
  if (pick(random, 0, 5) == 0) value->setStyle(UValue::kReversed);
  return value;
}

// One window, controller and scripted clock for every case.
struct Rig {
  Rig() {
    registerFrameworkSkin();
    UController::setApplicationName("Rx-fw_app_control_robustness");
    controller.reset(new UController(UController::kSingleFrame, nullptr));
    controller->setSystem(&system);
    panel = new UPanel(URect(100, 100, 700, 500), UWindow::kCaption, "robustness");
  }
  // Presses at a random point of the view and moves the mouse at random for a random time.
  void drive(std::mt19937& random, UView* view) {
    // Frames can have no width or height; at least 1 keeps the ranges drawn below from shrinking
    // to a single point.
    const int32_t w = std::max(1, view->getWidth()), h = std::max(1, view->getHeight());
    const int modifiers = pick(random, 0, 7);
    const int buttons = pick(random, 0, 3) == 0 ? 2 : 1;
    // Reaches 5 beyond each edge, so that some presses miss the view and the hit test gets points
    // outside it.
    UPoint at(pick(random, -5, w + 5), pick(random, -5, h + 5));
    const uint32_t until = uint32_t(pick(random, 1, 700));
    const unsigned seed = unsigned(random());
    // The moves have their own generator, seeded by one draw. However many turns a control takes,
    // the main sequence goes on from the same place, and later controls do not depend on it.
    std::mt19937 moves(seed);
    system.cursor = view->localToScreen(at);
    system.modifiers = modifiers;
    system.buttons = buttons;
    controller->setModifiers(modifiers);
    controller->setEventMouseButtons(buttons);
    const uint32_t start = system.ticks;
    // Called by the scripted system on its turns while onMouseDown is still running; this is how
    // the mouse moves during a hold.
    system.onTurn = [&, start, until, w, h, view](window_test_support::FakeSystem& s) mutable {
      const uint32_t t = s.ticks - start;
      if (t % 7 == 0) {
        // The pointer goes up to three sizes beyond the view on each side: a width of 100 gives
        // -300 to 400.
        UPoint p(pick(moves, -3 * w, 4 * w), pick(moves, -3 * h, 4 * h));
        s.cursor = view->localToScreen(p);
        if (pick(moves, 0, 5) == 0) s.modifiers = pick(moves, 0, 7);
      }
      // Releasing the buttons lets a control that tracks the mouse inside onMouseDown finish;
      // without this the hold would have no end.
      if (t >= until) s.buttons = 0;
    };
    if (view->hitTest(at)) view->onMouseDown(at);
    // The lambda refers to the local generator, so it has to be removed before this method
    // returns.
    system.onTurn = nullptr;
    system.buttons = 0;
    system.modifiers = 0;
    controller->setModifiers(0);
  }
  // Sends up to four wheel messages, with a distance of zero among the possible ones, straight to
  // the view and without a hit test.
  void wheel(std::mt19937& random, UView* view) {
    for (int i = pick(random, 0, 4); i > 0; --i) {
      controller->setModifiers(pick(random, 0, 1));
      FMessage message("Wheel");
      message.setInt64("Distance", pick(random, -5, 5));
      message.setInt64("Axis", pick(random, 0, 3));
      view->notify(message);
    }
    controller->setModifiers(0);
  }
  // Calls draw and update directly with the whole view, so that drawing does not wait for a paint
  // message.
  void draw(UView* view) {
    URect all;
    view->getSizeRect(all);
    view->draw(all);
    view->update(all);
  }

  // The controller is given the address of this member, so it is declared first and would be
  // destroyed last.
  TurnClock system;
  std::unique_ptr<UController> controller;
  UPanel* panel = nullptr;
};

// Made on first use and never deleted, so window and controller serve all cases and are not taken
// down among the static objects at exit.
Rig& rig() {
  static Rig* instance = new Rig;
  return *instance;
}

void knobs(std::mt19937& random, int iteration) {
  Rig& r = rig();
  // The knob mode is a setting outside the knob, so it is drawn anew in each iteration before the
  // knob exists.
  setKnobMode(pick(random, 0, 2));
  UValue* value = randomValue(random, false);
  const int side = pick(random, 0, 120);
  const URect frame(10, 10, 10 + side, 10 + pick(random, 0, 120));
  const uint16_t style = uint16_t(random() & 0x3600);
  UKnob* knob = nullptr;
  UDIBitmap* handle = nullptr;
  UDIBitmap* background = nullptr;
  UFilmStrip* strip = nullptr;
  switch (pick(random, 0, 2)) {
    case 0:
      knob = new UKnob(frame, style, value);
      break;
    case 1:
      // Handle and background are each left out one time in four, so the knob also has to work
      // with null for either or both.
      if (pick(random, 0, 3)) handle = randomBitmap(random, 90);
      if (pick(random, 0, 3)) background = randomBitmap(random, 200);
      knob = new UBitmapKnob(frame, style, value, handle, background, UPoint(pick(random, -50, 250), pick(random, -50, 250)));
      if (pick(random, 0, 1)) knob->setAttachment(UView::kAttachBottom);
      break;
    default: {
      UDIBitmap* source = randomBitmap(random, 300);
      strip = new UFilmStrip(source, pick(random, 0, 40), pick(random, 0, 1), 0, 0);
      // The strip was built from the bitmap, so the test's reference can go here; the strip itself
      // is released at the end.
      source->release();
      knob = new UAnimatedKnob(frame, style, value, strip);
      break;
    }
  }
  r.panel->addSubView(knob);
  for (int round = 0; round < 3; ++round) {
    r.drive(random, knob);
    r.wheel(random, knob);
    r.draw(knob);
    checkRobustValue(value, "knob", iteration);
  }
  // The copy is drawn without being added to the panel, which tries a knob outside a window.
  auto* copy = static_cast<UKnob*>(knob->clone());
  r.draw(copy);
  copy->release();
  // The knob leaves the panel before the test gives up its own references to the value and the
  // pictures.
  r.panel->removeSubView(knob);
  value->release();
  if (handle) handle->release();
  if (background) background->release();
  if (strip) strip->release();
}

void scrollBars(std::mt19937& random, int iteration) {
  Rig& r = rig();
  auto* collection = new CountingCollection;
  // Zero is possible, so a bar also meets an empty collection, where every index is outside.
  for (int i = pick(random, 0, 16); i > 0; --i) {
    UDIBitmap* bitmap = randomBitmap(random, 60);
    collection->add(bitmap);
    bitmap->release();
  }
  // One time in four the bar gets a value that is not a UScrollValue and has no page size or steps
  // of its own.
  UValue* value = pick(random, 0, 3) ? randomValue(random, true) : randomValue(random, false);
  const URect frame(10, 10, 10 + pick(random, 0, 300), 10 + pick(random, 0, 300));
  auto* bar = new UBitmapScrollBar(frame, "bar", collection, int32_t(random() & 0xF), value, pick(random, 0, 1) != 0,
                                   pick(random, -5, 20), 4);
  r.panel->addSubView(bar);
  for (int round = 0; round < 3; ++round) {
    r.drive(random, bar);
    r.wheel(random, bar);
    r.draw(bar);
    // Resizes the bar in about one round of three, down to nothing if so drawn, so the next round
    // works with a new layout.
    if (pick(random, 0, 2) == 0) {
      URect moved(bar->getFrameRect());
      moved.bottom = moved.top + pick(random, 0, 400);
      moved.right = moved.left + pick(random, 0, 400);
      bar->setFrameRect(moved, true);
    }
    checkRobustValue(value, "bitmap scroll bar", iteration);
  }
  // Read before the collection is released; the count covers the drawing, mouse and wheel of all
  // three rounds.
  if (collection->outside != 0)
    robustnessFailure("iteration %d: %d requests for bitmaps a collection of %d lacks", iteration, collection->outside,
                      int(collection->getCount()));
  r.panel->removeSubView(bar);
  value->release();
  collection->release();
}

std::string randomText(std::mt19937& random) {
  std::string text;
  const int length = pick(random, 0, 3) == 0 ? pick(random, 200, 3000) : pick(random, 0, 40);
  // Zero is left out, since the texts are passed on through c_str() and would end there.
  for (int i = 0; i < length; ++i) text.push_back(char(pick(random, 1, 255)));
  return text;
}

void bitmapTexts(std::mt19937& random, int iteration) {
  Rig& r = rig();
  UDIBitmap* picture = randomBitmap(random, 400);
  // Font characters and shown texts are drawn separately, so a text can hold characters the font
  // lacks and the font can list one twice.
  std::string characters = randomText(random);
  auto* font = new UBitmapFont(picture, characters.c_str(), pick(random, -2, 40), pick(random, -3, 30));
  picture->release();
  UValue* value = nullptr;
  // Half of the displays are created without a value, which is why the check below asks the
  // display for its value.
  if (pick(random, 0, 1)) {
    auto* text = new UStringValue;
    text->setText(randomText(random).c_str());
    value = text;
  }
  const URect frame(5, 5, 5 + pick(random, 0, 300), 5 + pick(random, 0, 300));
  const uint32_t style = uint32_t(random()) & 0xF80FF;
  const std::string title = randomText(random);
  UBitmapTextDisplay* display;
  if (pick(random, 0, 1))
    display = new UBitmapRotateTextDisplay(frame, style, value, font, title.c_str(), pick(random, -1, 100));
  else
    display = new UBitmapTextDisplay(frame, style, value, font, title.c_str(), pick(random, -1, 100));
  display->setUnitText(randomText(random).c_str());
  display->setTextAlignment(pick(random, 0, 0x7F));
  r.panel->addSubView(display);
  display->attachedToWindow(r.panel);
  r.draw(display);
  std::string fitted = randomText(random);
  // The width may be zero or negative. The result is not compared; the call only has to return.
  display->fitText(fitted, URect(0, 0, pick(random, -10, 300), 10));
  if (value) value->setText(randomText(random).c_str());
  r.draw(display);
  display->fitToSubViews(pick(random, 0, 20), pick(random, 0, 20));
  checkRobustValue(display->getValue(), "bitmap text", iteration);
  r.panel->removeSubView(display);
  if (value) value->release();
  font->release();

  UValue* state = randomValue(random, false);
  auto* toggle = new UOptionToggle(URect(5, 5, 5 + pick(random, 0, 100), 5 + pick(random, 0, 40)), 0, state,
                                   title.c_str(), pick(random, -1, 50));
  // Half of the toggles meet a value whose edit bracket is already open when the mouse goes down.
  if (pick(random, 0, 1)) state->setEditBracketed(true);
  r.panel->addSubView(toggle);
  for (int i = pick(random, 1, 6); i > 0; --i) {
    r.drive(random, toggle);
    checkRobustValue(state, "option toggle", iteration);
  }
  r.panel->removeSubView(toggle);
  state->release();
}

// These are static objects, so the cases are handed over by name before main starts the run.
const robustness_support::RobustnessCase kKnobs("knobs", &knobs);
const robustness_support::RobustnessCase kScrollBars("bitmap scroll bars", &scrollBars);
const robustness_support::RobustnessCase kTexts("bitmap texts and toggles", &bitmapTexts);

}  // namespace knob_robustness
