// An object archive that only carries the stream, for the value classes' own records.
#pragma once

#include "framework/base/Persistence.h"

class StreamArchive : public FObjectArchive {
 public:
  StreamArchive(FBinaryIO& stream, bool writing) : FObjectArchive(&stream, writing) {}
  CmObject* readObject(const char*, bool) override { return nullptr; }
  bool writeObject(CmObject*, bool) override { return false; }
};
