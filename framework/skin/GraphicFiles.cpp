/*
 * Finds a reader for a picture by its file type and loads uncompressed BMP data into a UDIBitmap.
 * A registry pairs types with handlers; a lookup tries the exact type first and then the wildcard
 * importer. The two UDIBitmap constructors at the end settle on a type, by extension or by
 * content, and pass the open stream to the handler found. They call ensureBitmapFileHandler first,
 * so the BMP reader is registered even if the start-up hook has not run yet.
 */
#include "framework/skin/GraphicFiles.h"

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "framework/base/Arrays.h"
#include "framework/base/Hooks.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/io/FileStream.h"
#include "framework/io/FileSystem.h"
#include "framework/io/FileType.h"
#include "framework/io/Path.h"
#include "framework/io/Stream.h"
#include "framework/skin/DIBitmap.h"
#include "framework/views/Palette.h"

CM_REGISTER_ABSTRACT(UGraphicFileHandler, CmObject, 0);
CM_REGISTER_CLASS(UBitmapFileHandler, UGraphicFileHandler, 0);

namespace {

// The registry owns both: type is a copy made on registration, and handler is the reference the
// caller gave up.
struct Registered {
  FFileType* type;
  UGraphicFileHandler* handler;
};

std::vector<Registered>& registry() {
  // Created on first use, so it works during static initialisation, and never destroyed, so it
  // stays usable during shut-down.
  static auto* list = new std::vector<Registered>;
  return *list;
}

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) {
  // Widened before shifting, since a byte of 128 or more shifted by 24 would not fit a signed int.
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

bool readExactly(FStream& stream, void* buffer, int64_t count) {
  return count == 0 || stream.read(buffer, count) == count;
}

const FFileType* detectBmp(const uint8_t* bytes, int32_t count) {
  return count >= 2 && bytes[0] == 'B' && bytes[1] == 'M' ? &bitmapFileType() : nullptr;
}

}  // namespace

const FFileType& bitmapFileType() {
  static auto* type = new FFileType("Bitmap File", "BMP", "bmp", "bmp", "image/bitmap");
  return *type;
}

const FFileType& wildcardImporterType() {
  static auto* type = new FFileType("Meta Bitmap Importer", "****", "*", "*", "image/***");
  return *type;
}

bool registerGraphicFileHandler(const FFileType& type, UGraphicFileHandler* handler) {
  for (const Registered& entry : registry())
    if (entry.type->isEqual(&type)) {
      // The reference is taken over even on refusal, so callers must not release the handler or go
      // on using it on the strength of that reference. The first registration of a type stays in
      // force.
      if (handler) handler->release();
      return false;
    }
  registry().push_back({new FFileType(type), handler});
  return true;
}

UGraphicFileHandler* findGraphicFileHandler(const FFileType& type) {
  // The outer loop runs over the keys, so the whole registry is searched for the exact type before
  // the wildcard gets a turn, whatever the order of registration.
  for (const FFileType* key : {&type, &wildcardImporterType()})
    for (const Registered& entry : registry())
      if (entry.type->isEqual(key)) return entry.handler;
  return nullptr;
}

void ensureBitmapFileHandler() {
  static bool done = false;
  if (done) return;
  // Set before the work, so a call that comes back in here during registration returns at once.
  done = true;
  const_cast<FFileType&>(bitmapFileType()).setDescription(translateText("Bitmap File"));
  registerFileType(&bitmapFileType());
  registerFileTypeDetector(&detectBmp);
  registerGraphicFileHandler(bitmapFileType(), new UBitmapFileHandler);
}

namespace {

bool bitmapFileHandlerHook() {
  ensureBitmapFileHandler();
  return true;
}

FPreInitializer bitmapFileHandlerStart(&bitmapFileHandlerHook, "UBitmapFileHandler");

}  // namespace

void collectGraphicFileTypes(CmArray& list) {
  ensureBitmapFileHandler();
  // The wildcard entry is a fall-back and not a real format, so it is left out; the list gets
  // copies, and the registry keeps its own objects.
  for (const Registered& entry : registry())
    if (!entry.type->isSimilar(wildcardImporterType())) list.add(new FFileType(*entry.type));
}

