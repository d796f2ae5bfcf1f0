/*
 * Moves bytes between callers and a Win32 file in two layers. The stream owns the handle object
 * beneath it, made on open and deleted on close, and the handle object asks its owner for the
 * path. With the read-ahead buffer in use, the file's position runs ahead of the stream's by
 * remaining_ bytes; without a buffer that count is 0 and the two agree. The copy at the end drives
 * two unbuffered streams block by block when progress is to be reported, and otherwise leaves the
 * work to Windows.
 */
#include "framework/io/PlainFile.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "framework/io/FileSystem.h"
#include "framework/io/Path.h"
#include "framework/io/Progress.h"

// ---- PlainFile -----------------------------------------------------------------------------

PlainFile::~PlainFile() {
  // open does not store INVALID_HANDLE_VALUE, so null is the one mark of having no handle.
  if (handle_) CloseHandle(handle_);
}

// Must directly follow the failing call, since another Win32 call can replace the thread's error
// code. A later success leaves the recorded code in place.
void PlainFile::record() { lastError_ = GetLastError(); }

bool PlainFile::open(uint32_t mode) {
  const char* name = owner_ ? owner_->getPath() : "";
  if (!*name || std::strlen(name) >= size_t(FPath::kMaxPath)) {
    lastError_ = ERROR_INVALID_NAME;
    return false;
  }
  DWORD access = 0, share = 0, attributes = 0, disposition = OPEN_EXISTING;
  if (mode & kRead) {
    access |= GENERIC_READ;
    share |= FILE_SHARE_READ;
  }
  if (mode & kWrite) {
    access |= GENERIC_WRITE;
    share |= FILE_SHARE_WRITE;
    // Reading and writing together also come here, so a missing file is then created; reading
    // alone keeps OPEN_EXISTING and fails.
    disposition = OPEN_ALWAYS;
    if (mode & kDirect) attributes |= FILE_FLAG_WRITE_THROUGH;
  } else if (mode & kDirect) {
    // With FILE_FLAG_NO_BUFFERING Windows expects offsets and lengths in whole sectors; where the
    // sector size comes back as 0 the file opens without the flag.
    if (getBytesPerSector(FNPath(name, FPath::kFile)) != 0) attributes |= FILE_FLAG_NO_BUFFERING;
  }
  HANDLE handle = CreateFileA(name, access, share, nullptr, disposition, attributes, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    record();
    return false;
  }
  handle_ = handle;
  return true;
}

