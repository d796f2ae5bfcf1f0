// Elements and an object archive for the container tests.
#pragma once

#include <cstdint>
#include <vector>

#include "TestFixtures.h"
#include "framework/base/Container.h"

// Compares, equals and hashes by value; counts live instances.
class TestValue : public CmObject {
  CM_CLASS(TestValue, CmObject)
 public:
  static int live;
  explicit TestValue(int v = 0) : value(v) { ++live; }
  TestValue(const TestValue& other) : CmObject(), value(other.value) { ++live; }
  ~TestValue() override { --live; }
  CmObject* clone() const override { return new TestValue(*this); }
  bool isEqual(const CmObject* other) const override;
  int compare(const CmObject* other) const override;
  int hashCode(int buckets) const override;
  bool readBinary(FObjectArchive& archive) override;
  bool writeBinary(FObjectArchive& archive) override;
  int value;
};

// Compares by value, but equality and hashing stay identity.
class TestRank : public CmObject {
  CM_CLASS(TestRank, CmObject)
 public:
  explicit TestRank(int v = 0) : value(v) {}
  CmObject* clone() const override { return new TestRank(value); }
  int compare(const CmObject* other) const override;
  int value;
};

// Object records: class name (empty for null), then the object's own form.
class RecordArchive : public FObjectArchive {
 public:
  RecordArchive(MemoryIO& io, bool writing) : FObjectArchive(&io, writing) {}
  CmObject* readObject(const char* className, bool remember = true) override;
  bool writeObject(CmObject* object, bool remember = true) override;
};

// As the binary archives read: every object read is remembered with a reference of the
// archive's own, released when the archive ends.
class RememberingArchive : public RecordArchive {
 public:
  using RecordArchive::RecordArchive;
  ~RememberingArchive() override {
    for (CmObject* object : read) object->release();
  }
  CmObject* readObject(const char* className, bool remember = true) override {
    CmObject* object = RecordArchive::readObject(className, remember);
    if (object) {
      object->addRef();
      read.push_back(object);
    }
    return object;
  }
  std::vector<CmObject*> read;
};

// Values of a container in iteration order (TestValue or TestRank elements).
std::vector<int> valuesOf(const CmContainer& container);
int valueOf(const CmObject* object);
