#include "framework/views/BitmapCollection.h"

#include "framework/base/MetaClass.h"
#include "framework/views/Bitmap.h"

CM_REGISTER_CLASS(UBitmapCollection, CmObject, 0);

UBitmapCollection::UBitmapCollection() : bitmaps_(5, 5) {
  bitmaps_.setOwnership(CmContainer::kShared);
}

UBitmapCollection::UBitmapCollection(UBitmap* bitmap) : UBitmapCollection() { add(bitmap); }

UBitmapCollection::UBitmapCollection(int first, int count, HMODULE module) : UBitmapCollection() {
  for (int i = 0; i < count; ++i) addResource(first + i, module);
}

UBitmapCollection::UBitmapCollection(const int* ids, HMODULE module) : UBitmapCollection() {
  for (; ids && *ids; ++ids) addResource(*ids, module);
}

UBitmapCollection::UBitmapCollection(const UBitmapCollection& other)
    : CmObject(), bitmaps_(other.bitmaps_), current_(other.current_) {}

UBitmapCollection::~UBitmapCollection() { bitmaps_.removeAll(); }

bool UBitmapCollection::addResource(int id, HMODULE module) {
  UBitmap* bitmap = new UBitmapResource(id, module);
  const bool added = add(bitmap);
  bitmap->release();
  return added;
}

bool UBitmapCollection::add(UBitmap* bitmap) {
  if (!bitmap || !bitmaps_.add(bitmap)) return false;
  if (!current_) current_ = bitmap;
  return true;
}

UBitmap* UBitmapCollection::select(int32_t index) {
  UBitmap* bitmap = getAt(index);
  if (bitmap) current_ = bitmap;
  return bitmap;
}

int32_t UBitmapCollection::getCount() { return bitmaps_.getCount(); }

UBitmap* UBitmapCollection::getAt(int32_t index) {
  if (index < 0 || index >= bitmaps_.getCount()) return nullptr;
  return static_cast<UBitmap*>(bitmaps_.at(index));
}

UBitmap* UBitmapCollection::getCurrent() { return current_; }
