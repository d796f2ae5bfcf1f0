/*
 * Builds and runs modal message boxes with up to three buttons and an optional check box. runAlert
 * picks the route: a worker thread posts a request and blocks on a UAlertWaiter until the UI
 * thread has answered, while the UI thread builds a UAlert directly or lets UAlertController fill
 * one from a dialog template. A pressed button reaches UAlert::update, which writes its tag, 1 to
 * 3, through the result slot and closes the dialog, so the slot has to outlive the modal run.
 * registerAlerts makes alerts reachable through the modal seam and a registered service.
 */
#include "framework/controls/Alert.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "framework/base/HostClassRegistry.h"
#include "framework/base/Language.h"
#include "framework/base/ModalSeam.h"
#include "framework/controls/CheckBox.h"
#include "framework/controls/Control.h"
#include "framework/controls/Form.h"
#include "framework/controls/Label.h"
#include "framework/controls/LayoutViews.h"
#include "framework/controls/PopupPlacement.h"
#include "framework/controls/RowColumn.h"
#include "framework/controls/TextMeasure.h"
#include "framework/io/Message.h"
#include "framework/io/Messenger.h"
#include "framework/views/Bitmap.h"
#include "framework/views/Controller.h"
#include "framework/views/DrawDevice.h"
#include "framework/views/Scheme.h"
#include "framework/views/values/Value.h"

namespace alert_detail {

constexpr int kTextButtonKind = 0;
constexpr size_t kMaxMessage = 1023;
constexpr int kQuestionIcon = 0, kExclamationIcon = 1;
constexpr int32_t kCheckBoxHeightMetric = 9;

// Without a scheme each metric is 0, so code that divides by one has to test it first.
int32_t metric(const UScheme* scheme, int index) { return scheme ? scheme->getMetric(index) : 0; }
const UFont& schemeFont(const UScheme* scheme, int index) {
  // Gives the returned reference something lasting to refer to when there is no scheme.
  static const UFont none;
  return scheme ? scheme->getFont(index) : none;
}

UView* makeLabel(const URect& rect, const char* text, const UFont& font) {
  auto* label = new ULabel(rect, text, ULabel::kLeft | ULabel::kTop | ULabel::kWrap, 0);
  label->setFont(font);
  return label;
}
// Not null at any time, because setAlertMessageMaker puts makeLabel back when given null; the
// UAlert constructor therefore calls it unchecked. The view it makes comes with a reference that
// the caller takes over.
UAlertMessageMaker gMessageMaker = &makeLabel;

bool doubleByte() { return isDoubleByteLanguage(getLanguageIndex()); }

// The message as shown: cut to its limit, a double-byte language's "\n" pairs made breaks.
void shownMessage(const char* message, CmTextBase& out) {
  const char* text = message ? message : "";
  const size_t length = std::min(std::strlen(text), kMaxMessage);
  out.assign(text, int(length));
  if (!doubleByte()) return;
  CmText broken;
  // Looking one character ahead is fine on the last one, as p[1] is then the terminating NUL. The
  // characters A, backslash, n, B come out as A, a line break, B.
  for (const char* p = out.text(); *p; ++p) {
    if (p[0] == '\\' && p[1] == 'n') {
      broken.append("\n");
      ++p;
    } else {
      broken.append(p, 1);
    }
  }
  out.assign(broken);
}

// The height of the text as the message view draws it: wrapped to width in the font.
int32_t wrappedHeight(const char* text, int32_t width, const UFont& font) {
  // Lines are broken with the same font that gives the line height below, so the height fits only
  // if the message view uses that font and width too.
  const std::vector<std::string> lines = breakTextLines(
      text, width, true, [&font](const char* line) { return measureTextWidth(font, line); });
  UFontMetrics metrics;
  measureFontMetrics(font, metrics);
  return int32_t(lines.size()) * metrics.lineHeight();
}

// The work area the window is shown on, its centre deciding the monitor.
URect workAreaOf(const UWindow& window) {
  const URect frame = window.getFrameRect();
  return getPopupWorkArea(UPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2));
}

