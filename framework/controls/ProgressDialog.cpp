/*
 * Builds the modal progress windows and the service that drives one of them. A window keeps its
 * texts, bar positions and abort state as values listed by tag; setters write a value and the
 * label or bar bound to it follows, so values must be added before views are made. The single
 * dialog takes its layout from a skin template or, failing that, lays itself out; the multi-step
 * dialog has its own layout. Bar values pump messages when set, so window code can run inside a
 * setter. The service owns its dialog from begin to end.
 */
#include "framework/controls/ProgressDialog.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "framework/base/HostClassRegistry.h"
#include "framework/base/ModalSeam.h"
#include "framework/controls/Label.h"
#include "framework/controls/Progress.h"
#include "framework/views/Controller.h"
#include "framework/views/KeyCode.h"
#include "framework/views/Scheme.h"
#include "framework/views/values/Value.h"
#include "framework/views/values/ValueKinds.h"

namespace progress_dialog {

constexpr int kPushButtonKind = 0;
constexpr uint32_t kLabelWraps = ULabel::kLeft;

// Controller ticks when there is a controller, else the system's milliseconds. The count is 32
// bits wide and can wrap, so take differences in unsigned arithmetic, as showTimeEstimate does.
uint32_t now() {
  UController* controller = UController::get();
  return controller ? controller->getTickCount() : GetTickCount();
}

// The window style the skin's template declares, else the modal window default.
int templateStyle() {
  // Runs while the base class arguments are still being worked out, so it can use no member of the
  // dialog. Without a build hook the style is not asked for, since the built-in layout will be
  // used then.
  const UDialogTemplates& hooks = getDialogTemplates();
  UDialogTemplateInfo info;
  if (hooks.build && hooks.describe && hooks.describe(UProgressDialog::kTemplateName, nullptr, info))
    return info.style;
  return -2;
}

UScheme* defaultScheme() {
  UScheme* scheme = UScheme::getApplicationScheme();
  return scheme ? scheme : UScheme::getCurrent();
}

// Without a scheme every metric is 0, so the built-in layouts lose their margins and the lines run
// the full width.
int32_t metric(int index) {
  UScheme* scheme = defaultScheme();
  return scheme ? scheme->getMetric(index) : 0;
}

}  // namespace progress_dialog

// ---- UProgressDialog ----

UProgressDialog::UProgressDialog(const char* title, volatile uint8_t* abortFlag, int32_t style)
    : UModalDialog(URect(0, 0, 400, 140), progress_dialog::templateStyle(),
                   title ? title : "Progress"),
      abortFlag_(abortFlag),
      style_(style) {
  // Values come first, as both builders look them up while they make the views. The title is read
  // back through getName() because title may be null, in which case the base was given "Progress".
  addTextValue(kTitleTag, "title");
  setTextByTag(kTitleTag, getName().text());
  addTextValue(kInfoTag, "info");
  addTextValue(kTimeTag, "time");
  addProgressValue(kProgressTag, "progress");
  addAbortValue();
  if (abortFlag_) *abortFlag_ = 0;
  if (!buildFromTemplate()) buildSingle();
}

// Adds no values and no views. A derived constructor must add its values before it calls
// addTextLine, addBar or addAbortButton, which find theirs by tag.
UProgressDialog::UProgressDialog(const URect& frame, const char* title, volatile uint8_t* abortFlag,
                                 int32_t style)
    : UModalDialog(frame, -2, title), abortFlag_(abortFlag), style_(style) {
  if (abortFlag_) *abortFlag_ = 0;
}

UProgressDialog::~UProgressDialog() {
  // The sub-views go before the values they are bound to.
  removeAllSubViews();
  progressBar_ = nullptr;
  abortControl_ = nullptr;
}

void UProgressDialog::addTextValue(int32_t tag, const char* name) {
  values_.add(CmRef<UValue>::adopt(new UStringValue), nullptr, tag, name);
}

void UProgressDialog::addProgressValue(int32_t tag, const char* name) {
  // This kind of value pumps in setValue, so moving a bar can handle window messages, Esc among
  // them, before the call returns.
  values_.add(CmRef<UValue>::adopt(new UProgressIntValue), nullptr, tag, name);
}

