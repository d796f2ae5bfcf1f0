/*
 * Reads and writes the directory and trailer of the archive format on a stream. Reading starts at
 * the end: the last four bytes give the version, the version gives the trailer size, and the
 * trailer gives the place of the directory. A failed check leaves version 0 in the layout, which
 * readQrfDirectory refuses; otherwise it walks the records recursively and hands them to a sink.
 * Offsets and sizes in records take 32 bits up to version 2 and 64 bits from version 3. Extra
 * magics are kept in one list shared by all streams.
 */
#include "framework/io/ResourceFormat.h"

#include <cstring>
#include <vector>

#include "framework/io/Path.h"
#include "framework/io/Stream.h"

namespace {

constexpr uint32_t kMagicV1 = 'Q' | ('R' << 8) | ('F' << 16) | (uint32_t('F') << 24);
constexpr uint32_t kMagicV2 = 'Q' | ('R' << 8) | ('F' << 16) | (uint32_t('2') << 24);
constexpr uint32_t kMagicV3 = 'Q' | ('R' << 8) | ('F' << 16) | (uint32_t('3') << 24);
constexpr int kEngineTextSize = 32;

struct ExtraMagic {
  uint32_t magic;
  int32_t version;
  bool enabled;
};

std::vector<ExtraMagic>& extraMagics() {
  static std::vector<ExtraMagic> magics;
  return magics;
}

// Directory size, count, trailer size and magic take 4 bytes each, 16 in all; later versions put
// the 32-byte engine text before them.
int32_t trailerSizeOf(int32_t version) { return version == 1 ? 16 : 48; }
// Flags, offset, stored size and a one-byte name at least.
int32_t minimumRecordOf(int32_t version) { return version >= 3 ? 21 : 13; }

bool readSized(FStream& stream, int32_t version, int64_t& value) {
  if (version >= 3) return stream.readInt64(value);
  int32_t small = 0;
  if (!stream.readInt32(small)) return false;
  value = small;
  return true;
}

bool writeSized(FStream& stream, int32_t version, int64_t value) {
  return version >= 3 ? stream.writeInt64(value) : stream.writeInt32(int32_t(value));
}

// The records of one folder level; left counts down the records still in the directory.
bool readLevel(FStream& stream, int32_t& left, int32_t version, int depth, int64_t directoryEnd,
               int64_t dataEnd, FQrfDirectorySink& sink) {
  FQrfRecord record;
  // All levels share left, so records inside a folder use up the same count: a folder, one file
  // and the closing record take 3.
  while (left > 0) {
    bool ok = readQrfRecord(stream, version, record) && stream.tell() <= directoryEnd;
    --left;
    if (ok && std::strcmp(record.name.text(), "..") == 0) {
      // Closes the folder that is being read; nothing else may carry this name.
      if (record.flags != FQrfRecord::kFolder || depth == 0) return false;
      sink.folderEnd();
      return true;
    }
    if (ok) ok = isSafeEntryName(record.name.text());
    if (ok && record.flags == FQrfRecord::kFolder) {
      // The root is depth 0, so folders nest at most 63 deep, which bounds the recursion.
      ok = depth + 1 < kQrfMaxDepth && sink.folder(record) &&
           readLevel(stream, left, version, depth + 1, directoryEnd, dataEnd, sink);
    } else if (ok) {
      // A folder record with extra bits ends up here and is refused. Subtracting the offset,
      // already known to be 25 or more, avoids the overflow that adding a huge stored size could
      // cause: with dataEnd 100 and offset 25, at most 75 bytes fit.
      ok = (record.flags & ~FQrfRecord::kCompressed) == FQrfRecord::kFile &&
           record.offset >= kQrfHeaderSize && record.storedSize >= 0 &&
           record.storedSize <= dataEnd - record.offset && record.unpackedSize >= 0 &&
           sink.file(record);
    }
    if (!ok) return false;
  }
  // Only the root's list ends with the count; a folder's ends with its closing record.
  return depth == 0;
}

}  // namespace

bool readQrfRecord(FStream& stream, int32_t version, FQrfRecord& record) {
  if (!stream.readInt32(record.flags) || !readSized(stream, version, record.offset) ||
      !readSized(stream, version, record.storedSize))
    return false;
  // Only compressed records carry a third size field.
  record.unpackedSize = record.storedSize;
  if ((record.flags & FQrfRecord::kCompressed) && !readSized(stream, version, record.unpackedSize))
    return false;
  char name[kQrfMaxName];
  // Read byte by byte so that the stream stops right behind the terminator, where the next record
  // begins; a name has at most 255 bytes.
  for (int i = 0; i < kQrfMaxName; ++i) {
    if (stream.read(&name[i], 1) != 1) return false;
    if (name[i] == 0) {
      record.name.assign(name);
      return true;
    }
  }
  return false;
}