// The width of the widest line.
int32_t widestLine(const char* text, const UFont& font) {
  int32_t widest = 0;
  // Leaves the loop only after measuring the piece behind the last break, so an empty text still
  // counts as one line.
  while (true) {
    const char* end = std::strchr(text, '\n');
    CmText line(text, end ? int(end - text) : int(std::strlen(text)));
    widest = std::max(widest, measureTextWidth(font, line.text()));
    if (!end) return widest;
    text = end + 1;
  }
}

}  // namespace alert_detail

// ---- UIconImage ----

UIconImage::UIconImage(const URect& frame, int standardIcon) : UImage(frame, nullptr) {
  auto* icon = new UIconBitmap(standardIcon);
  addBitmap(icon);
  // The image keeps its own reference to the bitmap, so the one from new is given up here.
  icon->release();
}

// ---- UAlert ----

UAlertMessageMaker setAlertMessageMaker(UAlertMessageMaker maker) {
  // The previous maker is returned so that a caller can put it back later.
  UAlertMessageMaker old = alert_detail::gMessageMaker;
  alert_detail::gMessageMaker = maker ? maker : &alert_detail::makeLabel;
  return old;
}

int32_t UAlert::limitTextWidth(int32_t width, bool /*doubleByte*/) {
  return std::min(width, kMaxTextWidth);
}

// Fills buttonWidth_ as well as returning the sum, so it has to run before the constructor places
// the buttons; the constructor gets there through measureMessage. The gaps between buttons are not
// part of the sum.
int32_t UAlert::measureButtons() {
  UScheme* scheme = getScheme();
  const int32_t m = alert_detail::metric(scheme, UScheme::kMargin);
  const int32_t least = alert_detail::metric(scheme, 2);
  const UFont& font = alert_detail::schemeFont(scheme, 1);
  int32_t sum = 0;
  for (int i = 0; i < 3; ++i) {
    buttonWidth_[i] = 0;
    if (!buttonText_[i]) continue;
    int32_t width = measureTextWidth(font, buttonText_[i]) + 20;
    // Rounds up to a whole number of margins: with m = 8 a width of 65 becomes 72. The test keeps
    // a missing scheme from causing a division by zero.
    if (m > 0) width = (width + m - 1) / m * m;
    buttonWidth_[i] = std::max(width, least);
    sum += buttonWidth_[i];
  }
  return sum;
}

// Returns the message area to the right of the icon, in client coordinates, with the icon's height
// as the least height. The width is settled in order: the widest line up to the fixed limit, then
// the room on the monitor, then the buttons.
URect UAlert::measureMessage(const char* message, const UFont& font) {
  const int32_t m = alert_detail::metric(getScheme(), UScheme::kMargin);
  CmText text;
  alert_detail::shownMessage(message, text);
  int32_t width = limitTextWidth(alert_detail::widestLine(text.text(), font) + 3 * m,
                                 alert_detail::doubleByte());
  // The whole window within the work area's width: its borders, the icon and four margins.
  const UPoint client = getSize();
  const int32_t borders = std::max(0, getFrameRect().getWidth() - client.x);
  const int32_t room = alert_detail::workAreaOf(*this).getWidth() - borders - 4 * m - kIconSize;
  width = std::min(width, std::max(room, kLeastTextWidth));
  // The buttons come last and win, so a wide row can push the area past the room worked out above.
  width = std::max(width, measureButtons());
  // The message view keeps a margin from the frame on either side and wraps at its width.
  const int32_t height =
      std::max(alert_detail::wrappedHeight(text.text(), width - m, font) + 3 * m, kIconSize);
  const int32_t left = 2 * m + kIconSize;
  return URect(left, m, left + width, m + height);
}

