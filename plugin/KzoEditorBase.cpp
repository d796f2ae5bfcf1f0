/*
 * Gives a plug-in's editor its refusing defaults, and a second class that passes keys, wheel turns
 * and redraws to a drawing frame. Without a frame these calls take nothing and draw nothing. The
 * second class attaches itself to its effect when built, and the base destructor detaches it.
 * During long toolkit work pumpIdle gives turns to the frame, one pending paint and the host.
 */
#include "plugin/KzoEditorBase.h"

#include "plugin/KzoEffectBase.h"
#include "plugin/ThreadOle.h"

#include <windows.h>

#include <algorithm>

KzoEditorBase::~KzoEditorBase() {
  if (effect_) effect_->detachEditor(this);
}

bool KzoEditorBase::getBounds(KzoEditorRect** rect) {
  if (rect) *rect = nullptr;
  return false;
}

bool KzoEditorBase::openView(void* parent) {
  parent_ = parent;
  return false;
}

std::atomic<int32_t> KzoGuiEditorBase::knobStyle_{0};

KzoGuiEditorBase::KzoGuiEditorBase(KzoEffectBase* effect) : KzoEditorBase(effect) {
  if (effect_) effect_->attachEditor(this);
  nextIdleTime_ = readTickCount();
  ole_ = std::make_unique<ThreadOle>();
}

// A close on another thread leaves this thread's OLE alone: the making thread undoes its own.
KzoGuiEditorBase::~KzoGuiEditorBase() = default;

bool KzoGuiEditorBase::getBounds(KzoEditorRect** rect) {
  if (!rect) return false;
  *rect = &rect_;
  return true;
}

bool KzoGuiEditorBase::openView(void* parent) {
  parent_ = parent;
  return false;
}

void KzoGuiEditorBase::closeView() { parent_ = nullptr; }

void KzoGuiEditorBase::idleTurn() {
  // inIdle_ is set while pumpIdle asks the host for idle time; a host that calls back into here
  // then must not run the frame again.
  if (!inIdle_ && frame_) frame_->idle();
}

bool KzoGuiEditorBase::keyPressed(const KzoKeyPress& key) {
  bool taken = false;
  handleInput([&] { taken = frame_ && frame_->onKeyDown(key) > 0; });
  return taken;
}

bool KzoGuiEditorBase::keyReleased(const KzoKeyPress& key) {
  bool taken = false;
  handleInput([&] { taken = frame_ && frame_->onKeyUp(key) > 0; });
  return taken;
}

bool KzoGuiEditorBase::wheelTurned(float distance) {
  if (!frame_) return false;
  KzoFramePoint where = frame_->getMousePosition();
  long buttons = frame_->getMouseButtons();
  bool taken = false;
  handleInput([&] { taken = frame_->onWheel(where, distance, buttons); });
  return taken;
}

bool KzoGuiEditorBase::setKnobStyle(int32_t style) {
  knobStyle_ = style;
  return true;
}

void KzoGuiEditorBase::redrawArea(const KzoEditorRect* area) {
  if (!frame_) return;
  KzoFrameRect r;
  if (area) {
    // Edges may come swapped: left 90 and right 10 become 10 and 90.
    r.left = std::min(area->left, area->right);
    r.right = std::max(area->left, area->right);
    r.top = std::min(area->top, area->bottom);
    r.bottom = std::max(area->top, area->bottom);
  } else {
    r = frame_->getSize();
  }
  frame_->drawArea(r);
}

// Called while the toolkit tracks the mouse or runs modal work inside a host call:
// keeps the editor and the host alive at most every 100 ms.
void KzoGuiEditorBase::pumpIdle() {
  uint32_t now = readTickCount();
  // Differences, not plain comparisons, so the pump survives the tick counter wrapping.
  if (static_cast<int32_t>(now - nextIdleTime_) < 0) {
    pause(4);
    now += 4;
    // With the next turn due at 1100, a call at 1000 sleeps to 1004 and returns, as 46 is above 0;
    // a call at 1046 reaches 1050 and runs early.
    if (static_cast<int32_t>(nextIdleTime_ - 50 - now) > 0) return;
  }
  idleTurn();
  MSG msg;
  // Takes a single paint message of this thread; posted input stays queued, so no click or key is
  // dispatched from here.
  if (PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessageA(&msg);
  nextIdleTime_ = now + 100;
  inIdle_ = true;
  if (effect_) effect_->askHostIdle();
  inIdle_ = false;
}

bool KzoGuiEditorBase::announceEditStart(int32_t index) {
  // Gives false when the effect is null or not a KzoEffectBaseX.
  auto* effect = dynamic_cast<KzoEffectBaseX*>(effect_);
  return effect && effect->announceEditStart(index);
}

bool KzoGuiEditorBase::announceEditEnd(int32_t index) {
  auto* effect = dynamic_cast<KzoEffectBaseX*>(effect_);
  return effect && effect->announceEditEnd(index);
}

uint32_t KzoGuiEditorBase::readTickCount() { return GetTickCount(); }

void KzoGuiEditorBase::pause(uint32_t ms) { Sleep(ms); }
