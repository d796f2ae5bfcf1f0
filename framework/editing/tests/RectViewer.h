// RectViewer: a test viewer over a list of rectangles. Its objects are URect objects it owns;
// it finds them, gives their rectangles, draws them (selected ones darker) and records what it
// is told and sent: the interpreted actions, "ManipulatorFinished", the option tags of
// "ToolConfigure", the selection and current-object calls and every manipulation step.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/app/Action.h"
#include "framework/base/Container.h"
#include "framework/base/Lists.h"
#include "framework/controls/tests/ControlRig.h"
#include "framework/editing/Manipulator.h"
#include "framework/editing/Selection.h"
#include "framework/editing/Tool.h"
#include "framework/editing/Viewer.h"
#include "framework/io/Message.h"
#include "framework/views/Brushes.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Geometry.h"
#include "framework/views/WindowKinds.h"

namespace rect_viewer {

inline std::string rectText(const URectCoords& r) {
  char text[64];
  std::snprintf(text, sizeof text, "(%d,%d,%d,%d)", int(r.left), int(r.top), int(r.right), int(r.bottom));
  return text;
}

inline std::string pointText(const UPoint& p) {
  char text[32];
  std::snprintf(text, sizeof text, "(%d,%d)", int(p.x), int(p.y));
  return text;
}

// One step a manipulator reported: direct (directManipulationStep) or not, phase, point.
struct Step {
  bool direct;
  int32_t phase;
  UPoint point;
};

class RectViewer : public GViewer {
 public:
  // Colours of the drawing: the background, an object, a selected object.
  static constexpr uint32_t kBackground = 0xFFFFFF;
  static constexpr uint32_t kObject = 0x40C040;
  static constexpr uint32_t kSelected = 0x204080;

  RectViewer(const URect& frame, const std::vector<URect>& rects) : GViewer(frame, nullptr) {
    for (const URect& r : rects) objects.push_back(new URect(r));
  }
  ~RectViewer() override {
    // The selection lends its objects: empty it before they go.
    if (GSelection* selection = selection_) {
      selection->setNotifying(false);
      selection->removeAll();
    }
    for (URect* r : objects) r->release();
  }
  RectViewer(const RectViewer&) = delete;
  RectViewer& operator=(const RectViewer&) = delete;
  CmObject* clone() const override { return nullptr; }

  // The index of an object, -1 for none or another object.
  int indexOf(const CmObject* object) const {
    for (size_t i = 0; i < objects.size(); ++i)
      if (objects[i] == object) return int(i);
    return -1;
  }
  // The indices of the selected objects, in list order.
  std::vector<int> selected() {
    std::vector<int> out;
    GSelection* selection = getSelection();
    for (size_t i = 0; selection && i < objects.size(); ++i)
      if (selection->contains(objects[i])) out.push_back(int(i));
    return out;
  }
  void select(const std::vector<int>& indices) {
    GSelection* selection = getSelection();
    selection->removeAll();
    for (int i : indices) selection->add(objects[size_t(i)]);
  }

