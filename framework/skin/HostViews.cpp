/*
 * Lets a component put its own view object inside a framework view. UHostView keeps one counted
 * reference to that object and passes on drawing, mouse, key, focus, idle, wheel, size and window
 * events, asking it for a plug-view interface around each call where one is needed. In the other
 * direction it serves the component as frame, coordinate converter and scheme lookup. For each
 * draw a short-lived HostDrawing translates interface calls into calls on a UDrawPort. Components
 * get both classes through makers that registerHostViewClasses enters under the interface ids.
 */
#include "framework/skin/HostViews.h"

#include <cstring>

#include "framework/base/HostClassRegistry.h"
#include "framework/base/MetaClass.h"
#include "framework/base/OwnInterface.h"
#include "framework/io/Message.h"
#include "framework/skin/FontTable.h"
#include "framework/views/Bitmap.h"
#include "framework/views/Brushes.h"
#include "framework/views/Colors.h"
#include "framework/views/Controller.h"
#include "framework/views/DrawPort.h"
#include "framework/views/KeyCode.h"
#include "framework/views/Scheme.h"
#include "framework/views/Window.h"

CM_REGISTER_CLASS(UHostView, UView, 0);
CM_REGISTER_CLASS(UHostPolygon, CmObject, 0);

namespace host_views_impl {

// As a signed 32-bit result this is -2147024809. Several calls below answer it for a null pointer
// argument, while an object of the wrong class gives kResultFalse.
constexpr FResult kHostViewBadArgument = int32_t(0x80070057u);  // E_INVALIDARG

// The position of a name is the index handed to the scheme, so the order must match the scheme's
// metric numbering: "margin" is 0 and "tabwidth" is 13. Moving an entry makes getMetric return
// another metric's value.
const char* const kMetricNames[] = {
    "margin",          "buttonheight",   "buttonwidth",       "datafieldheight",
    "datafieldwidth",  "datafieldborder", "scrollbarwidth",   "listrowheight",
    "radiobuttonheight", "checkboxheight", "texteditframe",   "listboxframe",
    "tabheight",       "tabwidth",       "taboverlap",        "columnheaderheight"};
// Ordered by the scheme's font index in the same way: "message" is 0 and "list" is 9.
const char* const kFontNames[] = {"message",   "label",       "smalllabel", "tinylabel", "data",
                                  "smalldata", "largedata",   "monospaced", "smallmonospaced",
                                  "list",      "tab",         "column",     "songpos",
                                  "smallsongpos"};
// These two checks catch an added or removed name at build time, but not two names in the wrong
// order.
static_assert(sizeof kMetricNames / sizeof kMetricNames[0] == UScheme::kMetricCount, "metrics");
static_assert(sizeof kFontNames / sizeof kFontNames[0] == UScheme::kFontCount, "fonts");

// N is taken from the table itself, so no separate length can go stale. The match is exact and
// case-sensitive: "Margin" finds nothing and gives -1.
template <size_t N>
int hostViewNameIndex(const char* const (&names)[N], const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < N; ++i)
    if (std::strcmp(names[i], name) == 0) return int(i);
  return -1;
}

URect hostViewRect(const FPlugRect& r) { return URect(r.left, r.top, r.right, r.bottom); }
FPlugRect plugRectOf(const URect& r) { return FPlugRect{r.left, r.top, r.right, r.bottom}; }

// The framework object behind an interface when it is of that class (borrowed), else null.
CmObject* hostObjectOfClass(FUnknown* object, const char* className) {
  if (!object) return nullptr;
  // The answer is cast straight from void* to CmObject*, so the object must hand out its CmObject
  // address here, not that of another base. Nothing is released afterwards, since the pointer
  // counts as borrowed.
  void* found = nullptr;
  if (object->queryInterface(FUID(), &found) != kResultOk || !found) return nullptr;
  auto* framework = static_cast<CmObject*>(found);
  return framework->isKindOf(className) ? framework : nullptr;
}

