// UStringListValue: a choice from a list of texts (value = selected index), with its
// component interface IStringListValue. URecentStringListValue: a most-recent-first list.
#pragma once

#include <vector>

#include "framework/base/Text.h"
#include "framework/views/values/ValueKinds.h"

class CmContainer;

class IStringListValue : public FUnknown {
 public:
  static const FUID kIid;
  virtual void FW_COMCALL addString(const char* text) = 0;
  virtual void FW_COMCALL addStrings(const char* const* texts) = 0;  // null-terminated
  virtual int32_t FW_COMCALL setStringAt(int32_t index, const char* text) = 0;
  virtual const char* FW_COMCALL getStringAt(int32_t index) = 0;  // null for a bad index
  virtual void FW_COMCALL removeAll() = 0;
  virtual int32_t FW_COMCALL removeAt(int32_t index) = 0;
  virtual int32_t FW_COMCALL getCount() = 0;
  virtual int32_t FW_COMCALL contains(const char* text) = 0;

 protected:
  ~IStringListValue() = default;
};

class UStringListValue;

class UStringListAccess final : public UValueFacet<IStringListValue, UStringListValue> {
 public:
  using UValueFacet::UValueFacet;
  void FW_COMCALL addString(const char* text) override;
  void FW_COMCALL addStrings(const char* const* texts) override;
  int32_t FW_COMCALL setStringAt(int32_t index, const char* text) override;
  const char* FW_COMCALL getStringAt(int32_t index) override;
  void FW_COMCALL removeAll() override;
  int32_t FW_COMCALL removeAt(int32_t index) override;
  int32_t FW_COMCALL getCount() override;
  int32_t FW_COMCALL contains(const char* text) override;
};

class UStringListValue : public UIntDefValue {
  CM_CLASS(UStringListValue, UIntDefValue)
 public:
  explicit UStringListValue(const char* const* texts = nullptr);
  UStringListValue(const UStringListValue& other);
  CmObject* clone() const override { return new UStringListValue(*this); }

  virtual void addSorted(const char* text);
  virtual void prependString(const char* text);
  virtual bool insertString(int32_t index, const char* text);
  virtual void removeAll();
  virtual bool removeAt(int32_t index);
  virtual void addString(const char* text);

  void addStrings(const char* const* texts);
  bool setStringAt(int32_t index, const char* text);
  const char* getStringAt(int32_t index) const;
  int32_t getCount() const { return int32_t(entries_.size()); }
  int32_t indexOf(const char* text) const;
  bool contains(const char* text) const { return indexOf(text) >= 0; }
  // -1 for an empty list; else writes the index of the first equal entry when it differs.
  int32_t selectText(const char* text);
  // Adds a new CmString of every entry to the container.
  void copyEntriesTo(CmContainer& container) const;

  void getText(CmTextBase& text) override;
  void setText(const char* text) override;
  FResult queryValueInterface(const FUID& id, void** object) override;

  // int32 count, then the entries (appended; the selection is not stored).
  bool readBinary(FObjectArchive& archive) override;
  bool writeBinary(FObjectArchive& archive) override;
  bool storeState(FAttributeStore& attributes) override;  // UValue's, and "Strings"
  bool restoreState(FAttributeStore& attributes) override;

 protected:
  // min 0 and max count − 1, or both −1 when empty.
  void updateRange();

  UStringListAccess listAccess_;
  std::vector<CmText> entries_;
};

class URecentStringListValue : public UStringListValue {
  CM_CLASS(URecentStringListValue, UStringListValue)
 public:
  explicit URecentStringListValue(int32_t maxRecent = 5) : maxRecent_(maxRecent) {}
  URecentStringListValue(const URecentStringListValue& other) = default;
  CmObject* clone() const override { return new URecentStringListValue(*this); }

  void addString(const char* text) override;
  virtual void setMaxRecent(int32_t n);
  int32_t getMaxRecent() const { return maxRecent_; }

  bool storeState(FAttributeStore& attributes) override;  // adds "Max Recent"
  bool restoreState(FAttributeStore& attributes) override;

 private:
  int32_t maxRecent_;
};
