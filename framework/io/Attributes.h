// FAttributes: the framework's unit of persistence, a named set of typed values (ints, floats,
// strings, objects, member sets, binary data and the lists of AttrLists.h) over a shareable
// entry array, with typed accessors, archiving of referenced objects and path search.
#pragma once

#include <cstdint>

#include "framework/base/Persistence.h"
#include "framework/base/VariantValue.h"
#include "framework/io/AttrLists.h"
#include "framework/io/AttributeInterface.h"
#include "framework/io/AttributeValue.h"

class CmHashTable;
class CmTextBase;

class FAttributes : public FAttributeStore {
  CM_CLASS(FAttributes, FAttributeStore)
 public:
  static CmMetaClass kAliasMetaClass;  // "Attributes"
  static constexpr const char* kAdditionalAttributes = "Additional Attributes";

  FAttributes() = default;
  FAttributes(const FAttributes&) = delete;
  FAttributes& operator=(const FAttributes&) = delete;
  ~FAttributes() override = default;  // the table releases its array reference
  // A set with a copy of the entries (not-copied entries left out, owned objects cloned).
  CmObject* clone() const override;

  // The component interface (FAttributeInterface::kInterfaceId) and CmObject's.
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  // The set's accessor interface; it shares the set's reference count (none added).
  FAttributeInterface* getAccessor() { return &accessor_; }

  FAttributeTable& getTable() { return table_; }
  const FAttributeTable& getTable() const { return table_; }
  int32_t getCount() const { return table_.getCount(); }
  // Removes every entry (the array stays, shared or not).
  bool clear();
  bool remove(const char* name) { return table_.remove(name); }
  bool contains(const char* name) const { return table_.contains(name); }

  // Int as it is, float truncated toward zero, string parsed as base 10; other kinds and
  // missing names give false and leave value untouched. Narrow forms keep the low bits.
  bool getInt64(const char* name, int64_t& value) override;
  int64_t getInt64(const char* name);
  bool get(const char* name, int8_t& value);
  bool get(const char* name, int16_t& value);
  bool get(const char* name, int32_t& value);
  bool get(const char* name, long& value);
  bool get(const char* name, unsigned long& value);
  bool get(const char* name, uint8_t& value);
  bool get(const char* name, uint16_t& value);
  bool get(const char* name, uint32_t& value);
  // True exactly when the int64 is greater than zero.
  bool getBool(const char* name, bool& value);
  // Float as it is, int converted, string only when %lf scans a number.
  bool getDouble(const char* name, double& value) override;
  double getDouble(const char* name);
  bool getFloat(const char* name, float& value);
  // False when missing or without text; out is then untouched.
  bool getString(const char* name, CmTextBase& out) override;
  const char* getStringPointer(const char* name) const;

  bool setInt(const char* name, int64_t value) override { return table_.setInt(name, value); }
  bool setFloat(const char* name, double value) override { return table_.setFloat(name, value); }
  // copy false borrows the text, which must outlive the entry. A null text is stored empty.
  bool setString(const char* name, const char* text, bool copy = true);
  bool setString(const char* name, const CmTextBase& text, bool copy = true);
  bool setStringRef(const char* name, const char* text, bool borrow = false) override {
    return setString(name, text, !borrow);
  }

  // owned: the set takes over the caller's reference; else it keeps a bare pointer (the object
  // must outlive the entry). A null object removes the entry.
  bool setObject(const char* name, CmObject* object, bool owned) override;
  bool setObjectIfAny(const char* name, CmObject* object, bool owned);
  // The entry's object (a placeholder gives the object it stands for), of className when
  // given, with one reference added for the caller.
  CmObject* getObject(const char* name, const char* className) override;
  // A member set (no reference added), or null.
  FAttributes* getMember(const char* name) const;
  // A new member set filled by object->storeState; false when the object refuses.
  bool storeObject(const char* name, CmObject* object);
  bool restoreObject(const char* name, CmObject* object);