UAlert::UAlert(int* resultSlot, const char* message, const char* button1, const char* button2,
               const char* button3, bool* checkResult, int style)
    : UModalDialog(URect(150, 150, 450, 300), style | 0x20f2,
                   UController::getApplicationName() ? UController::getApplicationName() : ""),
      resultSlot_(resultSlot),
      buttonText_{button1 ? button1 : translateText("OK"), button2, button3},
      checkResult_(checkResult) {
  using namespace alert_detail;
  // measureMessage passes this stored text through the same step again without changing it: it is
  // within the limit already and has no pairs left to convert.
  alert_detail::shownMessage(message, message_);
  UScheme* scheme = getScheme();
  const int32_t m = metric(scheme, UScheme::kMargin);
  const int32_t bh = metric(scheme, 1);
  // A non-zero value left in the slot by the caller asks for the question icon, so it must be read
  // before the slot is cleared below. runAlert passes 0 and gets the exclamation mark.
  const bool question = resultSlot_ && *resultSlot_ != 0;
  auto* icon = new UIconImage(URect(m, m, m + kIconSize, m + kIconSize),
                              question ? kQuestionIcon : kExclamationIcon);
  addSubView(CmRef<UView>::adopt(icon));  // takes the reference over
  // 0 stays in the slot if the dialog closes without a button, which is why the button tags start
  // at 1.
  if (resultSlot_) *resultSlot_ = 0;

  const UFont& font = schemeFont(scheme, 0);
  URect area = measureMessage(message_.text(), font);
  // The frame becomes one margin wider than measured. The message view, set in by m on both sides,
  // is then the measured width less m, exactly the width at which measureMessage wrapped the text.
  // Change one and the other has to follow.
  area.right += m;
  area.bottom += 2 * m;
  const int32_t width = area.getWidth() + 3 * m + kIconSize;
  // The three margins lie above the message, between it and the buttons, and below them; a check
  // box adds its own height and half a margin.
  int32_t height = area.getHeight() + bh + 3 * m;
  if (checkResult_) height += m / 2 + metric(scheme, kCheckBoxHeightMetric);
  setSize(UPoint(width, height));
  centerOnDesktop();

  auto* frame = new UFrame(area, UFrame::kGroupFrame, nullptr);
  frame->setAttachment(kAttachLeft | kAttachRight);
  if (UView* text = gMessageMaker(URect(m, m, area.getWidth() - m, area.getHeight() - m),
                                  message_.text(), font)) {
    text->setAttachment(kAttachMask);
    frame->addSubView(CmRef<UView>::adopt(text));
  }
  addSubView(CmRef<UView>::adopt(frame));

  if (checkResult_) {
    const int32_t top = area.bottom + m / 2;
    auto* check = new UCheckBox(
        URect(area.left, top, width - m, top + metric(scheme, kCheckBoxHeightMetric)), nullptr,
        translateText("Do not show this message again"));
    check->setTarget(this, kCheckTag);
    check->setAttachment(kAttachBottom);
    addSubView(CmRef<UView>::adopt(check));
  }

  // Starts far enough left for the row to end one margin from the right edge. With width 300, m =
  // 8 and two buttons of 72, x goes from 220 to 140; the buttons then cover 140 to 212 and 220 to
  // 292.
  int32_t x = width - buttonWidth_[0] - m;
  if (buttonText_[1]) x -= buttonWidth_[1] + m;
  if (buttonText_[2]) x -= buttonWidth_[2] + m;
  for (int i = 0; i < 3; ++i) {
    if (!buttonText_[i]) continue;
    const URect rect(x, height - m - bh, x + buttonWidth_[i], height - m);
    // Moves on before the control is made, so a button that cannot be created leaves its gap and
    // the others keep their places.
    x += buttonWidth_[i] + m;
    UView* made = scheme ? scheme->createStandardControl(kTextButtonKind, rect, 1, nullptr,
                                                         buttonText_[i])
                         : nullptr;
    if (!made) continue;
    if (!made->isKindOf("UControl")) {
      // Nothing else holds this view yet, so dropping it without a release would leak it.
      made->release();
      continue;
    }
    auto* button = static_cast<UControl*>(made);
    button->setTarget(this, i + 1);
    button->setAttachment(kAttachRight | kAttachBottom);
    addSubView(CmRef<UView>::adopt(button));
    if (i == 0) {
      setDefaultButton(button);
      setFocusView(button);
      if (UController* controller = UController::get()) controller->setFocusView(button);
    }
  }
  setAttachment(kAttachMask);
}

void UAlert::keepInWorkArea() {
  const URect frame = getFrameRect();
  const URect work = alert_detail::workAreaOf(*this);
  // The left and top edges win, so that the title bar and its close box stay reachable.
  int32_t dx = std::min(0, work.right - frame.right), dy = std::min(0, work.bottom - frame.bottom);
  // With a work area from 0 to 1920 and a frame from 100 to 2100, the right edge asks for -180 but
  // the left edge allows only -100, so the window starts at 0 and sticks out on the right.
  dx = std::max(dx, work.left - frame.left);
  dy = std::max(dy, work.top - frame.top);
  if (dx != 0 || dy != 0) moveTo(UPoint(frame.left + dx, frame.top + dy));
}

