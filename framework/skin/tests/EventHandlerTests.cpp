/*
 * Drives the event handlers of skin switches and checks which handler runs, which animation the
 * picture shows and what remains once a view is gone. Events reach a view's record in the shared
 * event collection either by a direct fire or, in the panel fixture, through window messages that
 * become over, out, down and up. Animations advance by hand-sent "Timer" messages, so the tests do
 * not depend on real time. The collection and the script host outlive a single test, so tear-down
 * resets them and expects no record to be left.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/base/Dependencies.h"
#include "framework/io/Message.h"
#include "framework/skin/DIBitmap.h"
#include "framework/skin/EventHandlers.h"
#include "framework/skin/FilmStrip.h"
#include "framework/skin/description/Description.h"
#include "framework/skin/description/Elements.h"
#include "framework/skin/tests/SkinFixtures.h"
#include "framework/views/Animation.h"
#include "framework/views/Controller.h"
#include "framework/views/DelegatedBitmap.h"
#include "framework/views/Desktop.h"
#include "framework/views/Timer.h"
#include "framework/views/Window.h"
#include "framework/views/WindowKinds.h"

namespace skin_event_handler_test {

// Lets a smart pointer own one reference instead of the object: resetting it drops that reference,
// and the object lives on if somebody else holds another.
struct Releaser {
  void operator()(CmObject* object) const {
    if (object) object->release();
  }
};
template <typename T>
using Held = std::unique_ptr<T, Releaser>;

// One "Timer" message for the animation's own timer record; answers whether it still runs.
bool tick(UAnimation& animation) {
  // The message carries the animation's own timer, so a step is taken without waiting. This needs
  // an animation that has been started.
  FMessage message("Timer");
  message.setObject("Timer", animation.getTimer(), false);
  EXPECT_EQ(animation.notify(message), 1);
  return animation.isRunning();
}

// A handler that writes what happens to it into a shared log.
class Probe : public UIEventHandler {
 public:
  // Keeps a reference to the log, so the log has to outlive any later call to the handler.
  Probe(std::vector<std::string>& log, const char* name) : log_(log), name_(name) {}
  // Writes its line but does not report an end, so the collection goes on counting it as running
  // until another event stops it. That is why a finished out-handler still shows up as interrupted
  // later.
  void execute() override { log_.push_back(name_ + " runs"); }
  // True means that another handler takes over at once; false means that an event without a
  // handler asks the running one to finish.
  void stop(bool interrupted) override {
    log_.push_back(name_ + (interrupted ? " interrupted" : " asked to end"));
  }

 private:
  std::vector<std::string>& log_;
  std::string name_;
};

// Stands in for a script engine: it records texts, scripts and views in call order and executes
// nothing. The text "bad" plays the part of a compile error.
class ScriptHost : public UIScriptHost {
 public:
  CmObject* compile(const char* text) override {
    compiled.push_back(text);
    return std::string(text) == "bad" ? nullptr : new CmObject;
  }
  void run(CmObject* script, UView* view) override {
    ran.push_back(script);
    views.push_back(view);
  }
  std::vector<std::string> compiled;
  std::vector<CmObject*> ran;
  std::vector<UView*> views;
};

// Two film-strip animations ("glow", "pulse") that repeat and end at the next step once asked,
// "once" that ends by itself after its pass.
const char kSkin[] =
    "<skin><resources>"
    "<bitmap name=\"strip\" path=\"s.bmp\"/>"
    "<animation name=\"glow\" bitmap=\"strip\" mode=\"repeat|interrupt\"/>"
    "<animation name=\"pulse\" bitmap=\"strip\" mode=\"repeat|interrupt\"/>"
    "<animation name=\"once\" bitmap=\"strip\" mode=\"once\"/>"
    "</resources>"
    "<scripts><script name=\"compiled\">x</script><script name=\"plain\">y</script></scripts>"
    "</skin>";

// Sets up a controller, the parsed skin and a picture for its bitmap element. The animations in
// the skin name that bitmap, so it must be set before a switch is made.
class SkinEventHandlers : public ::testing::Test {
 protected:
  void SetUp() override {
    FDependencies::instance();
    UController::setApplicationName("RxSkinEventHandlerTests");
    controller_.reset(new UController(UController::kHosted));
    // Checked first because the tests need the controller's frame window.
    ASSERT_NE(controller_->getFrameWindow(), nullptr);
    skin_fixtures::readText(kSkin, read_);
    ASSERT_EQ(read_.error, 0);
    source_.reset(new UDIBitmap(UPoint(12, 4), 24, nullptr));
    // Three frames, which is the number the step count of the "once" animation rests on.
    strip_.reset(new UFilmStrip(source_.get(), 3, 1, 40, 0));
    read_.description->findBitmapElement("strip")->setBitmap(strip_.get());
    // Starts with pointer events off, so that real pointer movement cannot add events to tests
    // that fire them directly.
    collection().setPointerEventsEnabled(false);
  }
  void TearDown() override {
    collection().setPointerEventsEnabled(false);
    UIScriptHost::install(nullptr);
    // A test's views are gone by now, as they are held inside its body or by the panel, so a
    // remaining record would mean that a view left one behind.
    EXPECT_EQ(collection().countRecords(), 0) << "every view's record went with the view";
    // Reset here because the controller is the first member and would otherwise be destroyed after
    // the description and the bitmaps.
    controller_.reset();
  }
  static UIEventCollection& collection() { return UIEventCollection::instance(); }

  // A switch view with an animated picture and the element's handlers.
  struct Switch {
    // View and picture are held separately, so a test can destroy the view and still ask the
    // picture which animation it has.
    Held<UView> view;
    Held<UAnimatedBitmap> picture;
    int made = 0;
  };
  // Puts the texts into an element by event number and has the handlers made for a new view. made
  // counts the handlers that came about, so an empty or unusable text lowers it.
  Switch makeSwitch(const URect& frame, const std::vector<std::pair<int, const char*>>& events) {
    UISwitchElement element;
    for (const auto& event : events) element.events[event.first].assign(event.second);
    Switch result;
    result.view.reset(new UView(frame, "switch"));
    // Adds a reference for the animated bitmap, so that source_ keeps its own when the picture
    // goes.
    source_->addRef();
    result.picture.reset(new UAnimatedBitmap(source_.get()));
    result.made =
        createSwitchEventHandlers(read_.description, element, result.view.get(), result.picture.get());
    return result;
  }
  // Null if the view has no record, the event has no handler or the handler is no animation
  // executor. The kind is tested before the unchecked cast.
  UAnimationExecutor* executorOf(UView* view, int index) {
    UIEventRecord* record = collection().findRecord(view);
    UIEventHandler* handler = record ? record->getHandler(index) : nullptr;
    return handler && handler->isKindOf("UAnimationExecutor") ? static_cast<UAnimationExecutor*>(handler)
                                                              : nullptr;
  }

  std::unique_ptr<UController> controller_;
  skin_fixtures::ReadResult read_;
  Held<UDIBitmap> source_;
  Held<UFilmStrip> strip_;
};

TEST_F(SkinEventHandlers, SwitchingOnPlaysAndAnEmptyOffEndsTheAnimationAtItsNextStep) {
  // The empty text makes no handler, so the count is 1 and "off" later finds none to run.
  Switch on = makeSwitch(URect(0, 0, 20, 20), {{kUIEventSwitchOn, "glow"}, {kUIEventSwitchOff, ""}});
  ASSERT_EQ(on.made, 1);
  UAnimationExecutor* glow = executorOf(on.view.get(), kUIEventSwitchOn);
  ASSERT_NE(glow, nullptr);
  UAnimation& animation = *glow->getAnimation();
  EXPECT_TRUE(animation.isKindOf("UFilmStripAnimation"));
  EXPECT_EQ(animation.getTarget(), on.view.get());
  // Making a handler does not start its animation; the event does.
  EXPECT_FALSE(animation.isRunning());

  EXPECT_TRUE(collection().fire(on.view.get(), kUIEventSwitchOn));
  UIEventRecord* record = collection().findRecord(on.view.get());
  EXPECT_TRUE(animation.isRunning());
  EXPECT_EQ(on.picture->getAnimation(), &animation);
  EXPECT_EQ(record->getRunning(), glow);
  // Five steps go past the three frames of the strip, so the animation must have begun another
  // pass.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(tick(animation)) << "it repeats";

  // No handler for "off": the running one is asked to end; it does so at its next step.
  EXPECT_TRUE(collection().fire(on.view.get(), kUIEventSwitchOff));
  EXPECT_TRUE(animation.isRunning());
  // The flag marks the request. The animation stays with the picture and the record until its next
  // step sees the flag.
  EXPECT_TRUE(animation.getFlags() & UAnimation::kStopped);
  EXPECT_EQ(record->getRunning(), glow);
  EXPECT_FALSE(tick(animation));
  EXPECT_EQ(on.picture->getAnimation(), nullptr) << "the ended animation left the picture";
  EXPECT_EQ(record->getRunning(), nullptr);

  // Again from the start.
  EXPECT_TRUE(collection().fire(on.view.get(), kUIEventSwitchOn));
  // The ended animation can be started again by the same executor; no new handler is made.
  EXPECT_TRUE(animation.isRunning());
  EXPECT_EQ(on.picture->getAnimation(), &animation);

  // A view without handlers fires nothing.
  UView plain(URect(0, 0, 5, 5), "plain");
  EXPECT_FALSE(collection().fire(&plain, kUIEventSwitchOn));
}

TEST_F(SkinEventHandlers, AnAnimationThatEndsByItselfLeavesThePictureAndTheRecord) {
  Switch on = makeSwitch(URect(0, 0, 20, 20), {{kUIEventSwitchOn, "once"}});
  UAnimationExecutor* once = executorOf(on.view.get(), kUIEventSwitchOn);
  ASSERT_NE(once, nullptr);
  UAnimation& animation = *once->getAnimation();
  collection().fire(on.view.get(), kUIEventSwitchOn);
  // Counts the steps after which the animation still runs: three succeed and the fourth ends it.
  // The bound of 10 keeps a pass that never ends from hanging the test.
  int steps = 0;
  while (tick(animation) && steps < 10) ++steps;
  EXPECT_EQ(steps, 3) << "three frames, then the pass ends";
  EXPECT_EQ(on.picture->getAnimation(), nullptr);
  EXPECT_EQ(collection().findRecord(on.view.get())->getRunning(), nullptr);
}

// Contrasts with the empty "off" event: here the next event has a handler of its own, so the
// running one is stopped inside fire without another step.
TEST_F(SkinEventHandlers, ANewHandlerInterruptsTheRunningOneAtOnce) {
  Switch both = makeSwitch(URect(0, 0, 20, 20), {{kUIEventSwitchOn, "glow"}, {kUIEventMouseDown, "pulse"}});
  ASSERT_EQ(both.made, 2);
  UAnimation& glow = *executorOf(both.view.get(), kUIEventSwitchOn)->getAnimation();
  UAnimation& pulse = *executorOf(both.view.get(), kUIEventMouseDown)->getAnimation();
  ASSERT_NE(&glow, &pulse) << "each handler has an animation of its own";
  collection().fire(both.view.get(), kUIEventSwitchOn);
  tick(glow);
  collection().fire(both.view.get(), kUIEventMouseDown);
  EXPECT_FALSE(glow.isRunning()) << "stopped with its timer, not at its next step";
  EXPECT_TRUE(pulse.isRunning());
  EXPECT_EQ(both.picture->getAnimation(), &pulse);
  EXPECT_EQ(collection().findRecord(both.view.get())->getRunning(),
            executorOf(both.view.get(), kUIEventMouseDown));

  // Interrupted by a handler that is no animation: the picture draws itself again.
  std::vector<std::string> log;
  // The collection takes over the new handler; the test does not delete it.
  collection().setHandler(both.view.get(), kUIEventMouseUp, new Probe(log, "up"));
  collection().fire(both.view.get(), kUIEventMouseUp);
  EXPECT_FALSE(pulse.isRunning());
  EXPECT_EQ(both.picture->getAnimation(), nullptr);
  EXPECT_EQ(log, std::vector<std::string>{"up runs"});

  // Replacing the running handler stops it first.
  collection().fire(both.view.get(), kUIEventSwitchOn);
  ASSERT_TRUE(glow.isRunning());
  Held<UAnimation> kept(&glow);
  // The extra reference belongs to kept. Removing the handler below gives up the executor's hold
  // on the animation, which is still examined afterwards.
  glow.addRef();
  // A null handler removes the one for this event, and the running one must be stopped before it
  // goes.
  collection().setHandler(both.view.get(), kUIEventSwitchOn, nullptr);
  EXPECT_FALSE(kept->isRunning());
  EXPECT_EQ(both.picture->getAnimation(), nullptr);
  EXPECT_EQ(collection().findRecord(both.view.get())->getRunning(), nullptr);
}

TEST_F(SkinEventHandlers, DestroyingASwitchStopsItsAnimationsTimer) {
  Switch on = makeSwitch(URect(0, 0, 20, 20), {{kUIEventSwitchOn, "glow"}});
  UAnimation* animation = executorOf(on.view.get(), kUIEventSwitchOn)->getAnimation();
  Held<UAnimation> kept(animation);
  animation->addRef();
  collection().fire(on.view.get(), kUIEventSwitchOn);
  UTimer* timer = animation->getTimer();
  ASSERT_NE(timer, nullptr);
  ASSERT_TRUE(timer->isRunning());
  // Timer and animation are both held past the view, so that their state can be read once the view
  // and its record are gone.
  timer->addRef();
  // Drops the last reference to the view, which takes its record and handlers with it.
  on.view.reset();
  EXPECT_EQ(collection().countRecords(), 0);
  EXPECT_FALSE(animation->isRunning());
  EXPECT_FALSE(timer->isRunning());
  EXPECT_FALSE(controller_->isTimerListed(timer)) << "the controller no longer runs it";
  EXPECT_EQ(on.picture->getAnimation(), nullptr);
  timer->release();
}

// Runs the same kinds of text first without a script host and then with one, to show that the host
// decides whether they make handlers.
TEST_F(SkinEventHandlers, ScriptTextsMakeHandlersOnlyWithAScriptContext) {
  // No script context (the player): neither "inline:" nor "script:" makes anything, nor does a
  // missing animation or an animation without a picture.
  Switch none = makeSwitch(URect(0, 0, 20, 20), {{kUIEventMouseOver, "inline:go()"},
                                                 {kUIEventMouseOut, "script:compiled"},
                                                 {kUIEventMouseDown, "missing"}});
  EXPECT_EQ(none.made, 0);
  // When no text makes a handler, not even an empty record is created for the view.
  EXPECT_EQ(collection().findRecord(none.view.get()), nullptr);
  UISwitchElement element;
  element.events[kUIEventSwitchOn].assign("glow");
  UView bare(URect(0, 0, 5, 5), "bare");
  // The animation "glow" exists, but without a picture to show it no handler is made.
  EXPECT_EQ(createSwitchEventHandlers(read_.description, element, &bare, nullptr), 0);

  // With one: inline text compiles, a named script runs when the skin has it compiled.
  ScriptHost host;
  UIScriptHost::install(&host);
  CmObject* compiled = new CmObject;
  // Gives one named script a compiled object and leaves "plain" without, which is the difference
  // between the two script handlers below.
  read_.description->findScript("compiled")->setCompiled(compiled);
  Switch scripted = makeSwitch(URect(0, 0, 20, 20), {{kUIEventMouseOver, "inline:go()"},
                                                     {kUIEventMouseOut, "script:compiled"},
                                                     {kUIEventMouseDown, "script:plain"},
                                                     {kUIEventMouseUp, "inline:bad"}});
  // Two of four: the inline "go()" and the compiled script. "plain" has nothing to run, and "bad"
  // fails to compile.
  EXPECT_EQ(scripted.made, 2);
  // Only inline texts reach the compiler, and they do so when the handlers are made, before any
  // event fires.
  EXPECT_EQ(host.compiled, (std::vector<std::string>{"go()", "bad"}));
  collection().fire(scripted.view.get(), kUIEventMouseOut);
  collection().fire(scripted.view.get(), kUIEventMouseOver);
  ASSERT_EQ(host.ran.size(), 2u);
  EXPECT_EQ(host.ran[0], compiled);
  EXPECT_NE(host.ran[1], compiled);
  EXPECT_EQ(host.views, (std::vector<UView*>{scripted.view.get(), scripted.view.get()}));
}

// A panel that counts as shown while its native window stays unmapped: Wine without a window
// manager waits two seconds for every unmap.
class ShownPanel : public UPanel {
 public:
  ShownPanel() : UPanel(URect(40, 40, 240, 140), 0, "events") {}
  bool isVisible() const override { return true; }
};

// Pointer events through the panel's own window messages.
class SkinPointerEvents : public SkinEventHandlers {
 protected:
  void SetUp() override {
    SkinEventHandlers::SetUp();
    // Created after the base set-up, since the panel needs the controller, and released before the
    // base tear-down, which expects no records.
    panel_ = new ShownPanel;
    native_ = static_cast<HWND>(panel_->getNativeWindow());
    // a, b: switches with handlers; plain: none; inner: a handled view inside b.
    a_ = addProbes(URect(0, 0, 40, 40), "a", {kUIEventMouseOver, kUIEventMouseDown, kUIEventMouseUp});
    b_ = addProbes(URect(50, 0, 110, 40), "b", {kUIEventMouseOver, kUIEventMouseOut, kUIEventMouseDown});
    plain_ = new UView(URect(120, 0, 160, 40), "plain");
    panel_->addSubView(plain_);
    inner_ = new UView(URect(10, 10, 30, 30), "inner");
    collection().setHandler(inner_, kUIEventMouseDown, new Probe(log_, "inner.down"));
    // inner lies at 10,10 to 30,30 inside b, and b starts at x 50. In panel coordinates it covers
    // x 60 to 80 and y 10 to 30, so a click at 65,15 meets inner and one at 55,5 meets b alone.
    b_->addSubView(inner_);
  }
  void TearDown() override {
    // The views were handed to the panel, so this release destroys them and their records; the
    // base class counts the records next.
    panel_->release();
    SkinEventHandlers::TearDown();
  }
  UView* addProbes(const URect& frame, const char* name, const std::vector<int>& events) {
    // Indexed by event number, so the words must stay in the order of the event constants.
    static const char* const kWords[] = {"over", "out", "down", "up", "on", "off"};
    auto* view = new UView(frame, name);
    for (int event : events)
      collection().setHandler(view, event,
                              new Probe(log_, (std::string(name) + "." + kWords[event]).c_str()));
    panel_->addSubView(view);
    return view;
  }
  // SendMessage returns after the window has handled the message, so the log can be read directly
  // after a move or click.
  void move(int x, int y) { SendMessageA(native_, WM_MOUSEMOVE, 0, MAKELPARAM(x, y)); }
  void click(int x, int y) {
    SendMessageA(native_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageA(native_, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  }
  // Swapping empties the shared log, so an expectation sees just what happened since the last
  // call.
  std::vector<std::string> takeLog() {
    std::vector<std::string> out;
    out.swap(log_);
    return out;
  }

  ShownPanel* panel_ = nullptr;
  HWND native_ = nullptr;
  UView* a_ = nullptr;
  UView* b_ = nullptr;
  UView* plain_ = nullptr;
  UView* inner_ = nullptr;
  std::vector<std::string> log_;
};

using Log = std::vector<std::string>;

// The points lie on views with handlers, so the empty log comes from the switch being off and not
// from missing a target.
TEST_F(SkinPointerEvents, WithPointerEventsOffNothingRuns) {
  move(5, 5);
  move(60, 5);
  click(5, 5);
  click(20, 20);
  EXPECT_TRUE(takeLog().empty());
  // The hovered view is not even tracked while pointer events are off.
  EXPECT_EQ(collection().getHoveredView(), nullptr);
}

// What happens to the running over-handler depends on the view being left: with an out-handler it
// is interrupted, without one it is asked to end.
TEST_F(SkinPointerEvents, OverAndOutFollowThePointerFromViewToView) {
  collection().setPointerEventsEnabled(true);
  move(5, 5);
  EXPECT_EQ(takeLog(), Log{"a.over runs"});
  move(6, 6);
  EXPECT_TRUE(takeLog().empty()) << "still over the same view";
  // Straight to b: a has no out-handler, so its running handler is asked to end.
  move(55, 5);
  EXPECT_EQ(takeLog(), (Log{"a.over asked to end", "b.over runs"}));
  // Onto a view without handlers: b's out-handler runs once.
  move(125, 5);
  EXPECT_EQ(takeLog(), (Log{"b.over interrupted", "b.out runs"}));
  move(130, 5);
  move(190, 90);  // the panel's own background
  EXPECT_TRUE(takeLog().empty());
  // The panel counts as hovered although it has no handlers, so hovering follows the view under
  // the pointer and not the records.
  EXPECT_EQ(collection().getHoveredView(), panel_);
  // Back again: the over-handler once more (the out-handler, still counted as running, is
  // interrupted).
  move(55, 5);
  EXPECT_EQ(takeLog(), (Log{"b.out interrupted", "b.over runs"}));
  // A hidden view is not entered: the pointer is over the panel, and b is left.
  plain_->hide();
  // The same point met plain before; with plain hidden the search ends at the panel.
  move(125, 5);
  EXPECT_EQ(takeLog(), (Log{"b.over interrupted", "b.out runs"}));
  EXPECT_EQ(collection().getHoveredView(), panel_);
}

TEST_F(SkinPointerEvents, ClicksReachTheDeepestViewWithHandlers) {
  collection().setPointerEventsEnabled(true);
  click(5, 5);
  // The over-handler of a stays silent because a click sends no move. The up event has a handler
  // of its own, so the down-handler is interrupted.
  EXPECT_EQ(takeLog(), (Log{"a.down runs", "a.down interrupted", "a.up runs"}));
  // On inner inside b: inner's record takes both; without an up-handler the up asks the
  // running one to end.
  click(65, 15);
  EXPECT_EQ(takeLog(), (Log{"inner.down runs", "inner.down asked to end"}));
  click(55, 5);  // b beside inner
  EXPECT_EQ(takeLog(), (Log{"b.down runs", "b.down asked to end"}));
  click(125, 5);
  click(190, 90);
  // A click on plain or on the bare panel finds no record and runs nothing.
  EXPECT_TRUE(takeLog().empty());
}

// The pointer is still over b when b goes, so the collection must forget the view at once; a later
// move would otherwise leave a view that no longer exists.
TEST_F(SkinPointerEvents, ADestroyedHoveredSwitchGetsNoOutEvent) {
  collection().setPointerEventsEnabled(true);
  move(55, 5);
  EXPECT_EQ(takeLog(), Log{"b.over runs"});
  ASSERT_EQ(collection().getHoveredView(), b_);
  // Destroys b together with its child inner, so two records have to disappear.
  panel_->removeSubView(b_);
  EXPECT_EQ(collection().getHoveredView(), nullptr);
  EXPECT_EQ(collection().findRecord(b_), nullptr);
  EXPECT_EQ(collection().findRecord(inner_), nullptr);
  move(125, 5);
  move(5, 5);
  EXPECT_EQ(takeLog(), Log{"a.over runs"});
}

// Moves and clicks on the panel go to a different window than the modal one, so they must have no
// effect until that window closes.
TEST_F(SkinPointerEvents, AnotherWindowIsIgnoredWhileAModalWindowIsOpen) {
  collection().setPointerEventsEnabled(true);
  UWindow* modal = new UWindow(URect(0, 0, 50, 50), "modal", UWindow::kModalPlane);
  modal->open();
  ASSERT_EQ(UDesktop::get().getModalPlane(), modal);
  move(5, 5);
  click(5, 5);
  EXPECT_TRUE(takeLog().empty());
  modal->close();
  modal->release();
  // The same point as before, yet it counts as entering a, so the move made under the modal window
  // was not remembered as a hover.
  move(5, 5);
  EXPECT_EQ(takeLog(), Log{"a.over runs"});
}

}  // namespace skin_event_handler_test
