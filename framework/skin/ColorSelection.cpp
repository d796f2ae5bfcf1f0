/*
 * Offers colour choice: a cell that shows one colour, a two-row array of the predefined colours,
 * and a selector object that opens a dialog. UColorSelector::select runs either the system's
 * colour dialog or UColorSelectorDialog, and stores the result through setColor. In the latter
 * dialog the controls share values that report to its update method under a tag, and update keeps
 * channels, level, preview and colour text in step. The start-up functions register the cell with
 * the skin builder and put a runner in front of the modal seam's, so that a selector handed to the
 * seam is run by its select.
 */
#include "framework/skin/ColorSelection.h"

#include <windows.h>
#include <commdlg.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "framework/base/Hooks.h"
#include "framework/base/ModalSeam.h"
#include "framework/controls/Form.h"
#include "framework/controls/Label.h"
#include "framework/controls/Slider.h"
#include "framework/controls/TextEdit.h"
#include "framework/controls/ValueBox.h"
#include "framework/io/Defaults.h"
#include "framework/io/Message.h"
#include "framework/skin/ViewClasses.h"
#include "framework/skin/Wizard.h"
#include "framework/skin/description/Description.h"
#include "framework/skin/description/Elements.h"
#include "framework/views/Brushes.h"
#include "framework/views/Controller.h"
#include "framework/views/Desktop.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Geometry.h"
#include "framework/views/Offscreen.h"
#include "framework/views/Scheme.h"
#include "framework/views/Window.h"
#include "framework/views/values/Handler.h"
#include "framework/views/values/ValueKinds.h"

CM_REGISTER_CLASS(UColorCell, UControl, 0);
CM_REGISTER_CLASS(UColorCellArray, UControl, 0);
CM_REGISTER_CLASS(UColorSelector, CmObject, 0);

