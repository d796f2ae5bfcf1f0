// A minimal object archive over a stream for the tests: each record is the class name as a
// stream string (null for a null object), then the object's own binary form.
#pragma once

#include <vector>

#include "framework/base/Persistence.h"

class TestArchive : public FObjectArchive {
 public:
  TestArchive(FBinaryIO& stream, bool writing) : FObjectArchive(&stream, writing) {}
  CmObject* readObject(const char* className, bool remember = true) override;
  bool writeObject(CmObject* object, bool remember = true) override;
  // Holds a reference of its own until the archive ends, as the file archives do.
  bool keepObject(CmObject* object) override;
  ~TestArchive() override;

 private:
  std::vector<CmObject*> kept_;
};
