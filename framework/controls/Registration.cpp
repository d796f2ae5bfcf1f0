/*
 * Makes the controls library known to the class registry and connects its hooks to the layers
 * below. One function does it in sequence: the views library first, then the class records, then
 * each control's own registration and the installed callbacks. Two helpers local to the file serve
 * as callbacks, one that fills a time object from calendar numbers and one that turns a time held
 * in a variant into text. Host classes are not registered on the spot but queued through
 * addDeferredRegistration.
 */
#include "framework/controls/Registration.h"

#include "framework/base/HostClassRegistry.h"
#include "framework/base/MetaClass.h"
#include "framework/base/Text.h"
#include "framework/base/Variant.h"
#include "framework/controls/FormattedValue.h"
#include "framework/controls/TimeDate.h"
#include "framework/controls/Alert.h"
#include "framework/controls/BarScale.h"
#include "framework/controls/CheckBox.h"
#include "framework/controls/Control.h"
#include "framework/controls/DialogControl.h"
#include "framework/controls/FileSelector.h"
#include "framework/controls/Form.h"
#include "framework/controls/Image.h"
#include "framework/controls/Knob.h"
#include "framework/controls/OnlineHelp.h"
#include "framework/controls/HoverPad.h"
#include "framework/controls/LayoutViews.h"
#include "framework/controls/DialogController.h"
#include "framework/controls/ScrollDisplay.h"
#include "framework/controls/OptionToggle.h"
#include "framework/controls/Label.h"
#include "framework/controls/PopupSlider.h"
#include "framework/controls/DialogController.h"
#include "framework/controls/ModalDialog.h"
#include "framework/controls/PopupWindow.h"
#include "framework/controls/Progress.h"
#include "framework/controls/ProgressDialog.h"
#include "framework/controls/RadioGroup.h"
#include "framework/controls/RowColumn.h"
#include "framework/controls/Scale.h"
#include "framework/controls/Slider.h"
#include "framework/controls/ScrollBar.h"
#include "framework/controls/SeparatorView.h"
#include "framework/controls/Sprite.h"
#include "framework/controls/TextDisplay.h"
#include "framework/controls/TextEdit.h"
#include "framework/controls/PasswordDisplay.h"
#include "framework/controls/RationalValueBox.h"
#include "framework/controls/UpDownBox.h"
#include "framework/controls/ValueBox.h"
#include "framework/controls/TimeValues.h"
#include "framework/controls/ToolTips.h"
#include "framework/controls/ValueProxy.h"
#include "framework/io/FileSystemInterface.h"
#include "framework/views/Registration.h"

namespace {

bool storeCalendarTime(CmObject* time, int year, int month, int day, int hour, int minute,
                       int second) {
  // Answers false without touching the object when it is null or not a time. CmDate takes day,
  // month, year, the reverse of the parameter order here; all are int, so a swap would still
  // compile. For 2024, 3, 9 the call is CmDate(9, 3, 2024). Ranges are not checked at this point.
  if (!time || !time->isKindOf("CmTime")) return false;
  *static_cast<CmTime*>(time) = CmTime(CmDate(day, month, year), hour, minute, second);
  return true;
}

// A variant holding a time reads as its date (short form), a blank and the time of day.
bool timeText(const CmObject& object, CmTextBase& out) {
  // False tells the caller that this object has no text form here; out is then left as it was.
  if (!object.isKindOf("CmTime")) return false;
  const auto& time = static_cast<const CmTime&>(object);
  CmText date, clock;
  // Both parts are formatted into local texts first, so a failure in either one leaves out
  // unchanged instead of half written.
  if (!time.getDate().format(date, 0) || !time.getTimeText(clock, false)) return false;
  out.assign(date).append(" ").append(clock);
  return true;
}
}  // namespace