namespace color_selection {

constexpr int kWhite = 1;
// 65280 is 255 * 256, so channel * 255 / 65280 turns a 16-bit channel into a byte.
constexpr int32_t kFullChannel = 65280;  // the red channel of predefined colour 1
constexpr int kCellCount = UColor::kPredefinedCount;
constexpr const char* kSelectorGroup = "UColorSelector";
constexpr const char* kLocationKey = "Window Location";

// A function static, so the predefined colour is first read on use and not during static
// initialisation. The reference is writable: startColorCell puts the skin's colour in.
UColor& dialogBack() {
  static UColor colour = UColor::UColorPredefined(5);
  return colour;
}

// The system dialog's custom colours: the predefined colours as 0x00BBGGRR.
COLORREF* customColors() {
  // The system dialog works on the first 16 entries and writes the user's changes back, so the
  // table has to outlive the call; edited colours are still there at the next opening. The lambda
  // fills it once.
  static COLORREF table[kCellCount] = {};
  static const bool filled = [] {
    for (int i = 0; i < kCellCount; ++i) {
      const UColor c = UColor::UColorPredefined(i);
      table[i] = RGB(c.getRed() >> 8, c.getGreen() >> 8, c.getBlue() >> 8);
    }
    return true;
  }();
  (void)filled;
  return table;
}

// Finds word only where no letter or digit touches it, so "click" is not found inside "dblclick"
// or "clickthrough". After a hit inside a longer word the search goes on behind it. Null text
// contains nothing.
bool hasWord(const char* text, const char* word) {
  if (!text) return false;
  const size_t n = std::strlen(word);
  for (const char* p = text; (p = std::strstr(p, word)) != nullptr; p += n) {
    const bool startOk = p == text || !std::isalnum(static_cast<unsigned char>(p[-1]));
    const bool endOk = !std::isalnum(static_cast<unsigned char>(p[n]));
    if (startOk && endOk) return true;
  }
  return false;
}

int32_t maxChannel(const UColor& c) { return std::max({int32_t(c.getRed()), int32_t(c.getGreen()), int32_t(c.getBlue())}); }

bool isBlack(const UColor& c) { return c.getRed() == 0 && c.getGreen() == 0 && c.getBlue() == 0; }

UColorSelector::SystemDialog gSystemDialog = nullptr;
UColorSelector::DialogObserver gDialogObserver = nullptr;

FDefaults* selectorGroup(bool create) {
  return FDefaultPool::global().getGroup(kSelectorGroup, 0, create);
}

// The dialog goes to the stored place at its start and stores its top-left when it goes.
UINT_PTR CALLBACK dialogHook(HWND window, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG) {
    // Used when no place has been stored yet; the group isn't created just for looking.
    UPoint where(300, 300);
    if (FDefaults* group = selectorGroup(false))
      if (auto* stored = static_cast<UPoint*>(group->getObject(kLocationKey, "UPoint"))) where = *stored;
    SetWindowPos(window, nullptr, where.x, where.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  } else if (message == WM_DESTROY) {
    RECT r;
    if (GetWindowRect(window, &r))
      if (FDefaults* group = selectorGroup(true))
        group->setObject(kLocationKey, CmRef<CmObject>::adopt(new UPoint(r.left, r.top)));
  }
  if (gDialogObserver) gDialogObserver(window, message);
  // Zero lets the system dialog carry on with its own handling of the message.
  return 0;
}

// The active window comes first, then the first document window, then the first panel. With none
// of them the dialog has no owner.
HWND ownerWindow() {
  HWND active = GetActiveWindow();
  if (active) return active;
  UWindow* first = UDesktop::get().getFirstDocumentWindow();
  if (!first) first = UDesktop::get().getFirstPanel();
  return first ? HWND(first->getNativeWindow()) : nullptr;
}

#ifndef _WIN64
// The record holds nine fields of 4 bytes. Its size is passed in lStructSize, and the system
// rejects a record whose size it doesn't know.
static_assert(sizeof(CHOOSECOLORA) == 36, "the system's 32-bit colour dialog record");
#endif

// colorRef is both the initial colour and the result. It stays untouched when the user cancels or
// the dialog fails, since ChooseColorA returns zero for both.
bool runSystemDialog(uint32_t& colorRef) {
  CHOOSECOLORA record;
  std::memset(&record, 0, sizeof record);
  record.lStructSize = sizeof(CHOOSECOLORA);
  record.hwndOwner = ownerWindow();
  record.rgbResult = colorRef;
  record.lpCustColors = customColors();
  // CC_RGBINIT makes the dialog start with rgbResult, and without CC_ENABLEHOOK lpfnHook would be
  // ignored.
  record.Flags = CC_RGBINIT | CC_ENABLEHOOK | CC_ANYCOLOR;
  record.lpfnHook = &dialogHook;
  if (!ChooseColorA(&record)) return false;
  colorRef = record.rgbResult;
  return true;
}

// The seam's answer to a colour selector: its select; other objects go to the runner before.
FModalSeam::ModalRunner gPreviousRunner = nullptr;
int runSelectorOrDialog(CmObject* object) {
  if (object && object->isKindOf("UColorSelector"))
    return static_cast<UColorSelector*>(object)->select() ? FModalSeam::kOk : FModalSeam::kCancel;
  // Other objects go to the runner that was installed before; with none, the answer is cancel.
  return gPreviousRunner ? gPreviousRunner(object) : FModalSeam::kCancel;
}

bool startColorCell() {
  // Without a wizard there is no skin to register with, which still counts as a successful start.
  if (!UIWizard::existingInstance()) return true;
  registerControlClass("colorcell", &UColorCell::makeFromSkin);
  UColor back;
  if (UIWizard::existingInstance()->getDescription()->getColor("dialogback", back)) dialogBack() = back;
  return true;
}

void installSelectorRunner() {
  FModalSeam::ModalRunner current = FModalSeam::getModalRunner();
  // Must come before saving the previous runner: if this function saved itself,
  // runSelectorOrDialog would call itself without end for other objects.
  if (current == &runSelectorOrDialog) return;
  gPreviousRunner = current;
  FModalSeam::setModalRunner(&runSelectorOrDialog);
}

// Also installs the runner again: the controls' registration may have replaced it since.
bool startColorSelector() {
  installSelectorRunner();
  FDefaults* group = selectorGroup(true);
  // An empty group gets the same place that dialogHook falls back to; stored entries are left
  // alone.
  if (group && group->isEmpty()) group->setObject(kLocationKey, CmRef<CmObject>::adopt(new UPoint(300, 300)));
  return true;
}

}  // namespace color_selection

