/*
 * Draws and runs the small pieces of the front panel: the about-screen button, the tooltip switch,
 * the web link and the plain picture, along with the two-state drawing that other buttons use. The
 * mouse methods change value_ or pressed_ and ask for a redraw, and draw picks the matching half
 * of the bitmap. The switch, the link and the picture are built by their views in createControl,
 * which also adds them to the page if there is one. The link and the picture make their own
 * descriptor when given none, so that setPosition has one to move.
 */
#include "editor/SmallViews.h"

#include "editor/FileDialogs.h"
#include "editor/KgMyViewContainer.h"
#include "editor/PluginMultiPageView.h"
#include "editor/toolkit/KgBitmap.h"
#include "editor/toolkit/KgDrawContext.h"
#include "editor/toolkit/KgFrame.h"
#include "engine/content/GraphicalObjects.h"

#include <cctype>
#include <utility>

void drawTwoStateStrip(KgDrawContext* context, KgBitmap* bitmap, const ViewRect& rect, float value,
                       bool transparent) {
  // The bitmap holds two pictures side by side. With a width of 40, value 0 draws from x = 0 and
  // every other value from x = 20. Without a bitmap nothing is drawn.
  if (bitmap) bitmap->draw(context, rect, ViewPoint(value == 0.0f ? 0 : bitmap->width() / 2, 0), transparent);
}

// ---- about-screen button ----

VtlSplashScreen::VtlSplashScreen(const ViewRect& size, KgControlListener* listener, int32_t tag, KgBitmap* splash,
                                 const ViewRect& splashRect, ViewPoint splashOffset, KgBitmap* button)
    : KgSplashScreen(size, listener, tag, splash, splashRect, splashOffset), button_(button) {
  // Balanced by the release in the destructor; the reference keeps the bitmap alive as long as
  // this button uses it.
  if (button_) button_->retain();
}

VtlSplashScreen::~VtlSplashScreen() {
  if (button_) button_->release();
}

void VtlSplashScreen::setText(ViewPoint position, const std::string& text) {
  splashView()->setText(position, text.c_str());
}

void VtlSplashScreen::draw(KgDrawContext* context) {
  // Only the pressed half is drawn. At rest the button paints nothing, so its normal look is
  // whatever lies behind it.
  if (pressed_ && button_) button_->draw(context, size_, ViewPoint(button_->width() / 2, 0), transparent_);
  setDirty(false);
}

int32_t VtlSplashScreen::mouseDown(ViewPoint, MouseButtons buttons) {
  if (!(buttons & kgmouse::left)) return kMouseNotHandled;
  pressed_ = true;
  setDirty(true);
  return kMouseTracking;
}

int32_t VtlSplashScreen::mouseMoved(ViewPoint where, MouseButtons buttons) {
  if (!(buttons & kgmouse::left)) return kMouseTracking;
  const bool inside = size_.contains(where);
  // Moves inside an already pressed button change nothing and skip the redraw. Leaving lifts the
  // button and coming back presses it again.
  if (inside && pressed_) return kMouseTracking;
  pressed_ = inside;
  setDirty(true);
  return kMouseTracking;
}

int32_t VtlSplashScreen::mouseUp(ViewPoint, MouseButtons) {
  value_ = value_ == 0.0f ? 1.0f : 0.0f;
  pressed_ = false;
  setDirty(true);
  // Only the change from 0 to 1 opens the splash view; a release that takes value_ back to 0 does
  // not. The listener is told last in the chain, so it hears of the opening only when the frame
  // has accepted the modal view.
  if (value_ == 1.0f && splashView() && frame_ && frame_->setModalView(splashView()) && listener_)
    listener_->valueChanged(this);
  return kMouseTracking;
}

// ---- tooltip switch ----

TooltipEnabler::TooltipEnabler(VtlImageControlView* view, CompoundModule* compound, const ViewRect& size,
                               KgControlListener* listener, int32_t page, GraphicalImage* descriptor,
                               KgBitmap* bitmap, IMouseObserver* tooltips)
    : VtlImageControl(view, compound, size, listener, "", page, descriptor, bitmap), tooltips_(tooltips) {
  // Starts as on, in step with the frame: createControl passes in the observer that the frame
  // already has.
  value_ = 1.0f;
}