// The drawing interface over one port; lives for one draw call.
class HostDrawing final : public CmObject, public FHostDrawing {
 public:
  explicit HostDrawing(UDrawPort* port) : port_(port) {}

  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override {
    return answerOwnInterface<FHostDrawing>(*this, this, id, object);
  }
  // Counting through the drawing interface is routed to CmObject's own count, so a reference taken
  // through either base keeps the same object alive.
  uint32_t FW_COMCALL addRefThunk() override { return CmObject::addRefThunk(); }
  uint32_t FW_COMCALL releaseThunk() override { return CmObject::releaseThunk(); }

  FResult FW_COMCALL setPen(uint32_t colour, int32_t width, float alpha) override {
    UPen pen(UColor::UColorFromRGB(colour));
    pen.width = width;
    pen.alpha = alpha;
    port_->setPen(pen);
    return kResultOk;
  }
  FResult FW_COMCALL setBrush(uint32_t colour, float alpha) override {
    UBrush brush(UColor::UColorFromRGB(colour));
    brush.alpha = alpha;
    port_->setBrush(brush);
    return kResultOk;
  }
  // Face, family, text mode and colour come from a base font; size, style and scale come from the
  // arguments. The base is the table's font for the face, else the port's current font, else
  // nothing, which leaves family 0 and no face. With a table font the text colour becomes that
  // font's colour, so setTextColor has to follow setFont to take effect.
  FResult FW_COMCALL setFont(const char* face, int32_t size, int32_t style, float scale) override {
    const UFont* base = nullptr;
    UFontTable* table = face && *face ? UFontTable::getInstance() : nullptr;
    if (table) base = table->findFont(face);
    if (!base) base = port_->getFont();
    UFont font = base ? UFont(base->getFamilyWord(), base->getFace(), size, style,
                              base->getTextMode(), scale)
                      : UFont(0, nullptr, size, style, 0, scale);
    if (base) font.setColor(base->getColor());
    port_->setFont(font);
    return kResultOk;
  }
  FResult FW_COMCALL setFontObject(FUnknown* object) override {
    CmObject* font = hostObjectOfClass(object, "UFont");
    if (!font) return kResultFalse;
    port_->setFont(*static_cast<UFont*>(font));
    return kResultOk;
  }
  // The text colour is part of the font, so the current font is copied, recoloured and set again.
  // A port without a font gets a default one with this colour.
  FResult FW_COMCALL setTextColor(uint32_t colour) override {
    UFont* current = port_->getFont();
    UFont font = current ? UFont(*current) : UFont();
    font.setColor(UColor::UColorFromRGB(colour));
    port_->setFont(font);
    return kResultOk;
  }
  FResult FW_COMCALL drawLine(const FHostPoint* from, const FHostPoint* to) override {
    if (!from || !to) return kHostViewBadArgument;
    port_->moveTo(UPoint(from->x, from->y));
    port_->lineTo(UPoint(to->x, to->y));
    return kResultOk;
  }
  FResult FW_COMCALL drawRect(const FPlugRect* rect, int32_t mode) override {
    if (!rect) return kHostViewBadArgument;
    const URect r = hostViewRect(*rect);
    return inModes(mode, [&] { port_->frameRect(r); }, [&] { port_->fillRect(r); });
  }
  FResult FW_COMCALL drawEllipse(const FPlugRect* rect, int32_t mode) override {
    if (!rect) return kHostViewBadArgument;
    const URect r = hostViewRect(*rect);
    return inModes(mode, [&] { port_->frameEllipse(r); }, [&] { port_->fillEllipse(r); });
  }
  FResult FW_COMCALL drawPolygon(FUnknown* object, int32_t mode) override {
    CmObject* polygon = hostObjectOfClass(object, "UHostPolygon");
    if (!polygon) return kResultFalse;
    const UPolygon& points = static_cast<UHostPolygon*>(polygon)->getPolygon();
    return inModes(mode, [&] { port_->framePolygon(points); }, [&] { port_->fillPolygon(points); });
  }
  FResult FW_COMCALL drawPolyline(FUnknown* object) override {
    CmObject* polygon = hostObjectOfClass(object, "UHostPolygon");
    if (!polygon) return kResultFalse;
    port_->drawPolyline(static_cast<UHostPolygon*>(polygon)->getPolygon());
    return kResultOk;
  }
  FResult FW_COMCALL drawText(const char* text, const FPlugRect* rect, int32_t alignment,
                              int32_t margin) override {
    if (!text || !rect) return kHostViewBadArgument;
    port_->drawStringInRect(text, hostViewRect(*rect), alignment, margin);
    return kResultOk;
  }
  // The return value is the width itself and not a status. A null text measures 0.
  FResult FW_COMCALL getTextWidth(const char* text, int32_t* width) override {
    const int32_t measured = text ? port_->getStringWidth(text) : 0;
    if (width) *width = measured;
    return measured;
  }
  FResult FW_COMCALL drawBitmapRect(FUnknown* object, const FPlugRect* source,
                                    const FPlugRect* destination) override {
    UBitmap* bitmap = bitmapOf(object);
    if (!bitmap || !source || !destination) return kResultFalse;
    port_->drawBitmap(bitmap, hostViewRect(*source), hostViewRect(*destination), 3);
    return kResultOk;
  }
  FResult FW_COMCALL drawBitmap(FUnknown* object, const FHostPoint* point) override {
    UBitmap* bitmap = bitmapOf(object);
    if (!bitmap || !point) return kResultFalse;
    port_->drawBitmapAt(bitmap, UPoint(point->x, point->y), 0);
    return kResultOk;
  }
  FResult FW_COMCALL setClipRect(const FPlugRect* rect) override {
    if (!rect) return kHostViewBadArgument;
    port_->setClipRect(hostViewRect(*rect));
    return kResultOk;
  }
  FResult FW_COMCALL getClipRect(FPlugRect* rect) override {
    if (!rect) return kHostViewBadArgument;
    URect clip;
    port_->getClipRect(clip);
    *rect = plugRectOf(clip);
    return kResultOk;
  }
  FResult FW_COMCALL scrollRect(const FPlugRect* rect, const FHostPoint* offset) override {
    if (!rect || !offset) return kHostViewBadArgument;
    port_->scrollRect(hostViewRect(*rect), UPoint(offset->x, offset->y));
    return kResultOk;
  }
  FResult FW_COMCALL drawBitmapAlpha(FUnknown* object, const FPlugRect* source,
                                     const FPlugRect* destination, int32_t alpha) override {
    UBitmap* bitmap = bitmapOf(object);
    if (!bitmap || !source || !destination) return kResultFalse;
    port_->drawBitmapAlpha(bitmap, hostViewRect(*source), hostViewRect(*destination), alpha, 6);
    return kResultOk;
  }