void UAlert::centerOnDesktop() {
  UModalDialog::centerOnDesktop();
  keepInWorkArea();
}

bool UAlert::open() {
  const bool opened = UModalDialog::open();
  // Repeated after the base class has opened the window, so that it works on the frame the window
  // has then.
  keepInWorkArea();
  return opened;
}

void UAlert::update(CmObject* sender, int32_t hint) {
  if (!sender || !sender->isKindOf("UValue")) {
    UModalDialog::update(sender, hint);
    return;
  }
  auto* value = static_cast<UValue*>(sender);
  // Tested before the buttons, because ticking the box must record its state without closing the
  // alert.
  if (value->getTag() == kCheckTag) {
    if (checkResult_) *checkResult_ = value->getValue() != 0;
    return;
  }
  // A value of 0 is no press and is ignored. The slot is written before close, so the answer is in
  // place when the modal run ends.
  if (value->getValue() != 0) {
    if (resultSlot_) *resultSlot_ = value->getTag();
    close();
  }
}

// ---- running ----

namespace alert_detail {

// Runs the alert with idle processing held off, then releases it.
void runBuilt(UAlert* alert) {
  UController* controller = UController::get();
  const bool idleWas = controller ? controller->suppressIdle(true) : false;
  alert->setTopmost(false);
  alert->runModal();
  alert->release();
  if (controller) controller->suppressIdle(idleWas);
}

// Hands a request to the UI thread and waits for its answer.
int handOver(int32_t kind, const char* message, const char* button1, const char* button2,
             const char* button3, bool* checkResult) {
  FMessenger* messenger = FMessenger::instance();
  if (!messenger) return 0;
  // Lives on the worker's stack and receives the answer on the UI thread, so this function may not
  // return before wait does. The wait also keeps the caller's check flag alive while the alert is
  // up.
  UAlertWaiter waiter;
  auto* request = new UAlertRequest(kind, message, button1, button2, button3, checkResult);
  auto* posted = new FMessage("alert");
  // The last argument makes the message the owner of the request, which is therefore not released
  // here.
  posted->setObject("params", request, true);
  messenger->postMessage(&waiter, CmRef<FMessage>::adopt(posted));
  waiter.wait();
  return waiter.getResult();
}

int seamAnswer(const char* message, const char* button1, const char* button2,
               const char* button3, bool* checked) {
  return runAlert(UAlertRequest::kAsk, message, button1, button2, button3, checked);
}

}  // namespace alert_detail

int runAlert(int32_t kind, const char* message, const char* button1, const char* button2,
             const char* button3, bool* checkResult) {
  UController* controller = UController::get();
  // Without a controller the current thread is taken for the UI thread. The kind matters only for
  // this hand-over; below it, both kinds run alike.
  if (controller && !controller->isMainThread())
    return alert_detail::handOver(kind, message, button1, button2, button3, checkResult);
  // The wait cursor is taken away while the user has to answer and comes back only if it was on.
  const bool waitWas = controller && controller->isWaitCursor();
  if (waitWas) controller->setWaitCursor(false);
  int result = 0;
  // An alert with a check box bypasses the template, even where one exists. The flag is cleared
  // first so that it holds an answer even if the box is never clicked.
  if (checkResult) {
    *checkResult = false;
    alert_detail::runBuilt(new UAlert(&result, message, button1, button2, button3, checkResult, 0));
  } else if (UAlertController::templateExists()) {
    auto* runner = new UAlertController;
    result = runner->run(message, button1, button2, button3, nullptr);
    runner->release();
  } else {
    alert_detail::runBuilt(new UAlert(&result, message, button1, button2, button3, nullptr, 0));
  }
  if (waitWas) controller->setWaitCursor(true);
  return result;
}

// On the UI thread the result is that of runModal. From a worker, true means only that the request
// was posted and waited for, not how the dialog ended; false means no dialog or no messenger.
bool runModalOnUIThread(UModalDialog* dialog) {
  if (!dialog) return false;
  UController* controller = UController::get();
  if (!controller || controller->isMainThread()) return dialog->runModal();
  FMessenger* messenger = FMessenger::instance();
  if (!messenger) return false;
  UAlertWaiter waiter;
  auto* posted = new FMessage("runModal");
  // Here the message does not own the dialog: it stays the caller's, who is blocked until the run
  // is over.
  posted->setObject("dlg", dialog, false);
  messenger->postMessage(&waiter, CmRef<FMessage>::adopt(posted));
  waiter.wait();
  return true;
}

