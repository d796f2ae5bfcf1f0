// Attribute lists: FAttrList (cursor and count) with FObjectList, FSubList, FIntList,
// FFloatList and FStringList. FAttrBuffer: a binary value that points at the caller's bytes.
// Archived object placeholders: FXmlObject with FXmlInstance (class name and stored state) and
// FXmlReference (a second mention of an instance, by id).
#pragma once

#include <cstdint>
#include <cstdlib>

#include "framework/base/Arrays.h"
#include "framework/base/Object.h"
#include "framework/base/Ref.h"
#include "framework/base/Text.h"

class FAttributes;

// A plain growable array (growth step 10) for the value lists; no exceptions, false when full.
template <class T>
class FGrowArray {
 public:
  FGrowArray() = default;
  FGrowArray(const FGrowArray&) = delete;
  FGrowArray& operator=(const FGrowArray&) = delete;
  ~FGrowArray() { std::free(items_); }

  bool add(T value) {
    if (count_ == capacity_) {
      int32_t capacity = capacity_ + 10;
      auto* grown = static_cast<T*>(std::realloc(items_, sizeof(T) * size_t(capacity)));
      if (!grown) return false;
      items_ = grown;
      capacity_ = capacity;
    }
    items_[count_++] = value;
    return true;
  }
  int32_t count() const { return count_; }
  T at(int32_t index) const { return items_[index]; }
  T* data() { return items_; }

 private:
  T* items_ = nullptr;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
};

class FAttrList : public CmObject {
  CM_CLASS(FAttrList, CmObject)
 public:
  FAttrList() = default;
  FAttrList(const FAttrList& other) : CmObject(), cursor_(other.cursor_) {}
  CmObject* clone() const override = 0;

  virtual int32_t getCount() const = 0;
  int32_t getCursor() const { return cursor_; }
  void resetCursor() { cursor_ = 0; }

 protected:
  // The index of the next item, advancing; at the end the cursor returns to 0 and -1 is given.
  int32_t advance();

  int32_t cursor_ = 0;
};

class FObjectList : public FAttrList {
  CM_CLASS(FObjectList, FAttrList)
 public:
  // owning: the list takes over the references it is given and releases them; else bare.
  explicit FObjectList(bool owning = true);
  FObjectList(const FObjectList& other);  // an owning list clones its items
  CmObject* clone() const override { return new FObjectList(*this); }

  int32_t getCount() const override { return items_.getCount(); }
  bool isOwning() const { return items_.getOwnership() == CmContainer::kOwning; }
  bool add(CmObject* object) { return items_.add(object); }
  CmObject* at(int32_t index) const { return items_.at(index); }
  // The next item (no reference added) or null at the end (the cursor then returns to 0).
  CmObject* next();
  CmArray& getItems() { return items_; }

 private:
  CmArray items_;
};

class FSubList : public FAttrList {
  CM_CLASS(FSubList, FAttrList)
 public:
  FSubList();
  FSubList(const FSubList& other);
  CmObject* clone() const override { return new FSubList(*this); }

  int32_t getCount() const override { return items_.getCount(); }
  // Takes over the caller's reference on success.
  bool add(FAttributes* set);
  FAttributes* at(int32_t index) const;
  FAttributes* next();  // no reference added

 private:
  CmArray items_;
};

class FIntList : public FAttrList {
  CM_CLASS(FIntList, FAttrList)
 public:
  FIntList() = default;
  FIntList(const FIntList& other);
  CmObject* clone() const override { return new FIntList(*this); }

  int32_t getCount() const override { return values_.count(); }
  bool add(int64_t value) { return values_.add(value); }
  int64_t at(int32_t index) const { return values_.at(index); }
  bool next(int64_t& value);

 private:
  FGrowArray<int64_t> values_;
};

class FFloatList : public FAttrList {
  CM_CLASS(FFloatList, FAttrList)
 public:
  FFloatList() = default;
  FFloatList(const FFloatList& other);
  CmObject* clone() const override { return new FFloatList(*this); }

  int32_t getCount() const override { return values_.count(); }
  bool add(double value) { return values_.add(value); }
  double at(int32_t index) const { return values_.at(index); }
  bool next(double& value);

 private:
  FGrowArray<double> values_;
};