 private:
  static UBitmap* bitmapOf(FUnknown* object) {
    return static_cast<UBitmap*>(hostObjectOfClass(object, "UBitmap"));
  }
  // mode 0 frames, 1 fills, 2 fills then frames; others draw nothing and answer mode - 2.
  template <typename Frame, typename Fill>
  static FResult inModes(int32_t mode, Frame frame, Fill fill) {
    // Mode 5 draws nothing and returns 3; mode -1 returns -3. In mode 2 both tests below pass, and
    // the fill runs first so that it can't cover the outline.
    if (mode < 0 || mode > 2) return mode - 2;
    if (mode != 0) fill();
    if (mode != 1) frame();
    return kResultOk;
  }

  UDrawPort* port_;  // not counted
};

// UHostView inherits FUnknown through several interfaces, so a direct conversion would be
// ambiguous. The cast picks the FHostFrame one, which matches the id the class is registered
// under.
FUnknown* makeHostView() { return static_cast<FHostFrame*>(new UHostView()); }
FUnknown* makeHostPolygon() { return static_cast<FHostPolygon*>(new UHostPolygon()); }

}  // namespace host_views_impl

using namespace host_views_impl;

FHostDrawing* createHostDrawing(UDrawPort* port) { return new HostDrawing(port); }

void registerHostViewClasses() {
  registerClass(FHostFrame::kIid, &makeHostView);
  registerClass(FHostPolygon::kIid, &makeHostPolygon);
}

