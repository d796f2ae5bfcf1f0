/*
 * Turns a skin template's shape name into a native window region through a maker installed at run
 * time. setWindowShapeMaker has to be called first; until then, or when the wizard, its
 * description, the template or its shape name is absent, makeTemplateShapeRegion answers null.
 */
#include "framework/skin/TemplateShape.h"

#include "framework/skin/Wizard.h"
#include "framework/skin/description/Description.h"
#include "framework/skin/description/Elements.h"

namespace template_shape {

UIWindowShapeMaker gShapeMaker = nullptr;

}  // namespace template_shape

void setWindowShapeMaker(UIWindowShapeMaker maker) { template_shape::gShapeMaker = maker; }

void* makeTemplateShapeRegion(const char* templateName, UWindow* window) {
  if (!template_shape::gShapeMaker || !templateName || !*templateName) return nullptr;
  UIWizard* wizard = UIWizard::existingInstance();
  UIDescription* description = wizard ? wizard->peekDescription() : nullptr;
  if (!description) return nullptr;
  // findTemplate answers template elements only.
  auto* found = static_cast<UITemplateElement*>(description->findTemplate(templateName));
  if (!found || found->shape.isEmpty()) return nullptr;
  return template_shape::gShapeMaker(description, found->shape.text(), window);
}
