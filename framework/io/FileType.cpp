/*
 * Models file types and keeps two global lists, one of known types and one of content detectors.
 * Registration appends and both lookups scan from the front, so the earliest match wins and the
 * order of registration matters. Lookup by extension builds a probe type and compares it through
 * isSimilar; lookup by content reads the head of a stream and asks the detectors. The constructor
 * and the setters lower-case the type texts, while the two load methods keep them as stored.
 */
#include "framework/io/FileType.h"

#include <cstdlib>
#include <cstring>

#include "framework/base/MetaClass.h"
#include "framework/base/StaticRegistration.h"
#include "framework/io/Stream.h"

CM_REGISTER_CLASS(FFileType, CmObject, 0);

namespace {

void setLower(CmText& field, const char* text) {
  field.assign(text);
  field.toLowerAscii();
}

// Empty fields never match; otherwise two types that both lack, say, a MIME text would count as
// similar.
bool sameNonEmpty(const CmText& a, const CmText& b) {
  return !a.isEmpty() && !b.isEmpty() && a.compare(b, kCaseDefault) == 0;
}

// A growable array of pointers (step 10).
template <class T>
class RegistrationList {
 public:
  // Grows from 0 to 10, 20 and so on; the first realloc gets null and acts as malloc. If it fails,
  // the old array and count stay intact and the item is not added. Items are moved as raw bytes,
  // which suits the pointers stored here but not types with copy logic.
  bool add(T item) {
    if (count_ == capacity_) {
      int32_t capacity = capacity_ + 10;
      auto* grown = static_cast<T*>(std::realloc(items_, sizeof(T) * size_t(capacity)));
      if (!grown) return false;
      items_ = grown;
      capacity_ = capacity;
    }
    items_[count_++] = item;
    return true;
  }
  ~RegistrationList() {
    std::free(items_);
    items_ = nullptr;
    count_ = capacity_ = 0;  // a lookup after teardown finds nothing
  }
  int32_t count() const { return count_; }
  // An index out of range gives T(), which is null for both lists.
  T at(int32_t index) const { return index >= 0 && index < count_ ? items_[index] : T(); }

 private:
  T* items_ = nullptr;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
};

struct TypeListTag;
struct DetectorListTag;
RegistrationList<const FFileType*>& typeList() {
  return FStaticInstance<RegistrationList<const FFileType*>, TypeListTag>::get();
}

RegistrationList<FFileTypeDetector>& detectorList() {
  return FStaticInstance<RegistrationList<FFileTypeDetector>, DetectorListTag>::get();
}

}  // namespace

FFileType::FFileType(const char* description, const char* macCode, const char* dosType,
                     const char* unixType, const char* mimeType, const char* alternativeName)
    : description_(description) {
  if (macCode) {
    uint32_t code = 0;
    bool ended = false;
    // Packs the characters from the top byte down: "TXT" gives 0x54, 0x58, 0x54 and a blank, so
    // 0x54585420. The uint8_t cast keeps characters above 0x7F from spreading their sign bit over
    // the earlier ones. Without a code macType_ stays 0, which means not set.
    for (int i = 0; i < 4; ++i) {
      ended = ended || !macCode[i];  // nothing is read past the terminator
      code = code << 8 | uint8_t(ended ? ' ' : macCode[i]);
    }
    macType_ = int32_t(code);
  }
  setLower(dosType_, dosType);
  setLower(unixType_, unixType);
  setLower(mimeType_, mimeType);
  setLower(alternativeName_, alternativeName);
}

// The base part is built fresh instead of copied, unlike in operator=, which assigns it too.
FFileType::FFileType(const FFileType& other) : CmObject() { assign(other); }

FFileType& FFileType::operator=(const FFileType& other) {
  CmObject::operator=(other);
  assign(other);
  return *this;
}

void FFileType::setDosType(const char* type) { setLower(dosType_, type); }
void FFileType::setUnixType(const char* type) { setLower(unixType_, type); }

void FFileType::setMimeTypes(const char* mimeType, const char* alternativeName) {
  setLower(mimeType_, mimeType);
  setLower(alternativeName_, alternativeName);
}

void FFileType::assign(const FFileType& other) {
  if (&other == this) return;
  macType_ = other.macType_;
  dosType_ = other.dosType_;
  unixType_ = other.unixType_;
  mimeType_ = other.mimeType_;
  alternativeName_ = other.alternativeName_;
  description_ = other.description_;
}

