/*
 * Keeps one path or URL in a zero-filled heap block of fixed size and edits it in place. Text
 * enters through store, which checks the length and clears the block; the editing methods count on
 * that zero tail to end their strings. Incoming text is first classified, so that Unix paths and
 * records from streams become drive paths. The separator is worked out from the current content
 * whenever it is needed, and file system queries and stream transfer work on the same block.
 */
#include "framework/base/FileSpec.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "framework/base/Persistence.h"
#include "framework/base/Text.h"

namespace {
// gLive counts constructed objects wherever they live, while gAllocations follows the class's own
// operator new and delete, so a stack object shows up in the first alone.
std::atomic<int64_t> gLive{0};
std::atomic<int64_t> gAllocations{0};

const char* lastSeparator(const char* text, char separator) { return std::strrchr(text, separator); }

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
}  // namespace

FFileSpec::FFileSpec() { ++gLive; }

// Delegating to the default constructor counts the object once. A path that is too long is refused
// by setPath and leaves the object empty.
FFileSpec::FFileSpec(const char* path) : FFileSpec() { setPath(path); }

FFileSpec::~FFileSpec() {
  std::free(path_);
  --gLive;
}

void* FFileSpec::operator new(size_t size) {
  void* block = std::malloc(size);
  if (!block) throw std::bad_alloc();
  ++gAllocations;
  return block;
}

void FFileSpec::operator delete(void* block, size_t) {
  if (!block) return;
  --gAllocations;
  std::free(block);
}

int64_t FFileSpec::liveCount() { return gLive.load(); }
int64_t FFileSpec::trackedAllocations() { return gAllocations.load(); }

// A new object starts with one reference, so a single release deletes it; this suits heap objects
// only. The count is kept in a local because the member is gone after the delete.
int FFileSpec::release() {
  int count = --refCount_;
  if (count == 0) delete this;
  return count;
}

bool FFileSpec::ensureBlock() {
  if (!path_) path_ = static_cast<char*>(std::calloc(kBlockSize, 1));
  return path_ != nullptr;
}

// The length is checked before anything is touched, so a refused text leaves the old path. At most
// 1023 characters fit, which keeps a NUL at the end of the block. Methods that rebuild the path
// join it in a local buffer first, since the old content is wiped before the copy.
bool FFileSpec::store(const char* text, size_t length) {
  if (length > size_t(kMaxPath)) return false;
  if (!ensureBlock()) return false;
  std::memset(path_, 0, kBlockSize);
  std::memcpy(path_, text, length);
  return true;
}

char FFileSpec::separator() const { return isUrl() ? '/' : '\\'; }

bool FFileSpec::setPath(const char* text) {
  if (!text) {
    std::free(path_);
    path_ = nullptr;
    return true;
  }
  return store(text, std::strlen(text));
}

// Null still frees the block through setPath; just the result differs.
bool FFileSpec::setPathChecked(const char* text) { return setPath(text) && text != nullptr; }

void FFileSpec::getPath(CmTextBase& out) const { out.assign(text()); }

// The order of the tests decides: a leading slash wins over a later "://". What remains counts as
// a file name if it has 4 to 35 characters with a dot fourth from the end. "name.txt" (8 long, dot
// at index 4) is kFullPath, while "notes.html" has its dot at index 5, not 6, and is kRecord.
int FFileSpec::classify(const char* text) {
  if (!text) return kRecord;
  if ((text[0] == '\\' && text[1] == '\\') || (isLetter(text[0]) && text[1] == ':'))
    return kFullPath;
  if (text[0] == '/') return kUnixPath;
  if (std::strstr(text, "://")) return kFullPath;
  size_t length = std::strlen(text);
  if (length < 4 || length > 35 || text[length - 4] != '.') return kRecord;
  return kFullPath;
}

bool FFileSpec::assign(const char* source) {
  if (!source) return setPath(nullptr);
  size_t length = std::strlen(source);
  if (classify(source) != kUnixPath) return store(source, length);  // a plain text has no head
  // The added "C:" takes two characters, so a Unix path may have at most 1021.
  if (length + 2 > size_t(kMaxPath)) return false;
  char converted[kBlockSize];
  std::snprintf(converted, sizeof converted, "C:%s", source);
  for (char* c = converted; *c; ++c)
    if (*c == '/') *c = '\\';
  return store(converted, length + 2);
}

