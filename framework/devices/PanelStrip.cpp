/*
 * Builds a narrow panel of stacked buttons, one for each entry of a panel list, and pins it to the
 * screen's right edge. Registration gives the studio a function that makes the strip over the
 * studio's own panels, and a start-up hook creates the window factory. The factory hands back a
 * strip that is already open or has the studio open one. A button press returns to the strip as a
 * value change whose tag leads back to the list position.
 */
#include "framework/devices/PanelStrip.h"

#include <windows.h>

#include "framework/base/Hooks.h"
#include "framework/base/ModalSeam.h"
#include "framework/controls/DialogControl.h"
#include "framework/controls/Form.h"
#include "framework/controls/RowColumn.h"
#include "framework/devices/Studio.h"
#include "framework/views/Desktop.h"
#include "framework/views/Scheme.h"
#include "framework/views/Window.h"
#include "framework/views/values/Value.h"

namespace panel_strip {

int32_t buttonHeight() {
  const UScheme* scheme = UScheme::getApplicationScheme();
  if (!scheme) scheme = UScheme::getCurrent();
  return scheme ? scheme->getMetric(1) : 20;
}

// The studio's device panels as the strip's list.
class StudioPanels final : public PPanelList {
 public:
  // The studio is looked up on each call, so this list can exist before any studio does and then
  // simply counts 0 panels.
  int32_t countPanels() override {
    PStudio* studio = PStudio::instance();
    return studio ? studio->countPanels() : 0;
  }
  const char* getPanelName(int32_t index) override {
    PStudio* studio = PStudio::instance();
    return studio ? studio->getPanelName(index) : nullptr;
  }
  void openPanel(int32_t index) override {
    if (PStudio* studio = PStudio::instance()) studio->openPanel(index);
  }
};

// The list is static because the strip keeps a plain pointer to it and uses it again on every
// button press.
UWindow* makeStudioStrip() {
  static StudioPanels panels;
  return new PPanelStrip(&panels);
}

}  // namespace panel_strip

bool PPanelStripFactory::isFactoryOf(UWindow* window) {
  return window && window->isKindOf("PPanelStrip");
}

UWindow* PPanelStripFactory::createWindow(int32_t /*context*/) {
  // Looking for an open strip first keeps a second request from producing a second strip.
  if (UWindow* open = UDesktop::get().findWindowByClass("PPanelStrip")) return open;
  PStudio* studio = PStudio::instance();
  if (!studio) return nullptr;
  studio->openPanelStrip();
  return studio->getPanelStrip();
}

PPanelStripFactory& PPanelStripFactory::instance() {
  static PPanelStripFactory* factory = new PPanelStripFactory;  // lives with the manager's list
  return *factory;
}

namespace panel_strip {
bool makeStripFactory() {
  PPanelStripFactory::instance();
  return true;
}
}  // namespace panel_strip

void registerPanelStrip() {
  PStudio::setPanelStripMaker(&panel_strip::makeStudioStrip);
  // The static guard creates the initializer once, however often registration runs.
  static const bool hook = (new FInitializer(&panel_strip::makeStripFactory, "PPanelStripFactory"), true);
  (void)hook;
}

PPanelStrip::PPanelStrip(PPanelList* panels)
    : UPanel(URect(0, 400, 100, 800), kStripStyle, translateText("Devices")), panels_(panels) {
  auto* column = new URowColumn(URect(0, 0, kButtonWidth, 0), URowColumnLayout::kVertical);
  column->setSpacing(2, 2);
  const int32_t count = panels_ ? panels_->countPanels() : 0;
  for (int32_t i = 0; i < count; ++i) {
    const char* name = panels_->getPanelName(i);
    auto* button = new UTextButton(URect(0, 0, kButtonWidth, panel_strip::buttonHeight()), 0,
                                   nullptr, translateText(name ? name : ""));
    button->fitToSubViews(0, 0);
    // The tag carries the list position: the third button gets 1000 + 2 = 1002, which update()
    // turns back into index 2.
    button->setTarget(this, kFirstTag + i);
    column->addSubView(button);
  }
  column->fitToSubViews(2, 2);
  const URect extent = column->getFrameRect();
  column->setFrameRect(URect(0, 0, extent.getWidth(), extent.getHeight()), false);
  addSubView(new UFrame(URect(0, 0, extent.getWidth(), extent.getHeight()), UFrame::kWorkArea, ""));
  addSubView(column);
  setSize(UPoint(extent.getWidth(), extent.getHeight()));
  open();
  // The outer frame's right side on the screen's right edge: measured once shown, since the
  // frame around the client area is only known then.
  const URect screen = UDesktop::getScreenRect();
  moveTo(UPoint(screen.right - extent.getWidth(), screen.top + kTopOffset));
  if (HWND native = HWND(getNativeWindow())) {
    RECT outer;
    // Shifts by the measured difference: with the screen's right at 1920 and the outer edge at
    // 1926, x changes by -6. An edge short of the screen moves the strip right instead.
    if (GetWindowRect(native, &outer) && outer.right != screen.right) {
      const UPoint at = getPosition();
      moveTo(UPoint(at.x + screen.right - outer.right, at.y));
    }
  }
}

void PPanelStrip::update(CmObject* sender, int32_t hint) {
  if (sender && sender->isKindOf("UValue") && panels_) {
    const int32_t tag = static_cast<UValue*>(sender)->getTag();
    // Values with tags below 1000 are not panel buttons and go on to the base handling.
    if (tag >= kFirstTag) {
      panels_->openPanel(tag - kFirstTag);
      return;
    }
  }
  CmObject::update(sender, hint);
}