void FFileType::clear() {
  macType_ = 0;
  dosType_.resize(0);
  unixType_.resize(0);
  mimeType_.resize(0);
  alternativeName_.resize(0);
  description_.resize(0);
}

// An alternative name or description alone does not make a type valid, though isSimilar can match
// on the former.
bool FFileType::isValid() const {
  return !dosType_.isEmpty() || !unixType_.isEmpty() || !mimeType_.isEmpty() || macType_ != 0;
}

// The Mac type is not compared. The relation is not transitive: a type with "jpg" and "image/jpeg"
// is similar to one with only "jpg" and to one with only "image/jpeg", yet those two are not
// similar. Don't use it, or isEqual, to group types or as a key.
bool FFileType::isSimilar(const FFileType& other) const {
  return sameNonEmpty(dosType_, other.dosType_) || sameNonEmpty(unixType_, other.unixType_) ||
         sameNonEmpty(mimeType_, other.mimeType_) ||
         sameNonEmpty(alternativeName_, other.alternativeName_) ||
         sameNonEmpty(mimeType_, other.alternativeName_) ||
         sameNonEmpty(alternativeName_, other.mimeType_);
}

bool FFileType::isEqual(const CmObject* other) const {
  return other && other->isKindOf("FFileType") &&
         isSimilar(*static_cast<const FFileType*>(other));
}

bool FFileType::writeBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  if (!stream) return false;
  stream->writeInt32(macType_);
  // No field is labelled, so the order is the format; readBinary must take the fields in exactly
  // this sequence.
  dosType_.writeToStream(*stream);
  unixType_.writeToStream(*stream);
  description_.writeToStream(*stream);
  return true;
}

bool FFileType::readBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  if (!stream) return false;
  int32_t mac = 0;
  stream->readInt32(mac);
  macType_ = mac;
  dosType_.readFromStream(*stream);
  unixType_.readFromStream(*stream);
  description_.readFromStream(*stream);
  return true;
}

bool FFileType::storeState(FAttributeStore& attributes) {
  if (macType_ != 0) attributes.setInt("MacType", macType_);
  if (!dosType_.isEmpty()) attributes.setStringRef("DosType", dosType_.text(), false);
  if (!unixType_.isEmpty()) attributes.setStringRef("UnixType", unixType_.text(), false);
  if (!description_.isEmpty()) attributes.setStringRef("Name", description_.text(), false);
  return true;
}

// storeState leaves out unset fields and a missing key keeps the old value, so restoring into a
// used object can mix two types; call clear() first for a faithful result.
bool FFileType::restoreState(FAttributeStore& attributes) {
  attributes.getInt32("MacType", macType_);
  attributes.getString("DosType", dosType_);
  attributes.getString("UnixType", unixType_);
  attributes.getString("Name", description_);
  return true;
}

// Null is refused here because findFileTypeByExtension calls through the stored pointers
// unchecked.
bool registerFileType(const FFileType* type) { return type && typeList().add(type); }

bool registerFileTypeDetector(FFileTypeDetector detector) {
  return detector && detectorList().add(detector);
}

int32_t getFileTypeCount() { return typeList().count(); }
const FFileType* getFileTypeAt(int32_t index) { return typeList().at(index); }

const FFileType* findFileTypeByExtension(const char* extension) {
  if (!extension) return nullptr;
  // With the extension as its MIME text, the probe also matches a registered alternative name:
  // "jpeg" finds a type whose alternative name is "jpeg". Texts are compared whole, so a leading
  // dot counts, and an empty extension finds nothing.
  FFileType probe(nullptr, nullptr, extension, extension, extension, nullptr);
  RegistrationList<const FFileType*>& list = typeList();
  for (int32_t i = 0; i < list.count(); ++i)
    if (list.at(i)->isSimilar(probe)) return list.at(i);
  return nullptr;
}

const FFileType* detectFileTypeByContent(FStream& stream) {
  uint8_t bytes[1024];
  // May deliver fewer than 1024 bytes; the rest of the buffer is uninitialised, so a detector must
  // stay within the count it is given.
  int64_t got = stream.read(bytes, sizeof bytes);
  if (got <= 0) return nullptr;
  RegistrationList<FFileTypeDetector>& list = detectorList();
  for (int32_t i = 0; i < list.count(); ++i)
    if (const FFileType* type = list.at(i)(bytes, int32_t(got))) return type;
  return nullptr;
}
