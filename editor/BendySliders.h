// Bendy sliders: BendySlider (chooses one segment of a row, from the upper or the
// lower halves), SpecialBendySlider (opens a menu of a genre group per segment) and
// BendySliderView (the pair, bound to engine parameters, optionally linked).
#pragma once

#include "editor/AGraphicObj.h"
#include "editor/PluginObjView.h"
#include "editor/TextTables.h"
#include "editor/toolkit/KgControl.h"

#include <memory>
#include <string>
#include <vector>

class ADspModule;
class ADspParam;
class BendySliderView;
class GraphicalBendySlider;
class GraphicalBendySliderContainer;
class GraphicalObject;

class BendySlider : public KgControl, public AGraphicObj {
 public:
  BendySlider(const ViewRect& size, KgControlListener* listener, int32_t tag, int32_t page, KgBitmap* background,
              bool upper, void* ownerData, GraphicalBendySlider* segments, BendySliderView* view);

  void draw(KgDrawContext* context) override;
  int32_t mouseDown(ViewPoint where, MouseButtons buttons) override;
  int32_t mouseUp(ViewPoint where, MouseButtons buttons) override;
  int32_t mouseMoved(ViewPoint where, MouseButtons buttons) override;
  bool hitTest(ViewPoint where, MouseButtons buttons) override;

  // The last segment whose mouse area's first two numbers hold x, -1 for none.
  int32_t segmentAt(ViewPoint where) const;
  void setOutline(bool outline);
  bool outline() const { return outline_; }
  bool isUpper() const { return upper_; }
  BendySlider* partner() const { return partner_; }
  void setPartner(BendySlider* partner) { partner_ = partner; }
  GraphicalObject* segmentObject(int32_t index) const;
  int32_t segmentCount() const;
  int32_t current() const { return current_; }
  void setCurrent(int32_t segment) { current_ = segment; }
  BendySliderView* view() const { return view_; }
  // The film strip's frame count (from its name).
  void setFrameCount(int32_t count) { frameCount_ = count; }

 protected:
  // The segment under the point becomes current (the partner's too when linked).
  void select(ViewPoint where);

  void* ownerData_;
  int32_t current_ = 0;
  BendySliderView* view_;
  bool outline_ = false;
  bool upper_;
  bool dragging_ = false;
  BendySlider* partner_ = nullptr;
  GraphicalBendySlider* segments_;
  int32_t lastDrawn_ = 0;
  int32_t frameCount_ = 0;
};

class SpecialBendySlider : public BendySlider {
 public:
  SpecialBendySlider(ADspModule* module, const ViewRect& size, KgControlListener* listener, int32_t tag,
                     int32_t page, KgBitmap* background, bool upper, void* ownerData,
                     GraphicalBendySlider* segments, BendySliderView* view);

  // Opens the segment's group of names at the release point.
  int32_t mouseUp(ViewPoint where, MouseButtons buttons) override;

  std::vector<GenreGroup> nameGroups() const { return groups_; }
  void setNameGroups(const std::vector<GenreGroup>& groups) { groups_ = groups; }
  const std::vector<GenreGroup>& groups() const { return groups_; }

 private:
  std::vector<GenreGroup> groups_;
  ADspModule* module_;
};

class BendySliderView : public PluginObjView, public Observer {
 public:
  static constexpr const char* kUpperDefault = "Private/UpSlider-054.bmp";
  static constexpr const char* kLowerDefault = "Private/DownSlider-054.bmp";
  static constexpr int32_t kUpperMode = 2, kLowerMode = 1;

  BendySliderView(PluginMultiPageView* root, CompoundModule* compound, KgMyViewContainer* page, bool special);
  ~BendySliderView() override;

  void setFlag(bool flag) override;
  void setPosition(int32_t x, int32_t y) override;

  void createControls(GraphicalBendySliderContainer* container);
  // Mode 2: the upper slider's parameters; any other mode: the lower slider's. A name
  // with "Linked" in it becomes the link parameter and is bound to neither.
  void bindParameter(int32_t mode, ADspParam* param);
  void updateSlider(ADspParam* param, bool upper);
  void setNameGroups(const std::vector<GenreGroup>& groups);
  void setSliderTooltip(const std::string& text, bool upper);
  // A container with count segments from x start to x end on a page, and the link button.
  std::unique_ptr<GraphicalBendySliderContainer> makeDescriptor(int32_t page, int32_t count, int32_t xStart,
                                                                int32_t y, int32_t xEnd, int32_t linkX,
                                                                int32_t linkY, int32_t segmentWidth,
                                                                int32_t segmentHeight, const std::string& upperImage,
                                                                const std::string& lowerImage) const;

  void valueChanged(KgControl* control) override;
  void update(Observable* source, int code) override;

  BendySlider* slider(bool upper) const { return upper ? upper_ : lower_; }
  bool isLinked() const;
  bool isSpecial() const { return special_; }
  ADspParam* firstParameter(bool upper) const;
  bool hasParameters(bool upper) const { return !(upper ? upperParams_ : lowerParams_).empty(); }
  const std::vector<ADspParam*>& parameters(bool upper) const { return upper ? upperParams_ : lowerParams_; }
  ADspParam* linkParameter() const { return link_; }

 protected:
  void handleUpdate(Observable* source, int code) override;

 private:
  void recordPlace(ADspParam* param, int32_t mode);
  void setIndex(bool upper, int32_t index);
  void setText(bool upper, const std::string& text);

  BendySlider* upper_ = nullptr;
  BendySlider* lower_ = nullptr;
  std::vector<ADspParam*> upperParams_;
  std::vector<ADspParam*> lowerParams_;
  GraphicalBendySliderContainer* container_ = nullptr;
  bool special_;
  ADspParam* link_ = nullptr;
  KgMyViewContainer* pageView_;
};
