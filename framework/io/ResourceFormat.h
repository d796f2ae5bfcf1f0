// The ".qrf" layout read from and written to any stream, without files or engines: the header
// line, the trailer (version, engine id text, place and count of the directory) and the
// directory's records with their folder nesting.
#pragma once

#include <cstdint>

#include "framework/base/Text.h"
#include "framework/base/Uid.h"

class FStream;

constexpr const char* kQrfHeader = "Quorvanix Resource File\r\n";
constexpr int kQrfHeaderSize = 25;
constexpr int kQrfMaxDepth = 64;
constexpr int kQrfMaxName = 256;

// One directory record.
struct FQrfRecord {
  enum : int32_t { kFolder = 1, kFile = 2, kCompressed = 4 };
  int32_t flags = kFile;
  int64_t offset = 0;
  int64_t storedSize = 0;
  int64_t unpackedSize = 0;
  CmText name;
};

// false when the record is cut short or its name has no terminator within kQrfMaxName bytes.
bool readQrfRecord(FStream& stream, int32_t version, FQrfRecord& record);
bool writeQrfRecord(FStream& stream, int32_t version, const FQrfRecord& record);

// The registered magic of a version and the version of a magic (0: not an archive).
uint32_t qrfMagicOf(int32_t version);
int32_t qrfVersionOf(uint32_t magic);
void registerQrfMagic(uint32_t magic, int32_t version, bool enabled);

// What the header and the trailer say.
struct FQrfLayout {
  int32_t version = 0;
  int32_t count = 0;  // records in the directory
  int64_t directoryStart = 0;
  int64_t directoryEnd = 0;
  char engineText[FUID::kStringSize] = {0};  // version 2 and later; empty for none
};

// Checks the header line and reads the trailer at the stream's end (byte order set to the
// file's); false for anything that is not a whole archive layout.
bool readQrfLayout(FStream& stream, FQrfLayout& layout);
// The directory size, record count and engine id (32 characters, or null for version 1) and
// the magic, written where the stream stands.
bool writeQrfTrailer(FStream& stream, int32_t version, int64_t directorySize, int32_t count,
                     const char* engineText);

// Receives the directory's records as they are read.
class FQrfDirectorySink {
 public:
  // A folder whose records follow until folderEnd; false stops the read.
  virtual bool folder(const FQrfRecord& record) = 0;
  virtual void folderEnd() = 0;
  virtual bool file(const FQrfRecord& record) = 0;

 protected:
  ~FQrfDirectorySink() = default;
};

// Reads the directory of the layout, refusing records that do not fit the directory and the
// data, unsafe names, nesting deeper than kQrfMaxDepth and unbalanced folders.
bool readQrfDirectory(FStream& stream, const FQrfLayout& layout, FQrfDirectorySink& sink);
