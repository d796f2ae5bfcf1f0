// Skin event handlers: actions a skin attaches to six pointer and switch events of a view (a
// script, inline script text, or an animation on the switch's picture), kept per view in one
// process-wide UIEventCollection that windows and switches report to.
// UIEventHandler: the base; UIScriptExecutor runs a script, UAnimationExecutor plays an animation.
// UIScriptHost: what the handlers need of the UI script context (none in the player).
#pragma once

#include <cstdint>
#include <unordered_map>

#include "framework/base/Object.h"
#include "framework/views/View.h"

class UAnimatedBitmap;
class UAnimation;
class UIDescription;
class UIEventRecord;
class UISwitchElement;
class UWindow;

// The event indexes, in the order of the switch element's attributes (UISwitchElement::kEventNames).
enum UIEvent : int {
  kUIEventMouseOver = 0,
  kUIEventMouseOut = 1,
  kUIEventMouseDown = 2,
  kUIEventMouseUp = 3,
  kUIEventSwitchOn = 4,
  kUIEventSwitchOff = 5,
  kUIEventCount = 6,
};

class UIEventHandler : public CmObject {
  CM_CLASS(UIEventHandler, CmObject)
 public:
  UIEventHandler() = default;
  UIEventHandler(const UIEventHandler& other) : CmObject(), owner_(other.owner_) {}
  CmObject* clone() const override { return new UIEventHandler(*this); }

  virtual void execute() {}
  virtual void stop(bool /*interrupted*/) {}
  // The handler has ended: the record no longer runs it.
  virtual void finished();

  UIEventRecord* getOwner() const { return owner_; }
  void setOwner(UIEventRecord* owner) { owner_ = owner; }

 private:
  UIEventRecord* owner_ = nullptr;  // not referenced
};

// The UI script context as the handlers use it; the script binding installs it.
class UIScriptHost {
 public:
  // A script compiled from the text (one reference), or null.
  virtual CmObject* compile(const char* text) = 0;
  // Runs the script with the view bound.
  virtual void run(CmObject* script, UView* view) = 0;
  // A skin's named script compiled under a source name (one reference); null from a host that
  // compiles no named scripts.
  virtual CmObject* compileNamed(const char* /*text*/, const char* /*sourceName*/) { return nullptr; }
  // Runs the script with no view; its result as a number, 0 when it gave none or failed.
  virtual int32_t runForResult(CmObject* script) {
    run(script, nullptr);
    return 0;
  }
  static void install(UIScriptHost* host);  // null uninstalls
  static UIScriptHost* get();

 protected:
  ~UIScriptHost() = default;
};

class UIScriptExecutor : public UIEventHandler {
  CM_CLASS(UIScriptExecutor, UIEventHandler)
 public:
  // One reference to the script; the view is not referenced.
  UIScriptExecutor(CmObject* script = nullptr, UView* view = nullptr);
  UIScriptExecutor(const UIScriptExecutor& other);
  ~UIScriptExecutor() override;
  CmObject* clone() const override { return new UIScriptExecutor(*this); }

  // Runs the script through the script context, when there is one.
  void execute() override;

  CmObject* getScript() const { return script_; }
  UView* getView() const { return view_; }

 private:
  CmObject* script_ = nullptr;
  UView* view_ = nullptr;
};

class UAnimationExecutor : public UIEventHandler {
  CM_CLASS(UAnimationExecutor, UIEventHandler)
 public:
  // One reference each to the animation and the picture; listens to the animation.
  UAnimationExecutor(UAnimation* animation = nullptr, UAnimatedBitmap* picture = nullptr);
  UAnimationExecutor(const UAnimationExecutor& other);
  // Stops the animation (its target goes with the handler's view) and takes it off the picture.
  ~UAnimationExecutor() override;
  CmObject* clone() const override { return new UAnimationExecutor(*this); }

  // Starts the animation and puts it on the picture.
  void execute() override;
  // Interrupted: stops at once and takes it off the picture; otherwise asks it to end at its
  // next step.
  void stop(bool interrupted) override;
  // The animation ended: off the picture, its view redrawn, finished.
  void update(CmObject* changed, int32_t hint) override;

  UAnimation* getAnimation() const { return animation_; }
  UAnimatedBitmap* getPicture() const { return picture_; }

 private:
  void detach();

  UAnimation* animation_ = nullptr;
  UAnimatedBitmap* picture_ = nullptr;
};

// A view's six handlers (each counted) and the one it runs.
class UIEventRecord : public CmObject {
 public:
  UIEventRecord() = default;
  UIEventRecord(const UIEventRecord& other);
  ~UIEventRecord() override;
  CmObject* clone() const override { return new UIEventRecord(*this); }

  UIEventHandler* getHandler(int index) const;
  // Takes the caller's reference; the previous handler is released (stopped first when it runs).
  void setHandler(int index, UIEventHandler* handler);
  UIEventHandler* getRunning() const { return running_; }
  void handlerFinished(UIEventHandler* handler);
  // The event's handler stops any other running one and runs; without one the running handler
  // is asked to end.
  void run(int index);

 private:
  UIEventHandler* handlers_[kUIEventCount] = {};
  UIEventHandler* running_ = nullptr;  // one of the handlers
};

class UIEventCollection : public CmObject, public UViewEventSink {
  CM_CLASS(UIEventCollection, CmObject)
 public:
  UIEventCollection() = default;
  // The records copied; the copy is not installed.
  UIEventCollection(const UIEventCollection& other);
  ~UIEventCollection() override;
  CmObject* clone() const override { return new UIEventCollection(*this); }

  // The process-wide collection, made on first use and installed as the views' event sink.
  static UIEventCollection& instance();
  // The process-wide collection when it exists.
  static UIEventCollection* existing();

  // Takes the caller's reference to the handler (null clears the index).
  void setHandler(UView* view, int index, UIEventHandler* handler);
  void removeView(UView* view);
  // False when the view has no handlers; else runs the event, true.
  bool fire(UView* view, int index);
  UIEventRecord* findRecord(const UView* view) const;
  int countRecords() const { return int(records_.size()); }

  // Pointer events reach the handlers only while enabled (off as made; the player never sets it).
  void setPointerEventsEnabled(bool on) { pointerEvents_ = on; }
  bool arePointerEventsEnabled() const { return pointerEvents_; }
  UView* getHoveredView() const { return hoveredView_; }

  // Point: the window view's coordinates. Nothing while a modal window other than this one is
  // open.
  void mouseMoved(UWindow* window, const UPoint& point) override;
  void mouseDown(UWindow* window, const UPoint& point) override;
  void mouseUp(UWindow* window, const UPoint& point) override;
  void viewGone(UView* view) override { removeView(view); }
  bool takesPointerEvents() const override { return pointerEvents_; }

 private:
  void clearRecords();
  void click(UWindow* window, const UPoint& point, int index);
  UIEventRecord* deepestRecordAt(UView* parent, const UPoint& point) const;

  std::unordered_map<const UView*, UIEventRecord*> records_;  // views not referenced
  UView* hoveredView_ = nullptr;
  UIEventRecord* hoveredRecord_ = nullptr;
  bool pointerEvents_ = false;
};

// The handlers of a switch element's event attributes, registered for the view: "script:" names
// a script of the description, "inline:" is script text (only with a script context), anything
// else names an animation played on the picture (only when there is one). Texts that give
// nothing are ignored. Answers the number registered.
int createSwitchEventHandlers(UIDescription* description, const UISwitchElement& element, UView* view,
                              UAnimatedBitmap* picture);