// UHostView -------------------------------------------------------------------------------------

UHostView::UHostView() { setFlag(kRightClicks, true); }

UHostView::UHostView(const UHostView& other)
    : UView(other), FHostFrame(), FHostCoordinates(), FHostScheme() {}

// Dropping the view through setPlugView also turns idle calls off. A virtual call in a destructor
// runs this class's own version, and with no view held it returns at once.
UHostView::~UHostView() { setPlugView(nullptr); }

// Each interface sits at its own address inside the object, so the cast must come before the
// pointer is stored as void*. A null object pointer or another id is left to UView.
FResult FW_COMCALL UHostView::queryInterface(const FUID& id, void** object) {
  void* face = nullptr;
  if (id == FHostFrame::kIid) face = static_cast<FHostFrame*>(this);
  if (id == FHostCoordinates::kIid) face = static_cast<FHostCoordinates*>(this);
  if (id == FHostScheme::kIid) face = static_cast<FHostScheme*>(this);
  if (object && face) {
    addRef();
    *object = face;
    return kResultOk;
  }
  return UView::queryInterface(id, object);
}

// A successful query adds a reference, so each caller below releases the result after its call.
// Null means there is no component view or it lacks that interface; callers then skip the event or
// report it unhandled.
template <class Interface>
Interface* UHostView::queryView() const {
  if (!view_) return nullptr;
  void* found = nullptr;
  if (view_->queryInterface(Interface::kInterfaceId, &found) != kResultOk) return nullptr;
  return static_cast<Interface*>(found);
}

// The new view is counted before the old one is released, in case releasing the old one would
// otherwise destroy the new. A view with FPlugView2 then dictates the frame: a size of {0, 0, 200,
// 100} makes the host view 200 by 100. A view without it leaves the frame as it was. attached()
// isn't sent from here but from attachedToWindow, so plug the view in before the host view joins a
// window.
FResult FW_COMCALL UHostView::setPlugView(FHostedView* view) {
  if (view == view_) return kResultOk;
  if (view) view->addRefThunk();
  if (view_) view_->releaseThunk();
  view_ = view;
  // Idle ticks are wanted only while there is a component view to receive them.
  setIdleEnabled(view_ != nullptr);
  if (FPlugView2* sized = queryView<FPlugView2>()) {
    // Starts at zero, so a view that doesn't fill it in gives an empty frame rather than random
    // numbers.
    FPlugRect size{0, 0, 0, 0};
    sized->getSize(&size);
    sized->releaseThunk();
    setFrameRect(hostViewRect(size), false);
    resetBounds();
  }
  return kResultOk;
}

FResult FW_COMCALL UHostView::invalidate(const FPlugRect* rect) {
  if (rect) {
    invalidateRect(hostViewRect(*rect));
  } else {
    UView::invalidate();
  }
  return kResultOk;
}

FResult FW_COMCALL UHostView::update(const FPlugRect* rect) {
  URect area;
  if (rect) {
    area = hostViewRect(*rect);
  } else {
    getSizeRect(area);
  }
  // Picks the URect overload, which paints immediately, unlike invalidate, which only marks the
  // area.
  update(area);
  return kResultOk;
}

FResult FW_COMCALL UHostView::getMouseButtons(int16_t* buttons) {
  const int16_t bits = int16_t(isMouseButtonDown());
  if (buttons) *buttons = bits;
  return bits;
}

