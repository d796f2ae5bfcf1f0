// UBitmapCollection: several bitmaps with a current one (the states of a picture button, the
// frames a view switches between). The collection holds one reference to each bitmap.
#pragma once

#include <windows.h>

#include <cstdint>

#include "framework/base/Arrays.h"

class UBitmap;

class UBitmapCollection : public CmObject {
  CM_CLASS(UBitmapCollection, CmObject)
 public:
  UBitmapCollection();
  // One bitmap (a reference of the collection's own), which becomes current.
  explicit UBitmapCollection(UBitmap* bitmap);
  // Resource bitmaps of the ids first .. first + count - 1.
  UBitmapCollection(int first, int count, HMODULE module);
  // Resource bitmaps of a list of ids ended by 0.
  UBitmapCollection(const int* ids, HMODULE module);
  UBitmapCollection(const UBitmapCollection& other);
  ~UBitmapCollection() override;
  UBitmapCollection& operator=(const UBitmapCollection&) = delete;
  CmObject* clone() const override { return new UBitmapCollection(*this); }

  virtual bool isAvailable() { return true; }
  // Appends a new resource bitmap; the first bitmap of an empty collection becomes current.
  virtual bool addResource(int id, HMODULE module);
  // Appends the bitmap with a reference of its own (null is refused).
  virtual bool add(UBitmap* bitmap);
  // The element at the index becomes current and is answered; outside 0 .. count - 1 the
  // current bitmap stays and the answer is null.
  virtual UBitmap* select(int32_t index);
  virtual int32_t getCount();
  // Null outside 0 .. count - 1.
  virtual UBitmap* getAt(int32_t index);
  virtual UBitmap* getCurrent();

 private:
  CmArray bitmaps_;
  UBitmap* current_ = nullptr;  // one of the elements
};
