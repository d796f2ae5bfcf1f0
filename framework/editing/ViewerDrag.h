// GViewerDragFeedback: what a viewer draws while a package is dragged over it: the dotted
// outline of the dragged block at its would-be position, an optional text box above and right
// of the pointer, and the viewer's cross-hair when it follows drags.
#pragma once

#include <cstdint>

#include "framework/base/Text.h"
#include "framework/editing/DropTarget.h"
#include "framework/editing/ManipHooks.h"

class GViewer;
class UDrawPort;

class GViewerDragFeedback : public UDragFeedback {
 public:
  static constexpr int32_t kCrossHair = 0x1;  // the viewer's cross-hair follows the drag

  // The geometry of the package over the viewer (neither is kept counted; the package owns
  // the feedback). A package from this viewer takes the selection's rectangle as its drag
  // rectangle.
  GViewerDragFeedback(GViewer* viewer, UDragPack* pack);
  ~GViewerDragFeedback() override;
  GViewerDragFeedback(const GViewerDragFeedback&) = delete;
  GViewerDragFeedback& operator=(const GViewerDragFeedback&) = delete;

  void show(UDragPack* pack, UView* view) override;
  void hide(UDragPack* pack, UView* view) override;
  // Redraws the old and new places through one offscreen.
  void move(UDragPack* pack, UView* view, const UPoint& point) override;

  // The block's rectangle at the current position into rect; drawn dotted when draw is set.
  virtual void drawOutline(UDragPack* pack, URect& rect, bool draw);
  // The block's origin (view coordinates) for the pointer (screen coordinates).
  virtual void computePosition(UDragPack* pack, const UPoint& pointer, UPoint& position);

  // The text box for the feedback text at the text anchor; false when there is no text.
  bool getTextRect(URect& rect);
  void drawText(UDragPack* pack, UView* view, bool draw);
  // A port of the overlay on the view (the viewer when null), owned by the caller.
  UDrawPort* getDrawPort(UView* view);
  void erase(const URect& rect, UView* view, bool immediate);

  const UPoint& getGrabOffset() const { return grab_; }
  const UPoint& getBlockOffset() const { return block_; }
  const UPoint& getCurrentPosition() const { return current_; }
  const URect& getDrawnRect() const { return drawn_; }
  int32_t getFlags() const { return flags_; }
  void setFlags(int32_t flags) { flags_ = flags; }

 private:
  bool fromViewer(UDragPack* pack) const;
  bool movesVertically() const;
  // Takes the viewer's text for the current position into text_ (empty when none).
  bool takeFeedbackText(UDragPack* pack);
  void clipToVisible(URect& rect) const;

  GViewer* viewer_;  // not counted
  UPoint grab_;
  UPoint block_;
  UPoint current_;
  UPoint anchor_;
  URect drawn_;
  CmText text_;
  int32_t flags_ = 0;
  UOverlayDrawing overlay_;
};