FResult FW_COMCALL UHostView::getMousePosition(int32_t* x, int32_t* y) {
  UPoint at;
  UView::getMousePosition(at);
  if (x) *x = at.x;
  if (y) *y = at.y;
  return kResultOk;
}

// The scheme interface is this view itself, so the pointer is good only as long as the view lives,
// and the caller must not release it.
FResult FW_COMCALL UHostView::getSchemeInterface(FHostScheme** scheme) {
  if (!scheme) return kHostViewBadArgument;
  *scheme = static_cast<FHostScheme*>(this);
  return kResultOk;
}

FResult FW_COMCALL UHostView::localToWindow(FHostPoint* point) {
  if (!point) return kHostViewBadArgument;
  UPoint p(point->x, point->y);
  UView::localToWindow(p);
  *point = FHostPoint{p.x, p.y};
  return kResultOk;
}

FResult FW_COMCALL UHostView::localToScreen(FHostPoint* point) {
  if (!point) return kHostViewBadArgument;
  UPoint p(point->x, point->y);
  UView::localToScreen(p);
  *point = FHostPoint{p.x, p.y};
  return kResultOk;
}

// The colour is written only when found, so a caller's preset default survives a failure. Passing
// null for colour just tests whether the name exists.
FResult FW_COMCALL UHostView::getColor(const char* name, uint32_t* colour) {
  UScheme* scheme = getScheme();
  UColor found;
  if (!scheme || !name || !scheme->getColorByName(name, found)) return kResultFalse;
  if (colour) *colour = found.toRGB();
  return kResultOk;
}

int UHostView::metricIndex(const char* name) { return hostViewNameIndex(kMetricNames, name); }
int UHostView::fontIndex(const char* name) { return hostViewNameIndex(kFontNames, name); }

// The index is checked before the scheme sees it, because -1 stands for an unknown name.
// "tabwidth" becomes scheme->getMetric(13).
FResult FW_COMCALL UHostView::getMetric(const char* name, int32_t* value) {
  const int index = metricIndex(name);
  UScheme* scheme = getScheme();
  if (index < 0 || !scheme) return kResultFalse;
  if (value) *value = scheme->getMetric(index);
  return kResultOk;
}

FResult FW_COMCALL UHostView::getFont(const char* name, FUnknown** font) {
  const int index = fontIndex(name);
  UScheme* scheme = getScheme();
  // Cleared before any check, so the caller finds null after every failure.
  if (font) *font = nullptr;
  if (index < 0 || !scheme) return kResultFalse;
  if (font) *font = const_cast<UFont*>(&scheme->getFont(index));
  return kResultOk;
}

// The component paints first and UView::draw runs afterwards, so whatever the base draws lands on
// top.
bool UHostView::draw(const URect& updateRect) {
  if (view_) {
    UDrawPort port(this);
    FHostDrawing* drawing = createHostDrawing(&port);
    const FPlugRect area = plugRectOf(updateRect);
    view_->draw(drawing, &area);
    // HostDrawing holds the port without counting it and the port is a local, so this reference
    // has to go before the block ends. A component that kept the drawing would be left with a
    // dangling port.
    drawing->releaseThunk();
  }
  return UView::draw(updateRect);
}

// The area is invalidated first so that the paint that follows has something to redraw. Without a
// window it stays marked only, and the answer is still true.
bool UHostView::update(const URect& rect) {
  invalidateRect(rect);
  if (UWindow* window = getWindow()) window->paint(true);
  return true;
}

// The base view gets the click first, and the component sees only what the base leaves unhandled.
// Without a controller the buttons are passed as 0.
bool UHostView::onMouseDown(const UPoint& point) {
  if (UView::onMouseDown(point)) return true;
  if (!view_) return false;
  UController* controller = UController::get();
  const int32_t buttons = controller ? controller->getEventMouseButtons() : 0;
  return view_->mouseDown(point.x, point.y, buttons) == kResultOk;
}

