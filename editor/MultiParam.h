// MultiParamButtonView: one film-strip knob or switch that drives several engine
// parameters at once, and MultiAnimKnobHParam, its control over an enumerated first
// parameter, which shows the common value while the parameters agree.
#pragma once

#include "editor/KgAnimKnobHParam.h"
#include "editor/PluginObjView.h"

#include <string>
#include <vector>

class GraphicalImage;
class KgMyViewContainer;
class MultiParamButtonView;

struct ParamController {
  ADspParam* param;  // not owned
  float value;
};

class MultiAnimKnobHParam : public KgAnimKnobHParam {
 public:
  MultiAnimKnobHParam(CompoundModule* compound, MultiParamButtonView* view, const ViewRect& size,
                      KgControlListener* listener, int32_t frameCount, int32_t frameWidth, KgBitmap* strip,
                      PluginMultiPageView* root, int32_t x, int32_t y, int32_t page);

  void draw(KgDrawContext* context) override;
  int32_t mouseDown(ViewPoint where, MouseButtons buttons) override;
  int32_t mouseMoved(ViewPoint where, MouseButtons buttons) override;
  int32_t mouseUp(ViewPoint where, MouseButtons buttons) override;
  bool hitTest(ViewPoint where, MouseButtons buttons) override;
  // The view's mode, not the parameter's.
  int32_t mode() const override;

 private:
  MultiParamButtonView* view_;
  bool downHere_ = false;
  CompoundModule* compound_;
};

class MultiParamButtonView : public PluginObjView, public Observer {
 public:
  // descriptor null: the view makes one and lists it with the compound's multi-parameters.
  MultiParamButtonView(PluginMultiPageView* root, CompoundModule* compound, KgMyViewContainer* page, int32_t x,
                       int32_t y, GraphicalImage* descriptor);
  ~MultiParamButtonView() override;

  void setPosition(int32_t x, int32_t y) override;
  void addArea(int32_t a, int32_t b, int32_t c) override;
  ADspConnectable* connectableAt(int32_t index) const override;
  bool addConnectable(ADspConnectable* c) override;
  bool hasConnectables() const override { return !controllers_.empty(); }
  int32_t connectableCount() const override { return int32_t(controllers_.size()); }
  void valueChanged(KgControl* control) override;
  void update(Observable* source, int code) override;
  void setTooltip(const std::string& text) { tooltip_ = text; }

  KgAnimKnobHParam* control() const { return control_; }
  ADspParam* primary() const { return primary_; }
  int32_t mode() const { return mode_; }
  const std::string& bitmapName() const { return bitmapName_; }
  // The common normalised value of the bound parameters; false while they differ.
  bool commonValue(float& out) const;

 protected:
  void handleUpdate(Observable* source, int code) override;

 private:
  void buildControl();

  KgAnimKnobHParam* control_ = nullptr;
  std::vector<ParamController> controllers_;
  std::string bitmapName_;
  std::string tooltip_;
  KgBitmap* bitmap_ = nullptr;
  int32_t frameCount_ = 0;
  GraphicalImage* descriptor_;
  ADspParam* primary_ = nullptr;
  int32_t mode_;
  KgMyViewContainer* pageView_;
};
