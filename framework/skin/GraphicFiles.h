// Graphic file handlers registered per file type, and the one the program has: the reader of
// Windows BMP files into a UDIBitmap.
#pragma once

#include <cstdint>

#include "framework/base/Object.h"

class FFileType;
class FStream;
class UDIBitmap;
class CmArray;

class UGraphicFileHandler : public CmObject {
  CM_CLASS(UGraphicFileHandler, CmObject)
 public:
  virtual bool readBitmap(UDIBitmap& bitmap, FStream& stream, int requestedDepth) = 0;
};

class UBitmapFileHandler : public UGraphicFileHandler {
  CM_CLASS(UBitmapFileHandler, UGraphicFileHandler)
 public:
  CmObject* clone() const override { return new UBitmapFileHandler; }
  // Refuses sizes outside 1..32767, top-down rows, odd bit counts, compression, more used
  // colours than the depth has, pixel offsets inside the headers or past the end, and pictures
  // over 256 MB; a short read leaves the bitmap without pixels.
  bool readBitmap(UDIBitmap& bitmap, FStream& stream, int requestedDepth) override;
};

const FFileType& bitmapFileType();
const FFileType& wildcardImporterType();

// The registry keeps a copy of the type and takes the caller's reference to the handler; false
// (both released) when the type already has one.
bool registerGraphicFileHandler(const FFileType& type, UGraphicFileHandler* handler);
// The handler for the type, else the wildcard importer's; null when neither is registered.
UGraphicFileHandler* findGraphicFileHandler(const FFileType& type);
// Registers the BMP type, its content test and its handler, once per run.
void ensureBitmapFileHandler();
// Adds a copy of each registered type that is not the wildcard importer's to the list.
void collectGraphicFileTypes(CmArray& list);

// Pixels above this many bytes are refused.
constexpr int64_t kMaxBitmapBytes = int64_t(256) << 20;