void TooltipEnabler::draw(KgDrawContext* context) {
  if (!drawOutline(context)) drawTwoStateStrip(context, background_, size_, value_, transparent_);
  setDirty(false);
}

// Acts on the press and does not track the mouse, so there is no release to wait for.
int32_t TooltipEnabler::mouseDown(ViewPoint, MouseButtons buttons) {
  if (!(buttons & kgmouse::left)) return kMouseNotHandled;
  value_ = int32_t(value_) != 0 ? 0.0f : 1.0f;
  apply();
  invalidate();
  return kMouseHandled;
}

void TooltipEnabler::setState(bool on) {
  value_ = on ? 1.0f : 0.0f;
  apply();
}

void TooltipEnabler::apply() {
  // The root view's frame: the page may not be shown, and the frame is remade at each open.
  PluginMultiPageView* root = view_ ? view_->rootView() : nullptr;
  KgFrame* frame = root && root->frame() ? root->frame() : frame_;
  // A null observer turns the tooltips off. tooltips_ keeps the pointer, so that switching on can
  // put the same observer back.
  if (frame) frame->setMouseObserver(value_ != 0.0f ? tooltips_ : nullptr);
}

void TooltipEnablerView::createControl() {
  KgFrame* frame = root_ && root_->frame() ? root_->frame() : pageView_ ? pageView_->frame() : nullptr;
  // The tooltip observer must be on the frame before this runs, as this is where the switch learns
  // of it. With no frame or no observer it gets null, and then both of its states set null.
  IMouseObserver* tooltips = frame ? frame->mouseObserver() : nullptr;
  control_ = new TooltipEnabler(this, compound_, rect_, this, page_, descriptor_, bitmap_, tooltips);
  if (pageView_) pageView_->addControlView(control_, this);
}

// ---- web link ----

bool isWebAddress(const std::string& text) {
  auto startsWith = [&](const char* prefix) {
    const std::string p(prefix);
    // The text must be longer than the prefix, so a bare scheme with nothing after it fails. Only
    // the text is lowered for the comparison, so the prefixes must be given in lower case.
    if (text.size() <= p.size()) return false;
    for (size_t i = 0; i < p.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(text[i])) != p[i]) return false;
    return true;
  };
  if (!startsWith("http://") && !startsWith("https://")) return false;
  // Spaces, control characters and double quotes are refused anywhere in the text. The cast to
  // unsigned keeps bytes above 127 from comparing as negative, so they pass.
  for (char c : text)
    if (static_cast<unsigned char>(c) <= ' ' || c == '"') return false;
  return true;
}

WebsiteJumper::WebsiteJumper(const ViewRect& size, KgControlListener* listener, int32_t page,
                             GraphicalWebsite* descriptor, KgBitmap* bitmap, std::string address)
    : KgControl(size, listener, page, bitmap),
      AGraphicObj(page, size.left, size.top, size.width(), size.height()),
      descriptor_(descriptor),
      address_(std::move(address)) {
  if (!descriptor_) {
    ownDescriptor_ = std::make_unique<GraphicalWebsite>();
    descriptor_ = ownDescriptor_.get();
    placeDescriptor(*descriptor_, size, page);
    // Keeps the own descriptor in step with address_. The click itself uses address_, so a later
    // change of the descriptor's link does not change what is opened.
    descriptor_->setLink(address_);
  }
}

WebsiteJumper::~WebsiteJumper() = default;

void WebsiteJumper::draw(KgDrawContext* context) {
  // In outline mode a frame stands in for the picture, red when flag_ is set and white otherwise;
  // mouseUp then opens nothing.
  if (outline_)
    drawOutlineFrame(context, nullptr, size_, flag_ ? kgcolor::red : kgcolor::white);
  else
    drawTwoStateStrip(context, background_, size_, value_, transparent_);
  setDirty(false);
}

