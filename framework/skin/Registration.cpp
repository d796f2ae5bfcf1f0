#include "framework/skin/Registration.h"

#include "framework/base/HostClassRegistry.h"
#include "framework/base/MetaClass.h"
#include "framework/skin/Animations.h"
#include "framework/skin/BitmapAccess.h"
#include "framework/skin/BitmapFont.h"
#include "framework/skin/BitmapSlider.h"
#include "framework/skin/BitmapScrollBar.h"
#include "framework/skin/BitmapTextDisplay.h"
#include "framework/skin/SkinBitmap.h"
#include "framework/skin/SkinControls.h"
#include "framework/skin/SkinKnobs.h"
#include "framework/skin/SkinLayoutViews.h"
#include "framework/skin/DIBitmap.h"
#include "framework/skin/EventHandlers.h"
#include "framework/skin/FilmStrip.h"
#include "framework/skin/FontTable.h"
#include "framework/skin/GraphicFiles.h"
#include "framework/skin/Palette.h"
#include "framework/skin/RibbonSlider.h"
#include "framework/skin/ViewBuilding.h"
#include "framework/skin/TemplateShape.h"
#include "framework/skin/ViewFactory.h"
#include "framework/skin/Wizard.h"
#include "framework/skin/WizardService.h"
#include "framework/skin/description/Description.h"
#include "framework/controls/PopupSlider.h"
#include "framework/skin/description/Element.h"
#include "framework/views/BaseView.h"
#include "framework/views/ColorSpace.h"
#include "framework/views/Registration.h"

namespace {

UAbstractPalette* makeScreenPalette(int32_t count) { return new UPalette(count); }

// The pop-up slider's templates come from the default wizard's description.
UView* buildPopupSliderTemplate(const char* name, UHandlerBase* controller) {
  UIWizard* wizard = UIWizard::getDefault();
  return wizard ? wizard->createViewFromTemplate(name, controller, nullptr) : nullptr;
}

const char* skinElementName(UIDescriptionElement* element) { return element->getName().text(); }

}  // namespace

void registerFrameworkSkin() {
  registerFrameworkViews();
  CmClassRegistry::registerClasses({
      &UAbstractPalette::kMetaClass,
      &UPalette::kMetaClass,
      &UDibPalette::kMetaClass,
      &UDIBitmap::kMetaClass,
      &UGraphicFileHandler::kMetaClass,
      &UBitmapFileHandler::kMetaClass,
      &UBitmapSection::kMetaClass,
      &UFilmStrip::kMetaClass,
      &UFontDesc::kMetaClass,
      &UFontTable::kMetaClass,
      &UBitmapFont::kMetaClass,
      &UFilmStripAnimation::kMetaClass,
      &UBlendAnimation::kMetaClass,
      &URotateAnimation::kMetaClass,
      &UIDescription::kMetaClass,
      &UCustomLayoutItem::kMetaClass,
      &UIWizardVariable::kMetaClass,
      &UIWizard::kMetaClass,
      &UIEventHandler::kMetaClass,
      &UIScriptExecutor::kMetaClass,
      &UAnimationExecutor::kMetaClass,
      &UIEventCollection::kMetaClass,
      &UIWizardService::kMetaClass,
      &UViewClass::kMetaClass,
      &UControlClass::kMetaClass,
      &USchemeClass::kMetaClass,
      &UITemplateDialog::kMetaClass,
      &UBitmapAccess::kMetaClass,
      &USkinBitmap::kMetaClass,
      &USkinBitmapCollection::kMetaClass,
      &URibbonSlider::kMetaClass,
      &UBitmapSlider::kMetaClass,
      &UBitmapKnob::kMetaClass,
      &UAnimatedKnob::kMetaClass,
      &UBitmapScrollBar::kMetaClass,
      &UBitmapTextDisplay::kMetaClass,
      &UBitmapRotateTextDisplay::kMetaClass,
      &UBitmapScrollDisplayDef::kMetaClass,
  });
  static const bool bitmapAccess =
      (addDeferredRegistration(&UBitmapAccess::registerHostClasses), true);
  (void)bitmapAccess;
  static const bool wizardService =
      (addDeferredRegistration(&UIWizardService::registerHostClasses), true);
  (void)wizardService;
  UColorSpace::setPaletteMaker(&makeScreenPalette);
  UBaseView::setTemplateShapeLookup(&makeTemplateShapeRegion);
  registerViewFactoryCreators();
  UPopupSliderTemplates templates;
  templates.build = &buildPopupSliderTemplate;
  templates.elementName = &skinElementName;
  setPopupSliderTemplates(templates);
  registerSkinControlCreators();
  registerSkinLayoutViewCreators();
}