bool UBitmapFileHandler::readBitmap(UDIBitmap& bitmap, FStream& stream, int /*requestedDepth*/) {
  // Offsets in the file count from this position and not from the start of the stream, so a bitmap
  // embedded in a larger stream can be read.
  const int64_t start = stream.tell();
  const int64_t end = stream.seek(0, FBinaryIO::seekFromEnd);
  if (start < 0 || end < start || stream.seek(start, FBinaryIO::seekFromStart) != start)
    return false;
  const int64_t length = end - start;

  uint8_t file[14];
  if (!readExactly(stream, file, 14) || file[0] != 'B' || file[1] != 'M') return false;
  const uint32_t pixelOffset = le32(file + 10);
  uint8_t sizeBytes[4];
  if (!readExactly(stream, sizeBytes, 4)) return false;
  const uint32_t headerSize = le32(sizeBytes);
  if (headerSize != 12 && headerSize != 40 && headerSize != 64) return false;
  // Holds the header after its 4-byte size field, so positions below are 4 less than in the full
  // header; 60 bytes fit the largest accepted size, 64.
  uint8_t header[60] = {};
  if (!readExactly(stream, header, headerSize - 4)) return false;

  int64_t width, height;
  int bitCount;
  uint32_t used = 0;
  int entrySize;
  if (headerSize == 12) {
    width = le16(header);
    height = le16(header + 2);
    bitCount = le16(header + 6);
    entrySize = 3;
  } else {
    // Read as signed, so a negative height (rows stored top down) fails the range check below.
    width = int32_t(le32(header));
    height = int32_t(le32(header + 4));
    bitCount = le16(header + 10);
    if (le32(header + 12) != 0) return false;  // compressed
    used = le32(header + 28);
    entrySize = 4;
  }
  if (width < 1 || width > 32767 || height < 1 || height > 32767) return false;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 &&
      bitCount != 32)
    return false;
  const int64_t rowBytes = UDIBitmap::rowBytesFor(bitCount, width);
  if (rowBytes <= 0 || rowBytes * height > kMaxBitmapBytes) return false;

  UDibPalette* palette = nullptr;
  int64_t entries = 0;
  if (bitCount <= 8) {
    if (used > (1u << bitCount)) return false;
    // A count of 0 means a full table: 8 bits give 256 entries. Above 8 bits entries stays 0, and
    // any colour table in the file is skipped as part of the gap.
    entries = used ? used : (int64_t(1) << bitCount);
  }
  // With a 40-byte header and 256 entries of 4 bytes this is 14 + 40 + 1024 = 1078, the smallest
  // pixel offset accepted.
  const int64_t headersEnd = 14 + int64_t(headerSize) + entries * entrySize;
  if (int64_t(pixelOffset) < headersEnd || int64_t(pixelOffset) > length) return false;

  // Holds this function's reference to the palette and releases it on every way out, including the
  // early returns.
  std::unique_ptr<UDibPalette, void (*)(UDibPalette*)> paletteRef(
      nullptr, [](UDibPalette* p) { p->release(); });
  if (entries > 0) {
    std::vector<uint8_t> table(size_t(entries * entrySize));
    if (!readExactly(stream, table.data(), int64_t(table.size()))) return false;
    palette = new UDibPalette(int32_t(entries));
    paletteRef.reset(palette);
    for (int64_t i = 0; i < entries; ++i) {
      const uint8_t* e = &table[size_t(i * entrySize)];
      // Entries are stored blue, green, red: the bytes 10 20 30 (hex) become 0x302010. A fourth
      // byte, if present, is ignored.
      palette->setColorValue(int32_t(i), (uint32_t(e[2]) << 16) | (uint32_t(e[1]) << 8) | e[0]);
    }
  }
  const int64_t gap = int64_t(pixelOffset) - headersEnd;
  if (gap > 0 && stream.seek(start + pixelOffset, FBinaryIO::seekFromStart) != start + pixelOffset)
    return false;

  // The pixels must be in the file before their buffer is made.
  if (rowBytes * height > length - int64_t(pixelOffset)) return false;
  bitmap.setPictureSize(int32_t(width), int32_t(height));
  if (!bitmap.create(bitCount, palette) || !bitmap.getBits()) return false;
  // GDI may still have batched drawing pending; it must finish before the pixel memory is written
  // directly.
  GdiFlush();
  // The file stores the bottom row first, so the rows are filled from height - 1 up to 0.
  for (int64_t y = height - 1; y >= 0; --y)
    if (!readExactly(stream, bitmap.rowAt(int32_t(y)), rowBytes)) {
      // A short read drops the pixels, so no half-filled picture is left behind.
      bitmap.dropPixels();
      return false;
    }
  if (bitCount == 32) bitmap.premultiplyAlpha();
  bitmap.pixelsChanged();
  return true;
}

// --- loading constructors ---

UDIBitmap::UDIBitmap(const FPath& path, int requestedDepth) : UBitmap(UPoint(1, 1)), alpha_(-1) {
  ensureBitmapFileHandler();
  CmText extension;
  path.getExtension(extension);
  const FFileType* type = findFileTypeByExtension(extension.text());
  UGraphicFileHandler* handler = findGraphicFileHandler(type ? *type : wildcardImporterType());
  // With no handler, or if the file does not open, the bitmap is left as initialised, with size 1
  // by 1.
  if (!handler) return;
  // openFile gets a copy because path is const; the copy is released when the constructor ends.
  std::unique_ptr<FPath, void (*)(FPath*)> copy(static_cast<FPath*>(path.clone()),
                                                [](FPath* p) { p->release(); });
  uint32_t error = 0;
  FStream* stream = FNFileSystem::instance().openFile(
      copy.get(), FFileStream::kRead | FFileStream::kShareRead, &error);
  if (!stream) return;
  handler->readBitmap(*this, *stream, requestedDepth);
  stream->release();
}

UDIBitmap::UDIBitmap(FStream& stream, int requestedDepth) : UBitmap(UPoint(1, 1)), alpha_(-1) {
  ensureBitmapFileHandler();
  const int64_t position = stream.tell();
  const FFileType* detected = detectFileTypeByContent(stream);
  // Detection may have moved the stream, and the handler expects to start at the picture's first
  // byte.
  stream.seek(position, FBinaryIO::seekFromStart);
  stream.setFileType(detected ? *detected : wildcardImporterType());
  // The stream still belongs to the caller, so unlike in the path constructor it is not released
  // here.
  if (UGraphicFileHandler* handler = findGraphicFileHandler(stream.getFileType()))
    handler->readBitmap(*this, stream, requestedDepth);
}