int32_t WebsiteJumper::mouseDown(ViewPoint, MouseButtons buttons) {
  if (!(buttons & kgmouse::left)) return kMouseNotHandled;
  value_ = value_ == 0.0f ? 1.0f : 0.0f;
  setDirty(true);
  return kMouseTracking;
}

int32_t WebsiteJumper::mouseUp(ViewPoint, MouseButtons) {
  // The press and the release each flip value_, so a full click goes 0, 1, 0 and ends with the
  // picture it began with.
  value_ = value_ == 0.0f ? 1.0f : 0.0f;
  setDirty(true);
  // Only a web address reaches the shell; a file path or command text never does.
  if (!outline_ && isWebAddress(address_)) openWithShell(address_);
  return kMouseTracking;
}

void WebsiteJumper::setPosition(int32_t x, int32_t y) { moveControl(*this, *this, *descriptor_, x, y); }

template <class Control>
SingleControlView<Control>::SingleControlView(PluginMultiPageView* root, const ViewRect& rect, int32_t tag,
                                              CompoundModule* compound, KgMyViewContainer* page, KgBitmap* bitmap)
    : PluginObjView(root, compound, page ? page->pageIndex() : 0),
      rect_(rect),
      tag_(tag),
      bitmap_(bitmap),
      pageView_(page) {
  setBounds(rect.left, rect.top, rect.width(), rect.height());
}

// The constructor template is defined in this source file, so each control type used with it needs
// a line here, after the definition; without one, other sources that use it would not link.
template class SingleControlView<WebsiteJumper>;
template class SingleControlView<VtlViewObject>;

WebSiteJumperView::WebSiteJumperView(PluginMultiPageView* root, const ViewRect& rect, int32_t tag,
                                     CompoundModule* compound, KgMyViewContainer* page, std::string address,
                                     GraphicalWebsite* descriptor, KgBitmap* bitmap)
    : SingleControlView(root, rect, tag, compound, page, bitmap), descriptor_(descriptor), address_(std::move(address)) {}

void WebSiteJumperView::createControl() {
  // The page index is what the control also uses as its tag; the view's tag_ is not passed on.
  control_ = new WebsiteJumper(rect_, this, page_, descriptor_, bitmap_, address_);
  if (pageView_) pageView_->addControlView(control_, this);
}

// ---- picture ----

VtlViewObject::VtlViewObject(const ViewRect& size, int32_t page, KgBitmap* bitmap, GraphicalImage* descriptor)
    : KgView(size), AGraphicObj(page, size.left, size.top, size.width(), size.height()), descriptor_(descriptor) {
  if (!descriptor_) {
    ownDescriptor_ = std::make_unique<GraphicalImage>();
    descriptor_ = ownDescriptor_.get();
    placeDescriptor(*descriptor_, size, page);
  }
  // Without a bitmap no background is set here, and draw paints a picture only if there is one.
  if (bitmap) setBackground(bitmap);
}

VtlViewObject::~VtlViewObject() = default;

void VtlViewObject::draw(KgDrawContext* context) {
  // Draws from the bitmap's top left corner with no second state, unlike the two-state buttons.
  if (background_) background_->draw(context, size_, ViewPoint(0, 0), transparent_);
  setDirty(false);
}

void VtlViewObject::setPosition(int32_t x, int32_t y) { moveControl(*this, *this, *descriptor_, x, y); }

VtlView::VtlView(PluginMultiPageView* root, const ViewRect& rect, int32_t tag, CompoundModule* compound,
                 KgMyViewContainer* page, GraphicalImage* descriptor, KgBitmap* bitmap)
    : SingleControlView(root, rect, tag, compound, page, bitmap), descriptor_(descriptor) {}

void VtlView::createControl() {
  // The picture is a plain KgView and not a control, so it takes no listener and sends the view no
  // valueChanged.
  control_ = new VtlViewObject(rect_, page_, bitmap_, descriptor_);
  if (pageView_) pageView_->addControlView(control_, this);
}
