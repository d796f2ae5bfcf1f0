/*
 * Shows one picture dialog in two roles: a start window that fades in and stays open, and a modal
 * About box that frees itself. The constructors turn a bitmap into an image view and pass it to
 * layout, which sizes the dialog and places it, or falls back to a bordered window with the
 * application's name. installAboutDialogs keeps the bitmap id in a global and gives UApplication
 * three functions; the application calls them later for the start window, the About box and the
 * status texts.
 */
#include "framework/shell/AboutDialog.h"

#include <windows.h>

#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/controls/Image.h"
#include "framework/controls/Label.h"
#include "framework/editing/Monitors.h"
#include "framework/lists/WindowMover.h"
#include "framework/shell/Application.h"
#include "framework/views/Bitmap.h"
#include "framework/views/Controller.h"
#include "framework/views/DrawPort.h"

CM_REGISTER_CLASS(UAboutDialog, UWindow, 0);

namespace about_dialog {

// The status line of a start window: the bottom 20 units.
constexpr int32_t kStatusHeight = 20;
constexpr int32_t kStatusInset = 8;

// The application's name; without an application, the frame window's title.
const char* applicationName() {
  if (UApplication* application = UApplication::get()) return application->getAppName().text();
  const char* name = UController::getApplicationName();
  return name && *name ? name : translateText("Application");
}

// The image view of a bitmap that loads (the view holds its reference), else null.
UView* imageOf(UBitmap* bitmap) {
  // A bitmap without a handle or with an empty size counts as not loaded; the null result sends
  // layout to the name label instead of a dialog of no size.
  if (!bitmap || !bitmap->getHandle() || bitmap->getWidth() <= 0 || bitmap->getHeight() <= 0) return nullptr;
  return new UImage(URect(), bitmap);
}

UView* imageOfResource(int32_t id) {
  auto* bitmap = new UBitmapResource(id, GetModuleHandleA(nullptr));
  UView* image = imageOf(bitmap);
  // Drops the reference from creation. The image view keeps its own, and without a view nothing
  // else here needs the bitmap.
  bitmap->release();
  return image;
}

// The application's mover, else the program's.
UWindowMover* windowMover() {
  UWindowMover* mover = UApplication::getWindowMover();
  return mover ? mover : getWindowMover();
}

// The hooks receive just the application, so the id waits here between installAboutDialogs and
// their calls.
int32_t gBitmapId = 0;

UWindow* makeStartWindow(UApplication& application) {
  return createStartWindow(gBitmapId, application.getAppName().text());
}

void showAbout(UApplication& application) { runAboutBox(gBitmapId, application.getAppName().text()); }

}  // namespace about_dialog

// A nonzero style is not passed on, it merely selects by role: 5 gives -2 for a start window and
// 640 for an About box, while 0 gives kStyleWhenZero for both.
int UAboutDialog::dialogStyle(bool isStartWindow, int style) {
  if (style == 0) return int(kStyleWhenZero);
  return isStartWindow ? -2 : 640;
}

UAboutDialog::UAboutDialog() : UAboutDialog(false, nullptr, static_cast<UBitmap*>(nullptr), 0) {}

UAboutDialog::UAboutDialog(bool isStartWindow, const char* title, int32_t bitmapResourceId, int style)
    : UModalDialog(URect(), dialogStyle(isStartWindow, style), title), isStartWindow_(isStartWindow) {
  layout(about_dialog::imageOfResource(bitmapResourceId));
}

UAboutDialog::UAboutDialog(bool isStartWindow, const char* title, UBitmap* bitmap, int style)
    : UModalDialog(URect(), dialogStyle(isStartWindow, style), title), isStartWindow_(isStartWindow) {
  layout(about_dialog::imageOf(bitmap));
}

UAboutDialog::~UAboutDialog() { statusLabel_ = nullptr; }

