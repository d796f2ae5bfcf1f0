/*
 * Runs the actions a skin attaches to views. createSwitchEventHandlers turns a switch element's
 * texts into handlers, and the collection files them in one record per view. Pointer events and
 * fire end in the record's run, which keeps track of one running handler at a time; an animation
 * reports its end back to the record through update and finished. Records own their handlers,
 * while handlers point back to the record and view without a reference, so a view that goes away
 * must be reported through removeView.
 */
#include "framework/skin/EventHandlers.h"

#include <cstring>

#include "framework/base/MetaClass.h"
#include "framework/skin/description/Description.h"
#include "framework/skin/description/Elements.h"
#include "framework/views/Animation.h"
#include "framework/views/DelegatedBitmap.h"
#include "framework/views/Desktop.h"
#include "framework/views/Window.h"

CM_REGISTER_CLASS(UIEventHandler, CmObject, 0);
CM_REGISTER_CLASS(UIScriptExecutor, UIEventHandler, 0);
CM_REGISTER_CLASS(UAnimationExecutor, UIEventHandler, 0);
CM_REGISTER_CLASS(UIEventCollection, CmObject, 0);

namespace skin_event_handlers {

UIScriptHost* gScriptHost = nullptr;
UIEventCollection* gCollection = nullptr;

void retain(CmObject* object) {
  if (object) object->addRef();
}
void drop(CmObject* object) {
  if (object) object->release();
}

bool validIndex(int index) { return index >= 0 && index < kUIEventCount; }

// "script:Open" with the prefix "script:" gives "Open", a pointer into the text itself; a text
// without the prefix gives null. Case matters.
const char* afterPrefix(const char* text, const char* prefix) {
  const size_t length = std::strlen(prefix);
  return std::strncmp(text, prefix, length) == 0 ? text + length : nullptr;
}

}  // namespace skin_event_handlers

// --- handlers ---

void UIEventHandler::finished() {
  if (owner_) owner_->handlerFinished(this);
}

void UIScriptHost::install(UIScriptHost* host) { skin_event_handlers::gScriptHost = host; }
UIScriptHost* UIScriptHost::get() { return skin_event_handlers::gScriptHost; }

UIScriptExecutor::UIScriptExecutor(CmObject* script, UView* view) : script_(script), view_(view) {
  skin_event_handlers::retain(script_);
}

// Each copy takes its own reference, because each destructor drops one.
UIScriptExecutor::UIScriptExecutor(const UIScriptExecutor& other)
    : UIEventHandler(other), script_(other.script_), view_(other.view_) {
  skin_event_handlers::retain(script_);
}

UIScriptExecutor::~UIScriptExecutor() { skin_event_handlers::drop(script_); }

// A script is over when run returns. It does not report finished, so the record goes on naming it
// as running until another handler takes over; stopping it then does nothing, as stop is the
// base's empty one.
void UIScriptExecutor::execute() {
  if (UIScriptHost* host = UIScriptHost::get()) {
    if (script_) host->run(script_, view_);
  }
}

UAnimationExecutor::UAnimationExecutor(UAnimation* animation, UAnimatedBitmap* picture)
    : animation_(animation), picture_(picture) {
  skin_event_handlers::retain(animation_);
  skin_event_handlers::retain(picture_);
  if (animation_) animation_->addDependent(this);
}

UAnimationExecutor::UAnimationExecutor(const UAnimationExecutor& other)
    : UIEventHandler(other), animation_(other.animation_), picture_(other.picture_) {
  skin_event_handlers::retain(animation_);
  skin_event_handlers::retain(picture_);
  if (animation_) animation_->addDependent(this);
}

// Stops listening before stopping the animation, so that its end cannot call update on an object
// being destroyed. detach compares both pointers and therefore comes before the references are
// dropped.
UAnimationExecutor::~UAnimationExecutor() {
  if (animation_) {
    animation_->removeDependent(this);
    animation_->stop();
  }
  detach();
  skin_event_handlers::drop(animation_);
  skin_event_handlers::drop(picture_);
}

// The picture may already show another handler's animation, which must stay; only this handler's
// own is taken off.
void UAnimationExecutor::detach() {
  if (picture_ && animation_ && picture_->getAnimation() == animation_) picture_->setAnimation(nullptr);
}

void UAnimationExecutor::execute() {
  if (!animation_) return;
  animation_->start();
  if (picture_) picture_->setAnimation(animation_);
}

void UAnimationExecutor::stop(bool interrupted) {
  if (!animation_) return;
  // A requested stop leaves the animation on the picture, so its remaining steps still show;
  // update takes it off when the end is reported.
  if (!interrupted) {
    animation_->requestStop();
    return;
  }
  animation_->stop();
  // A stopped animation left on the picture would draw in its place for good.
  detach();
  animation_->invalidateTarget(false);
}