void UProgressDialog::addAbortValue() {
  // The one value that is added with the dialog itself as an argument: its changes arrive in
  // update(), which raises the abort.
  values_.add(CmRef<UValue>::adopt(new UValue), this, kAbortTag, "abort");
}

void UProgressDialog::setTextByTag(int32_t tag, const char* text) {
  UValue* value = values_.findValueByTag(tag);
  // A tag this dialog lacks, or one whose value is of another kind, is skipped; the kind test also
  // guards the cast. So setStepText on a single dialog changes no text.
  if (!value || !value->isKindOf("UStringValue")) return;
  static_cast<UStringValue*>(value)->setStringUpdating(text ? text : "");
}

const char* UProgressDialog::getText(int32_t tag) {
  UValue* value = values_.findValueByTag(tag);
  if (!value || !value->isKindOf("UStringValue")) return "";
  return static_cast<UStringValue*>(value)->getString().text();
}

int32_t UProgressDialog::getIntByTag(int32_t tag) {
  UValue* value = values_.findValueByTag(tag);
  return value ? value->getValue() : 0;
}

double UProgressDialog::normalizedByTag(int32_t tag) {
  UValue* value = values_.findValueByTag(tag);
  return value ? double(value->getNormalized()) : 0.0;
}

// A text line until the text view comes: a label that follows its string value.
namespace progress_dialog {

// Holds its own reference on the value and registers as its dependant, so the value cannot go away
// under the label, and each announced change copies the text again.
class TextLine : public ULabel {
 public:
  TextLine(const URect& frame, UValue* value) : ULabel(frame, "", kLabelWraps, 0), value_(value) {
    value_->addRef();
    value_->addDependent(this);
    // The first text is fetched by hand, since the value announces changes, not what it already
    // holds.
    follow();
  }
  ~TextLine() override {
    // Unregister before the release, which may be the last one and destroy the value.
    value_->removeDependent(this);
    value_->release();
  }
  TextLine(const TextLine&) = delete;
  void update(CmObject* sender, int32_t hint) override {
    if (sender == value_ && hint == UValue::kHintChanged) follow();
  }

 private:
  void follow() {
    CmText text;
    value_->getText(text);
    setName(text.text());
    invalidate();
  }
  UValue* value_;  // referenced
};

UView* makeTextLine(const URect& rect, UValue* value) { return new TextLine(rect, value); }
UProgressTextMaker gTextMaker = &makeTextLine;

}  // namespace progress_dialog

UProgressTextMaker setProgressTextMaker(UProgressTextMaker maker) {
  UProgressTextMaker old = progress_dialog::gTextMaker;
  // Lines already made stay as they are; the new maker serves those added later.
  progress_dialog::gTextMaker = maker ? maker : &progress_dialog::makeTextLine;
  return old;
}

void UProgressDialog::addTextLine(int32_t tag, const URect& rect) {
  UValue* value = values_.findValueByTag(tag);
  UView* line = value ? progress_dialog::gTextMaker(rect, value) : nullptr;
  if (line) addSubView(line);  // the dialog takes the reference
}

UProgressBar* UProgressDialog::addBar(int32_t tag, const URect& rect) {
  // The bar gets all the dialog's style bits plus the border. Its maximum of 100 makes values read
  // as percentages until setProgressMaximum or setStepMaximum changes it.
  auto* bar = new UProgressBar(rect, values_.findValueByTag(tag), uint32_t(style_) | UProgressBar::kBorder);
  bar->setMaximum(100);
  addSubView(bar);
  return bar;
}

void UProgressDialog::addAbortButton() {
  UScheme* scheme = progress_dialog::defaultScheme();
  if (!scheme) return;
  const int32_t m = progress_dialog::metric(UScheme::kMargin), h = progress_dialog::metric(1);
  const UPoint size = getSize();
  // Lower right corner, 100 wide. In a 400 by 140 window with a margin of 10 and metric 1 at 20,
  // it spans x 290 to 390 and y 110 to 130.
  const URect rect(size.x - m - 100, size.y - m - h, size.x - m, size.y - m);
  UView* made = scheme->createStandardControl(progress_dialog::kPushButtonKind, rect, 1,
                                              values_.findValueByTag(kAbortTag), translateText("Abort"));
  if (!made) return;
  // A view of another kind must be released here, as no parent has taken its reference yet; the
  // cast below holds only for a control.
  if (!made->isKindOf("UControl")) {
    made->release();
    return;
  }
  abortControl_ = static_cast<UControl*>(made);
  addSubView(made);
}

