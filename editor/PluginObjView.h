// Views between the front panel and the engine: PluginObjView (the base of every
// parameter-bound view), PluginParamView (a knob or switch), PluginEnumParamView and
// PluginVuMeterView.
#pragma once

#include "editor/AGraphicObj.h"
#include "editor/toolkit/KgControl.h"
#include "engine/kernel/Observable.h"

#include <atomic>
#include <string>
#include <vector>

class ADspConnectable;
class ADspParam;
class CompoundModule;
class KgAnimKnobHParam;
class KgBitmap;
class KgBitmapEx;
class KgMyViewContainer;
class PluginMultiPageView;

class PluginObjView : public AGraphicObj, public Observable, public KgControlListener {
 public:
  PluginObjView(PluginMultiPageView* root, CompoundModule* compound, int32_t page);
  PluginObjView(PluginMultiPageView* root, CompoundModule* compound, ADspConnectable* param, int32_t page);
  ~PluginObjView() override;

  void setFlag(bool flag) override;
  void setPosition(int32_t x, int32_t y) override = 0;
  virtual ADspConnectable* connectableAt(int32_t index) const { return bound_[size_t(index)]; }
  // False, list unchanged, when the connectable is bound already.
  virtual bool addConnectable(ADspConnectable* c);
  virtual bool hasConnectables() const { return !bound_.empty(); }
  virtual int32_t connectableCount() const { return int32_t(bound_.size()); }

  // GUI thread: runs the engine notification a non-GUI thread left behind. True when one ran.
  bool runPendingUpdates();
  static void runPendingUpdates(const std::vector<PluginObjView*>& views);

  CompoundModule* compound() const { return compound_; }
  PluginMultiPageView* rootView() const { return root_; }

 protected:
  // The part of every view's update: on the GUI thread it runs handleUpdate now; on
  // any other thread it only records the code (the last one wins) and returns.
  void receiveUpdate(Observable* source, int code);
  // GUI thread only. source is null for a notification handed over by another thread.
  virtual void handleUpdate(Observable*, int) {}
  // Stores a changed flag and hands it to the control's graphic part (which may draw an
  // outline for it).
  void forwardFlag(bool flag, KgView* control, AGraphicObj* controlPart);
  // Records the view's place and moves its control there, once it has one.
  template <class Control>
  void placeControl(Control* control, int32_t x, int32_t y) {
    x_ = x;
    y_ = y;
    if (control) control->setPosition(x, y);
  }
  // Whether a descriptor stands at a place.
  template <class Descriptor>
  static bool standsAt(const Descriptor* d, int32_t x, int32_t y) {
    return d && d->getX() == x && d->getY() == y;
  }

  CompoundModule* compound_;
  std::vector<ADspConnectable*> bound_;
  PluginMultiPageView* root_;

 private:
  static constexpr int kNothingPending = -1;
  std::atomic<int> pending_{kNothingPending};
  unsigned long guiThread_;  // the thread that made the view, the one that owns the frame
};

class PluginParamView : public PluginObjView, public Observer {
 public:
  // The control goes on page; its background is the page background.
  PluginParamView(PluginMultiPageView* root, CompoundModule* compound, ADspParam* param, int32_t x, int32_t y,
                  KgMyViewContainer* page);
  ~PluginParamView() override;

  void setFlag(bool flag) override;
  void setPosition(int32_t x, int32_t y) override;
  void addArea(int32_t a, int32_t b, int32_t c) override;
  void valueChanged(KgControl* control) override;
  void update(Observable* source, int code) override;

  KgAnimKnobHParam* control() const { return control_; }
  ADspParam* param() const { return param_; }
  const std::string& bitmapName() const { return bitmapName_; }
  int32_t frameCount() const { return frameCount_; }

 protected:
  void handleUpdate(Observable* source, int code) override;
  void createControl(KgMyViewContainer* page);

  KgAnimKnobHParam* control_ = nullptr;
  ADspParam* param_;
  std::string bitmapName_;
  KgBitmap* strip_ = nullptr;
  int32_t frameCount_ = 0;
};

class PluginEnumParamView : public PluginParamView {
 public:
  using PluginParamView::PluginParamView;
};

class PluginVuMeterView : public PluginParamView {
 public:
  // fillsFromTop: orientation B, else A.
  PluginVuMeterView(PluginMultiPageView* root, CompoundModule* compound, ADspParam* param, int32_t x, int32_t y,
                    KgMyViewContainer* page, bool fillsFromTop);
};

// The named film strip, plain; "knob-060.bmp" (and name set to it) when that fails,
// null and zero sizes when both fail.
KgBitmapEx* loadKnobStrip(std::string& name, int32_t& frameCount, int32_t& width, int32_t& height);

// The compound whose tweak map holds the connectable's entry: the compound the owning
// module sits in, or the owning compound itself.
CompoundModule* tweakCompoundOf(const ADspConnectable* c);