int UAlertWaiter::notify(FMessage& message) {
  if (message.isName("alert")) {
    CmObject* params = message.getObject("params");
    // A request of the wrong class or of an unknown kind leaves result_ as it was, yet the event
    // below is still set.
    if (params && params->isKindOf("UAlertRequest")) {
      auto* request = static_cast<UAlertRequest*>(params);
      if (request->kind == UAlertRequest::kAsk)
        result_ = askAlert(request->message, request->button1, request->button2,
                           request->button3, request->checkResult);
      else if (request->kind == UAlertRequest::kShow)
        result_ = showAlert(request->message, request->button1, request->button2,
                            request->button3, request->checkResult);
    }
    event_.set();  // the worker never stays blocked; nothing of this is touched afterwards
    return 1;
  }
  if (message.isName("runModal")) {
    CmObject* dialog = message.getObject("dlg");
    if (dialog && dialog->isKindOf("UModalDialog")) static_cast<UModalDialog*>(dialog)->runModal();
    event_.set();
    return 1;
  }
  return 0;
}

// ---- UAlertController ----

bool UAlertController::templateExists() {
  const UDialogTemplates& hooks = getDialogTemplates();
  UDialogTemplateInfo info;
  return hooks.build && hooks.describe && hooks.describe(kTemplateName, nullptr, info);
}

UAlertController::~UAlertController() {
  if (contentView_) contentView_->release();
  if (descriptionSource_) descriptionSource_->release();
}

void UAlertController::setContentView(UView* view) {
  // Adding the new reference first keeps the view alive when the same one is set again and this
  // was its last reference.
  if (view) view->addRef();
  if (contentView_) contentView_->release();
  contentView_ = view;
}

void UAlertController::setDescriptionSource(CmObject* source, const char* templateName) {
  if (source) source->addRef();
  if (descriptionSource_) descriptionSource_->release();
  descriptionSource_ = source;
  templateName_ = templateName ? templateName : kTemplateName;
}

// Works in two ways. With a content view or description source set, a standard alert is built and
// the views are inserted into it; otherwise the template's body replaces everything but the
// buttons. It returns 0 if no button was pressed, and also when a needed template is missing or
// cannot be built.
int UAlertController::run(const char* message, const char* button1, const char* button2,
                          const char* button3, bool* checkResult) {
  const UDialogTemplates& hooks = getDialogTemplates();
  UDialogTemplateInfo info;
  const bool inserting = contentView_ || descriptionSource_;
  if (inserting) {
    if (descriptionSource_ && hooks.describe &&
        hooks.describe(templateName_.text(), descriptionSource_, info))
      style_ = info.style;
  } else {
    if (!hooks.build || !hooks.describe || !hooks.describe(kTemplateName, nullptr, info)) return 0;
    style_ = info.style;
  }
  int result = 0;
  // This function holds the only reference it was given, so the early returns below release the
  // alert, while the normal path leaves that to runBuilt.
  auto* alert = new UAlert(&result, message, button1, button2, button3, checkResult, style_);
  if (inserting) {
    UView* built = descriptionSource_ && hooks.build
                       ? hooks.build(templateName_.text(), this, descriptionSource_)
                       : nullptr;
    if (descriptionSource_ && !built) {
      alert->release();
      return 0;
    }
    if (contentView_) {
      contentView_->addRef();  // the alert's, the controller keeps its own
      insertContent(alert, contentView_);
    }
    if (built) insertContent(alert, built);
  } else {
    // The value is added before the body is built, so that the template can find "message" in this
    // controller.
    if (UValue* text = addStringValue(nullptr, 0, "message"))
      text->setText(alert->getMessage().text());
    UView* body = hooks.build(kTemplateName, this, nullptr);
    if (!body) {
      alert->release();
      return 0;
    }
    applyTemplate(alert, body);  // the alert takes the body over
    if (alert->isSkinDrawn() && info.hasTransparency) alert->setTransparentColor(info.transparency);
  }
  alert->keepInWorkArea();  // grown around its body
  alert_ = alert;
  // The size reached now becomes the smallest allowed; upwards there is no limit.
  alert->setSizeLimits(URect(alert->getSize().x, alert->getSize().y, INT_MAX, INT_MAX));
  alert_detail::runBuilt(alert);
  alert_ = nullptr;
  // An alert still held elsewhere gives the view back, so the next run can insert it again.
  if (UView* parent = contentView_ ? contentView_->getParent() : nullptr) {
    parent->removeSubView(contentView_);
  }
  return result;
}