bool PlainFile::truncate(uint32_t position) {
  // SetEndOfFile cuts at the current file pointer, so the pointer moves to the cut and is put back
  // afterwards.
  uint32_t saved = tell();
  if (SetFilePointer(handle_, LONG(position), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
      !SetEndOfFile(handle_))
    record();
  SetFilePointer(handle_, LONG(saved), nullptr, FILE_BEGIN);
  return true;
}

uint32_t PlainFile::size() {
  DWORD size = GetFileSize(handle_, nullptr);
  if (size == INVALID_FILE_SIZE) record();
  return size;
}

uint32_t PlainFile::tell() {
  DWORD position = SetFilePointer(handle_, 0, nullptr, FILE_CURRENT);
  if (position == INVALID_SET_FILE_POINTER) record();
  return position;
}

void PlainFile::rewind() {
  if (SetFilePointer(handle_, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) record();
}

uint32_t PlainFile::seek(int32_t offset, int32_t mode) {
  // Modes 0, 1 and 2 equal FILE_BEGIN, FILE_CURRENT and FILE_END, so they go to Windows unchanged.
  if (mode < 0 || mode > 2) return INVALID_SET_FILE_POINTER;
  DWORD position = SetFilePointer(handle_, offset, nullptr, DWORD(mode));
  if (position == INVALID_SET_FILE_POINTER) record();
  return position;
}

uint32_t PlainFile::write(const void* bytes, uint32_t count) {
  DWORD done = 0;
  if (!WriteFile(handle_, bytes, count, &done, nullptr)) record();
  return done;
}

uint32_t PlainFile::read(void* bytes, uint32_t count) {
  DWORD done = 0;
  if (!ReadFile(handle_, bytes, count, &done, nullptr)) record();
  return done;
}

// A file that does not open is deleted here, so the caller gets either an open file that it owns
// or null.
PlainFile* openPlainFile(PlainFileStream* stream, uint32_t mode) {
  auto* file = new PlainFile(stream);
  if (file->open(mode)) return file;
  delete file;
  return nullptr;
}

// ---- PlainFileStream -----------------------------------------------------------------------

PlainFileStream::~PlainFileStream() {
  close();
  delete[] buffer_;
}

bool PlainFileStream::open(uint32_t mode) {
  if (!file_) file_ = openPlainFile(this, mode);
  return file_ != nullptr;
}

// Deleting the file closes its handle. The buffer stays allocated for the next open, but its
// unread bytes belong to the old file and are given up.
void PlainFileStream::close() {
  delete file_;
  file_ = nullptr;
  remaining_ = 0;
}

void PlainFileStream::setBuffered(bool buffered) {
  if (buffered && !buffer_) {
    buffer_ = new uint8_t[kBufferSize];
  } else if (!buffered && buffer_) {
    // The file goes back to the stream's own position.
    if (file_ && remaining_ > 0) file_->seek(-int32_t(remaining_), 1);
    delete[] buffer_;
    buffer_ = nullptr;
    remaining_ = 0;
  }
}

int64_t PlainFileStream::tell() {
  if (!file_) return -1;
  // After a refill of 65536 bytes and a read of 100, remaining_ is 65436 and the position is 65536
  // - 65436 = 100.
  return int64_t(file_->tell()) - remaining_;
}

int64_t PlainFileStream::size() {
  if (!file_) return -1;
  return int64_t(file_->size()) - remaining_;
}

// Buffered reading repeats two steps: hand out unread bytes, then refill once none are left. A
// closed stream gives -1 without a buffer and 0 with one.
int64_t PlainFileStream::read(void* bytes, int64_t count) {
  if (!buffer_) return file_ ? int64_t(file_->read(bytes, uint32_t(count))) : -1;
  if (!file_ || count <= 0) return 0;
  auto* out = static_cast<uint8_t*>(bytes);
  int64_t copied = 0;
  while (copied < count) {
    if (remaining_ > 0) {
      int64_t n = remaining_ < count - copied ? remaining_ : count - copied;
      // Unread bytes are the tail of the filled part: with 65536 loaded and 65436 unread, copying
      // starts at index 100.
      std::memcpy(out + copied, buffer_ + (filled_ - remaining_), size_t(n));
      remaining_ -= n;
      copied += n;
      continue;
    }
    int64_t wanted = count - copied;
    // The buffer is empty at this point, so the file stands at the stream's own position and a
    // large rest can go straight into the caller's memory.
    if (wanted > kBufferSize) return copied + int64_t(file_->read(out + copied, uint32_t(wanted)));
    int64_t left = int64_t(file_->size()) - int64_t(file_->tell());
    int64_t n = left < kBufferSize ? left : kBufferSize;
    if (n <= 0) break;
    filled_ = file_->read(buffer_, uint32_t(n));
    remaining_ = filled_;
    if (filled_ == 0) break;
    // A refill that brings less than asked for ends the call with what arrived, without another
    // attempt.
    if (filled_ < n) {
      int64_t take = remaining_ < count - copied ? remaining_ : count - copied;
      std::memcpy(out + copied, buffer_, size_t(take));
      remaining_ -= take;
      return copied + take;
    }
  }
  return copied;
}

int64_t PlainFileStream::write(const void* bytes, int64_t count) {
  if (!file_) return -1;
  return int64_t(file_->write(bytes, uint32_t(count)));
}

int64_t PlainFileStream::seek(int64_t offset, int32_t mode) {
  if (remaining_ > 0) {
    int64_t position = tell();
    int64_t target = mode == 0 ? offset : mode == 1 ? position + offset : size() + offset;
    if (target >= position && target <= position + remaining_) {
      // A target among the unread bytes needs no file access. At position 100 with 65436 unread,
      // going to 500 leaves 100 + 65436 - 500 = 65036 unread, so the next byte comes from index
      // 500.
      remaining_ = position + remaining_ - target;
      return target;
    }
    if (mode == 1) {
      // A relative offset counts from the stream's position, so the file is first taken back from
      // its read-ahead position to there.
      file_->seek(int32_t(position), 0);
      remaining_ = 0;
    }
    remaining_ = 0;
  }
  if (!file_) return -1;
  uint32_t result = file_->seek(int32_t(offset), mode);
  return result == INVALID_SET_FILE_POINTER ? -1 : int64_t(result);
}

void PlainFileStream::rewind() {
  remaining_ = 0;
  if (file_) file_->rewind();
}

void PlainFileStream::flush() {
  // Unread buffered bytes are dropped: the stream's position becomes the file's.
  remaining_ = 0;
}

bool PlainFileStream::truncate(int64_t position) {
  return file_ && file_->truncate(uint32_t(position));
}

int64_t PlainFileStream::writeText(const char* text, bool withTerminator) {
  if (!text) return 0;
  int64_t n = int64_t(std::strlen(text)) + (withTerminator ? 1 : 0);
  int64_t done = write(text, n);
  return done < 0 ? 0 : done;
}

bool PlainFileStream::writeLine(const char* text) {
  writeText(text, false);
  return writeText("\n", false) == 1;
}

int64_t PlainFileStream::writeItems(const void* bytes, int64_t itemSize, int64_t count) {
  if (itemSize <= 0 || count <= 0) return 0;
  int64_t done = write(bytes, itemSize * count);
  // Only whole items count: 10 bytes written as 4-byte items give 2.
  return done < 0 ? 0 : done / itemSize;
}

int64_t PlainFileStream::readItems(void* bytes, int64_t itemSize, int64_t count) {
  if (itemSize <= 0 || count <= 0) return 0;
  int64_t done = read(bytes, itemSize * count);
  return done < 0 ? 0 : done / itemSize;
}

int64_t PlainFileStream::readLine(char* buffer, int64_t size) {
  if (size < 1) return 0;
  int64_t stored = 0;
  for (;;) {
    char c;
    // The byte that ends the line is consumed but not stored. An empty line and the end of the
    // file both give 0.
    if (read(&c, 1) != 1 || c == '\n' || c == '\r' || c == '\0') break;
    buffer[stored++] = c;
    if (stored == size) {
      buffer[--stored] = '\0';
      return stored;
    }
  }
  buffer[stored] = '\0';
  return stored;
}

// ---- The plain file service's copy ---------------------------------------------------------

bool PlainFileService::copy(const char* source, const char* destination,
                            UProgressIndicator* progress) {
  if (!source || !destination || std::strlen(source) >= size_t(FPath::kMaxPath) ||
      std::strlen(destination) >= size_t(FPath::kMaxPath))
    return false;
  // TRUE makes CopyFileA fail when the destination already exists.
  if (!progress) return CopyFileA(source, destination, TRUE);
  PlainFileStream in(source), out(destination);
  // The source opens first: opening the destination creates it, which a missing source must not
  // cause.
  if (!in.open(PlainFile::kRead) || !out.open(PlainFile::kWrite)) return false;
  std::vector<uint8_t> block(16384);
  int64_t total = 0;
  for (;;) {
    int64_t n = in.read(block.data(), int64_t(block.size()));
    if (n <= 0) break;
    if (out.write(block.data(), n) != n) return false;
    total += n;
    // The value is the running byte total: a 40000-byte file reports 16384, 32768 and 40000.
    progress->setValue(int32_t(total));
    if (progress->isAborted()) return false;
  }
  // A longer file that was there before ends where the copy ends.
  out.truncate(total);
  return true;
}
