/*
 * Carries stream calls to a Win32 file handle and keeps the first system error, which later
 * failures cannot overwrite until it is cleared. The file system makes the stream, gives it a path
 * reference and an open handle, and closes it; the destructor closes a handle still held and drops
 * the path. An attached progress indicator follows reads, writes and seeks, and its abort makes
 * read and write return -1 before any system call.
 */
#include "framework/io/FileStream.h"

#include <windows.h>

#include "framework/base/MetaClass.h"
#include "framework/io/FileSystem.h"
#include "framework/io/Path.h"
#include "framework/io/Progress.h"

CM_REGISTER_CLASS(FFileStream, FStream, 0);

FFileStream::FFileStream(const FFileStream& other)
    : FStream(other),
      path_(other.path_),
      mode_(other.mode_),
      bytesPerSector_(other.bytesPerSector_),
      progress_(other.progress_) {
  if (path_) path_->addRef();
  // Both handles refer to one open file, so they share one file position: a seek in the copy also
  // moves the original.
  if (other.handle_) {
    HANDLE duplicate = nullptr;
    if (DuplicateHandle(GetCurrentProcess(), other.handle_, GetCurrentProcess(), &duplicate, 0,
                        FALSE, DUPLICATE_SAME_ACCESS))
      handle_ = duplicate;
    else
      recordLastError();
  }
}

FFileStream::~FFileStream() {
  closeHandle();
  if (path_) path_->release();
}

bool FFileStream::closeHandle() {
  bool ok = true;
  if (handle_ && handle_ != INVALID_HANDLE_VALUE && !CloseHandle(handle_)) {
    recordLastError();
    ok = false;
  }
  // Cleared even when closing failed, so that the destructor does not close the same handle again.
  handle_ = nullptr;
  return ok;
}

void FFileStream::recordLastError() { setError(GetLastError()); }

int64_t FFileStream::read(void* buffer, int64_t count) {
  if (progress_) {
    if (progress_->isAborted()) return -1;
    progress_->setValue(progress_->getValue() + int32_t(uint32_t(count)));
  }
  DWORD done = 0;
  // A failed read is a failure, not an end: the caller must not take what came as whole.
  if (!ReadFile(handle_, buffer, DWORD(count), &done, nullptr)) {
    recordLastError();
    return -1;
  }
  return int64_t(done);
}

int64_t FFileStream::write(const void* buffer, int64_t count) {
  if (progress_) {
    if (progress_->isAborted()) return -1;
    progress_->setValue(progress_->getValue() + int32_t(uint32_t(count)));
  }
  DWORD done = 0;
  if (!WriteFile(handle_, buffer, DWORD(count), &done, nullptr)) recordLastError();
  return int64_t(done);
}

int64_t FFileStream::seek(int64_t offset, int32_t mode) {
  // The accepted modes 0, 1 and 2 equal FILE_BEGIN, FILE_CURRENT and FILE_END, so the value goes
  // to the system unchanged.
  if (mode < 0 || mode > 2) return -1;
  if (progress_) {
    if (mode == 0) progress_->setValue(int32_t(offset));
    if (mode == 1) progress_->setValue(progress_->getValue() + int32_t(offset));
  }
  LARGE_INTEGER distance, position;
  distance.QuadPart = offset;
  if (!SetFilePointerEx(handle_, distance, &position, DWORD(mode))) {
    recordLastError();
    return -1;
  }
  return position.QuadPart;
}

int64_t FFileStream::tell() {
  LARGE_INTEGER zero, position;
  zero.QuadPart = 0;
  if (!SetFilePointerEx(handle_, zero, &position, FILE_CURRENT)) {
    recordLastError();
    return -1;
  }
  return position.QuadPart;
}

void FFileStream::rewind() {
  if (progress_) progress_->setValue(0);
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  if (!SetFilePointerEx(handle_, zero, nullptr, FILE_BEGIN)) recordLastError();
}

void FFileStream::flush() {
  if (!FlushFileBuffers(handle_)) recordLastError();
}

int64_t FFileStream::getSize() {
  if ((mode_ & kWrite) && (mode_ & kUnbuffered)) {
    LARGE_INTEGER zero, saved, end;
    zero.QuadPart = 0;
    if (!SetFilePointerEx(handle_, zero, &saved, FILE_CURRENT) ||
        !SetFilePointerEx(handle_, zero, &end, FILE_END)) {
      recordLastError();
      return 0;
    }
    // Measuring moved the pointer to the end; the next read or write must find it where it was.
    SetFilePointerEx(handle_, saved, nullptr, FILE_BEGIN);
    return end.QuadPart;
  }
  DWORD high = 0;
  DWORD low = GetFileSize(handle_, &high);
  // This value is also a valid low half, as for a file of 0xFFFFFFFF bytes, so only the last error
  // tells a failure from a size.
  if (low == INVALID_FILE_SIZE) {
    DWORD error = GetLastError();
    if (error != NO_ERROR) {
      setError(error);
      return 0;
    }
  }
  return (int64_t(high) << 32) | low;
}

bool FFileStream::isAtEnd() { return tell() >= getSize(); }

// SetEndOfFile cuts or extends at the current pointer, so the pointer goes to the new end first
// and then back to the saved position.
bool FFileStream::truncate(int64_t position) {
  int64_t saved = tell();
  LARGE_INTEGER target;
  target.QuadPart = position;
  if (!SetFilePointerEx(handle_, target, nullptr, FILE_BEGIN) || !SetEndOfFile(handle_))
    recordLastError();
  target.QuadPart = saved;
  SetFilePointerEx(handle_, target, nullptr, FILE_BEGIN);
  return true;
}

int32_t FFileStream::getError(bool raw) const {
  return raw ? int32_t(lastError_) : mapSystemError(lastError_);
}

void FFileStream::getErrorText(CmTextBase& text) const { getSystemErrorText(lastError_, text); }

int32_t bytesPerSectorOf(FStream& stream) {
  return stream.isKindOf("FFileStream") ? static_cast<FFileStream&>(stream).getBytesPerSector() : 0;
}
