/*
 * Lets other components load a bitmap file and reach its pixels through an interface embedded in a
 * reference-counted object. Either registered class id leads to the same factory, loadFile fills
 * the one bitmap slot, and the other calls read from it. Before a successful load they answer with
 * zeros or null.
 */
#include "framework/skin/BitmapAccess.h"

#include <cstring>
#include <new>

#include "framework/base/HostClassRegistry.h"
#include "framework/base/MetaClass.h"
#include "framework/io/Path.h"
#include "framework/io/PathInterface.h"
#include "framework/skin/DIBitmap.h"

CM_REGISTER_CLASS(UBitmapAccess, CmObject, 0);

const FUID UBitmapAccessInterface::kIid(0x09DBE9EC, 0x892B4721, 0x908E53D0, 0x941493DF);
const FUID UBitmapAccessInterface::kSecondId(0x69D88FB6, 0xBF9E4275, 0xBDEDF5FC, 0x15555752);

UBitmapAccess::~UBitmapAccess() {
  if (bitmap_) bitmap_->release();
}

FResult FW_COMCALL UBitmapAccess::queryInterface(const FUID& id, void** object) {
  if (object && id == UBitmapAccessInterface::kIid) {
    // The reference is counted on the whole object, since the accessor is a member and lives as
    // long as its owner.
    addRef();
    *object = static_cast<UBitmapAccessInterface*>(&accessor_);
    return kResultOk;
  }
  return CmObject::queryInterface(id, object);
}

namespace bitmap_access {

FUnknown* createAccess() {
  auto* access = new (std::nothrow) UBitmapAccess;
  return access ? access->getInterface() : nullptr;  // the new object's reference
}

}  // namespace bitmap_access

void UBitmapAccess::registerHostClasses() {
  registerClass(UBitmapAccessInterface::kIid, &bitmap_access::createAccess);
  registerClass(UBitmapAccessInterface::kSecondId, &bitmap_access::createAccess);
}

FResult FW_COMCALL UBitmapAccess::Accessor::loadFile(FPathInterface* path, int16_t depth) {
  if (!path) return kInvalidArgument;
  // The path interface writes at most FPath::kMaxPath bytes; the buffer is larger and
  // terminated whatever the path object wrote.
  char text[FNPath::kMaxWork + 1];
  std::memset(text, 0, sizeof text);
  if (path->getFullPath(text) != kResultOk) return kResultFalse;
  text[sizeof text - 1] = 0;
  if (!text[0]) return kResultFalse;
  const FNPath file(text, FPath::kFile);
  auto* loaded = new UDIBitmap(file, depth);
  // The constructor returns no result, so missing pixels are the sign of a failed load.
  if (!loaded->getBits()) {
    loaded->release();
    return kResultFalse;
  }
  // The old bitmap is let go after the new one has proved good, so a failed load leaves the slot
  // unchanged.
  if (owner->bitmap_) owner->bitmap_->release();
  owner->bitmap_ = loaded;
  return kResultOk;
}

FResult FW_COMCALL UBitmapAccess::Accessor::getInfo(UBitmapInfoRecord* record) {
  if (!record) return kInvalidArgument;
  std::memset(record, 0, sizeof *record);
  if (UDIBitmap* bitmap = owner->bitmap_) {
    record->width = bitmap->getWidth();
    record->height = bitmap->getHeight();
    record->bitsPerPixel = int16_t(bitmap->getBitsPerPixel());
    // The handle and the pixel pointer are lent without a reference; a caller that needs them
    // beyond the next loadFile should hold the bitmap through getBitmap.
    record->handle = bitmap->getHandle();
    record->bits = bitmap->getBits();
    record->rowBytes = bitmap->getRowBytes();
  }
  return kResultOk;
}

uint8_t* FW_COMCALL UBitmapAccess::Accessor::getRow(int32_t y) {
  UDIBitmap* bitmap = owner->bitmap_;
  if (!bitmap || !bitmap->getBits() || y < 0 || y >= bitmap->getHeight()) return nullptr;
  return bitmap->rowAt(y);
}

FResult FW_COMCALL UBitmapAccess::Accessor::getBitmap(UBitmap** out) {
  if (!out) return kInvalidArgument;
  *out = owner->bitmap_;
  if (!owner->bitmap_) return kResultFalse;
  owner->bitmap_->addRef();
  return kResultOk;
}
