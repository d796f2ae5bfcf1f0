// Reads a stream as the fuzzer and the robustness run do: up to 64 objects through a binary
// or an object-table archive, each kept until the archive has ended and then walked through
// the containers it holds, then the stream again as an attribute set's binary form.
#pragma once

#include <vector>

#include "ContainerWalk.h"
#include "framework/io/Attributes.h"
#include "framework/io/BinaryArchive.h"
#include "framework/io/MemoryStream.h"

inline void readBinaryArchives(FMemoryStream& stream, bool objectTable) {
  std::vector<CmObject*> read;
  {
    FBinaryArchive binary(&stream, false);
    FObjectTableArchive table(&stream, false);
    FObjectArchive& archive = objectTable ? static_cast<FObjectArchive&>(table) : binary;
    for (int i = 0; i < 64 && stream.tell() < stream.getSize(); ++i) {
      if (CmObject* object = archive.readObject(nullptr)) read.push_back(object);
      if (archive.getStatus() != 0) break;
    }
  }
  // The archive has ended: what was read must still hold everything it points at.
  for (CmObject* object : read) {
    container_walk::useEveryElement(object);
    object->release();
  }
  stream.rewind();
  FAttributes set;
  FBinaryArchive archive(&stream, false);
  set.readBinary(archive);
}
