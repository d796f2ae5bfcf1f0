// CmString: a text as a framework object (containers, comparison, hashing, persistence).
// CmStringHolder: the text's COM-style interface form.
// splitText / splitTextToStrings: a text cut at a separator into strings.
#pragma once

#include <functional>

#include "framework/base/Object.h"
#include "framework/base/Ref.h"
#include "framework/base/Text.h"
#include "framework/base/Uid.h"

class CmString : public CmObject {
  CM_CLASS(CmString, CmObject)
 public:
  CmString() = default;
  CmString(const char* text, int n = -1) : text_(text, n) {}
  CmString(const CmTextBase& text, int n = -1) : text_(text, n) {}
  CmString(const CmString& other, int n = -1) : CmObject(), text_(other.text_, n) {}
  CmString(int count, char c) : text_(count, c) {}
  explicit CmString(const CmTextRange& range) : text_(range) {}

  CmText& getText() { return text_; }
  const CmText& getText() const { return text_; }
  const char* text() const { return text_.text(); }

  CmObject* clone() const override { return new CmString(*this); }
  // Against another CmString: the texts with the case default; otherwise CmObject's answer.
  bool isEqual(const CmObject* other) const override;
  int compare(const CmObject* other) const override;
  int hashCode(int buckets) const override;

  bool readBinary(FObjectArchive& archive) override { return text_.readBinary(archive); }
  bool writeBinary(FObjectArchive& archive) override { return text_.writeBinary(archive); }
  bool storeState(FAttributeStore& attributes) override;    // attribute "s"
  bool restoreState(FAttributeStore& attributes) override;

 private:
  CmText text_;
};

class CmStringHolder : public FUnknown {
 public:
  static const FUID kInterfaceId;

  CmStringHolder() = default;
  virtual ~CmStringHolder() = default;
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  uint32_t FW_COMCALL addRefThunk() override { return ++refCount_; }
  uint32_t FW_COMCALL releaseThunk() override;
  virtual FResult FW_COMCALL setText(const char* text);

  const CmText& getText() const { return text_; }

 private:
  uint32_t refCount_ = 1;  // not atomic: one thread at a time
  CmText text_;
};

// Cuts text at each separator; every non-empty piece (trimmed when asked) goes to add as a new
// CmString. Returns the number of pieces handed over.
int splitText(const char* text, char separator, bool trim, const std::function<void(CmRef<CmString>)>& add);

// The container form: the array becomes owning (mode 1) and receives the pieces; returns its
// element count. Array offers setOwnership(int), add(CmObject*) and getCount().
template <class Array>
int splitTextToStrings(const char* text, Array& array, char separator, bool trim) {
  array.setOwnership(1);
  splitText(text, separator, trim, [&array](CmRef<CmString> s) { array.add(s.detach()); });
  return array.getCount();
}