bool writeQrfRecord(FStream& stream, int32_t version, const FQrfRecord& record) {
  bool ok = stream.writeInt32(record.flags) && writeSized(stream, version, record.offset) &&
            writeSized(stream, version, record.storedSize);
  if (ok && (record.flags & FQrfRecord::kCompressed))
    ok = writeSized(stream, version, record.unpackedSize);
  return ok && stream.writeText(record.name.text(), true) == record.name.length() + 1;
}

// The first enabled registration for a version takes the place of the built-in magic.
uint32_t qrfMagicOf(int32_t version) {
  for (const ExtraMagic& extra : extraMagics())
    if (extra.enabled && extra.version == version) return extra.magic;
  return version >= 3 ? kMagicV3 : version == 2 ? kMagicV2 : kMagicV1;
}

int32_t qrfVersionOf(uint32_t magic) {
  if (magic == kMagicV1) return 1;
  if (magic == kMagicV2) return 2;
  if (magic == kMagicV3) return 3;
  // The enabled flag is not tested here: a disabled magic is still recognised when reading, though
  // not written.
  for (const ExtraMagic& extra : extraMagics())
    if (extra.magic == magic) return extra.version >= 1 && extra.version <= 3 ? extra.version : 0;
  return 0;
}

void registerQrfMagic(uint32_t magic, int32_t version, bool enabled) {
  extraMagics().push_back(ExtraMagic{magic, version, enabled});
}

bool readQrfLayout(FStream& stream, FQrfLayout& layout) {
  layout = FQrfLayout();
  stream.setByteSwap(0);
  char header[kQrfHeaderSize];
  int64_t fileSize = stream.seek(0, FStream::seekFromEnd);
  uint32_t magic = 0;
  // The smallest layout is 41 bytes, the header and a version 1 trailer; testing that first keeps
  // the seek positions from going negative.
  bool ok = fileSize >= kQrfHeaderSize + 16 && stream.seek(0, FStream::seekFromStart) == 0 &&
            stream.read(header, kQrfHeaderSize) == kQrfHeaderSize &&
            std::memcmp(header, kQrfHeader, kQrfHeaderSize) == 0 &&
            stream.seek(fileSize - 4, FStream::seekFromStart) == fileSize - 4 &&
            stream.readUInt32(magic);
  int32_t version = ok ? qrfVersionOf(magic) : 0;
  int32_t trailerSize = trailerSizeOf(version);
  ok = ok && version != 0 && fileSize >= kQrfHeaderSize + trailerSize &&
       stream.seek(fileSize - trailerSize, FStream::seekFromStart) == fileSize - trailerSize;
  if (ok && version >= 2) ok = stream.read(layout.engineText, kEngineTextSize) == kEngineTextSize;
  int32_t directorySize = 0, count = 0, storedTrailer = 0;
  ok = ok && stream.readInt32(directorySize) && stream.readInt32(count) &&
       stream.readInt32(storedTrailer) && storedTrailer == trailerSize;
  // A 200-byte version 1 file with a 40-byte directory gives an end of 184 and a start of 144.
  int64_t directoryEnd = fileSize - trailerSize;
  int64_t directoryStart = directoryEnd - directorySize;
  // The 64-bit product cannot wrap. At 13 bytes or more per record, a 40-byte version 1 directory
  // is refused for a count above 3 before any record is read.
  ok = ok && directorySize >= 0 && directoryStart >= kQrfHeaderSize && count >= 0 &&
       int64_t(count) * minimumRecordOf(version) <= directorySize;
  if (!ok) {
    layout = FQrfLayout();
    return false;
  }
  layout.version = version;
  layout.count = count;
  layout.directoryStart = directoryStart;
  layout.directoryEnd = directoryEnd;
  return true;
}

bool writeQrfTrailer(FStream& stream, int32_t version, int64_t directorySize, int32_t count,
                     const char* engineText) {
  bool ok = true;
  if (version >= 2) {
    // Shorter text is padded with zeros and longer text cut at 32, so the field keeps its fixed
    // width.
    char id[kEngineTextSize] = {0};
    if (engineText) std::memcpy(id, engineText, strnlen(engineText, kEngineTextSize));
    ok = stream.write(id, kEngineTextSize) == kEngineTextSize;
  }
  return ok && stream.writeInt32(int32_t(directorySize)) && stream.writeInt32(count) &&
         stream.writeInt32(trailerSizeOf(version)) && stream.writeUInt32(qrfMagicOf(version));
}

bool readQrfDirectory(FStream& stream, const FQrfLayout& layout, FQrfDirectorySink& sink) {
  if (layout.version == 0) return false;
  int32_t left = layout.count;
  // The directory's start also serves as the end of the data, so no accepted file record reaches
  // into the directory.
  return stream.seek(layout.directoryStart, FStream::seekFromStart) == layout.directoryStart &&
         readLevel(stream, left, layout.version, 0, layout.directoryEnd, layout.directoryStart, sink);
}