using namespace color_selection;

const UColor& colorCellDialogBack() { return dialogBack(); }

// ---------------------------------------------------------------- UColorCell

UColorCell::UColorCell() { setFocusable(true); }

UColorCell::UColorCell(const URect& frame, UValue* value, uint32_t style, int32_t radius)
    : UControl(frame, "", value), style_(style), radius_(radius) {
  setFocusable(true);
}

UColorCell::UColorCell(const URect& frame, const UColor& colour, uint32_t style, int32_t radius)
    : UControl(frame, "", nullptr), style_(style), radius_(radius) {
  // The cell makes a colour value of its own. The local reference is given up once the value is
  // bound, so the cell's binding is what keeps it.
  auto* value = new UColorValue;
  value->setColor(colour);
  bindValue(value);
  value->release();
  setFocusable(true);
}

UColorCell::UColorCell(const UColorCell& other)
    : UControl(other), selected_(other.selected_), style_(other.style_), radius_(other.radius_) {}

// Falls back to predefined colour 0 if there is no value or it isn't a colour value; setColor does
// nothing in that case.
UColor UColorCell::getColor() const {
  UValue* value = getValue();
  if (value && value->isKindOf("UColorValue")) return static_cast<UColorValue*>(value)->getColor();
  return UColor::UColorPredefined(0);
}

void UColorCell::setColor(const UColor& colour) {
  UValue* value = getValue();
  if (value && value->isKindOf("UColorValue")) static_cast<UColorValue*>(value)->setColor(colour);
}

void UColorCell::setSelected(bool selected) {
  // Repaints only on a real change, so repeated calls cause no flicker.
  if (selected == selected_) return;
  selected_ = selected;
  URect r;
  getSizeRect(r);
  update(r);
}

uint32_t UColorCell::parseStyle(const char* text) {
  static const struct {
    const char* word;
    uint32_t bit;
  } kWords[] = {{"offscreen", kOffscreen}, {"border", kBorder},   {"outline", kOutline},
                {"selection", kSelection}, {"click", kClick},     {"dblclick", kDblClick},
                {"clickthrough", kClickThrough}};
  uint32_t bits = 0;
  // The words are matched whole: "dblclick" sets kDblClick alone, and "clickthrough" sets
  // kClickThrough without kClick.
  for (const auto& w : kWords)
    if (hasWord(text, w.word)) bits |= w.bit;
  return bits;
}

// The element's name has two readings. With "schemelookup" in the style it names a colour of the
// application scheme, which goes into a new value; otherwise it names one of the controller's
// values, which the cell then shares. If the lookup fails or the value isn't a colour, no cell is
// made.
UView* UColorCell::makeFromSkin(UIDescriptionElement* element, UHandlerBase* controller) {
  if (!element || !element->isType(UIControlElement::kType)) return nullptr;
  auto* control = static_cast<UIControlElement*>(element);
  const char* style = control->getAttribute("style");
  const char* name = element->getName().text();
  UValue* value = nullptr;
  if (style && std::strstr(style, "schemelookup")) {
    const UScheme* scheme = UScheme::getApplicationScheme();
    UColor colour;
    if (!scheme || !name || !scheme->getColorByName(name, colour)) return nullptr;
    auto* made = new UColorValue;
    made->setColor(colour);
    value = made;
  } else {
    UValue* found = controller && name && *name ? controller->findValue(name) : nullptr;
    if (!found || !found->isKindOf("UColorValue")) return nullptr;
    // Matches the release after the cell is made, so that both branches arrive there holding one
    // reference.
    found->addRef();
    value = found;
  }
  const char* radiusText = control->getAttribute("radius");
  const int32_t radius = radiusText ? int32_t(std::strtol(radiusText, nullptr, 10)) : 0;
  URect frame;
  control->getRect(frame);
  auto* cell = new UColorCell(frame, value, parseStyle(style), radius);
  value->release();
  return cell;
}

