/*
 * Keeps window shapes as description elements: a shape holds one region object, an area names a
 * mask bitmap, and an animation element keeps its own copy of its attribute list. Reading runs the
 * base class first and then fills the fields, and writing follows the same order. The region maker
 * is one process-wide pointer, null until install() is called.
 */
#include "framework/skin/description/ShapeElements.h"

#include "framework/base/Object.h"
#include "framework/skin/description/ElementWords.h"

namespace uishape {

UIShapeMaker* installedMaker = nullptr;

// The values are separate bits, so words can be combined: repeat with forward is 0x001 | 0x010 =
// 0x011. "once" adds no bit and simply means that repeat is not set.
const UIWordRow kAnimationMode[] = {{"once", 0x000},
                                    {"repeat", UIAnimationElement::kRepeat},
                                    {"forward", UIAnimationElement::kForward},
                                    {"backward", UIAnimationElement::kBackward},
                                    {"interrupt", UIAnimationElement::kInterrupt},
                                    {"done-draw-nothing", UIAnimationElement::kDoneDrawNothing},
                                    {"done-draw-disable", UIAnimationElement::kDoneDrawDisable},
                                    {nullptr, 0}};

}  // namespace uishape

UIShapeMaker* UIShapeMaker::getInstalled() { return uishape::installedMaker; }
void UIShapeMaker::install(UIShapeMaker* maker) { uishape::installedMaker = maker; }

// detach() hands over the argument's reference, so none is added here, and the element gives it
// back on the next call or in its destructor. Null leaves the shape without a region.
void UIShapeElement::setRegion(CmRef<CmObject> held) {
  CmObject* region = held.detach();
  if (region_) region_->release();
  region_ = region;
}

void UIAreaElement::readAttributes(const UIAttributeList& attributes) {
  UIDescriptionElement::readAttributes(attributes);
  bitmapName.assign(attributes.getAttribute("bitmap"));
  attributes.getPointAttribute("offset", offset);
  attach = uiwords::readAttach(attributes.getAttribute("attach"));
}

void UIAreaElement::writeAttributes(UIAttributeList& attributes) const {
  UIDescriptionElement::writeAttributes(attributes);
  attributes.setAttribute("bitmap", bitmapName.text());
  uiwords::writeOffset(attributes, offset);
  uiwords::writeAttach(attributes, attach);
}

int32_t parseAnimationMode(const char* text) {
  return UIAttributeList::parseFlagWords(text, uishape::kAnimationMode);
}

UIAnimationElement::~UIAnimationElement() { delete attributes_; }

void UIAnimationElement::readAttributes(const UIAttributeList& attributes) {
  UIDescriptionElement::readAttributes(attributes);
  mode = parseAnimationMode(attributes.getAttribute("mode"));
  delete attributes_;
  attributes_ = attributes.clone();
}

void UIAnimationElement::writeAttributes(UIAttributeList& attributes) const {
  UIDescriptionElement::writeAttributes(attributes);
  // The kept attributes go in first, so the two checks below add an empty value only where neither
  // the base class nor the kept list supplied one.
  if (attributes_) attributes.addAttributes(*attributes_);
  if (!attributes.getAttribute("bitmap")) attributes.setAttribute("bitmap", "");
  if (!attributes.getAttribute("mode")) attributes.setAttribute("mode", "");
}

bool UIAnimationElement::getBitmapName(CmTextBase& out) const {
  const char* name = attributes_ ? attributes_->getAttribute("bitmap") : nullptr;
  out.assign(name ? name : "");
  return !out.isEmpty();
}