void UProgressDialog::startTiming() {
  startTick_ = progress_dialog::now();
  // With no old estimate to compare with, the next one is shown whatever its value.
  lastEstimate_ = kNoEstimate;
}

bool UProgressDialog::buildFromTemplate() {
  const UDialogTemplates& hooks = getDialogTemplates();
  if (!hooks.build) return false;
  // The dialog goes in as the handler, through which the template finds values and viewCreated
  // picks up the bar and the abort control. When no view comes back the constructor falls back to
  // buildSingle.
  UView* view = hooks.build(kTemplateName, this, nullptr);
  if (!view) return false;
  UDialogTemplateInfo info;
  if (isSkinDrawn() && hooks.describe && hooks.describe(kTemplateName, nullptr, info) &&
      info.hasTransparency)
    setTransparentColor(info.transparency);
  addSubView(view);  // the view's reference passes to the window
  fitClientAround(this, view, 0, 0);
  centerOnDesktop();
  return true;
}

void UProgressDialog::buildSingle() {
  const int32_t m = progress_dialog::metric(UScheme::kMargin);
  const int32_t w = getSize().x;
  addTextLine(kInfoTag, URect(m, 30, w - m, 50));
  progressBar_ = addBar(kProgressTag, URect(m, 50, w - m, 75));
  if (style_ & kShowTime) {
    addTextLine(kTimeTag, URect(m, 85, w - m, 105));
    startTiming();
  }
  // A button is made only for a caller that gave a flag, as raiseAbort has nothing to set
  // otherwise.
  if (abortFlag_) addAbortButton();
  centerOnDesktop();
}

void UProgressDialog::setInfoText(const char* text) {
  setTextByTag(kInfoTag, text);
  // The long operation keeps the main thread busy, so the window gets its chance to paint the new
  // text here.
  progressIdle();
}

void UProgressDialog::setStepText(const char* text) {
  setTextByTag(kStepTag, text);
  progressIdle();
}

void UProgressDialog::setProgressMinimum(int32_t n) {
  if (UValue* value = values_.findValueByTag(kProgressTag)) value->setMin(n);
}

void UProgressDialog::setProgressMaximum(int32_t n) {
  if (UValue* value = values_.findValueByTag(kProgressTag)) value->setMax(n);
}

void UProgressDialog::setProgress(int32_t n) {
  if (UValue* value = values_.findValueByTag(kProgressTag)) value->setValue(n);
  // Follows the value, so the estimate uses the new fraction. The call is virtual: the multi-step
  // dialog reckons over all its steps.
  updateRemainingTime();
}

void UProgressDialog::setStepMinimum(int32_t n) {
  if (UValue* value = values_.findValueByTag(kStepBarTag)) value->setMin(n);
}

void UProgressDialog::setStepMaximum(int32_t n) {
  if (UValue* value = values_.findValueByTag(kStepBarTag)) value->setMax(n);
}

void UProgressDialog::setStepValue(int32_t n) {
  if (UValue* value = values_.findValueByTag(kStepBarTag)) value->setValue(n);
  updateRemainingTime();
}

int32_t UProgressDialog::getStepValue() { return getIntByTag(kStepBarTag); }

void UProgressDialog::setBarStyle(uint32_t style) {
  if (!progressBar_) return;
  progressBar_->setStyle(style);
  progressBar_->invalidate();
}

void UProgressDialog::setAbortFlag(volatile uint8_t* flag) {
  // Tests the old flag, so it must run before the assignment. Swapping one flag for another leaves
  // the control alone, and so does null, after which raiseAbort does nothing.
  if (!abortFlag_ && flag) {
    if (abortControl_)
      abortControl_->show();
    else
      addAbortButton();
  }
  abortFlag_ = flag;
}