bool UColorCell::draw(const URect&) {
  UDrawPort port(this);
  drawCell(port);
  return true;
}

void UColorCell::drawCell(UDrawPort& port) {
  // r shrinks from the outside in as the parts are drawn, and the colour fills what is left. With
  // selection and border a cell of 20 by 20 loses 1 pixel per side to the selection frame and 2 to
  // the rings, leaving 14 by 14.
  URect r;
  getSizeRect(r);
  if (style_ & kSelection) {
    port.setBrush(UBrush(dialogBack()));
    port.fillRect(r);
    if (selected_) {
      port.setPenColor(0);
      port.frameRect(r);
    }
    // Done for unselected cells too, so the colour doesn't move when the selection changes.
    r.inset(1);
  }
  if (style_ & kBorder) {
    // Two nested rings: in each pair the first pen draws the left and top edges, the second the
    // right and bottom ones.
    const int rings[2][2] = {{9, 1}, {11, 5}};
    for (const auto& ring : rings) {
      port.setPenColor(ring[0]);
      port.moveTo(UPoint(r.left, r.bottom - 1));
      port.lineTo(UPoint(r.left, r.top));
      port.lineTo(UPoint(r.right - 2, r.top));
      port.setPenColor(ring[1]);
      port.moveTo(UPoint(r.right - 1, r.top));
      port.lineTo(UPoint(r.right - 1, r.bottom - 1));
      port.lineTo(UPoint(r.left + 1, r.bottom - 1));
      r.inset(1);
    }
  }
  // Left out for rounded cells, whose corners would otherwise show this fill.
  if (!(style_ & kBorder) && radius_ == 0) {
    port.setBrushColor(6);
    port.fillRect(r);
  }
  if (style_ & kOutline) {
    port.setPenColor(0);
    port.frameRect(r);
    r.inset(1);
  }
  // Leaves a gap of one pixel between the selection frame or outline and the colour.
  if ((style_ & kSelection) && !(style_ & kBorder)) r.inset(1);
  port.setBrush(UBrush(getColor()));
  if (radius_ != 0)
    port.fillRoundRect(r, radius_);
  else
    port.fillRect(r);
}

bool UColorCell::update(const URect& rect) {
  if (!isVisible()) return true;
  // While painting is suspended the area is only marked, to be drawn later.
  if (isPaintSuspended()) {
    invalidateRect(rect);
    return true;
  }
  if (style_ & kOffscreen) {
    UDrawPort port(this, CmRef<UOffscreen>::adopt(new UOffscreen(this, rect)), &rect, 0);
    drawCell(port);
    return true;
  }
  return draw(rect);
}

bool UColorCell::onMouseDown(const UPoint&) {
  // Returning false leaves the click untaken, and nobody is notified.
  if (style_ & kClickThrough) return false;
  UValue* value = getValue();
  CmObject* owner = value ? value->getTargetObject() : nullptr;
  if (owner) {
    FMessage message("ColorCell Selected");
    message.setObject("ColorCell", this, false);
    // The point is the cell's lower left corner in screen coordinates, not the place of the click.
    UPoint corner(0, getHeight());
    localToScreen(corner);
    message.setObject("where", new UPoint(corner), true);
    // The "Dbl Click" attribute exists only for cells with kDblClick; it is 1 or 0 there.
    if (style_ & kDblClick) {
      UController* controller = UController::get();
      message.setInt64("Dbl Click", controller && controller->isDoubleClick() ? 1 : 0);
    }
    owner->notify(message);
  }
  return true;
}

