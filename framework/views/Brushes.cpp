#include "framework/views/Brushes.h"

#include "framework/base/MetaClass.h"
#include "framework/base/Persistence.h"
#include "framework/io/Attributes.h"
#include "framework/views/Bitmap.h"

CM_REGISTER_CLASS(UBrush, CmObject, 0);
CM_REGISTER_CLASS(UPen, CmObject, 0);

UBrush::UBrush() { color.setPredefined(1); }

UBrush::UBrush(int predefinedColor) { color.setPredefined(predefinedColor); }

UBrush::UBrush(const UColor& colour) : color(colour) {}

UBrush::UBrush(UBitmap* pattern) { setPatternBitmap(pattern); }

UBrush::UBrush(const UBrush& other) : CmObject() { assign(other); }

UBrush::~UBrush() { setPatternBitmap(nullptr); }

UBrush& UBrush::assign(const UBrush& other) {
  mode = other.mode;
  pattern = other.pattern;
  color = other.color;
  alpha = other.alpha;
  antialias = other.antialias;
  setPatternBitmap(other.pattern_);
  return *this;
}

void UBrush::setPatternBitmap(UBitmap* bitmap) {
  if (bitmap == pattern_) return;
  if (bitmap) bitmap->addRef();
  if (pattern_) pattern_->release();
  pattern_ = bitmap;
}

bool UBrush::writeBinary(FObjectArchive& archive) {
  FBinaryIO* s = archive.getStream();
  color.writeBinary(archive);
  s->writeInt16(mode);
  s->writeInt16(pattern);
  s->writeFloat(alpha);
  s->writeBool(antialias != 0);
  return archive.getStatus() == 0;
}

bool UBrush::readBinary(FObjectArchive& archive) {
  FBinaryIO* s = archive.getStream();
  // Fields are taken only when their read succeeded; a short record stops at the first failure.
  int16_t m = 0, p = 0;
  float a = 0;
  bool ok = color.readBinary(archive) && s->readInt16(m) && s->readInt16(p) && s->readFloat(a);
  if (!ok) return false;
  mode = m;
  pattern = p;
  alpha = a;
  if (archive.getVersion() >= 2) {
    bool smooth = false;
    if (!s->readBool(smooth)) return false;
    antialias = smooth ? 1 : 0;
  }
  return archive.getStatus() == 0;
}

bool UBrush::storeState(FAttributeStore& store) {
  auto* attributes = dynamic_cast<FAttributes*>(&store);
  if (attributes) attributes->storeObject("Color", &color);
  store.setInt("Mode", mode);
  store.setInt("Pattern", pattern);
  if (attributes) attributes->setFloat("Alpha", alpha);
  store.setInt("Antialias", antialias ? 1 : 0);
  return true;
}

bool UBrush::restoreState(FAttributeStore& store) {
  auto* attributes = dynamic_cast<FAttributes*>(&store);
  if (attributes && attributes->getMember("Color")) attributes->restoreObject("Color", &color);
  store.getInt16("Mode", mode);
  store.getInt16("Pattern", pattern);
  if (attributes) {
    attributes->getFloat("Alpha", alpha);
    bool smooth;
    if (attributes->getBool("Antialias", smooth)) antialias = smooth ? 1 : 0;
  }
  return true;
}

UPen::UPen() { color.setPredefined(0); }

UPen::UPen(int predefinedColor) { color.setPredefined(predefinedColor); }

UPen::UPen(const UColor& colour) : color(colour) {}

UPen::UPen(const UPen& other) : CmObject() { assign(other); }

UPen& UPen::assign(const UPen& other) {
  mode = other.mode;
  dotted = other.dotted;
  width = other.width;
  color = other.color;
  alpha = other.alpha;
  antialias = other.antialias;
  return *this;
}

bool UPen::writeBinary(FObjectArchive& archive) {
  FBinaryIO* s = archive.getStream();
  color.writeBinary(archive);
  s->writeInt16(mode);
  s->writeInt16(dotted);
  s->writeInt32(width);
  s->writeFloat(alpha);
  s->writeBool(antialias != 0);
  return archive.getStatus() == 0;
}

bool UPen::readBinary(FObjectArchive& archive) {
  FBinaryIO* s = archive.getStream();
  int16_t m = 0, d = 0;
  int32_t w = 0;
  float a = 0;
  bool smooth = false;
  if (!(color.readBinary(archive) && s->readInt16(m) && s->readInt16(d) && s->readInt32(w) &&
        s->readFloat(a) && s->readBool(smooth)))
    return false;
  mode = m;
  dotted = d;
  width = w;
  alpha = a;
  antialias = smooth ? 1 : 0;
  return archive.getStatus() == 0;
}