void UProgressDialog::updateRemainingTime() { showTimeEstimate(normalizedByTag(kProgressTag)); }

void UProgressDialog::showTimeEstimate(double fraction) {
  const uint32_t now = progress_dialog::now();
  // While nothing is done the clock restarts, so preparation does not count as working time. This
  // also keeps zero out of the division below.
  if (fraction <= 0.0) {
    startTick_ = now;
    return;
  }
  fraction = std::min(fraction, 1.0);
  const double elapsed = double(now - startTick_) / 1000.0;
  if (elapsed < 0.5) return;
  // Whole time is elapsed / fraction; the time already spent is taken off and the rest rounded to
  // the nearest second. At 30 s and 0.25 that is 120 + 0.5 - 30 = 90.5, cut to 90.
  uint32_t remaining = uint32_t(elapsed / fraction + 0.5 - elapsed);
  // Early estimates above a minute are rounded down to look less exact than they could be: below 1
  // % 1234 becomes 1230, below 3 % 1238 becomes 1235.
  if (remaining > 60) {
    if (fraction < 0.01)
      remaining -= remaining % 10;
    else if (fraction < 0.03)
      remaining -= remaining % 5;
  }
  // Steadies the line: a drop is shown at once, a small rise is not. The slack is 5 s or 1 %,
  // whichever is larger, so after 40 an estimate of 45 is held back and 46 is shown.
  if (lastEstimate_ != kNoEstimate) {
    if (remaining == lastEstimate_) return;
    const uint32_t slack = std::max<uint32_t>(5, remaining / 100);
    if (remaining > lastEstimate_ && remaining - lastEstimate_ <= slack) return;
  }
  lastEstimate_ = remaining;
  // At most two units are shown: 3725 s gives 1 hour and 02 minutes, and the 5 seconds are
  // dropped.
  const uint32_t hours = remaining / 3600, minutes = (remaining % 3600) / 60, seconds = remaining % 60;
  const char* lead = translateText("Estimated Time Remaining:");
  char text[256];
  if (hours)
    std::snprintf(text, sizeof text, "%s %d%s %02d%s", lead, int(hours), translateText("hour"),
                  int(minutes), translateText("minutes"));
  else if (minutes)
    std::snprintf(text, sizeof text, "%s %d%s %02d%s", lead, int(minutes), translateText("minutes"),
                  int(seconds), translateText("sec"));
  else
    std::snprintf(text, sizeof text, "%s %d%s", lead, int(seconds), translateText("sec"));
  setTextByTag(kTimeTag, text);
}

bool UProgressDialog::show() {
  // A repeated call must not enter the modal state again, as close() leaves it once.
  if (isVisible()) return true;
  open();
  if (UController* controller = UController::get()) controller->beginModalWindow(this);
  progressIdle();
  return true;
}

void UProgressDialog::close() {
  // Comes before the base close, because the test needs the window to be still visible.
  if (isVisible())
    if (UController* controller = UController::get()) controller->endModalWindow(this);
  UModalDialog::close();
}

void UProgressDialog::raiseAbort() {
  // The only place that sets aborted_, so it stays false without a flag. Setting the byte stops
  // nothing by itself; the operation has to look at it.
  if (!abortFlag_) return;
  *abortFlag_ = 1;
  aborted_ = true;
}

void UProgressDialog::update(CmObject* sender, int32_t hint) {
  // The tag alone is not enough, as a value from elsewhere may carry the same number; indexOf
  // makes sure it is one of this dialog's own.
  if (sender && sender->isKindOf("UValue") && static_cast<UValue*>(sender)->getTag() == kAbortTag &&
      values_.indexOf(static_cast<UValue*>(sender)) >= 0) {
    raiseAbort();
    return;
  }
  UModalDialog::update(sender, hint);
}

// Names UView's version, so mouse handling added by classes in between is passed over. onMouseUp
// does the same.
bool UProgressDialog::onMouseDown(const UPoint& point) { return UView::onMouseDown(point); }

bool UProgressDialog::onMouseUp(const UPoint& point) { return UView::onMouseUp(point); }