int UColorCell::notify(FMessage& message) {
  // Wheel messages are answered here with -1 and don't reach UControl.
  if (message.isName("Wheel")) return -1;
  return UControl::notify(message);
}

bool UColorCell::startUp() { return startColorCell(); }

// ---------------------------------------------------------------- UColorCellArray

UColorCellArray::UColorCellArray() { layoutCells(); }

UColorCellArray::UColorCellArray(const URect& frame, UValue* value) : UControl(frame, "", value) {
  layoutCells();
}

void UColorCellArray::layoutCells() {
  removeAllSubViews();
  const int32_t w = getWidth(), h = getHeight();
  // The colours form two rows, 16 in the first and the rest in the second, each in a frame pitch_
  // wide and q high. Colour 18 is therefore at x = 2 * pitch_ in the second row.
  pitch_ = (w * 2) / kCellCount;
  if (pitch_ <= 0) return;  // too narrow for a cell: none, and clicks are ignored
  const int32_t q = h / 2;
  for (int i = 0; i < kCellCount; ++i) {
    const int32_t x = (i < 16 ? i : i - 16) * pitch_;
    const int32_t y = i < 16 ? 0 : q;
    auto* frame = new UFrame(URect(x, y, x + pitch_, y + q), UFrame::kInvisible, "");
    // The cell is 5 pixels smaller than its frame, which makes the gaps; a pitch below 5 gives
    // width 0 and not a negative one.
    auto* cell = new UColorCell(URect(0, 0, std::max(0, pitch_ - 5), std::max(0, q - 5)),
                                UColor::UColorPredefined(i), 0, 0);
    frame->addSubView(cell);
    addSubView(frame);
  }
}

int32_t UColorCellArray::colorAt(const UPoint& point) const {
  if (pitch_ <= 0) return -1;
  // Reverses layoutCells: with a pitch of 23, x = 50 in the lower half gives 16 + 50 / 23 = 18.
  // Points that lead to no colour give -1, which onMouseDown turns into an untaken click.
  const int32_t index = 16 * (point.y > getHeight() / 2 ? 1 : 0) + point.x / pitch_;
  return index >= 0 && index < kCellCount ? index : -1;
}

bool UColorCellArray::onMouseDown(const UPoint& point) {
  const int32_t index = colorAt(point);
  if (index < 0) return false;
  if (UValue* value = getValue()) value->writeValue(index);
  return true;
}

// ---------------------------------------------------------------- UColorSelector

UColorSelector::UColorSelector(bool useSystemDialog) : useSystemDialog_(useSystemDialog) {}

UColorSelector::UColorSelector(const UColor& colour, bool useSystemDialog)
    : colour_(colour), useSystemDialog_(useSystemDialog) {}

// The base part starts fresh and isn't copied; only the colour and the choice of dialog carry
// over.
UColorSelector::UColorSelector(const UColorSelector& other)
    : CmObject(), colour_(other.colour_), useSystemDialog_(other.useSystemDialog_) {}

void UColorSelector::setColor(const UColor& colour) {
  colour_ = colour;
  changed(1);
}

void UColorSelector::setSystemDialog(SystemDialog dialog) { gSystemDialog = dialog; }
void UColorSelector::setDialogObserver(DialogObserver observer) { gDialogObserver = observer; }
bool UColorSelector::startUp() { return startColorSelector(); }

bool UColorSelector::select() {
  if (useSystemDialog_) {
    // Packs the channels as 0x00BBGGRR, the order the system dialog uses: a channel of 65280
    // becomes 255, and 32768 becomes 128.
    uint32_t colorRef = uint32_t(colour_.getRed() * 255 / kFullChannel) |
                        uint32_t(colour_.getGreen() * 255 / kFullChannel) << 8 |
                        uint32_t(colour_.getBlue() * 255 / kFullChannel) << 16;
    SystemDialog dialog = gSystemDialog ? gSystemDialog : &runSystemDialog;
    // On cancel the colour stays and the dependants hear nothing.
    if (!dialog(colorRef)) return false;
    UColor chosen;
    chosen.setColorRef(colorRef & 0xFFFFFF);
    setColor(chosen);
    return true;
  }
  auto* dialog = new UColorSelectorDialog(URect(0, 0, 400, 310), this);
  // This dialog hands its colour over itself, by calling setColor on OK and on Apply. The return
  // value is true however it was closed.
  FModalSeam::instance().runModal(dialog);
  dialog->release();
  return true;
}