// Everything but the two queued host registrations runs again on a repeated call, so a step added
// here must tolerate being repeated or be guarded by a static in the same way.
void registerFrameworkControls() {
  // Must stay first: the records below belong to classes that build on those of the views library.
  registerFrameworkViews();
  // A control class added to the library needs its record in this list as well as its
  // CM_REGISTER_CLASS line.
  CmClassRegistry::registerClasses({
      &CmTime::kMetaClass,
      &CmDate::kMetaClass,
      &USecondsValue::kMetaClass,
      &UDateValue::kMetaClass,
      &UFormatedValue::kMetaClass,
      &UValueProxy::kMetaClass,
      &UAliasValue::kMetaClass,
      &UValueSelector::kMetaClass,
      &UKeySelector::kMetaClass,
      &UToolTipDisplay::kMetaClass,
      &UControl::kMetaClass,
      &UTextDisplay::kMetaClass,
      &UKnob::kMetaClass,
      &UOptionToggle::kMetaClass,
      &ULabel::kMetaClass,
      &URowColumn::kMetaClass,
      &URackView::kMetaClass,
      &UBarScale::kMetaClass,
      &UScale::kMetaClass,
      &UZoomValue::kMetaClass,
      &USprite::kMetaClass,
      &UImage::kMetaClass,
      &UScaledImage::kMetaClass,
      &URepeatedImage::kMetaClass,
      &UTiledMarginImage::kMetaClass,
      &UTiledBorderImage::kMetaClass,
      &UTextEditCell::kMetaClass,
      &UTextEdit::kMetaClass,
      &UPasswordDisplay::kMetaClass,
      &UUpDownBox::kMetaClass,
      &UValueBox::kMetaClass,
      &URationalValueBox::kMetaClass,
      &USegmentedValueBox::kMetaClass,
      &UDialogControl::kMetaClass,
      &UTextButton::kMetaClass,
      &UScrollBar::kMetaClass,
      &UFrame::kMetaClass,
      &USeparator::kMetaClass,
      &UFormLayouter::kMetaClass,
      &USlider::kMetaClass,
      &UVolumeSlider::kMetaClass,
      &UCheckBoxBase::kMetaClass,
      &UCustomCheckBox::kMetaClass,
      &UCheckBox::kMetaClass,
      &UCustomRadioButton::kMetaClass,
      &URadioButton::kMetaClass,
      &URadioGroup::kMetaClass,
      &URadioValueGroup::kMetaClass,
      &UDialogController::kMetaClass,
      &UOnlineHelp::kMetaClass,
      &UHelpButton::kMetaClass,
      &UAlternateView::kMetaClass,
      &UAlignView::kMetaClass,
      &UHoverPad::kMetaClass,
      &UScrollDisplayDef::kMetaClass,
      &UScrollDisplay::kMetaClass,
      &UAddedWindow::kMetaClass,
      &UFileSelector::kMetaClass,
      &USeparatorView::kMetaClass,
      &UProgressIntValue::kMetaClass,
      &UProgressBar::kMetaClass,
  });
  // From here on a variant that holds a CmTime can be read as text through timeText.
  CmVariant::setObjectTextForm(&timeText);
  registerTextButton();
  registerCheckBoxes();
  registerOnlineHelp();
  registerSliderControl();
  setPopupSliderOpener(&popupSliderOpener);
  registerScrollBar();
  registerPopupWindowKind();
  registerModalDialogs();
  registerAlerts();
  installFileSelector();
  installProgressWindows();
  // A function static is initialised once, so the registration is queued a single time however
  // often this function runs. The comma expression only supplies a value for the static to hold,
  // and the cast to void below keeps the compiler from warning that it is unused.
  static const bool progressService =
      (addDeferredRegistration(&UProgressService::registerHostClasses), true);
  (void)progressService;
  // The same once-only pattern, here for the host classes of CmTime.
  static const bool hostClasses = (addDeferredRegistration(&CmTime::registerHostClasses), true);
  // The file system's component view fills time objects through this.
  setCalendarTimeStore(&storeCalendarTime);
  (void)hostClasses;
}
