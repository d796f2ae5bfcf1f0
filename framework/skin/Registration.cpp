/*
 * Puts the skin library into service by registering its classes and handing function pointers to
 * view and control classes, which reach skin features through them. registerFrameworkSkin does the
 * installing; the helpers above it run later, when one of those pointers is called. A request for
 * a pop-up slider or dialog template comes back through such a helper, which finds a UIWizard and
 * lets it build the view or reads its description. The helpers look up the wizard or loaded skin
 * at the time of the call, so registration itself needs neither.
 */
#include "framework/skin/Registration.h"

#include "framework/base/HostClassRegistry.h"
#include "framework/base/MetaClass.h"
#include "framework/skin/Animations.h"
#include "framework/skin/BitmapAccess.h"
#include "framework/skin/BitmapFont.h"
#include "framework/skin/BitmapSlider.h"
#include "framework/skin/BitmapScrollBar.h"
#include "framework/skin/BitmapTextDisplay.h"
#include "framework/skin/ColorSelection.h"
#include "framework/skin/ColorSet.h"
#include "framework/skin/SkinBitmap.h"
#include "framework/skin/SkinControls.h"
#include "framework/skin/SkinKnobs.h"
#include "framework/skin/SkinLayoutViews.h"
#include "framework/skin/DIBitmap.h"
#include "framework/skin/EventHandlers.h"
#include "framework/skin/FilmStrip.h"
#include "framework/skin/FontTable.h"
#include "framework/skin/HostViews.h"
#include "framework/skin/GraphicFiles.h"
#include "framework/skin/ImageViews.h"
#include "framework/views/Palette.h"
#include "framework/skin/RibbonSlider.h"
#include "framework/skin/ShellIcons.h"
#include "framework/skin/TemplateShape.h"
#include "framework/skin/ViewFactory.h"
#include "framework/skin/Wizard.h"
#include "framework/skin/WizardService.h"
#include "framework/skin/description/Description.h"
#include "framework/controls/ModalDialog.h"
#include "framework/controls/PopupSlider.h"
#include "framework/skin/description/Element.h"
#include "framework/skin/description/Elements.h"
#include "framework/views/BaseView.h"
#include "framework/views/ColorSpace.h"
#include "framework/views/Registration.h"

namespace {

UAbstractPalette* makeScreenPalette(int32_t count) { return new UPalette(count); }

// The pop-up slider's templates come from the default wizard's description.
UView* buildPopupSliderTemplate(const char* name, UHandlerBase* controller) {
  // Without a default wizard the answer is null and no view is built.
  UIWizard* wizard = UIWizard::getDefault();
  return wizard ? wizard->createViewFromTemplate(name, controller, nullptr) : nullptr;
}

// Serves both template records filled in registerFrameworkSkin, the pop-up slider's and the
// dialog's.
const char* skinElementName(UIDescriptionElement* element) { return element->getName().text(); }

UIWizard* wizardOf(CmObject* wizard) {
  // The kind test has to come before the cast, because static_cast checks nothing at run time.
  // Null or an object of another kind falls back to the default wizard, which may be null too, so
  // both callers test the result.
  if (wizard && wizard->isKindOf("UIWizard")) return static_cast<UIWizard*>(wizard);
  return UIWizard::getDefault();
}

// Dialog templates: built by the given wizard (else the default one) and described by its
// template element.
UView* buildDialogTemplate(const char* name, UHandlerBase* controller, CmObject* wizard) {
  UIWizard* builder = wizardOf(wizard);
  return builder ? builder->createViewFromTemplate(name, controller, nullptr) : nullptr;
}

bool describeDialogTemplate(const char* name, CmObject* wizard, UDialogTemplateInfo& out) {
  // Chooses the wizard the same way as buildDialogTemplate, so the same wizard argument leads to
  // the same choice for describing a dialog and for building it.
  UIWizard* owner = wizardOf(wizard);
  UIDescription* description = owner ? owner->getDescription() : nullptr;
  UIDescriptionElement* found = description ? description->findTemplate(name) : nullptr;
  // This refusal comes before the first write to out, so after false the caller's record is as it
  // was. The type test also guards the cast below, since findTemplate gives a plain
  // UIDescriptionElement.
  if (!found || !found->isType(UITemplateElement::kType)) return false;
  auto* element = static_cast<UITemplateElement*>(found);
  out.options = element->buttons;
  out.help.assign(element->help.text());
  out.title.assign(element->title.text());
  out.style = element->windowFlags;
  out.limits = element->sizeLimit;
  out.hasTransparency = true;
  out.transparency = UColor("windowTransparency", 0);
  return true;
}

// A colour of the loaded skin by name.
bool loadedSkinColor(const char* name, UColor& colour) {
  UIDescription* skin = UIDescription::getLoaded();
  return skin && skin->getColor(name, colour);
}

}  // namespace

void registerFrameworkSkin() {
  registerFrameworkViews();
  CmClassRegistry::registerClasses({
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
      &UAnimatedImage::kMetaClass,
      &UCustomImage::kMetaClass,
      &UBitmapScrollDisplayDef::kMetaClass,
      &UColorSet::kMetaClass,
      &UIconEntry::kMetaClass,
      &UHostView::kMetaClass,
      &UHostPolygon::kMetaClass,
  });
  // A function-local static is initialised once, so a repeated call does not queue the host
  // classes again. The comma expression runs addDeferredRegistration and yields true merely to
  // give the variable a value; the cast to void keeps compilers from reporting it as unused. The
  // next two statics work the same way.
  static const bool bitmapAccess =
      (addDeferredRegistration(&UBitmapAccess::registerHostClasses), true);
  (void)bitmapAccess;
  static const bool wizardService =
      (addDeferredRegistration(&UIWizardService::registerHostClasses), true);
  (void)wizardService;
  static const bool hostViews = (addDeferredRegistration(&registerHostViewClasses), true);
  (void)hostViews;
  // Unlike the queued registrations above, these setters run on each call, passing the same
  // function addresses every time.
  UColorSpace::setPaletteMaker(&makeScreenPalette);
  UColor::setSkinColorLookup(&loadedSkinColor);
  UBaseView::setTemplateShapeLookup(&makeTemplateShapeRegion);
  registerViewFactoryCreators();
  UPopupSliderTemplates templates;
  templates.build = &buildPopupSliderTemplate;
  templates.elementName = &skinElementName;
  setPopupSliderTemplates(templates);
  // The build and describe hooks belong together: one makes the dialog's view, the other supplies
  // the buttons, texts, style and size limit stored in the template element of that name.
  UDialogTemplates dialogs;
  dialogs.build = &buildDialogTemplate;
  dialogs.describe = &describeDialogTemplate;
  dialogs.elementName = &skinElementName;
  setDialogTemplates(dialogs);
  registerSkinControlCreators();
  registerImageViewCreator();
  URepeatedImage::setMosaicMaker(&makeBitmapMosaic);
  registerSkinLayoutViewCreators();
  registerColorSelection();
}