int UColorSelector::notify(FMessage& message) {
  if (message.isName("Set Color")) {
    if (!message.hasAttribute("Color")) return 0;
    // Sets the colour without changed(1), so unlike setColor it doesn't tell the dependants.
    colour_ = UColor::UColorFromRGB(uint32_t(message.getInt64("Color")) & 0xFFFFFF);
    return 1;
  }
  if (message.isName("Get Color")) {
    message.setInt64("Color", colour_.toRGB());
    return 1;
  }
  return CmObject::notify(message);
}

// ---------------------------------------------------------------- UColorSelectorDialog

UColorSelectorDialog::UColorSelectorDialog(const URect& frame, UColorSelector* selector)
    : UModalDialog(frame, 0xD2, translateText("Color Selector")), selector_(selector),
      reference_(UColor::UColorPredefined(kWhite)) {
  // Without a selector the dialog starts with predefined colour 1, and OK and Apply have nowhere
  // to store the result.
  build(selector ? selector->getColor() : UColor::UColorPredefined(kWhite));
}

UColorSelectorDialog::~UColorSelectorDialog() {
  UValue* values[] = {standard_, value_, valueSlider_, channels_[0], channels_[1], channels_[2], colour_};
  for (UValue* v : values)
    if (v) {
      // Controls may still hold a value after this release, so its pointer to the dialog is
      // cleared first; otherwise a later change would report to a destroyed object.
      v->setTarget(nullptr, 0, false);
      v->release();
    }
}

namespace color_selection {

UIntValue* makeChannelValue(CmObject* target, int32_t tag) {
  auto* value = new UIntValue(0, 255);
  value->setTarget(target, tag, false);
  return value;
}

int32_t toByte(int32_t channel) { return int32_t(int64_t(channel) * 255 / kFullChannel); }
// Rounds where toByte cuts off: a channel of 1000 is 3.9 as a byte, so toByte gives 3 and this
// gives 4.
int32_t toByteRounded(int32_t channel) { return int32_t(double(channel) * 255.0 / kFullChannel + 0.5); }

}  // namespace color_selection