// Interface is deduced from the member pointer, so the view is queried for exactly the interface
// that declares the call. onKeyUp therefore reaches only views that offer FPlugView2.
template <class Interface>
bool UHostView::forwardKey(FResult (FW_COMCALL Interface::*call)(char, uint8_t, uint8_t),
                           const UKeyCode& key) const {
  Interface* face = queryView<Interface>();
  if (!face) return false;
  const bool handled = (face->*call)(key.character, key.keyCode, key.modifiers) == kResultOk;
  face->releaseThunk();
  return handled;
}

bool UHostView::onKeyDown(const UKeyCode& key) { return forwardKey(&FPlugView::onKeyDown, key); }

bool UHostView::onKeyUp(const UKeyCode& key) { return forwardKey(&FPlugView2::onKeyUp, key); }

void UHostView::focusGained() { tellFocus(true); }

void UHostView::focusLost() { tellFocus(false); }

// Focus changes go only to views that offer FPlugView2; others are not told.
void UHostView::tellFocus(bool gained) {
  if (FPlugView2* sized = queryView<FPlugView2>()) {
    sized->onFocus(gained ? 1 : 0);
    sized->releaseThunk();
  }
}

void UHostView::onIdle(uint32_t /*ticks*/) {
  if (FPlugView* events = queryView<FPlugView>()) {
    events->idle();
    events->releaseThunk();
  }
}

// The component gets the frame as it is now, not the old bounds passed in, and only after the base
// has arranged its subviews.
void UHostView::resizeSubViews(const URect& oldBounds) {
  UView::resizeSubViews(oldBounds);
  if (FPlugView* events = queryView<FPlugView>()) {
    FPlugRect frame = plugRectOf(getFrameRect());
    events->onSize(&frame);
    events->releaseThunk();
  }
}

// The component receives the native window handle, or null without a window, before the base
// finishes attaching. detachedFromWindow mirrors this: the base goes first and removed() comes
// last.
bool UHostView::attachedToWindow(UView* parent) {
  if (FPlugView* events = queryView<FPlugView>()) {
    UWindow* window = getWindow();
    events->attached(window ? static_cast<void*>(window->getNativeWindow()) : nullptr);
    events->releaseThunk();
  }
  return UView::attachedToWindow(parent);
}

bool UHostView::detachedFromWindow(UView* parent) {
  const bool result = UView::detachedFromWindow(parent);
  if (FPlugView* events = queryView<FPlugView>()) {
    events->removed();
    events->releaseThunk();
  }
  return result;
}

// Only "Wheel" is forwarded; other messages go to CmObject::notify. The answer is 1 when the
// component handled the wheel and 0 when it didn't or there is no FPlugView.
int UHostView::notify(FMessage& message) {
  if (!message.isName("Wheel")) return CmObject::notify(message);
  FPlugView* events = queryView<FPlugView>();
  if (!events) return 0;
  double distance = message.getDouble("Distance");
  // When the double reading gives 0, the integer reading is used instead: a 3 found there goes on
  // as 3.0.
  if (distance == 0) distance = double(message.getInt64("Distance"));
  const bool handled = events->onWheel(float(distance)) == kResultOk;
  events->releaseThunk();
  return handled ? 1 : 0;
}

// UHostPolygon ----------------------------------------------------------------------------------

FResult FW_COMCALL UHostPolygon::queryInterface(const FUID& id, void** object) {
  // Answers for the polygon interface on behalf of this object. HostDrawing gets back to the
  // UHostPolygon through hostObjectOfClass, so any of its interfaces can be passed to drawPolygon.
  return answerOwnInterface<FHostPolygon>(*this, this, id, object);
}

// kResultFalse means the polygon itself refused the point.
FResult FW_COMCALL UHostPolygon::addPoint(const FHostPoint* point) {
  if (!point) return kHostViewBadArgument;
  return polygon_.addPoint(point->x, point->y) ? kResultOk : kResultFalse;
}

FResult FW_COMCALL UHostPolygon::clear() {
  polygon_.clear();
  return kResultOk;
}
