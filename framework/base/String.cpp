/*
 * Puts CmText behind two object forms: CmString forwards comparison, hashing and attribute storage
 * to its text, and CmStringHolder offers the text through a reference-counted interface. The
 * splitter cuts a working copy piece by piece and passes each new CmString on through a CmRef.
 */
#include "framework/base/String.h"

#include <utility>

#include "framework/base/MetaClass.h"
#include "framework/base/Persistence.h"

CM_REGISTER_CLASS(CmString, CmObject, 0);

const FUID CmStringHolder::kInterfaceId(0x6B3F21C4u, 0x5E0A4D17u, 0x9C2B7E41u, 0xA8D36F05u);

bool CmString::isEqual(const CmObject* other) const {
  if (other && other->isKindOf("CmString"))
    return text_.compare(static_cast<const CmString*>(other)->text_, kCaseDefault) == 0;
  return CmObject::isEqual(other);
}

int CmString::compare(const CmObject* other) const {
  if (other && other->isKindOf("CmString"))
    return text_.compare(static_cast<const CmString*>(other)->text_, kCaseDefault);
  return CmObject::compare(other);
}

int CmString::hashCode(int buckets) const {
  if (buckets <= 0) return 0;
  // Reducing at each step keeps h below buckets, and 64 bits leave room for h * 64. For "AB" and
  // 10 buckets: 65 % 10 = 5, then (66 + 5 * 64) % 10 = 6.
  int64_t h = 0;
  for (const char* p = text_.text(); *p; ++p) h = (uint8_t(*p) + h * 64) % buckets;
  return int(h);
}

bool CmString::storeState(FAttributeStore& attributes) {
  return attributes.setStringRef("s", text_.text(), false);
}

bool CmString::restoreState(FAttributeStore& attributes) {
  return attributes.getString("s", text_);
}

FResult FW_COMCALL CmStringHolder::queryInterface(const FUID& id, void** object) {
  if (!object) return kNoInterface;
  if (id == kIUnknownId || id == kInterfaceId) {
    // The caller receives a reference of its own and must balance it with releaseThunk.
    addRefThunk();
    *object = this;
    return kResultOk;
  }
  *object = nullptr;
  return kNoInterface;
}

uint32_t FW_COMCALL CmStringHolder::releaseThunk() {
  // The count is copied to a local because the member is gone after the delete.
  uint32_t left = --refCount_;
  if (left == 0) delete this;
  return left;
}

FResult FW_COMCALL CmStringHolder::setText(const char* text) {
  text_.assign(text);
  return kResultOk;
}

int splitText(const char* text, char separator, bool trim, const std::function<void(CmRef<CmString>)>& add) {
  CmText rest(text);
  int pieces = 0;
  auto take = [&](CmRef<CmString> s) {
    if (trim) s->getText().trim();
    if (s->getText().isEmpty()) return;
    add(std::move(s));
    ++pieces;
  };
  for (int at = rest.findChar(separator, kCaseDefault); at >= 0;
       at = rest.findChar(separator, kCaseDefault)) {
    // At a leading or doubled separator, at is 0 and the piece is empty, so take drops it. With
    // ',' and trim, " a,,b " gives "a" and "b" and returns 2.
    take(CmRef<CmString>::adopt(new CmString(rest.text(), at)));
    rest.removeRange(0, at + 1);
  }
  take(CmRef<CmString>::adopt(new CmString(rest)));
  return pieces;
}