  // copy true stores a CmBuffer copy of the bytes; false an FAttrBuffer pointing at them.
  bool setBinary(const char* name, const void* data, int32_t size, bool copy);
  bool setBinary(const char* name, const void* bytes, int32_t length) override {
    return setBinary(name, bytes, length, true);
  }
  // The bytes of an FMemoryStream, CmBuffer or FAttrBuffer entry; null / 0 otherwise.
  const void* getBinaryData(const char* name) const;
  int32_t getBinarySize(const char* name) override;
  // length bytes when the entry holds at least that many.
  bool copyBinary(const char* name, void* destination, int32_t length) override;

  // Lists under a name (made on first append; an entry of another kind reads as absent).
  bool appendInt(const char* name, int64_t value);
  bool nextInt64(const char* name, int64_t& value);
  bool nextInt32(const char* name, int32_t& value);
  bool nextInt16(const char* name, int16_t& value);
  bool appendFloat(const char* name, double value);
  bool nextFloat(const char* name, double& value);
  // copy fixes whether the list owns copies; an existing list of the other kind refuses.
  bool appendString(const char* name, const char* text, bool copy = true);
  bool nextString(const char* name, CmTextBase& text);
  // owned: an owning list that takes over the caller's reference; else bare pointers. An
  // existing list of the other ownership refuses.
  bool appendObject(const char* name, CmObject* object, bool owned) override;
  // The next object (placeholders resolved) with one reference added; null at the end, for a
  // null item or an object not of className.
  CmObject* nextObject(const char* name, const char* className) override;
  // The sub-list takes over the caller's reference on success.
  bool appendAttributes(const char* name, FAttributes* set);
  // One reference added for the caller; null at the end.
  FAttributes* nextAttributes(const char* name);
  // A new set filled by object->storeState (archived when asked) appended to the sub-list.
  bool appendStoredObject(const char* name, CmObject* object, bool archive);
  bool restoreNextObject(const char* name, CmObject* object);
  int32_t getListCount(const char* name) const;
  bool resetList(const char* name);
  // Every list's cursor to 0, in member sets and sub-list sets too.
  void resetCursors();
  // The stored set of a placeholder entry, or null.
  FAttributes* getStoredState(const char* name) const;

  // Makes the set self-contained: objects become FXmlInstance placeholders (a second mention of
  // the same object an FXmlReference), borrowed bytes and strings become copies. False when an
  // object refuses to store itself.
  bool archiveObjects();

  // Sharing: the target shares this set's entry array (storeState) / this set shares the
  // source's (restoreState). Changes through either are seen by both.
  bool storeState(FAttributeStore& target) override;
  bool restoreState(FAttributeStore& source) override;
  // The kind-coded set record of the binary archives (FAttributeBinaryForm).
  bool readBinary(FObjectArchive& archive) override;
  bool writeBinary(FObjectArchive& archive) override;

  // Persistent entries of a table into a member set (default name "Additional Attributes");
  // strings are borrowed from the source and objects kept as bare pointers.
  bool storeAdditionalAttributes(const FAttributeTable& source, const char* member = nullptr);
  // Entries named by the four bytes of their id, least significant first.
  bool storeAdditionalIDAttributes(const FAttributeIDTable& source, const char* member = nullptr);
  // The member's entries back into the table (strings copied, objects shared); onlyMissing
  // skips names the target has. False when the member is absent.
  bool restoreAdditionalAttributes(FAttributeTable& target, const char* member = nullptr,
                                   bool onlyMissing = false);
  bool restoreAdditionalIDAttributes(FAttributeIDTable& target, const char* member = nullptr,
                                     bool onlyMissing = false);

  // Member set at a path of names separated by '|', searched through members, placeholders and
  // sub-lists (no reference added).
  FAttributes* findMemberByPath(const char* path);
  // The int, float or string value at a path (strings borrowed); true when an entry matched.
  bool getValueByPath(const char* path, FVariantValue& value);

 private:
  template <class List>
  List* findList(const char* name) const;
  bool archiveObjectsInto(CmHashTable& archived);
  bool searchPath(const CmText& path, bool forValue, FAttributes** member, FVariantValue* value);

  FAttributeTable table_;
  FAttributesAccessor accessor_{this};
};
