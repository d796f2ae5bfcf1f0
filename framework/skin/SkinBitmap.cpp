/*
 * Forwards bitmap and collection calls to an object looked up by name in the wizard's description.
 * resolve drops the held object and looks the name up again, at construction and after a reload,
 * and the forwarding methods work on whatever it found. With nothing found they answer null, 0 or
 * false, or do nothing. A copy shares the held object, so changes made through one show in the
 * other.
 */
#include "framework/skin/SkinBitmap.h"

#include "framework/base/MetaClass.h"
#include "framework/skin/description/Description.h"

CM_REGISTER_CLASS(USkinBitmap, UBitmap, 0);
CM_REGISTER_CLASS(USkinBitmapCollection, UBitmapCollection, 0);

namespace skin_bitmap {

// The wizard's description, when the wizard and its description exist.
UIDescription* skinDescription() {
  UIWizard* wizard = UIWizard::existingInstance();
  return wizard ? wizard->peekDescription() : nullptr;
}

// Swaps a held reference for another (taking one to the new object).
template <class T>
void hold(T*& slot, T* object) {
  // Adding before releasing matters when slot and object are the same: releasing first could
  // destroy the very object that is to be kept.
  if (object) object->addRef();
  if (slot) slot->release();
  slot = object;
}

}  // namespace skin_bitmap

using skin_bitmap::hold;

// ---- USkinBitmap

USkinBitmap::USkinBitmap(const char* name) : name_(name ? name : "") { resolve(); }

// Takes over the object already found instead of looking the name up again; the two can part only
// when one of them resolves anew.
USkinBitmap::USkinBitmap(const USkinBitmap& other) : UBitmap(), UIWizardClient(), name_(other.name_) {
  hold(resolved_, other.resolved_);
}

USkinBitmap::~USkinBitmap() { hold<UBitmap>(resolved_, nullptr); }

void USkinBitmap::resolve() {
  // The old object goes first, so without a description the result is null and not a bitmap of the
  // former skin. The template argument is spelled out because nullptr gives no type to deduce.
  hold<UBitmap>(resolved_, nullptr);
  if (UIDescription* description = skin_bitmap::skinDescription())
    hold(resolved_, description->getBitmap(name_.text(), true));
}

HBITMAP USkinBitmap::getHandle() { return resolved_ ? resolved_->getHandle() : nullptr; }

// Writes out in both cases, so the caller does not go on with an old rectangle.
void USkinBitmap::getRect(URect& out) {
  if (resolved_) resolved_->getRect(out);
  else out.set(0, 0, 0, 0);
}

int32_t USkinBitmap::getWidth() { return resolved_ ? resolved_->getWidth() : 0; }
int32_t USkinBitmap::getHeight() { return resolved_ ? resolved_->getHeight() : 0; }
int32_t USkinBitmap::getBitsPerPixel() { return resolved_ ? resolved_->getBitsPerPixel() : 0; }

// The colour goes to the resolved bitmap and is not remembered here, so a later resolve does not
// carry it over to the bitmap it finds.
void USkinBitmap::setKeyColor(const UColor& colour) {
  if (resolved_) resolved_->setKeyColor(colour);
}

void USkinBitmap::clearKeyColor() {
  if (resolved_) resolved_->clearKeyColor();
}

bool USkinBitmap::hasKeyColor() { return resolved_ && resolved_->hasKeyColor(); }
const UColor* USkinBitmap::getKeyColor() { return resolved_ ? resolved_->getKeyColor() : nullptr; }
bool USkinBitmap::createHandle() { return resolved_ && resolved_->createHandle(); }

bool USkinBitmap::copyFromDevice(UPhysicalDrawDevice& device, const URect& src, const URect& dst) {
  return resolved_ && resolved_->copyFromDevice(device, src, dst);
}

bool USkinBitmap::copyFromBitmap(UBitmap* bitmap, const URect& src, const URect& dst) {
  return resolved_ && resolved_->copyFromBitmap(bitmap, src, dst);
}

UBitmap* USkinBitmap::copyPart(const URect& rect) {
  return resolved_ ? resolved_->copyPart(rect) : nullptr;
}

bool USkinBitmap::draw(UPhysicalDrawDevice& device, const URect& src, const URect& dst, int mode) {
  return resolved_ && resolved_->draw(device, src, dst, mode);
}

bool USkinBitmap::resize(const UPoint& size) { return resolved_ && resolved_->resize(size); }

bool USkinBitmap::getPixels(UPixelAccess& out) { return resolved_ && resolved_->getPixels(out); }

// ---- USkinBitmapCollection

USkinBitmapCollection::USkinBitmapCollection(const char* name) : name_(name ? name : "") {
  resolve();
}

// Copies the base part as well, then shares the collection found by the other object.
USkinBitmapCollection::USkinBitmapCollection(const USkinBitmapCollection& other)
    : UBitmapCollection(other), UIWizardClient(), name_(other.name_) {
  hold(resolved_, other.resolved_);
}

USkinBitmapCollection::~USkinBitmapCollection() { hold<UBitmapCollection>(resolved_, nullptr); }

void USkinBitmapCollection::resolve() {
  hold<UBitmapCollection>(resolved_, nullptr);
  if (UIDescription* description = skin_bitmap::skinDescription())
    hold(resolved_, description->getBitmapCollection(name_.text()));
}

bool USkinBitmapCollection::addResource(int id, HMODULE module) {
  return resolved_ && resolved_->addResource(id, module);
}

bool USkinBitmapCollection::add(UBitmap* bitmap) { return resolved_ && resolved_->add(bitmap); }

// The index is handed on and not kept here, so resolve has no selection to restore after a reload.
UBitmap* USkinBitmapCollection::select(int32_t index) {
  return resolved_ ? resolved_->select(index) : nullptr;
}

int32_t USkinBitmapCollection::getCount() { return resolved_ ? resolved_->getCount() : 0; }

UBitmap* USkinBitmapCollection::getAt(int32_t index) {
  return resolved_ ? resolved_->getAt(index) : nullptr;
}

UBitmap* USkinBitmapCollection::getCurrent() { return resolved_ ? resolved_->getCurrent() : nullptr; }
