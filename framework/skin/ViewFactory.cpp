// The view factory: one view per skin view element.
#include "framework/skin/Wizard.h"

#include "framework/skin/description/Elements.h"
#include "framework/views/Geometry.h"
#include "framework/views/View.h"

// Until the factory's class table exists every view element gets a plain view with its
// rectangle and its title as name.
UView* UIWizard::createViewFromElement(UView* parent, UIDescriptionElement* element,
                                       UHandlerBase* /*controller*/) {
  if (!element || !element->isType(kUITagView)) return nullptr;
  auto* viewElement = static_cast<UIViewElement*>(element);
  URect rect;
  viewElement->getRect(rect);
  auto* view = new UView(rect, viewElement->title.text());
  if (parent) parent->addSubView(view);
  return view;
}
