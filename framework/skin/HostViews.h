// Host views for components: UHostView, a framework view into which a component plugs its own
// view object (drawn through the drawing interface, given every event of the view), and
// UHostPolygon, a polygon a component fills and draws. Components create both by class id
// through the host class registry; the interfaces below are the contract between them.
#pragma once

#include <cstdint>

#include "framework/base/Object.h"
#include "framework/base/Uid.h"
#include "framework/skin/PlugInterfaces.h"
#include "framework/views/DrawDevice.h"
#include "framework/views/View.h"

class UDrawPort;

// A point as it crosses the interfaces.
struct FHostPoint {
  int32_t x;
  int32_t y;
};
static_assert(sizeof(FHostPoint) == 8, "two 32-bit coordinates");

// Colours cross as 0x00RRGGBB. Object arguments (font, bitmap, polygon) are any interface of a
// framework object; one of another class is ignored. Nothing here keeps a reference to them.
class FHostDrawing : public FUnknown {
 public:
  static constexpr FUID kIid{0x16F6C1B5, 0x6D8948E9, 0xAAF45D33, 0xB5EE82F2};
  virtual FResult FW_COMCALL setPen(uint32_t colour, int32_t width, float alpha) = 0;
  virtual FResult FW_COMCALL setBrush(uint32_t colour, float alpha) = 0;
  // An empty or unknown face starts from the port's current font.
  virtual FResult FW_COMCALL setFont(const char* face, int32_t size, int32_t style, float scale) = 0;
  virtual FResult FW_COMCALL setFontObject(FUnknown* font) = 0;
  virtual FResult FW_COMCALL setTextColor(uint32_t colour) = 0;
  virtual FResult FW_COMCALL drawLine(const FHostPoint* from, const FHostPoint* to) = 0;
  // mode 0 frame, 1 fill, 2 fill then frame; another mode draws nothing and answers mode - 2.
  virtual FResult FW_COMCALL drawRect(const FPlugRect* rect, int32_t mode) = 0;
  virtual FResult FW_COMCALL drawEllipse(const FPlugRect* rect, int32_t mode) = 0;
  virtual FResult FW_COMCALL drawPolygon(FUnknown* polygon, int32_t mode) = 0;
  virtual FResult FW_COMCALL drawPolyline(FUnknown* polygon) = 0;
  virtual FResult FW_COMCALL drawText(const char* text, const FPlugRect* rect, int32_t alignment,
                                      int32_t margin) = 0;
  // The width is written and answered.
  virtual FResult FW_COMCALL getTextWidth(const char* text, int32_t* width) = 0;
  virtual FResult FW_COMCALL drawBitmapRect(FUnknown* bitmap, const FPlugRect* source,
                                            const FPlugRect* destination) = 0;
  virtual FResult FW_COMCALL drawBitmap(FUnknown* bitmap, const FHostPoint* point) = 0;
  virtual FResult FW_COMCALL setClipRect(const FPlugRect* rect) = 0;
  virtual FResult FW_COMCALL getClipRect(FPlugRect* rect) = 0;
  virtual FResult FW_COMCALL scrollRect(const FPlugRect* rect, const FHostPoint* offset) = 0;
  virtual FResult FW_COMCALL drawBitmapAlpha(FUnknown* bitmap, const FPlugRect* source,
                                             const FPlugRect* destination, int32_t alpha) = 0;

 protected:
  ~FHostDrawing() = default;
};

// What the host calls on the object a component plugs in (besides the plug-view interfaces it
// is queried for).
class FHostedView : public FUnknown {
 public:
  // drawing: lent for the call only.
  virtual FResult FW_COMCALL draw(FHostDrawing* drawing, const FPlugRect* update) = 0;
  // 0 when handled.
  virtual FResult FW_COMCALL mouseDown(int32_t x, int32_t y, int32_t buttons) = 0;

 protected:
  ~FHostedView() = default;
};

class FHostScheme : public FUnknown {
 public:
  static constexpr FUID kIid{0xA142ACAC, 0xFCE644C3, 0x9771DD29, 0x5901F67F};
  // 0 when the scheme has the colour, else 1.
  virtual FResult FW_COMCALL getColor(const char* name, uint32_t* colour) = 0;
  // 1 for a name that is no metric name, else 0.
  virtual FResult FW_COMCALL getMetric(const char* name, int32_t* value) = 0;
  // 1 and null for a name that is no font name, else 0 and the scheme's font (no reference).
  virtual FResult FW_COMCALL getFont(const char* name, FUnknown** font) = 0;

 protected:
  ~FHostScheme() = default;
};

