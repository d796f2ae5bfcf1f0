// Two panel controls over other controls and compounds: CopyPasteButton (copies one
// compound's settings into a process-wide clipboard and pastes them onto another) and
// OverlayImage (a lid whose closed state keeps the controls under it from the mouse).
#pragma once

#include "editor/VtlImageControl.h"

#include <memory>
#include <vector>

class CmPreset;

class CopyPasteButton : public VtlImageControl {
 public:
  CopyPasteButton(VtlImageControlView* view, CompoundModule* compound, const ViewRect& size,
                  KgControlListener* listener, int32_t page, GraphicalImage* descriptor, KgBitmap* bitmap,
                  bool isCopy);

  void draw(KgDrawContext* context) override;
  int32_t mouseDown(ViewPoint where, MouseButtons buttons) override;
  int32_t mouseMoved(ViewPoint where, MouseButtons buttons) override;
  int32_t mouseUp(ViewPoint where, MouseButtons buttons) override;
  void setTarget(CompoundModule* target) { target_ = target; }
  CompoundModule* target() const { return target_; }

  // The clipboard takes every parameter of the compound.
  static void copy(CompoundModule& from);
  // The clipboard's values matched to the compound's parameters; nothing before a copy.
  static void paste(CompoundModule& to);

 private:
  bool isCopy_;
  CompoundModule* target_ = nullptr;
};

class CopyPasteButtonView : public VtlImageControlView {
 public:
  CopyPasteButtonView(PluginMultiPageView* root, const ViewRect& rect, CompoundModule* compound,
                      KgMyViewContainer* page, GraphicalImage* descriptor, KgBitmap* bitmap, bool isCopy);
  void createControl() override;
  void setTarget(CompoundModule* compound) override;
  CopyPasteButton* button() const { return static_cast<CopyPasteButton*>(control_); }

 private:
  bool isCopy_;
};

class OverlayImage : public KgControl, public AGraphicObj {
 public:
  // mouse: left, top, right and bottom of the area that takes clicks.
  OverlayImage(const ViewRect& size, KgControlListener* listener, KgBitmap* bitmap, int32_t page,
               const ViewRect& mouse, int32_t frameWidth, bool transparent, GraphicalImage* descriptor);
  ~OverlayImage() override;

  void draw(KgDrawContext* context) override;
  int32_t mouseDown(ViewPoint where, MouseButtons buttons) override;
  bool hitTest(ViewPoint where, MouseButtons buttons) override;
  void setOutline(bool outline) { outline_ = outline; }
  bool isOpen() const { return open_ != 0; }

 private:
  bool outline_ = false;
  GraphicalImage* descriptor_;
  std::unique_ptr<GraphicalImage> ownDescriptor_;
  int32_t open_ = 0;
  int32_t frameWidth_;
};

class OverlayView : public PluginObjView {
 public:
  // Covers the views of the page that overlap rect and not the exclusion rectangle.
  OverlayView(PluginMultiPageView* root, const ViewRect& rect, CompoundModule* compound, KgMyViewContainer* page,
              KgBitmap* bitmap, const ViewRect& mouse, int32_t frameWidth, bool transparent,
              GraphicalImage* descriptor, const ViewRect& exclusion);

  void setPosition(int32_t x, int32_t y) override;
  void createControl();
  void setCoveredMouseEnabled(bool enabled);
  void valueChanged(KgControl* control) override;
  OverlayImage* control() const { return control_; }
  const std::vector<KgView*>& covered() const { return covered_; }

 private:
  OverlayImage* control_ = nullptr;
  ViewRect rect_;
  KgBitmap* bitmap_;
  ViewRect mouse_;
  int32_t frameWidth_;
  bool transparent_;
  GraphicalImage* descriptor_;
  KgMyViewContainer* pageView_;
  std::vector<KgView*> covered_;
  ViewRect exclusion_;
};