void UColorSelectorDialog::build(const UColor& initial) {
  const UScheme& scheme = schemeOrPlain(this);
  const int32_t m = scheme.getMetric(UScheme::kMargin), bh = scheme.getMetric(1),
                bw = scheme.getMetric(2), d = scheme.getMetric(3);
  const UPoint client = getSize();
  // The bottom edge leaves room for the row of buttons and a margin on both sides of it.
  auto* frame = new UFrame(URect(m, m, client.x - m, client.y - 2 * m - bh), UFrame::kInvisible, "");
  frame->setAttachment(kAttachLeft | kAttachTop | kAttachRight | kAttachBottom);
  const int32_t width = frame->getWidth();
  int32_t y = 0;
  frame->addSubView(new ULabel(URect(0, y, width, y + d), translateText("Standard Colors"), ULabel::kLeft, 0));
  y += d + 3;
  standard_ = new UIntValue(0, UColor::kPredefinedCount - 1);
  standard_->setTarget(this, kStandard, false);
  auto* cells = new UColorCellArray(URect(0, y, width, y + 2 * d), standard_);
  cells->setAttachment(kAttachLeft | kAttachTop | kAttachRight);
  frame->addSubView(cells);
  y += 2 * d + 3;
  // The level has two values, one for the box and one for the slider, each with its own tag, and
  // update copies between them. For a colour channel, box and slider share one value and need no
  // copying.
  value_ = makeChannelValue(this, kValueBox);
  valueSlider_ = makeChannelValue(this, kValueSlider);
  for (int i = 0; i < 3; ++i) channels_[i] = makeChannelValue(this, kChannel);
  const char* const names[4] = {"Value", "Red", "Green", "Blue"};
  UIntValue* const boxes[4] = {value_, channels_[0], channels_[1], channels_[2]};
  UIntValue* const sliders[4] = {valueSlider_, channels_[0], channels_[1], channels_[2]};
  for (int row = 0; row < 4; ++row) {
    frame->addSubView(new ULabel(URect(0, y, 50, y + d), translateText(names[row]), ULabel::kLeft, 0));
    frame->addSubView(new UValueBox(URect(55, y, 110, y + d), UValueBox::kNoSlider, boxes[row], names[row], 0));
    // The lower limit of 110 keeps the slider's width from going negative in a narrow dialog.
    auto* slider = new USlider(URect(110, y, std::max(110, width - m), y + d), USlider::kHorizontal, sliders[row]);
    slider->setAttachment(kAttachLeft | kAttachTop | kAttachRight);
    frame->addSubView(slider);
    y += d + 3;
  }
  auto* previewFrame = new UFrame(URect((width - 100) / 2, y, (width - 100) / 2 + 100, y + 50), UFrame::kInvisible, "");
  preview_ = new UColorCell(URect(0, 0, 100, 50), initial, 0, 0);
  previewFrame->addSubView(preview_);
  frame->addSubView(previewFrame);
  colour_ = new UColorValue;
  colour_->setColor(initial);
  colour_->setTarget(this, kColorText, false);
  const int32_t bottom = frame->getHeight();
  auto* edit = new UTextEdit(URect(width - bw, bottom - bh, width, bottom), 0, colour_, "color", 0);
  edit->setAttachment(kAttachRight | kAttachBottom);
  frame->addSubView(edit);
  addSubView(frame);

  // Cancel, OK and Apply from the right.
  const struct {
    const char* title;
    int32_t tag;
  } buttons[3] = {{"Cancel", kCancel}, {"OK", kOk}, {"Apply", kApply}};
  int32_t right = client.x - m;
  // right is the right edge of the next button. With a client width of 400, m = 10 and bw = 80,
  // Cancel takes 310 to 390, OK 220 to 300 and Apply 130 to 210. Without a scheme no buttons are
  // made.
  for (const auto& b : buttons) {
    UScheme* maker = getScheme();
    UView* made = !maker ? nullptr : maker->createStandardControl(0, URect(right - bw, client.y - m - bh, right, client.y - m), 1,
                                               nullptr, translateText(b.title));
    // Moved on before the tests below, so a button that can't be made leaves its place empty and
    // the others stay put.
    right -= bw + m;
    if (!made) continue;
    if (!made->isKindOf("UControl")) {
      made->release();
      continue;
    }
    auto* button = static_cast<UControl*>(made);
    button->setTarget(this, b.tag);
    button->setAttachment(kAttachRight | kAttachBottom);
    addSubView(button);
    // Indexed by tag, so the three button tags must stay valid indices of buttons_.
    buttons_[b.tag] = button;
    if (b.tag == kOk) setDefaultButton(button);
  }

  // Filled in last, when the preview, the colour text and the values that update works with exist.
  for (int i = 0; i < 3; ++i) channels_[i]->setValue(toByte(channelOf(initial, i)));
  value_->setValue(toByte(maxChannel(initial)));
  valueSlider_->setValue(value_->getValue());
}

int32_t UColorSelectorDialog::channelOf(const UColor& colour, int channel) {
  return channel == 0 ? colour.getRed() : channel == 1 ? colour.getGreen() : colour.getBlue();
}

UColor UColorSelectorDialog::getShownColor() const {
  // A byte times 256 gets back to the channel range: 255 gives 65280, the full channel.
  return UColor(channels_[0]->getValue() * 256, channels_[1]->getValue() * 256, channels_[2]->getValue() * 256);
}