// The result tells readFrom how far to advance. The plain path "C:\a.txt" takes 8 characters and
// its NUL, so 9. A record holding "a\b.txt" behind its 70-byte head is stored as "c:\a\b.txt" and
// takes 70 + 1 + 7 = 78. In a buffer of 70 bytes or fewer, a text of kind kRecord is stored as it
// stands.
size_t FFileSpec::assignBuffer(const char* buffer, size_t size) {
  if (!buffer || size == 0) return 0;
  size_t length = strnlen(buffer, size);
  if (length == size) return 0;  // no terminator within the buffer
  if (classify(buffer) == kRecord && size > size_t(kRecordHead)) {
    const char* text = buffer + kRecordHead;
    size_t textLength = strnlen(text, size - kRecordHead);
    if (textLength == size - kRecordHead || textLength + 3 > size_t(kMaxPath)) return 0;
    char converted[kBlockSize];
    std::snprintf(converted, sizeof converted, "c:\\%.*s", int(textLength), text);
    return store(converted, textLength + 3) ? kRecordHead + 1 + textLength : 0;
  }
  return assign(buffer) ? length + 1 : 0;
}

// Compares byte for byte, so case matters; without a block it matches nothing, not even an empty
// text.
bool FFileSpec::equals(const char* text) const {
  return path_ && text && std::strcmp(path_, text) == 0;
}

bool FFileSpec::isEmpty() const { return !path_ || !*path_; }

// Without a separator the result is empty, even for a bare "a.txt".
void FFileSpec::getFileName(CmTextBase& out) const {
  const char* at = lastSeparator(text(), separator());
  out.assign(at ? at + 1 : "");
}

bool FFileSpec::setFileName(const char* name) {
  if (!path_ || !name) return false;
  char* at = std::strrchr(path_, separator());
  if (!at) return false;
  // Counts the characters up to and including the separator: for "C:\a\b.txt" that is 5, so the
  // 1019 bytes behind it are cleared before the new name goes in.
  size_t keep = size_t(at - path_) + 1;
  if (keep + std::strlen(name) > size_t(kMaxPath)) return false;
  std::memset(at + 1, 0, kBlockSize - keep);
  std::memcpy(at + 1, name, std::strlen(name));
  return true;
}

// An empty name adds just a missing separator, which enterSubFolder uses to close the path. No NUL
// is written, because the bytes behind the text are already zero.
bool FFileSpec::appendComponent(const char* name) {
  if (!name || !ensureBlock()) return false;
  char sep = separator();
  size_t length = std::strlen(path_);
  bool needSeparator = length == 0 || path_[length - 1] != sep;
  if (length + needSeparator + std::strlen(name) > size_t(kMaxPath)) return false;
  if (needSeparator) path_[length++] = sep;
  std::memcpy(path_ + length, name, std::strlen(name));
  return true;
}

bool FFileSpec::toParentFolder() {
  if (!path_ || std::strlen(path_) < 3) return false;
  char sep = separator();
  // The first cut drops the file name or the closing separator, the second the last folder:
  // "C:\a\b\file.txt" becomes "C:\a\b", then "C:\a", and the separator is put back after the loop.
  for (int cut = 0; cut < 2; ++cut) {
    char* at = std::strrchr(path_, sep);
    if (!at) return false;
    std::memset(at, 0, kBlockSize - size_t(at - path_));
  }
  size_t length = std::strlen(path_);
  path_[length] = sep;
  return true;
}

bool FFileSpec::prependFolder(const char* folder) {
  if (!folder) return false;
  size_t folderLength = std::strlen(folder);
  bool needSeparator = folderLength == 0 || folder[folderLength - 1] != separator();
  size_t total = folderLength + needSeparator + std::strlen(text());
  if (total > size_t(kMaxPath)) return false;
  char joined[kBlockSize];
  std::snprintf(joined, sizeof joined, "%s%s%s", folder, needSeparator ? (isUrl() ? "/" : "\\") : "",
                text());
  // Going through assign converts a folder that begins with "/" to a drive path.
  return assign(joined);
}