  // The topmost (last) object whose rectangle holds the point.
  CmObject* objectAt(const UPoint& point) override {
    for (size_t i = objects.size(); i-- > 0;)
      if (objects[i]->containsPoint(point)) return objects[i];
    return nullptr;
  }
  // The objects whose rectangles overlap the rectangle (touching edges do not count).
  bool collectObjectsInRect(const URect& rect, CmContainer& list) override {
    URectCoords band(rect);
    if (band.left > band.right) std::swap(band.left, band.right);
    if (band.top > band.bottom) std::swap(band.top, band.bottom);
    for (URect* r : objects) {
      URectCoords overlap;
      if (r->getIntersection(band, overlap) && !overlap.isEmpty()) list.add(r);
    }
    return true;
  }
  bool getObjectRect(CmObject* object, URect& rect) override {
    if (indexOf(object) < 0) return false;
    rect = *static_cast<URect*>(object);
    return true;
  }
  bool getSelectionRect(GSelection* selection, URect& rect) override {
    bool any = false;
    for (URect* r : objects) {
      if (!selection->contains(r)) continue;
      if (any)
        rect.unite(*r);
      else
        rect = *r;
      any = true;
    }
    return any;
  }
  // Snaps to a grid of `grid` pixels when it is above 0.
  bool snapPoint(UPoint& point, CmObject*) override {
    ++snaps;
    if (grid > 0) {
      point.x = (point.x + grid / 2) / grid * grid;
      point.y = (point.y + grid / 2) / grid * grid;
    }
    return true;
  }
  bool selectionWillChange(GSelection*) override {
    log.push_back("will change");
    return true;
  }
  bool selectionChanged(GSelection*) override {
    log.push_back("changed");
    return true;
  }
  bool setCurrentObject(CmObject* object, bool byClick) override {
    log.push_back("current " + std::to_string(indexOf(object)) + (byClick ? " click" : ""));
    return true;
  }
  bool manipulationStep(GManipulator* manipulator, const UPoint& point) override {
    steps.push_back({false, manipulator->getPhase(), point});
    return true;
  }
  bool directManipulationStep(GManipulator* manipulator, const UPoint& point) override {
    steps.push_back({true, manipulator->getPhase(), point});
    return true;
  }
  // Notes the class (and a size manipulator's deltas, "dx,dy") before the tool applies it.
  bool applyManipulation(GManipulator* manipulator) override {
    applied.push_back(manipulator->getClassName());
    if (manipulator->isKindOf("GSizeManipulator")) {
      auto* size = static_cast<GSizeManipulator*>(manipulator);
      sizeDeltas.push_back(std::to_string(size->getHorizontalDelta()) + "," +
                           std::to_string(size->getVerticalDelta()));
    }
    return appliesItself;
  }
  // A change of the selection redraws the viewer.
  using GViewer::update;
  void update(CmObject* changed, int32_t) override {
    if (changed && changed == selection_) invalidate();
  }
  int notify(FMessage& message) override {
    if (message.isName("Interpret")) {
      CmObject* object = message.getObject("Action");
      if (object && object->isKindOf("GAction")) actions.push_back(describe(*static_cast<GAction*>(object)));
      log.push_back("Interpret");
      return interpretAnswer;
    }
    if (message.isName("ManipulatorFinished")) log.push_back(message.getName());
    if (message.isName("ToolConfigure")) configured.push_back(message.getInt64("OptionTag"));
    return GViewer::notify(message);
  }
  bool draw(const URect& updateRect) override {
    UDrawPort port(this);
    UBrush background(UColor::UColorFromRGB(kBackground));
    port.setBrush(background);
    URect size;
    getSizeRect(size);
    port.fillRect(size);
    GSelection* selection = selection_;
    for (URect* r : objects) {
      UBrush brush(UColor::UColorFromRGB(selection && selection->contains(r) ? kSelected : kObject));
      port.setBrush(brush);
      port.fillRect(*r);
    }
    drawCrossHair(updateRect);
    return true;
  }

  // "Edit/Size NewSize=(...) OldSize=(...) ..." with the attributes the framework's manipulators
  // and tools set, objects by index.
  std::string describe(GAction& action) const {
    std::string text = std::string(action.getCategory().text()) + "/" + action.getName().text();
    for (const char* name : {"NewSize", "OldSize", "MaxSize"}) {
      if (CmObject* r = action.getObject(name))
        text += std::string(" ") + name + "=" + rectText(*static_cast<URect*>(r));
    }
    for (const char* name : {"Start", "End"}) {
      if (CmObject* p = action.getObject(name))
        text += std::string(" ") + name + "=" + pointText(*static_cast<UPoint*>(p));
    }
    if (CmObject* object = action.getObject("Object")) text += " Object=" + std::to_string(indexOf(object));
    if (CmObject* more = action.getObject("Additional Objects"))
      text += " Additional=" + std::to_string(static_cast<CmContainer*>(more)->getCount());
    for (const char* name : {"Alternative", "No Snapping", "Common Position", "SizeSelection"}) {
      if (action.getInt64(name)) text += std::string(" ") + name;
    }
    return text;
  }

