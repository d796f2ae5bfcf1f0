// UValueList: a controller's named values (lookup, typed helpers, defaults and attributes).
// UValueGroup: disables values and re-enables exactly those. UValueLinker: keeps values at
// the normalized position of a master value.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/base/BitSet.h"
#include "framework/base/Ref.h"
#include "framework/base/Text.h"
#include "framework/views/values/Handler.h"

class CmContainer;
class FAttributes;
class FDefaults;
class UValueProxy;

class UValueList : public UHandlerBase {
 public:
  UValueList() = default;
  UValueList(const UValueList& other);  // clones the values
  UValueList& operator=(const UValueList&) = delete;
  ~UValueList() override;

  // With a target, binds the value to it (not owned) with the tag. Both answer the value
  // added (lent), null for none.
  UValue* add(CmRef<UValue> value, CmObject* target, int32_t tag, const char* name);
  UValue* addNamed(CmRef<UValue> value, const char* name);
  UValue* addValue(CmObject* target, int32_t tag, const char* name);
  UValue* addStringValue(CmObject* target, int32_t tag, const char* name);
  UValue* addStringListValue(CmObject* target, int32_t tag, const char* name);
  // Made by class name ("UValueProxy", "UAliasValue"); null when the class is not registered.
  UValue* addValueProxy(CmObject* target, int32_t tag, const char* name);
  UValue* addAliasValue(CmObject* target, int32_t tag, const char* name);
  UValue* addIntValue(int32_t min, int32_t max, CmObject* target, int32_t tag, const char* name);
  UValue* addIntDefValue(int32_t min, int32_t max, int32_t def, CmObject* target, int32_t tag,
                         const char* name);
  UValue* addFloatValue(float min, float max, CmObject* target, int32_t tag, const char* name);
  UValue* addFloatDefValue(float min, float max, float def, CmObject* target, int32_t tag,
                           const char* name);
  // A switch whose target is the command (none when the command table does not know it).
  UValue* addCommandValue(const char* category, const char* command, const char* name);

  int getCount() const { return int(values_.size()); }
  UValue* at(int index) const;
  int indexOf(const UValue* value) const;
  UValue* findValue(const char* name) override;
  virtual UValue* findValueByTag(int32_t tag);
  const char* getName(int index) const;            // null when unnamed
  const char* getNameOf(const UValue* value) const;  // null when not listed
  const char* getNameOfTag(int32_t tag);
  uint32_t getFlagsAt(int index) const;
  UValue* getValueProxyByTag(int32_t tag);
  void setAllEnabled(bool on);

  int32_t getIntByTag(int32_t tag);
  int32_t getIntByName(const char* name);
  void setIntByTag(int32_t tag, int32_t value);
  void setIntByName(const char* name, int32_t value);
  void writeByTag(int32_t tag, int32_t value);
  void writeByName(const char* name, int32_t value);
  float getNormalizedByTag(int32_t tag);
  void setNormalizedByTag(int32_t tag, float position);
  float getFloatByTag(int32_t tag);     // -1 when missing or not a float value
  float getFloatByName(const char* name);  // 0 when missing or not a float value
  void setFloatByTag(int32_t tag, float value);
  void setFloatByName(const char* name, float value);
  void setStringByTag(int32_t tag, const char* text);
  void setStringByName(const char* name, const char* text);
  void setEnabledByTag(int32_t tag, bool on);
  void setEnabledByName(const char* name, bool on);
  void getTextByTag(int32_t tag, CmTextBase& text);
  void getTextByName(const char* name, CmTextBase& text);
  void setTextByTag(int32_t tag, const char* text);
  void setTextByName(const char* name, const char* text);
  void setTextUpdatingByTag(int32_t tag, const char* text);
  void toggleByTag(int32_t tag);
  void toggleByName(const char* name);

  static bool loadValueFromDefaults(FDefaults& group, UValue* value, const char* key);
  bool loadFromDefaults(const char* name, FDefaults& group, const char* key = nullptr);
  // Stops at the first missing key (false); later values keep their state.
  bool loadAllFromDefaults(FDefaults& group);
  static void saveValueToDefaults(FDefaults& group, UValue* value, const char* key);
  bool saveToDefaults(const char* name, FDefaults& group, const char* key = nullptr);
  bool saveAllToDefaults(FDefaults& group);
  bool loadAllFromAttributes(FAttributes& attributes);
  bool saveAllToAttributes(FAttributes& attributes);

 private:
  std::vector<UValue*> values_;  // one reference each
  std::vector<CmText> names_;
};

class UValueGroup {
 public:
  void addValue(UValue* value);  // not counted
  void addAll(const CmContainer& container);
  int getCount() const { return int(values_.size()); }
  // Sets every value to on, remembering those it changed.
  void setAllEnabledRemembering(bool on);
  // Gives the remembered values back the opposite state.
  void restoreEnabled();

 private:
  std::vector<UValue*> values_;
  CmBitSet changed_;
  bool enabled_ = false;
};

class UValueLinker : public CmObject {
  CM_CLASS(UValueLinker, CmObject)
 public:
  UValueLinker() = default;
  UValueLinker(const UValueLinker& other);  // same master and values, not a dependant
  ~UValueLinker() override;
  CmObject* clone() const override { return new UValueLinker(*this); }

  void setMaster(UValue* master);
  UValue* getMaster() const { return master_; }
  void addLinked(UValue* value);
  void removeLinked(UValue* value);
  int getLinkedCount() const { return int(linked_.size()); }
  // Every linked value to the master's position, targets updated.
  void synchronize();

  void update(CmObject* sender, int32_t hint) override;

 private:
  std::vector<UValue*> linked_;  // not counted
  UValue* master_ = nullptr;     // not counted
  bool registered_ = false;
};