// Sets the flag that draw reads even when there is no native window yet; the rest needs the
// window.
void UAboutDialog::usePlainFrame() {
  plainFrame_ = true;
  HWND native = getNativeWindow();
  if (!native) return;
  LONG_PTR ws = GetWindowLongPtrA(native, GWL_STYLE);
  // WS_CAPTION contains the WS_BORDER bit, so the border is cleared here too and has to be set
  // again afterwards.
  ws &= ~LONG_PTR(WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_DLGFRAME);
  ws |= LONG_PTR(WS_POPUP | WS_BORDER);
  SetWindowLongPtrA(native, GWL_STYLE, ws);
  // An empty window has no room for its border yet: the outer size is set from the client size.
  RECT r{0, 0, kNoContentWidth, kNoContentHeight};
  // The rectangle grows outwards from the client area: a border of one pixel turns 0, 0, 300, 200
  // into -1, -1, 301, 201, an outer size of 302 by 202.
  AdjustWindowRectEx(&r, DWORD(ws), FALSE, DWORD(GetWindowLongPtrA(native, GWL_EXSTYLE)));
  // Windows keeps using the old frame after a style change until SWP_FRAMECHANGED makes it work
  // the frame out again.
  SetWindowPos(native, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void UAboutDialog::layout(UView* content) {
  if (content) {
    const URect frame = content->getFrameRect();
    setSize(UPoint(frame.getWidth(), frame.getHeight()));
    content->setFrameRect(URect(0, 0, frame.getWidth(), frame.getHeight()), false);
    addSubView(content);  // the reference passes on
  } else {
    usePlainFrame();
    setSize(UPoint(kNoContentWidth, kNoContentHeight));
    auto* name =
        new ULabel(URect(0, 0, kNoContentWidth, kNoContentHeight), about_dialog::applicationName(), 0, 0);
    addSubView(name);  // the reference passes on
  }
  updateFrameFromWindow();
  resetBounds();
  // Comes last because centring reads the frame rectangle, which must already have its final size.
  placeOnScreen();
}

void UAboutDialog::placeOnScreen() {
  // With one monitor the dialog is centred on the screen: 300 by 200 on 1920 by 1080 at the origin
  // lands at 810, 440. With several it is centred on the frame window.
  if (UDesktopMonitors::getMonitorCount() <= 1) {
    URect frame(getFrameRect());
    const URect screen = UDesktopMonitors::getFrameRect();
    frame.centerIn(screen);
    moveTo(UPoint(frame.left, frame.top));
    return;
  }
  UController* controller = UController::get();
  HWND frameWindow = controller ? controller->getFrameWindow() : nullptr;
  RECT r;
  if (frameWindow && GetWindowRect(frameWindow, &r)) {
    URect area;
    rectFromWin32(r, area);
    URect frame(getFrameRect());
    frame.centerIn(area);
    moveTo(UPoint(frame.left, frame.top));
  }
  // Otherwise the window keeps its default place.
}

ULabel* UAboutDialog::addText(const URect& frame, const char* text, const UFont& font, uint32_t flags) {
  auto* label = new ULabel(frame, text, flags, ULabel::kAutoSize);
  label->setFont(font);
  // Follows setFont, since the size of the text depends on the font.
  label->fitToSubViews(0, 0);
  addSubView(label);  // the reference passes on
  return label;
}

ULabel* UAboutDialog::addTextInset(const char* text, const UFont& font, uint32_t flags, int32_t dx,
                                   int32_t dy) {
  // With bounds of 300 by 200, flags 0x11, dx 10 and dy 20, the frame becomes 10, 20, 300, 200.
  // The flags then go on to the label unchanged, inset bits included.
  URect frame(getBounds());
  if (flags & kInsetLeft) frame.left += dx;
  if (flags & kInsetRight) frame.right -= dx;
  if (flags & kInsetTop) frame.top += dy;
  if (flags & kInsetBottom) frame.bottom -= dy;
  return addText(frame, text, font, flags);
}

void UAboutDialog::showStatus(const char* text) {
  if (!statusLabel_) return;
  statusLabel_->setName(text ? text : "");
  statusLabel_->invalidate();
  // Paints directly, because start-up texts arrive before the application has entered its message
  // loop.
  paint(true);
}

bool UAboutDialog::show() {
  if (!isStartWindow_) {
    FModalSeam::instance().runModal(this);
    // The dialog may be gone after this, so no member is used below.
    release();
    return true;
  }
  // Set before opening, so that the window does not flash up fully opaque before the fade.
  setOpacity(0.0f);
  open();
  paint(true);
  invalidate();
  paint(true);
  UController* controller = UController::get();
  // Opacity 0, 0.05, ... 1.0: counted in whole steps so that rounding adds none.
  for (int step = 0; step < kFadeSteps; ++step) {
    // Step 0 gives 0.0, step 10 gives 0.5 and step 20 gives 1.0. Without a controller there is no
    // waiting and the steps run through at once.
    setOpacity(float(step) / float(kFadeSteps - 1));
    if (!controller) continue;
    const uint32_t began = controller->getTickCount();
    // The unsigned difference survives a wrap of the tick count: from 0xFFFFFFF0 to 0x10 is 32
    // milliseconds.
    while (controller->getTickCount() - began < uint32_t(kFadeStepMilliseconds)) {
      // Ends the wait of this step alone; the remaining opacities are still set, so the window
      // ends up opaque.
      if (!controller->trackMouseStep()) break;
    }
  }
  return true;
}

bool UAboutDialog::onMouseDown(const UPoint& point) {
  if (UModalDialog::onMouseDown(point)) return true;
  UController* controller = UController::get();
  UWindowMover* mover = about_dialog::windowMover();
  if (mover && controller && controller->waitForDrag()) {
    mover->beginMove(this);
    return true;
  }
  // The application may still hold this start window, which is why showStartupStatus there tests
  // its visibility first.
  close();
  return true;
}

bool UAboutDialog::draw(const URect& updateRect) {
  if (plainFrame_) {
    // The fill comes before the inherited drawing, which would otherwise be painted over.
    UDrawPort port(this);
    port.setBrush(getBackgroundBrush());
    port.fillRect(updateRect);
  }
  return UModalDialog::draw(updateRect);
}

UAboutDialog* createStartWindow(int32_t bitmapResourceId, const char* title) {
  auto* dialog = new UAboutDialog(true, title, bitmapResourceId, 0);
  const URect bounds = dialog->getBounds();
  // In the 300 by 200 name dialog the label covers 8, 180 to 292, 200. It is attached before show,
  // which returns only after the fade.
  auto* status =
      new ULabel(URect(bounds.left + about_dialog::kStatusInset, bounds.bottom - about_dialog::kStatusHeight,
                       bounds.right - about_dialog::kStatusInset, bounds.bottom),
                 "", ULabel::kLeft, 0);
  dialog->addSubView(status);
  dialog->setStatusLabel(status);
  dialog->show();
  return dialog;
}

void runAboutBox(int32_t bitmapResourceId, const char* title) {
  auto* dialog = new UAboutDialog(false, title, bitmapResourceId, 0);
  // Not released here, since show does that for a dialog that is no start window.
  dialog->show();
}

void showStartWindowStatus(UWindow* startWindow, const char* text) {
  // The class check makes the cast below valid; a start window of another class ignores the text.
  if (!startWindow || !startWindow->isKindOf("UAboutDialog")) return;
  auto* dialog = static_cast<UAboutDialog*>(startWindow);
  if (!dialog->isStartWindow()) {
    dialog->showStatus(text);
    return;
  }
  CmText line(translateText("Initializing: "));
  line.append(text ? text : "");
  dialog->showStatus(line.text());
}

void installAboutDialogs(int32_t bitmapResourceId) {
  about_dialog::gBitmapId = bitmapResourceId;
  UApplication::AboutHooks hooks;
  hooks.createStartWindow = &about_dialog::makeStartWindow;
  hooks.showAbout = &about_dialog::showAbout;
  hooks.showStatus = &showStartWindowStatus;
  UApplication::setAboutHooks(hooks);
}

// The application tests each hook before it calls it: with none set there is no start window, and
// About shows an alert with the name.
void uninstallAboutDialogs() { UApplication::setAboutHooks(UApplication::AboutHooks()); }