void UColorSelectorDialog::showColor(const UColor& colour) {
  preview_->setColor(colour);
  // An equal colour isn't set again, so a colour that came from the text field doesn't rewrite
  // that field.
  if (colour_->getColor().differs(colour)) colour_->setColor(colour);
}

// Brings the controls to a colour chosen as a whole, from the array or the text field. The
// reference keeps the colour as given, not the version rounded to bytes.
void UColorSelectorDialog::followColor(const UColor& colour) {
  value_->setValue(toByte(maxChannel(colour)));
  valueSlider_->setValue(value_->getValue());
  for (int i = 0; i < 3; ++i) channels_[i]->setValue(toByteRounded(channelOf(colour, i)));
  showColor(colour);
  setReference(colour);
}

void UColorSelectorDialog::update(CmObject* sender, int32_t hint) {
  // The tags below belong to values; other senders are left to the base class.
  if (!sender || !sender->isKindOf("UValue")) {
    UModalDialog::update(sender, hint);
    return;
  }
  const int32_t tag = static_cast<UValue*>(sender)->getTag();
  switch (tag) {
    case kStandard:
      followColor(UColor::UColorPredefined(standard_->getValue()));
      break;
    case kValueSlider:
    case kValueBox: {
      const int32_t level = static_cast<UValue*>(sender)->getValue();
      (tag == kValueSlider ? value_ : valueSlider_)->setValue(level);
      // Scales the reference colour so that its strongest channel becomes level. With a reference
      // of 65280, 32640, 0 and level 128 the channels become 128, 64, 0. Starting from the
      // reference and not from the shown colour keeps the proportions even after the level has
      // been at 0.
      const int32_t top = maxChannel(reference_);
      const double factor = top > 0 ? double(level) / double(top) : 0.0;
      for (int i = 0; i < 3; ++i) channels_[i]->setValue(int32_t(channelOf(reference_, i) * factor + 0.5));
      // Keeps channelsChanged from taking the scaled and rounded colour as the new reference,
      // which would lose the proportions step by step.
      suppress_ = true;
      channelsChanged();
      suppress_ = false;
      break;
    }
    case kChannel:
      channelsChanged();
      break;
    case kColorText:
      followColor(colour_->getColor());
      break;
    case kOk:
    case kApply:
      // Apply and OK store the colour in the same way; only OK closes as well.
      if (selector_) selector_->setColor(getShownColor());
      if (tag == kOk) closeDialog();
      break;
    case kCancel:
      closeDialog();
      break;
    default:
      UModalDialog::update(sender, hint);
      break;
  }
}

// Follows the three channels. The preview and the text change in either case; reference and level
// follow only when the change didn't come from the level itself.
void UColorSelectorDialog::channelsChanged() {
  const UColor colour = getShownColor();
  showColor(colour);
  if (suppress_) return;
  setReference(colour);
  value_->setValue(toByteRounded(maxChannel(colour)));
  valueSlider_->setValue(value_->getValue());
}

void UColorSelectorDialog::closeDialog() {
  closed_ = true;
  close();
}

void UColorSelectorDialog::setReference(const UColor& colour) {
  // Black has no proportions to scale, so predefined colour 1 stands in for it, and raising the
  // level from black gives equal channels if that colour's are equal.
  reference_ = isBlack(colour) ? UColor::UColorPredefined(kWhite) : colour;
}

// ---------------------------------------------------------------- registration

void registerColorSelection() {
  CmClassRegistry::registerClasses(
      {&UColorCell::kMetaClass, &UColorCellArray::kMetaClass, &UColorSelector::kMetaClass});
  // Function statics, so the two start functions are entered just once however often this runs.
  // The runner is installed on each call, and installSelectorRunner does nothing if it is already
  // in place.
  static FInitializer colorCellStart(&UColorCell::startUp, "UColorCell");
  static FInitializer colorSelectorStart(&UColorSelector::startUp, "UColorSelector");
  installSelectorRunner();
}