// Each notification from the animation counts as its end; those from other objects are ignored.
void UAnimationExecutor::update(CmObject* changed, int32_t /*hint*/) {
  if (!animation_ || changed != animation_) return;
  detach();
  animation_->invalidateTarget(true);
  finished();
}

// --- records ---

UIEventRecord::UIEventRecord(const UIEventRecord& other) : CmObject() {
  for (int i = 0; i < kUIEventCount; ++i) {
    if (!other.handlers_[i]) continue;
    // A cloned handler still points to the source's record, so the owner is set again; otherwise
    // its end would be reported to the wrong record. The copy starts with nothing running.
    handlers_[i] = static_cast<UIEventHandler*>(other.handlers_[i]->clone());
    handlers_[i]->setOwner(this);
  }
}

UIEventRecord::~UIEventRecord() {
  running_ = nullptr;
  for (UIEventHandler*& handler : handlers_) {
    skin_event_handlers::drop(handler);
    handler = nullptr;
  }
}

UIEventHandler* UIEventRecord::getHandler(int index) const {
  return skin_event_handlers::validIndex(index) ? handlers_[index] : nullptr;
}

// The caller's reference is used up in every case, also when the index is refused. A null handler
// empties the slot.
void UIEventRecord::setHandler(int index, UIEventHandler* handler) {
  if (!skin_event_handlers::validIndex(index)) {
    skin_event_handlers::drop(handler);
    return;
  }
  UIEventHandler* old = handlers_[index];
  handlers_[index] = handler;
  if (handler) handler->setOwner(this);
  if (old == handler) {
    skin_event_handlers::drop(old);  // the caller's second reference
    return;
  }
  if (old && old == running_) {
    // Cleared before the stop, so the record no longer names a handler that is about to be
    // released. The stop comes before the drop, which may free the handler.
    running_ = nullptr;
    old->stop(true);
  }
  skin_event_handlers::drop(old);
}

// The comparison keeps a late report from an earlier handler from clearing the one that has since
// started.
void UIEventRecord::handlerFinished(UIEventHandler* handler) {
  if (running_ == handler) running_ = nullptr;
}

void UIEventRecord::run(int index) {
  if (!skin_event_handlers::validIndex(index)) return;
  addRef();  // a handler may drop the view and with it this record
  if (UIEventHandler* handler = handlers_[index]) {
    // The same event fired again does not stop its own handler but executes it once more.
    if (running_ && running_ != handler) running_->stop(true);
    // Set before execute, so a handler that finishes within the call can clear it again. The extra
    // reference keeps the handler alive if its own action replaces it in the record.
    running_ = handler;
    handler->addRef();
    handler->execute();
    handler->release();
  } else if (running_) {
    // With a switch-on animation running, a mouse-over that has no handler asks it to end.
    // running_ stays set until the handler reports that it has finished.
    running_->stop(false);
  }
  release();
}

// --- the collection ---

UIEventCollection::UIEventCollection(const UIEventCollection& other)
    : CmObject(), UViewEventSink(), pointerEvents_(other.pointerEvents_) {
  // The cloned records are filed under the same view pointers as in the source; the hover state
  // starts empty.
  for (const auto& entry : other.records_)
    records_[entry.first] = static_cast<UIEventRecord*>(entry.second->clone());
}

UIEventCollection::~UIEventCollection() {
  // Only the installed collection takes itself out, so destroying a copy leaves the sink alone.
  // This comes before the records go, so handlers being destroyed no longer find this collection.
  if (UViewEventSink::get() == this) UViewEventSink::install(nullptr);
  if (skin_event_handlers::gCollection == this) skin_event_handlers::gCollection = nullptr;
  clearRecords();
}

UIEventCollection& UIEventCollection::instance() {
  static UIEventCollection collection;
  if (!skin_event_handlers::gCollection) {
    skin_event_handlers::gCollection = &collection;
    UViewEventSink::install(&collection);
  }
  return collection;
}

UIEventCollection* UIEventCollection::existing() { return skin_event_handlers::gCollection; }

void UIEventCollection::clearRecords() {
  hoveredView_ = nullptr;
  hoveredRecord_ = nullptr;
  // The records move to a local map first: releasing one may run code that comes back to the
  // collection, which must then find an empty map and not one being walked.
  auto records = std::move(records_);
  records_.clear();
  for (auto& entry : records) entry.second->release();
}

// Takes over the reference even when the view or index is refused. A null handler for a view
// without a record still makes an empty record, and fire then answers true for that view.
void UIEventCollection::setHandler(UView* view, int index, UIEventHandler* handler) {
  if (!view || !skin_event_handlers::validIndex(index)) {
    skin_event_handlers::drop(handler);
    return;
  }
  UIEventRecord*& record = records_[view];
  if (!record) record = new UIEventRecord;
  record->setHandler(index, handler);
}