class FStringList : public FAttrList {
  CM_CLASS(FStringList, FAttrList)
 public:
  // ownsCopies: every string is copied when added and freed with the list; else the list only
  // points at the callers' strings.
  explicit FStringList(bool ownsCopies = true) : ownsCopies_(ownsCopies) {}
  FStringList(const FStringList& other);
  ~FStringList() override;
  CmObject* clone() const override { return new FStringList(*this); }

  int32_t getCount() const override { return strings_.count(); }
  bool ownsCopies() const { return ownsCopies_; }
  bool add(const char* text);
  const char* at(int32_t index) const { return strings_.at(index); }
  // Null at the end.
  const char* next();
  // Replaces borrowed pointers by copies; false when memory runs out.
  bool makeOwning();

 private:
  FGrowArray<const char*> strings_;
  bool ownsCopies_;
};

class FAttrBuffer : public CmObject {
  CM_CLASS(FAttrBuffer, CmObject)
 public:
  FAttrBuffer() = default;
  FAttrBuffer(const void* data, int32_t size) : data_(data), size_(size) {}
  FAttrBuffer(const FAttrBuffer& other) : CmObject(), data_(other.data_), size_(other.size_) {}
  CmObject* clone() const override { return new FAttrBuffer(*this); }  // the same bytes

  const void* getData() const { return data_; }
  int32_t getSize() const { return size_; }

 private:
  const void* data_ = nullptr;  // not owned
  int32_t size_ = 0;
};

class FXmlObject : public CmObject {
  CM_CLASS(FXmlObject, CmObject)
 public:
  explicit FXmlObject(int64_t id = 0) : id_(id) {}
  FXmlObject(const FXmlObject& other) : CmObject(), id_(other.id_) {}
  CmObject* clone() const override = 0;

  int64_t getId() const { return id_; }
  bool isEqual(const CmObject* other) const override;  // same id
  int compare(const CmObject* other) const override;   // low 32 bits only
  int hashCode(int buckets) const override;            // unsigned id >> 4

  // The object it stands for (no reference added), or null.
  virtual CmObject* getObject() = 0;
  // The same when it is of that kind (null: any); a stored object of another kind is not made.
  virtual CmObject* getObjectOfKind(const char* kind);
  // The stored state (no reference added), or null.
  virtual FAttributes* getStoredState() = 0;

 private:
  int64_t id_;
};

// The id an archive refers to an object by: an FXmlObject's own id, else its address.
inline int64_t archiveObjectId(CmObject* object) {
  if (object->isKindOf("FXmlObject")) return static_cast<FXmlObject*>(object)->getId();
  return int64_t(reinterpret_cast<intptr_t>(object));
}

class FXmlInstance : public FXmlObject {
  CM_CLASS(FXmlInstance, FXmlObject)
 public:
  FXmlInstance() = default;
  FXmlInstance(int64_t id, const char* className, CmRef<FAttributes> state);
  FXmlInstance(const FXmlInstance& other);
  ~FXmlInstance() override;
  CmObject* clone() const override { return new FXmlInstance(*this); }

  const CmText& getObjectClassName() const { return className_; }
  // On first use creates the object by class name and restores it from the stored state; the
  // state is dropped either way, so an unknown class gives null once and for all.
  CmObject* getObject() override;
  CmObject* getObjectOfKind(const char* kind) override;
  FAttributes* getStoredState() override { return state_; }

 private:
  CmObject* object_ = nullptr;   // one reference
  FAttributes* state_ = nullptr;  // one reference, until the object is made
  CmText className_;
};

class FXmlReference : public FXmlObject {
  CM_CLASS(FXmlReference, FXmlObject)
 public:
  explicit FXmlReference(int64_t id = 0) : FXmlObject(id) {}
  FXmlReference(const FXmlReference& other);
  ~FXmlReference() override;
  CmObject* clone() const override { return new FXmlReference(*this); }

  // Resolves the reference (one reference to the instance is held; null unresolves).
  void setTarget(FXmlInstance* target);
  FXmlInstance* getTarget() const { return target_; }
  CmObject* getObject() override;
  CmObject* getObjectOfKind(const char* kind) override;
  FAttributes* getStoredState() override;

 private:
  FXmlInstance* target_ = nullptr;
};