bool FFileSpec::enterSubFolder(const char* name) {
  if (!appendComponent(name) || !appendComponent("")) return false;
  // Creation also fails when the folder is already there, so the attributes decide: an existing
  // folder is a success, a file of that name is not. Parent folders are not created.
  if (CreateDirectoryA(path_, nullptr)) return true;
  DWORD attributes = GetFileAttributesA(path_);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FFileSpec::exists() const {
  return !isEmpty() && GetFileAttributesA(path_) != INVALID_FILE_ATTRIBUTES;
}

bool FFileSpec::makeUnique() {
  if (!path_) return false;
  CmText name;
  getFileName(name);
  CmText base(name), extension;
  int dot = name.findCharReverse('.');
  if (dot >= 0) {
    base = name.substring(0, dot);
    extension = name.substring(dot);
  }
  // Numbers are added to the original base name, so "a.txt" is followed by "a1.txt" and "a2.txt",
  // not "a12.txt". The extension keeps its dot, and a name without one gets the number at its end.
  for (int counter = 1; exists(); ++counter) {
    char numbered[kBlockSize];
    std::snprintf(numbered, sizeof numbered, "%s%d%s", base.text(), counter, extension.text());
    if (!setFileName(numbered)) return false;
  }
  return true;
}

// Includes the NUL; with no block yet it gives the full 1024.
int FFileSpec::bufferSize() const { return path_ ? int(std::strlen(path_)) + 1 : kBlockSize; }

int64_t FFileSpec::modificationTime() const {
  if (isEmpty()) return 0;
  // The backup flag lets CreateFileA open folders as well, and the share modes admit files that
  // others have open for reading or writing.
  HANDLE file = CreateFileA(path_, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  FILETIME written = {};
  BOOL ok = GetFileTime(file, nullptr, nullptr, &written);
  CloseHandle(file);
  if (!ok) return 0;
  // FILETIME counts units of 100 nanoseconds, so 25,000,000 units give 2 whole seconds.
  return int64_t((uint64_t(written.dwHighDateTime) << 32 | written.dwLowDateTime) / 10000000);
}

// Works in whole seconds, so two writes within one second leave neither file newer. An unreadable
// file has time 0 and counts as older than a readable one.
bool FFileSpec::isNewerThan(const FFileSpec& other) const {
  if (isEmpty() || other.isEmpty()) return false;
  return modificationTime() > other.modificationTime();
}

bool FFileSpec::writeTo(FBinaryIO& stream) {
  // Needed before bufferSize, which would otherwise report 1024 bytes with no block to write from;
  // an empty path goes out as a single NUL.
  if (!ensureBlock()) return false;
  int size = bufferSize();
  return stream.write(path_, size) == size;
}

bool FFileSpec::readFrom(FBinaryIO& stream) {
  int64_t start = stream.tell();
  char buffer[kBlockSize];
  int64_t got = stream.read(buffer, kBlockSize);
  if (got <= 0) return false;
  size_t used = assignBuffer(buffer, size_t(got));
  // The read usually runs past the path, so the stream is set back: from start 100 a path using 9
  // bytes leaves it at 109, and a rejected buffer leaves it at the start.
  stream.seek(start + int64_t(used), FBinaryIO::seekFromStart);
  return used > 0;
}

// Unlike readFrom, this leaves the source wherever the read ended, so it suits a source that holds
// nothing else of interest.
bool FFileSpec::readFromSource(FBinaryIO& source) {
  char buffer[kBlockSize];
  int64_t got = source.read(buffer, kBlockSize);
  return got > 0 && assignBuffer(buffer, size_t(got)) > 0;
}

bool FFileSpec::isUrl() const { return path_ && std::strstr(path_, "://"); }

bool FFileSpec::getScheme(CmTextBase& out) const {
  const char* marker = path_ ? std::strstr(path_, "://") : nullptr;
  out.assign(marker ? path_ : "", marker ? int(marker - path_) : -1);
  return marker != nullptr;
}

// Takes everything between "://" and the next slash, so a port stays part of the host.
bool FFileSpec::getHost(CmTextBase& out) const {
  const char* marker = path_ ? std::strstr(path_, "://") : nullptr;
  if (!marker) {
    out.assign("");
    return false;
  }
  const char* host = marker + 3;
  const char* slash = std::strchr(host, '/');
  out.assign(host, slash ? int(slash - host) : -1);
  return true;
}

bool FFileSpec::getUrlPath(CmTextBase& out) const {
  out.assign("");
  const char* marker = path_ ? std::strstr(path_, "://") : nullptr;
  const char* slash = marker ? std::strchr(marker + 3, '/') : nullptr;
  if (!slash) return false;
  out.assign(slash + 1);
  return !out.isEmpty();
}

bool FFileSpec::setHost(const char* host) {
  CmText scheme, path;
  if (!host || !getScheme(scheme) || !getUrlPath(path)) return false;
  size_t total = size_t(scheme.length()) + 3 + std::strlen(host) + 1 + size_t(path.length());
  if (total > size_t(kMaxPath)) return false;
  char joined[kBlockSize];
  std::snprintf(joined, sizeof joined, "%s://%s/%s", scheme.text(), host, path.text());
  return store(joined, total);
}
