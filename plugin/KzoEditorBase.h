// Editor side of the Kzo contract: KzoEditorBase (what the dispatcher calls),
// KzoFrame (what the editor base needs of the toolkit's frame), KZOGUIEditorInterface
// (what the toolkit calls back) and KzoGuiEditorBase with the idle pump.
#pragma once

#include "plugin/KzoContract.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class KzoEffectBase;
class SystemEntries;
class ThreadOle;

class KzoEditorBase {
 public:
  explicit KzoEditorBase(KzoEffectBase* effect) : effect_(effect) {}
  virtual ~KzoEditorBase();

  KzoEditorBase(const KzoEditorBase&) = delete;
  KzoEditorBase& operator=(const KzoEditorBase&) = delete;

  virtual KzoEffectBase* getEffect() { return effect_; }
  virtual bool getBounds(KzoEditorRect** rect);
  virtual bool openView(void* parent);
  virtual void closeView() { parent_ = nullptr; }
  virtual bool isViewOpen() { return parent_ != nullptr; }
  virtual void idleTurn() {}
  virtual bool keyPressed(const KzoKeyPress& /*key*/) { return false; }
  virtual bool keyReleased(const KzoKeyPress& /*key*/) { return false; }
  virtual bool wheelTurned(float /*distance*/) { return false; }
  virtual bool setKnobStyle(int32_t /*style*/) { return false; }

 protected:
  KzoEffectBase* effect_;
  void* parent_ = nullptr;  // the host's window (HWND) while open
};

struct KzoFramePoint {
  int x = 0;
  int y = 0;
};

struct KzoFrameRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// The toolkit's frame as the editor base drives it; the editor GUI's KgFrame
// implements it.
class KzoFrame {
 public:
  virtual ~KzoFrame() = default;
  virtual void idle() = 0;
  virtual int onKeyDown(const KzoKeyPress& key) = 0;  // > 0: handled
  virtual int onKeyUp(const KzoKeyPress& key) = 0;
  virtual bool onWheel(const KzoFramePoint& where, float distance, long buttons) = 0;
  virtual KzoFramePoint getMousePosition() = 0;  // in frame coordinates
  virtual long getMouseButtons() = 0;
  virtual KzoFrameRect getSize() = 0;
  // Draws the area into a drawing context of the frame (its offscreen one when it
  // has one) and releases that context.
  virtual void drawArea(const KzoFrameRect& area) = 0;
};

class KZOGUIEditorInterface {
 public:
  virtual void pumpIdle() = 0;
  virtual int32_t getKnobStyle() = 0;
  virtual bool announceEditStart(int32_t index) = 0;
  virtual bool announceEditEnd(int32_t index) = 0;
  // A user's input the frame handles (a click, a release, a drag step, the wheel, a key, a
  // drop), on the editor's thread: input() handles it, and what the controls write then may
  // ask for loads.
  virtual void handleInput(const std::function<void()>& input) { input(); }
  // What the system's calls into the editor's windows and timers enter through (the
  // instance's; null: none), shared with windows that may outlive it on their threads.
  virtual std::shared_ptr<SystemEntries> systemEntries() { return nullptr; }
  virtual ~KZOGUIEditorInterface() = default;
};

class KzoGuiEditorBase : public KzoEditorBase, public KZOGUIEditorInterface {
 public:
  explicit KzoGuiEditorBase(KzoEffectBase* effect);
  ~KzoGuiEditorBase() override;

  bool getBounds(KzoEditorRect** rect) override;
  bool openView(void* parent) override;
  void closeView() override;
  void idleTurn() override;
  bool keyPressed(const KzoKeyPress& key) override;
  bool keyReleased(const KzoKeyPress& key) override;
  bool wheelTurned(float distance) override;
  bool setKnobStyle(int32_t style) override;
  virtual void reservedOperation(int32_t /*a*/, int32_t /*b*/) {}
  // Redraws the area (corners in any order), or the whole frame when null.
  virtual void redrawArea(const KzoEditorRect* area);

  void pumpIdle() override;
  int32_t getKnobStyle() override { return knobStyle_.load(std::memory_order_relaxed); }
  bool announceEditStart(int32_t index) override;
  bool announceEditEnd(int32_t index) override;

  KzoFrame* getFrame() const { return frame_; }
  uint32_t getNextIdleTime() const { return nextIdleTime_; }
  static int32_t knobStyle() { return knobStyle_.load(std::memory_order_relaxed); }

 protected:
  // The idle pump's clock: the system tick counter in milliseconds, and a pause.
  virtual uint32_t readTickCount();
  virtual void pause(uint32_t ms);

  KzoFrame* frame_ = nullptr;  // made and owned by the derived editor's openView
  KzoEditorRect rect_{};
  uint32_t nextIdleTime_ = 0;
  bool inIdle_ = false;

 private:
  // OLE for the thread that makes the editor, undone on that thread.
  std::unique_ptr<ThreadOle> ole_;
  static std::atomic<int32_t> knobStyle_;  // every editor's, made on any thread
};
