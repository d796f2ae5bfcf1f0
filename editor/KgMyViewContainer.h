// KgMyViewContainer: one page of the editor, its descriptors, controls and the show
// and hide actions (PageAction) that set engine parameters when the page changes.
#pragma once

#include "editor/toolkit/KgView.h"

#include <memory>
#include <vector>

class ADspParam;
class GraphicalBackground;
class GraphicalObject;
class PluginMultiPageView;
class PluginObjView;

struct PageAction {
  static constexpr int32_t kOnShow = 3, kOnHide = 4;
  ADspParam* param;  // not owned
  int32_t trigger;
};

// Rectangles that only touch do not overlap.
bool rectsOverlap(const ViewRect& a, const ViewRect& b);

class KgMyViewContainer : public KgViewContainer {
 public:
  KgMyViewContainer(const ViewRect& size, KgFrame* frame, KgBitmap* background, int32_t pageIndex);
  ~KgMyViewContainer() override;

  void setOwner(PluginMultiPageView* owner) { owner_ = owner; }
  PluginMultiPageView* owner() const { return owner_; }
  int32_t pageIndex() const { return pageIndex_; }
  GraphicalBackground* getBackground() const { return background_.get(); }
  GraphicalObject* getPageObject() const { return pageObject_.get(); }
  bool isActive() const { return active_; }

  // The views of the controls call this last; the page owns the control from here.
  void addControlView(KgView* control, PluginObjView* view);
  void addPageAction(ADspParam* param, int32_t trigger);
  std::vector<PageAction> getPageActions() const { return actions_; }
  // Runs the show (active) or hide actions when runActions; each sets its parameter to
  // 1 with code 1, clamped by the parameter.
  void setActive(bool active, bool runActions);
  // Whether the page being left may run its hide actions as this page is entered.
  bool hideActionsAllowed(const KgMyViewContainer& leaving) const;
  void setHideActionsEnabled(bool enabled) { hideActionsEnabled_ = enabled; }
  // Children overlapping rect, in child order; rectangles that only touch do not overlap.
  std::vector<KgView*> collectViewsInRect(const ViewRect& rect) const;

 private:
  PluginMultiPageView* owner_ = nullptr;
  int32_t pageIndex_;
  std::unique_ptr<GraphicalBackground> background_;
  bool active_ = false;
  std::unique_ptr<GraphicalObject> pageObject_;
  std::vector<PageAction> actions_;
  bool hideActionsEnabled_ = true;
};