void UIEventCollection::removeView(UView* view) {
  if (view == hoveredView_) {
    hoveredView_ = nullptr;
    hoveredRecord_ = nullptr;
  }
  auto found = records_.find(view);
  if (found == records_.end()) return;
  UIEventRecord* record = found->second;
  records_.erase(found);
  // mouseMoved sets the hovered record before the hovered view, so an over-handler that removes
  // its own view gets past the first test and is caught here. The record is already out of the map
  // when it is released.
  if (record == hoveredRecord_) hoveredRecord_ = nullptr;
  record->release();
}

UIEventRecord* UIEventCollection::findRecord(const UView* view) const {
  auto found = records_.find(view);
  return found == records_.end() ? nullptr : found->second;
}

// True says only that the view has a record, not that a handler exists for this event.
bool UIEventCollection::fire(UView* view, int index) {
  UIEventRecord* record = findRecord(view);
  if (!record) return false;
  record->run(index);
  return true;
}

namespace skin_event_handlers {

// A modal window is open and the event belongs to another window.
bool blockedByModal(UWindow* window) {
  UWindow* modal = UDesktop::get().getModalPlane();
  return modal && modal != window;
}

}  // namespace skin_event_handlers

// Nothing happens while the pointer stays on the same view or finds none, so the out-event waits
// until another visible view is entered.
void UIEventCollection::mouseMoved(UWindow* window, const UPoint& point) {
  if (!window || skin_event_handlers::blockedByModal(window)) return;
  UView* view = window->findView(point, true);
  if (!view || !view->isVisible() || view == hoveredView_) return;
  if (UIEventRecord* left = hoveredRecord_) {
    // Forgotten before the out-handler runs, and held by a reference, since that handler may
    // remove the record or move the hover on.
    hoveredRecord_ = nullptr;
    left->addRef();
    left->run(kUIEventMouseOut);
    left->release();
  }
  // The out-handler may have changed the records; the view is looked up afresh.
  if (UIEventRecord* entered = findRecord(view)) {
    hoveredRecord_ = entered;
    entered->run(kUIEventMouseOver);
  }
  hoveredView_ = view;
}

// Tries later subviews first and goes into each before looking at its own record, with the point
// converted at each level. A view that is hit but has no record in its branch does not end the
// search; the siblings before it get their turn. The parent's own record is not looked at, so one
// registered for the window itself is not found by a click.
UIEventRecord* UIEventCollection::deepestRecordAt(UView* parent, const UPoint& point) const {
  for (int i = parent->getSubViewCount(); i-- > 0;) {
    UView* sub = parent->getSubView(i);
    if (!sub || !sub->isVisible()) continue;
    UPoint local(point);
    sub->parentToLocal(local);
    if (!sub->hitTest(local)) continue;
    if (UIEventRecord* record = deepestRecordAt(sub, local)) return record;
    if (UIEventRecord* record = findRecord(sub)) return record;
  }
  return nullptr;
}

// Unlike mouseMoved, which takes the view under the pointer even if it has no record, this looks
// for a view that has one.
void UIEventCollection::click(UWindow* window, const UPoint& point, int index) {
  if (!window || skin_event_handlers::blockedByModal(window)) return;
  if (UIEventRecord* record = deepestRecordAt(window, point)) record->run(index);
}

void UIEventCollection::mouseDown(UWindow* window, const UPoint& point) {
  click(window, point, kUIEventMouseDown);
}

void UIEventCollection::mouseUp(UWindow* window, const UPoint& point) {
  click(window, point, kUIEventMouseUp);
}

// --- making handlers from a switch element ---

int createSwitchEventHandlers(UIDescription* description, const UISwitchElement& element, UView* view,
                              UAnimatedBitmap* picture) {
  if (!view) return 0;
  int made = 0;
  for (int index = 0; index < kUIEventCount; ++index) {
    const char* text = element.events[index].text();
    if (!text || !*text) continue;
    UIEventHandler* handler = nullptr;
    if (const char* name = skin_event_handlers::afterPrefix(text, "script:")) {
      // A "script:" text whose script is not found makes no handler; it is not tried as an
      // animation name. The script is not released here, unlike the compiled script and the
      // animation below, whose references are given back once the executor holds its own.
      if (CmObject* script = description ? description->getScript(name) : nullptr)
        handler = new UIScriptExecutor(script, view);
    } else if (const char* source = skin_event_handlers::afterPrefix(text, "inline:")) {
      if (UIScriptHost* host = UIScriptHost::get()) {
        if (CmObject* script = host->compile(source)) {
          handler = new UIScriptExecutor(script, view);
          script->release();
        }
      }
    } else if (picture && description) {
      if (UAnimation* animation = description->getAnimation(text, view, picture)) {
        handler = new UAnimationExecutor(animation, picture);
        animation->release();
      }
    }
    if (!handler) continue;
    // The reference from new passes to the record. The collection is reached only here, so an
    // element that yields no handlers does not bring it into being.
    UIEventCollection::instance().setHandler(view, index, handler);
    ++made;
  }
  return made;
}