bool UProgressDialog::onKeyDown(const UKeyCode& key) {
  if (key.keyCode == kEscapeKey) raiseAbort();
  return true;
}

bool UProgressDialog::testCondition(const char* name) {
  return name && std::strcmp(name, "canCancel") == 0 && abortFlag_ != nullptr;
}

CmObject* UProgressDialog::viewCreated(CmObject* view, UIDescriptionElement* element) {
  const UDialogTemplates& hooks = getDialogTemplates();
  const char* name = element && hooks.elementName ? hooks.elementName(element) : nullptr;
  if (!view || !name) return view;
  // Name and kind must both match before the cast. The bar gets the dialog's style here because
  // addBar, which sets it in the built-in layout, is not used with a template.
  if (std::strcmp(name, "progress") == 0 && view->isKindOf("UProgressBar")) {
    progressBar_ = static_cast<UProgressBar*>(view);
    progressBar_->setStyle(uint32_t(style_));
    progressBar_->invalidate();
  } else if (std::strcmp(name, "abort") == 0 && view->isKindOf("UControl")) {
    abortControl_ = static_cast<UControl*>(view);
    abortControl_->hide();
  }
  return view;
}

// ---- UMultiStepProgressDialog ----

UMultiStepProgressDialog::UMultiStepProgressDialog(const char* title, volatile uint8_t* abortFlag,
                                                   int32_t style)
    : UProgressDialog(URect(0, 0, 400, 210), title ? title : translateText("Progress"), abortFlag,
                      style) {
  // The protected base constructor added no values, so this dialog makes its own set, including
  // the two for the steps. No template is tried.
  addProgressValue(kProgressTag, "progress");
  addTextValue(kStepTag, "step");
  addProgressValue(kStepBarTag, "progressstepbar");
  addAbortValue();
  addTextValue(kTimeTag, "time");
  addTextValue(kInfoTag, "info");
  const int32_t m = progress_dialog::metric(UScheme::kMargin);
  const int32_t w = getSize().x;
  addTextLine(kInfoTag, URect(m, 30, w - m, 50));
  progressBar_ = addBar(kProgressTag, URect(m, 50, w - m, 75));
  if (style & kShowTime) {
    addTextLine(kTimeTag, URect(m, 85, w - m, 105));
    startTiming();
  }
  addTextLine(kStepTag, URect(m, 110, w - m, 130));
  stepBar_ = addBar(kStepBarTag, URect(m, 130, w - m, 155));
  if (abortFlag) addAbortButton();
  centerOnDesktop();
}

void UMultiStepProgressDialog::updateRemainingTime() {
  // Steps done plus the part of the current one, over the step maximum: with 4 steps, a step value
  // of 1 and the main bar half full, 1.5 / 4 = 0.375. A maximum of 0 or less divides by 1.
  const int32_t steps = std::max(getValues().findValueByTag(kStepBarTag)
                                     ? getValues().findValueByTag(kStepBarTag)->getMax()
                                     : 0,
                                 0);
  const double done = double(getIntByTag(kStepBarTag)) + normalizedByTag(kProgressTag);
  showTimeEstimate(done / double(steps ? steps : 1));
}

// ---- UProgressService ----

const FUID UProgressService::kClassId = FUID();

namespace progress_dialog {

// The object starts with a count of 1, and that reference passes to whoever asked for it.
FUnknown* createService() { return static_cast<IProgressService*>(new UProgressService); }

// The busy window of the controller's openProgress.
UWindow* makeBusyWindow(const char* title, volatile uint8_t* abortFlag, const char* text) {
  // Returned with its first reference still held, for the caller to release. The title doubles as
  // the info text when none is given.
  auto* dialog = new UProgressDialog(title, abortFlag, int32_t(UProgressBar::kBusy));
  dialog->setInfoText(text ? text : title);
  dialog->show();
  return dialog;
}

}  // namespace progress_dialog

void UProgressService::registerHostClasses() { registerClass(kClassId, &progress_dialog::createService); }