class FHostFrame : public FUnknown {
 public:
  static constexpr FUID kIid{0xFE89F65F, 0xC2784099, 0xAD9C9424, 0xA61BC938};  // also the class id
  // Holds view with one reference (null releases the one held).
  virtual FResult FW_COMCALL setPlugView(FHostedView* view) = 0;
  // null: the whole view.
  virtual FResult FW_COMCALL invalidate(const FPlugRect* rect) = 0;
  virtual FResult FW_COMCALL update(const FPlugRect* rect) = 0;
  // 1 left, 2 middle, 4 right; also answered.
  virtual FResult FW_COMCALL getMouseButtons(int16_t* buttons) = 0;
  virtual FResult FW_COMCALL getMousePosition(int32_t* x, int32_t* y) = 0;
  // No reference added.
  virtual FResult FW_COMCALL getSchemeInterface(FHostScheme** scheme) = 0;

 protected:
  ~FHostFrame() = default;
};

class FHostCoordinates : public FUnknown {
 public:
  static constexpr FUID kIid{0xD47F0778, 0x0AAA4C74, 0x897CA808, 0xAC43B590};
  virtual FResult FW_COMCALL localToWindow(FHostPoint* point) = 0;
  virtual FResult FW_COMCALL localToScreen(FHostPoint* point) = 0;

 protected:
  ~FHostCoordinates() = default;
};

class FHostPolygon : public FUnknown {
 public:
  static constexpr FUID kIid{0x5C208435, 0xB7864DC6, 0xBD23ED67, 0x324F04E1};  // also the class id
  virtual FResult FW_COMCALL addPoint(const FHostPoint* point) = 0;
  virtual FResult FW_COMCALL clear() = 0;

 protected:
  ~FHostPolygon() = default;
};

class UHostView : public UView, public FHostFrame, public FHostCoordinates, public FHostScheme {
  CM_CLASS(UHostView, UView)
 public:
  UHostView();
  // Frame and flags as UView; no component view.
  UHostView(const UHostView& other);
  ~UHostView() override;  // releases the component view
  UHostView& operator=(const UHostView&) = delete;
  CmObject* clone() const override { return new UHostView(*this); }

  // The frame, coordinate and scheme ids (one reference); the rest as UView.
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  uint32_t FW_COMCALL addRefThunk() override { return CmObject::addRefThunk(); }
  uint32_t FW_COMCALL releaseThunk() override { return CmObject::releaseThunk(); }

  FResult FW_COMCALL setPlugView(FHostedView* view) override;
  FResult FW_COMCALL invalidate(const FPlugRect* rect) override;
  FResult FW_COMCALL update(const FPlugRect* rect) override;
  FResult FW_COMCALL getMouseButtons(int16_t* buttons) override;
  FResult FW_COMCALL getMousePosition(int32_t* x, int32_t* y) override;
  FResult FW_COMCALL getSchemeInterface(FHostScheme** scheme) override;
  FResult FW_COMCALL localToWindow(FHostPoint* point) override;
  FResult FW_COMCALL localToScreen(FHostPoint* point) override;
  FResult FW_COMCALL getColor(const char* name, uint32_t* colour) override;
  FResult FW_COMCALL getMetric(const char* name, int32_t* value) override;
  FResult FW_COMCALL getFont(const char* name, FUnknown** font) override;

  bool draw(const URect& updateRect) override;
  bool update(const URect& rect) override;
  bool onMouseDown(const UPoint& point) override;
  bool onKeyDown(const UKeyCode& key) override;
  bool onKeyUp(const UKeyCode& key) override;
  void focusGained() override;
  void focusLost() override;
  void onIdle(uint32_t ticks) override;
  void resizeSubViews(const URect& oldBounds) override;
  bool attachedToWindow(UView* parent) override;
  bool detachedFromWindow(UView* parent) override;
  int notify(FMessage& message) override;

  using UView::invalidate;
  using UView::localToScreen;
  using UView::localToWindow;
  using UView::update;

  FHostedView* getPlugView() const { return view_; }  // borrowed

  // Scheme name tables: the index of the name, or -1.
  static int metricIndex(const char* name);
  static int fontIndex(const char* name);

 private:
  // The component view's plug-view interface of that id (one reference), or null.
  template <class Interface>
  Interface* queryView() const;
  void tellFocus(bool gained);

  FHostedView* view_ = nullptr;  // one reference
};

class UHostPolygon : public CmObject, public FHostPolygon {
  CM_CLASS(UHostPolygon, CmObject)
 public:
  UHostPolygon() : polygon_(48) {}
  UHostPolygon(const UHostPolygon& other) : CmObject(other), FHostPolygon(), polygon_(other.polygon_) {}
  CmObject* clone() const override { return new UHostPolygon(*this); }

  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  uint32_t FW_COMCALL addRefThunk() override { return CmObject::addRefThunk(); }
  uint32_t FW_COMCALL releaseThunk() override { return CmObject::releaseThunk(); }
  FResult FW_COMCALL addPoint(const FHostPoint* point) override;
  FResult FW_COMCALL clear() override;

  const UPolygon& getPolygon() const { return polygon_; }

 private:
  UPolygon polygon_;
};

// The drawing interface over a port (not counted) for one draw call; the caller releases it.
FHostDrawing* createHostDrawing(UDrawPort* port);

// Registers both classes by their class ids (run among the deferred registrations).
void registerHostViewClasses();