  std::vector<URect*> objects;       // one reference each
  std::vector<std::string> log;      // calls and messages in order
  std::vector<std::string> actions;  // the interpreted actions, described
  std::vector<std::string> applied;  // classes of the manipulators given to applyManipulation
  std::vector<std::string> sizeDeltas;
  std::vector<int64_t> configured;  // option tags of "ToolConfigure"
  std::vector<Step> steps;
  int32_t grid = 0;
  int snaps = 0;
  int interpretAnswer = 1;
  bool appliesItself = false;
};

// A tool whose manipulator a test makes, with settable selection kinds; it records its mouse
// moves ("move x,y" with the modifier field, "leave") in order.
class ScriptedTool : public GTool {
 public:
  using Maker = std::function<GManipulator*(GViewer* viewer, const UPoint& point)>;
  explicit ScriptedTool(Maker maker = nullptr, int32_t kinds = 0) : maker_(std::move(maker)), kinds_(kinds) {}
  CmObject* clone() const override { return nullptr; }
  GManipulator* createManipulator(GViewer* viewer, const UPoint& point) override {
    return maker_ ? maker_(viewer, point) : nullptr;
  }
  int32_t getSelectionKinds() const override { return kinds_; }
  void mouseMoved(const UPoint& point, bool inside) override {
    moves.push_back(inside ? "move " + std::to_string(point.x) + "," + std::to_string(point.y) + " mods " +
                                 std::to_string(getModifiers())
                           : std::string("leave"));
  }
  std::vector<std::string> moves;

 private:
  Maker maker_;
  int32_t kinds_;
};

// An open panel holding one RectViewer on a turn clock (the control tests' rig): presses are
// given to the viewer directly, with the mouse moved by a script at each turn of a mouse loop.
class RectViewerRig : public controls_test_support::ControlRig<UPanel> {
 public:
  using Moves = std::function<void(uint32_t turn, window_test_support::FakeSystem& system)>;

  explicit RectViewerRig(const std::vector<URect>& rects, const URect& viewerFrame = URect(0, 0, 400, 300))
      : ControlRig(URect(120, 120, 560, 480), UWindow::kCaption, "rect viewer") {
    viewer = new RectViewer(viewerFrame, rects);
    panel_->addSubView(viewer);  // the panel takes the reference
    panel_->open();
    for (int i = 0; i < 5; ++i) controller_->processNextMessage();
  }
  ~RectViewerRig() { viewer->setTool(nullptr); }
  RectViewerRig(const RectViewerRig&) = delete;
  RectViewerRig& operator=(const RectViewerRig&) = delete;

  UController& controller() { return *controller_; }
  UPoint screen(const UPoint& local) const {
    UPoint p(local);
    return viewer->localToScreen(p);
  }
  // Modifier bits held from now (the controller's record and the keyboard).
  void hold(int modifiers) {
    clock.modifiers = modifiers;
    controller_->setModifiers(modifiers);
  }
  // A press at the viewer's local point given to the viewer: the button stays down until turn
  // `until` of the mouse loop; moves(turn, system) may move the mouse (system.cursor, screen
  // coordinates: use screen()) or change the keys. Answers the press's answer.
  bool press(const UPoint& at, uint32_t until, const Moves& moves = nullptr) {
    clock.cursor = screen(at);
    clock.buttons = 1;
    controller_->setEventMouseButtons(1);
    controller_->setMouseDownPosition(clock.cursor, clock.ticks);
    const uint32_t start = clock.ticks;
    clock.onTurn = [start, until, moves](window_test_support::FakeSystem& s) {
      const uint32_t turn = s.ticks - start;
      if (moves) moves(turn, s);
      if (turn >= until) s.buttons = 0;
    };
    const bool answer = viewer->onMouseDown(at);
    clock.onTurn = nullptr;
    clock.buttons = 0;
    return answer;
  }
  // Moves the mouse to the viewer's local point at turn `turn` and later.
  static Moves moveAt(const RectViewerRig& rig, std::vector<std::pair<uint32_t, UPoint>> path) {
    std::vector<std::pair<uint32_t, UPoint>> screenPath;
    for (auto& step : path) screenPath.push_back({step.first, rig.screen(step.second)});
    return [screenPath](uint32_t turn, window_test_support::FakeSystem& s) {
      for (const auto& step : screenPath)
        if (turn == step.first) s.cursor = step.second;
    };
  }

  controls_test_support::TurnClock& clock = system_;
  UPanel*& panel = panel_;
  RectViewer* viewer = nullptr;  // the panel's
};

}  // namespace rect_viewer