// A service released between begin and end takes its window down as well. dialog_ is cleared
// first, so anything that runs during the close finds no dialog.
UProgressService::~UProgressService() {
  if (!dialog_) return;
  UProgressDialog* dialog = dialog_;
  dialog_ = nullptr;
  dialog->close();
  dialog->release();
}

FResult FW_COMCALL UProgressService::queryInterface(const FUID& id, void** object) {
  if (!object) return kNoInterface;
  if (id == kClassId) {
    addRefThunk();
    *object = static_cast<IProgressService*>(this);
    return kResultOk;
  }
  *object = nullptr;
  return kNoInterface;
}

uint32_t FW_COMCALL UProgressService::releaseThunk() {
  // Kept in a local, because the members are gone after the delete.
  const uint32_t left = --refCount_;
  if (left == 0) delete this;
  return left;
}

FResult FW_COMCALL UProgressService::begin(int32_t type, const char* title, uint8_t* abortFlag) {
  UController* controller = UController::get();
  // One dialog at a time: a second begin fails until end, as does any begin while the controller
  // is quitting. This call only builds the window; show() opens it.
  if ((controller && controller->isQuitting()) || dialog_) return FResult(E_FAIL);
  switch (type) {
    case kTimed:
      dialog_ = new UProgressDialog(title, abortFlag, UProgressDialog::kShowTime);
      break;
    case kBusy:
      dialog_ = new UProgressDialog(title, abortFlag, int32_t(UProgressBar::kBusy));
      break;
    case kMultiStep:
      multiStep_ = true;
      dialog_ = new UMultiStepProgressDialog(title, abortFlag, 0);
      break;
    default:
      return kResultFalse;
  }
  if (type != kMultiStep) multiStep_ = false;
  return kResultOk;
}

FResult FW_COMCALL UProgressService::setMinimum(int32_t n) {
  // In multi-step mode range, value and text go to the step bar and its line, in the other modes
  // to the main bar and the info line.
  return byMode(&UProgressDialog::setStepMinimum, &UProgressDialog::setProgressMinimum, n);
}

FResult FW_COMCALL UProgressService::setMaximum(int32_t n) {
  return byMode(&UProgressDialog::setStepMaximum, &UProgressDialog::setProgressMaximum, n);
}

FResult FW_COMCALL UProgressService::setValue(int32_t n) {
  return byMode(&UProgressDialog::setStepValue, &UProgressDialog::setProgress, n);
}

FResult FW_COMCALL UProgressService::setText(const char* text) {
  return byMode(&UProgressDialog::setStepText, &UProgressDialog::setInfoText, text);
}

FResult FW_COMCALL UProgressService::setStepRange(int32_t n) {
  // Sets the main bar's maximum, in multi-step mode only. The template argument is spelled out
  // because nullptr gives the compiler nothing to deduce it from.
  return byMode<int32_t>(&UProgressDialog::setProgressMaximum, nullptr, n);
}

FResult FW_COMCALL UProgressService::advance(int32_t n) {
  if (!dialog_) return FResult(E_UNEXPECTED);
  UProgressBar* bar = dialog_->getProgressBar();
  // Moves the main bar in every mode, unlike setValue: with the bar at 30, an n of 5 sets 35.
  dialog_->setProgress(n + (bar ? bar->getIntValue() : 0));
  return kResultOk;
}

FResult FW_COMCALL UProgressService::setInfoText(const char* text) {
  // The other modes answer kResultFalse, as setText already reaches the info line there.
  return byMode<const char*>(&UProgressDialog::setInfoText, nullptr, text);
}

FResult FW_COMCALL UProgressService::show() {
  if (!dialog_) return FResult(E_UNEXPECTED);
  dialog_->show();
  return kResultOk;
}

FResult FW_COMCALL UProgressService::end() {
  if (!dialog_) return FResult(E_UNEXPECTED);
  UProgressDialog* dialog = dialog_;
  // Cleared before the close, as in the destructor, which also makes the service ready for another
  // begin.
  dialog_ = nullptr;
  multiStep_ = false;
  dialog->close();
  dialog->release();
  return kResultOk;
}

void installProgressWindows() { UController::setProgressWindowMaker(&progress_dialog::makeBusyWindow); }
