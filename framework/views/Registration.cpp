/*
 * Makes the view layer known to the framework. After the I/O layer's own registration it passes on
 * the meta classes, a creator for panel windows, the start and end hooks of the shared offscreen
 * bitmap and two deferred registrations for host classes. Function-local statics limit the hooks
 * and the deferred registrations to the first call of registerFrameworkViews, while the class list
 * and the window creator are handed over on every call.
 */
#include "framework/views/Registration.h"

#include "framework/base/Hooks.h"
#include "framework/base/HostClassRegistry.h"
#include "framework/base/MetaClass.h"
#include "framework/io/Registration.h"
#include "framework/views/Animation.h"
#include "framework/views/BaseView.h"
#include "framework/views/Bitmap.h"
#include "framework/views/DelegatedBitmap.h"
#include "framework/views/BitmapCollection.h"
#include "framework/views/DynamicBitmap.h"
#include "framework/views/Brushes.h"
#include "framework/views/ColorSpace.h"
#include "framework/views/Colors.h"
#include "framework/views/DrawDevice.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Geometry.h"
#include "framework/views/Controller.h"
#include "framework/views/Cursor.h"
#include "framework/views/Offscreen.h"
#include "framework/views/Palette.h"
#include "framework/views/Scheme.h"
#include "framework/views/Timer.h"
#include "framework/views/ScrollView.h"
#include "framework/views/View.h"
#include "framework/views/Window.h"
#include "framework/views/WindowController.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/values/CommandValue.h"
#include "framework/views/values/ControllerBase.h"
#include "framework/views/values/Handler.h"
#include "framework/views/values/StringListValue.h"
#include "framework/views/values/ValueKinds.h"
#include "framework/views/values/ScrollValue.h"
#include "framework/views/values/ValueList.h"

namespace {

// The result of the creation is dropped on purpose: when it fails, attachSharedBitmap answers
// false and start-up still goes on.
bool startSharedOffscreen() {
  createSharedOffscreenBitmap();
  return true;  // without it painting draws directly
}

// Works without a bitmap too, since the deletion checks the handle first and then resets handle
// and size.
bool endSharedOffscreen() {
  deleteSharedOffscreenBitmap();
  return true;
}

// A plain function, so that its address can be registered as the creator for the panel kind. The
// panel comes from new and no pointer to it is kept here.
UWindow* makePanelWindow(const URect& frame, uint32_t style, const char* title) {
  return new UPanel(frame, style, title);
}

}  // namespace

void registerFrameworkViews() {
  registerFrameworkIo();
  // A view class missing from this list is not registered by this call. Abstract classes such as
  // UAbstractPalette are listed as well. Taking each address also makes the linker bring in the
  // definition of that meta class, which a static library could otherwise leave out when nothing
  // else refers to it.
  CmClassRegistry::registerClasses({
      &UPoint::kMetaClass,
      &URect::kMetaClass,
      &UColor::kMetaClass,
      &UFont::kMetaClass,
      &UValue::kMetaClass,
      &UPlugTarget::kMetaClass,
      &UIntValue::kMetaClass,
      &UScrollValue::kMetaClass,
      &UIntDefValue::kMetaClass,
      &UColorValue::kMetaClass,
      &UFloatValue::kMetaClass,
      &UFloatDefValue::kMetaClass,
      &UStringValue::kMetaClass,
      &UStringListValue::kMetaClass,
      &URecentStringListValue::kMetaClass,
      &URationalValue::kMetaClass,
      &GCommandValue::kMetaClass,
      &FControllerEntry::kMetaClass,
      &UValueLinker::kMetaClass,
      &UBrush::kMetaClass,
      &UPen::kMetaClass,
      &UScheme::kMetaClass,
      &UGrayScheme::kMetaClass,
      &UPolygon::kMetaClass,
      &UDrawDevice::kMetaClass,
      &UPhysicalDrawDevice::kMetaClass,
      &UTransform2D::kMetaClass,
      &UColorSpace::kMetaClass,
      &UBitmap::kMetaClass,
      &UBitmapResource::kMetaClass,
      &UBitmapFile::kMetaClass,
      &UIconBitmap::kMetaClass,
      &UDelegatedBitmap::kMetaClass,
      &UAnimatedBitmap::kMetaClass,
      &UDynamicBitmap::kMetaClass,
      &UBitmapCollection::kMetaClass,
      &UView::kMetaClass,
      &UScrollClient::kMetaClass,
      &UScrollView::kMetaClass,
      &UScroller::kMetaClass,
      &USubView::kMetaClass,
      &UWindow::kMetaClass,
      &UCursor::kMetaClass,
      &UCursorView::kMetaClass,
      &UTimer::kMetaClass,
      &UController::kMetaClass,
      &UBaseView::kMetaClass,
      &FController::kMetaClass,
      &UWindowController::kMetaClass,
      &UAbstractPalette::kMetaClass,
      &UPalette::kMetaClass,
      &UDibPalette::kMetaClass,
      &UAnimation::kMetaClass,
  });
  UBaseView::registerWindowCreator(UBaseView::kPanel, "UPanel", &makePanelWindow);
  // Being static, the two hook objects are constructed when control first gets here and then last
  // until the program ends. Both carry the same name, which pairs the creation of the bitmap with
  // its deletion.
  static FInitializer sharedOffscreenStart(&startSharedOffscreen, "UOffscreen");
  static FTerminator sharedOffscreenEnd(&endSharedOffscreen, "UOffscreen");
  // The comma expression makes the call and then yields true, so initialising the static runs the
  // call exactly once; the flag itself carries no information.
  static const bool hostClasses = (addDeferredRegistration(&registerValueHostClasses), true);
  // The same once-only form, here with a static member function of UController.
  static const bool controllerClasses =
      (addDeferredRegistration(&UController::registerHostClasses), true);
  (void)controllerClasses;
  (void)hostClasses;
}