// Takes over one reference to the view. It puts the view where the buttons start, moves them down
// and enlarges the window; an alert without text gives its message frame's place to the view
// instead.
void UAlertController::insertContent(UAlert* alert, UView* view) {
  const int32_t m = alert_detail::metric(alert->alertScheme(), UScheme::kMargin);
  UView* frame = nullptr;
  std::vector<UView*> buttons;
  for (int i = 0; i < alert->getSubViewCount(); ++i) {
    UView* sub = alert->getSubView(i);
    if (!frame && sub->isKindOf("UFrame")) frame = sub;
    if (sub->isKindOf("UControl")) {
      const int32_t tag = static_cast<UControl*>(sub)->getTag();
      if (tag >= 1 && tag <= 3) buttons.push_back(sub);
    }
  }
  const URect area = frame ? frame->getFrameRect() : URect(m, m, m, m);
  const URect own = view->getFrameRect();
  const int32_t width = std::max(own.getWidth(), area.getWidth());
  const bool noText = alert->getMessage().isEmpty() && frame;
  // Where the buttons were; without text the message frame's place.
  int32_t top = noText ? area.top : area.bottom + m;
  // Taken from the buttons rather than from the frame, since a check box between the two puts them
  // lower.
  if (!noText && !buttons.empty()) top = buttons.front()->getFrameRect().top;
  const URect place(area.left, top, area.left + width, top + own.getHeight());
  const int32_t dx = width - area.getWidth();
  // Everything below moves down to clear the view: the buttons by its height + m; without text
  // what lay below the hidden frame follows the view's bottom instead.
  const int32_t dy = noText ? place.bottom - area.bottom : own.getHeight() + m;
  if (noText) frame->hide();
  for (int i = 0; i < alert->getSubViewCount(); ++i) {
    UView* sub = alert->getSubView(i);
    const bool button = std::find(buttons.begin(), buttons.end(), sub) != buttons.end();
    const bool below = noText && sub != frame && sub->getFrameRect().top >= area.bottom;
    // With text, a check box stays where it is, as it lies above the inserted view.
    if (!button && !below) continue;
    URect moved = sub->getFrameRect();
    // With text, m = 8 and a view 50 high at the buttons' old top of 120, they move by 58 to 178,
    // which is 8 below the view. Without text, a frame from 8 to 48 replaced by a view 100 high
    // gives 60, so a button at 56 goes to 116, again 8 below.
    moved.offset(button ? dx : 0, dy);
    sub->setFrameRect(moved, false);
  }
  view->setFrameRect(place, false);
  alert->addSubView(CmRef<UView>::adopt(view));

  URect all(30000, 30000, -30000, -30000);
  for (int i = 0; i < alert->getSubViewCount(); ++i) {
    UView* sub = alert->getSubView(i);
    // Skips the message frame hidden above, which would otherwise still count towards the size.
    if (!(sub->getFlags() & UView::kVisible)) continue;
    const URect r = sub->getFrameRect();
    all.right = std::max(all.right, r.right);
    all.bottom = std::max(all.bottom, r.bottom);
  }
  // The sub-views are already in their final places; without this, resizing the window would shift
  // them again through their attachments.
  alert->setNoSubViewResize(true);
  alert->setSize(UPoint(all.right + m, all.bottom + m));
  alert->setNoSubViewResize(false);
}

void UAlertController::applyTemplate(UAlert* alert, UView* body) {
  UScheme* scheme = alert->alertScheme();
  const int32_t m = alert_detail::metric(scheme, UScheme::kMargin);
  const int32_t bh = alert_detail::metric(scheme, 1);
  const URect text = alert->measureMessage(alert->getMessage().text(), UFont(0, 12, 0, 0, 1.0f));
  body->setFrameRect(URect(0, 0, text.getWidth() + 14 * m, text.getHeight() + bh + 10 * m), false);

  // The buttons stay; every other sub-view goes.
  std::vector<UView*> buttons;
  bool bitmapButtons = false;
  while (alert->getSubViewCount() > 0) {
    UView* view = alert->getSubView(0);
    const bool button = view->isKindOf("UTextSwitch") || view->isKindOf("UTextButton") ||
                        view->isKindOf("UBmpTextButton");
    if (button) {
      // Removing the view drops the alert's reference, so the button needs one of its own to
      // survive until the row takes it.
      view->addRef();
      buttons.push_back(view);
      bitmapButtons |= view->isKindOf("UBmpTextButton");
    }
    alert->removeSubView(view);
  }
  alert->addSubView(CmRef<UView>::adopt(body));
  fitClientAround(alert, body, 0, 0);
  // Set only after the window has been fitted, so that the body follows later size changes and not
  // that one.
  body->setAttachment(UView::kAttachMask);

  const int32_t width = alert->getSize().x, height = alert->getSize().y;
  auto* row = new URowColumn(URect(), URowColumnLayout::kHorizontal);
  row->setMargins(0, 0, bitmapButtons ? -2 : m, 0);
  for (UView* button : buttons) {
    // The row now decides the position, so the attachments to the right and bottom edges from the
    // constructor are dropped.
    button->setAttachment(0);
    button->fitToSubViews(0, 0);
    row->addSubView(CmRef<UView>::adopt(button));  // takes the kept reference over
  }
  row->fitToSubViews(0, 0);
  URect place(2 * m, height - 2 * m - bh, width - 2 * m, height);
  if (bitmapButtons) place.offset(0, 2);
  auto* align = new UAlignView(place, UAlignView::kRight);
  align->setAttachment(UView::kAttachLeft | UView::kAttachRight | UView::kAttachBottom);
  align->addSubView(CmRef<UView>::adopt(row));
  alert->addSubView(CmRef<UView>::adopt(align));
  // At least 4 * m must stay free beside the buttons. With m = 8, a width of 200 and a row of 150,
  // the strip is 168 wide and the slack 18, so the window grows by 14. The strip is attached on
  // both sides and grows with it, to a slack of 32.
  const int32_t slack = align->getFrameRect().getWidth() - row->getFrameRect().getWidth();
  if (slack < 4 * m) alert->setSize(UPoint(width + 4 * m - slack, height));
}

// ---- the alert service ----

namespace alert_detail {

class AlertService : public IAlertService {
 public:
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override {
    if (!object) return kNoInterface;
    if (id == kIUnknownId || id == IAlertService::kIid) {
      *object = static_cast<IAlertService*>(this);
      return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
  }
  // The service is a static object, so the counts are constant and a release destroys nothing;
  // queryInterface can hand out the pointer without counting either.
  uint32_t FW_COMCALL addRefThunk() override { return 1; }
  uint32_t FW_COMCALL releaseThunk() override { return 1; }
  int32_t FW_COMCALL showAlert(const char* message, const char* button1, const char* button2,
                               const char* button3) override {
    // The leading :: reaches the free function, which the member of the same name hides. The null
    // means that this entry offers no check box.
    return ::showAlert(message, button1, button2, button3, nullptr);
  }
  int32_t FW_COMCALL askAlert(const char* message, const char* button1, const char* button2,
                              const char* button3, bool* checkResult) override {
    return ::askAlert(message, button1, button2, button3, checkResult);
  }
};
AlertService gService;

FUnknown* createAlertService() { return &gService; }

void registerAlertService() { registerClass(IAlertService::kIid, &createAlertService); }

}  // namespace alert_detail

const FUID IAlertService::kIid(0x2C7D41E3, 0x8A5B4F06, 0x93E1D75C, 0x4B0A6F18);

IAlertService* getAlertService() { return &alert_detail::gService; }

void registerAlerts() {
  FModalSeam::setAlertRunner(&alert_detail::seamAnswer);
  // A static initialiser runs once, so calling registerAlerts again sets the same runner but does
  // not queue a second registration.
  static const bool queued = (addDeferredRegistration(&alert_detail::registerAlertService), true);
  (void)queued;
}
