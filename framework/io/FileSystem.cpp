/*
 * Serves file and folder requests for native paths, for read-only mounted volumes and for paths
 * that are opened as URLs. Reading calls hand a mounted path to its volume's file system through
 * MountedPath, while createFile, deleteFile, renameFile and other changing calls take their path
 * from writableNative, which refuses mounted ones. Files are replaced through FReplacingWrite:
 * create, write, then commit or abandon, so the old file stays until the new one is complete. One
 * shared instance, reached by instance(), does the native work, and successful changes are
 * announced through notifyChange.
 */
#include "framework/io/FileSystem.h"

#include <windows.h>
// after windows.h
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "framework/base/Container.h"
#include "framework/base/Language.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/io/FileIterator.h"
#include "framework/io/FileStream.h"
#include "framework/io/Progress.h"
#include "framework/io/Url.h"
#include "framework/io/VolumeTable.h"

CM_REGISTER_ABSTRACT(FFileSystem, CmObject, 0);
CM_REGISTER_CLASS(FNFileSystem, FFileSystem, 0);

namespace {

// Answers null both for a null path and for a path of another class, so callers need one test
// before they use the FNPath.
FNPath* native(FPath* path) {
  return path && path->isKindOf("FNPath") ? static_cast<FNPath*>(path) : nullptr;
}

// The system name of a path; "" for a path of kMaxPath characters or more.
struct SystemName {
  explicit SystemName(const FNPath& path) { path.getFullPathBuffer(text); }
  char text[FPath::kMaxPath];
};

bool isMountedPath(const FPath* path) {
  FArchiveManager* table = FArchiveManager::existing();
  return path && table && table->isMounted(path);
}

// A native path that may be changed: the texts of mounted (read-only) volumes never reach the
// system's calls that create, rename or delete.
FNPath* writableNative(FPath* path) { return isMountedPath(path) ? nullptr : native(path); }

DWORD accessOf(uint32_t flags) {
  return ((flags & FFileStream::kRead) ? GENERIC_READ : 0) |
         ((flags & FFileStream::kWrite) ? GENERIC_WRITE : 0);
}

DWORD shareOf(uint32_t flags) {
  return ((flags & FFileStream::kShareRead) ? FILE_SHARE_READ : 0) |
         ((flags & FFileStream::kShareWrite) ? FILE_SHARE_WRITE : 0);
}

// The shared instance while it lives. Its addRef and release compare against this pointer, and its
// destructor clears it.
FNFileSystem* theFileSystem = nullptr;
FMessageStep theMessageStep = nullptr;

// Handles at most one waiting message and never blocks, so a long job can call it between steps.
// An installed step takes the place of the message pump.
void runMessageStep() {
  if (theMessageStep) {
    theMessageStep();
    return;
  }
  MSG message;
  if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

// A path of a mounted volume: the volume's file system and the path inside it.
struct MountedPath {
  // Leaves either both system and inner set or both null: a volume whose inner path cannot be made
  // counts as not mounted. Testing the object is therefore enough before using either member.
  explicit MountedPath(FPath* path) {
    FArchiveManager* table = FArchiveManager::existing();
    if (!path || !table) return;
    system = table->fileSystemOf(path);
    if (system) inner = translateMountedPath(*path);
    if (!inner) system = nullptr;
  }
  ~MountedPath() {
    if (inner) inner->release();
  }
  MountedPath(const MountedPath&) = delete;
  MountedPath& operator=(const MountedPath&) = delete;
  explicit operator bool() const { return system != nullptr; }

  FFileSystem* system = nullptr;
  FPath* inner = nullptr;  // one reference
};

}  // namespace

// Codes without a case of their own become the general error; ERROR_PATH_NOT_FOUND and
// ERROR_SHARING_VIOLATION are two of them. A caller that must tell these apart needs the raw
// system code.
int32_t mapSystemError(uint32_t code) {
  switch (code) {
    case 0: return 0;
    case ERROR_FILE_NOT_FOUND: return kFileErrorNotFound;
    case ERROR_ACCESS_DENIED: return kFileErrorAccessDenied;
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE: return kFileErrorReadWrite;
    case ERROR_DISK_FULL: return kFileErrorDiskFull;
    case ERROR_INVALID_NAME: return kFileErrorInvalidName;
    case 6009: return kFileErrorReadOnly;  // ERROR_FILE_READ_ONLY
    default: return kFileErrorGeneral;
  }
}

void getSystemErrorText(uint32_t code, CmTextBase& text) {
  if (code == 0) {
    text.assign(translateText("No error occurred."));
    return;
  }
  // Inserts are ignored because no arguments are passed for them. System messages end in a line
  // break, which is cut off below; when the system has no text for the code, n is 0 and the result
  // is empty.
  char buffer[1024];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buffer,
                           sizeof buffer, nullptr);
  while (n > 0 && (buffer[n - 1] == '\n' || buffer[n - 1] == '\r')) --n;
  text.assign(buffer, int(n));
}

// Climbs a copy of the path until ascend answers false and asks the system about what is left, the
// root. Answers 0 when the system gives no information; openFile then reads with normal buffering.
int32_t getBytesPerSector(const FNPath& path) {
  FNPath root(path);
  while (root.ascend()) {
  }
  // One character more than a path needs, for the backslash that may be added: the system call
  // wants a root that ends in one.
  char rootText[FPath::kMaxPath + 1];
  root.getFullPathBuffer(rootText);
  if (*rootText && rootText[std::strlen(rootText) - 1] != '\\') std::strcat(rootText, "\\");
  DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
  if (!GetDiskFreeSpaceA(rootText, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters))
    return 0;
  return int32_t(bytesPerSector);
}

void setMessageStep(FMessageStep step) { theMessageStep = step; }

// ---- FFileSystem ---------------------------------------------------------------------------

FPath* FFileSystem::copyFile(FPath* source, FPath* destination, UProgressIndicator* progress,
                             uint32_t* error) {
  return copyBetweenFileSystems(*this, source, *this, destination, progress, false, error);
}

// Adds file sizes to *totalSize without setting it first, so that the recursive calls sum into one
// value; the caller must start it at 0. Folders are entered when recursive is set, whether they
// are counted or not. For a folder with a.txt and a subfolder holding b.txt, the recursive count
// is 3 with folders and 2 without.
int32_t FFileSystem::countEntries(FPath* folder, bool countFolders, bool recursive,
                                  int64_t* totalSize) {
  FFileIterator* iterator = newIterator(folder, 1);
  if (!iterator) return 0;
  int32_t count = 0;
  iterator->restart();
  while (FPath* entry = iterator->next()) {
    if (entry->isFolder()) {
      if (countFolders) ++count;
      if (recursive) {
        // The deeper call works on its own path, so nothing it does there reaches the iterator's
        // current entry.
        FNPath copy(*static_cast<FNPath*>(entry));
        count += countEntries(&copy, countFolders, recursive, totalSize);
      }
    } else {
      ++count;
      if (totalSize) *totalSize += getFileSize(entry);
    }
  }
  iterator->release();
  return count;
}

// Copies block by block and answers destination itself, with no added reference, or null on
// failure or cancellation. Both streams are closed on each way out after they were opened. An
// existing destination is refused unless overwrite is set, and then it is replaced only after a
// complete copy.
FPath* copyBetweenFileSystems(FFileSystem& sourceSystem, FPath* source,
                              FFileSystem& destinationSystem, FPath* destination,
                              UProgressIndicator* progress, bool overwrite, uint32_t* error) {
  if (!source || !destination || !sourceSystem.fileExists(source)) return nullptr;
  const bool replacing = destinationSystem.fileExists(destination);
  if (!overwrite && replacing) return nullptr;
  int64_t size = sourceSystem.getFileSize(source);
  // Without a size there is no range to show. Dropping the indicator also drops its abort test, so
  // such a copy runs to its end.
  if (size <= 0) progress = nullptr;
  FStream* in = sourceSystem.openFile(source, FFileStream::kRead | FFileStream::kShareRead, error);
  if (!in) return nullptr;
  // An existing destination stays whole until the copy is complete: the copy is written
  // beside it and then put in its place.
  std::optional<FReplacingWrite> replacement;
  if (replacing) replacement.emplace(destinationSystem, *destination);
  FStream* out = replacing ? replacement->create(FFileStream::kWrite, error)
                           : destinationSystem.createFile(destination, FFileStream::kWrite, error);
  if (!out) {
    sourceSystem.closeStream(in);
    return nullptr;
  }
  // The size the source stream itself reports (a compressed entry's unpacked size); 0 when
  // it does not know.
  const int64_t expected = sourceSystem.getStreamSize(in);
  volatile uint8_t ownCancel = 0;
  int64_t divisor = 1;
  if (progress) {
    divisor = progress->getDivisor();
    // The indicator counts in 32 bits, so larger sizes are scaled down. For 5,000,000,000 bytes
    // the division gives 2, the divisor becomes 3 and the maximum 1,666,666,666. A divisor the
    // caller has set to something other than 1 is kept.
    if (divisor == 1 && size > 0x7FFFFFFF) divisor = size / 0x7FFFFFFF + 1;
    // An indicator without an abort flag borrows a local one for the length of the copy. It must
    // be taken off again before returning, since it lives in this call's stack frame.
    if (!progress->getAbortFlag()) progress->setAbortFlag(&ownCancel);
    progress->enter();
    progress->setMinimum(0);
    progress->setMaximum(int32_t(size / divisor));
    progress->setValue(0);
    CmText text(translateText("Copying File: "));
    text.append(source->getName());
    progress->setText(text.text());
  }
  bool failed = false;
  bool cancelled = false;
  std::vector<uint8_t> buffer(65536);
  int64_t total = 0;
  for (;;) {
    int64_t n = in->read(buffer.data(), int64_t(buffer.size()));
    if (n < 0) {
      failed = true;
      break;
    }
    int64_t written = n > 0 ? out->write(buffer.data(), n) : 0;
    // A short write counts as a failure even if no error was reported, as the copy would miss
    // bytes.
    if (written < n) {
      failed = true;
      break;
    }
    total += written;
    if (progress) {
      progress->setValue(int32_t(total / divisor));
      if (progress->isAborted()) {
        cancelled = true;
        break;
      }
    }
    // The end is tested after the progress step, so an abort that arrives with the last block
    // still cancels the copy.
    if (n == 0) break;
  }
  if (progress) {
    if (progress->getAbortFlag() == &ownCancel) progress->setAbortFlag(nullptr);
    progress->leave();
  }
  // A read that failed quietly leaves the copy short of what the source announced.
  if (expected > 0 && total != expected) failed = true;
  // Must come before closeStream, which gives up the reference that keeps the stream alive.
  if (auto* file = dynamic_cast<FFileStream*>(in))
    if (file->hasError()) failed = true;
  if (!sourceSystem.closeStream(in)) failed = true;
  if (replacing) {
    replacement->takeStream(out);
    // Only the file written beside the destination is removed here; the old destination has not
    // been touched yet.
    if (failed || cancelled) {
      replacement->abandon();
      return nullptr;
    }
    return replacement->commit() ? destination : nullptr;
  }
  if (!finishWrittenStream(destinationSystem, out)) failed = true;
  // The destination did not exist when the copy began, so deleting the partial file loses no
  // earlier content.
  if (failed || cancelled) {
    destinationSystem.deleteFile(destination);
    return nullptr;
  }
  return destination;
}

// Flushes before closing, so that errors the system reports only when data reaches the disk still
// count. As the stream keeps its first error, a failed write from earlier also makes the result
// false. The stream's reference is used up whatever the result; a caller that wants to look at it
// afterwards must hold one of its own.
bool finishWrittenStream(FFileSystem& system, FStream* stream) {
  if (!stream) return false;
  bool ok = true;
  auto* file = dynamic_cast<FFileStream*>(stream);
  if (file && file->isOpen()) {
    file->flush();
    ok = !file->hasError();
  }
  return system.closeStream(stream) && ok;
}

namespace {

// When set, it takes the place of the system call in replaceNativeFile and its answer is the
// result.
FReplaceSeam theReplaceSeam = nullptr;
// When set, FReplacingWrite::write asks it before each block how many bytes may be written; an
// answer below the block's size makes that write fail.
FWriteSeam theWriteSeam = nullptr;

}  // namespace

// Returns the seam that was set before, so the caller can put it back when done.
FWriteSeam setWriteSeam(FWriteSeam seam) {
  FWriteSeam previous = theWriteSeam;
  theWriteSeam = seam;
  return previous;
}

FReplaceSeam setReplaceSeam(FReplaceSeam seam) {
  FReplaceSeam previous = theReplaceSeam;
  theReplaceSeam = seam;
  return previous;
}

// The system call moves the file over an existing target and returns only when the move has
// reached the disk. Copying across volumes is not allowed to it, so both names must lie on one
// volume; FReplacingWrite ensures that by keeping its file in the target's folder.
bool replaceNativeFile(const char* replacement, const char* target) {
  if (!replacement || !*replacement || !target || !*target) return false;
  if (theReplaceSeam) return theReplaceSeam(replacement, target);
  return MoveFileExA(replacement, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// Works on two clones of the target, so the caller's path is neither changed nor kept. The second
// gets the temporary name in the same folder: for report.txt the data goes to ~report.txt.tmp.
FReplacingWrite::FReplacingWrite(FFileSystem& system, const FPath& target)
    : system_(system),
      target_(static_cast<FPath*>(target.clone())),
      replacement_(static_cast<FPath*>(target.clone())) {
  CmText name("~");
  name.append(target.getName());
  name.append(".tmp");
  replacement_->setName(name.text());
  replacement_->setKind(FPath::kFile);
}

// An object that goes out of scope without commit removes its temporary file and leaves the target
// as it was.
FReplacingWrite::~FReplacingWrite() {
  if (!done_) abandon();
  replacement_->release();
  target_->release();
}

// Allowed once, before commit or abandon. The returned stream still belongs to this object, which
// closes it, so the caller must not close it without handing over another through takeStream. On
// success *error is set to 0.
FStream* FReplacingWrite::create(uint32_t flags, uint32_t* error) {
  if (stream_ || done_) return nullptr;
  uint32_t code = 0;
  stream_ = system_.createFile(replacement_, flags, &code);
  if (!stream_) noteError(code);
  if (error) *error = code;
  return stream_;
}

// Writes in blocks of at most 65536 bytes: 150,000 bytes go out as 65536, 65536 and 18928. A size
// of 0 succeeds without writing. After a false result the file is incomplete, and the caller must
// abandon it instead of committing.
bool FReplacingWrite::write(const void* data, int64_t size) {
  if (!stream_ || done_ || size < 0 || (size > 0 && !data)) return false;
  constexpr int64_t kBlock = 65536;
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (int64_t written = 0; written < size;) {
    const int64_t count = size - written < kBlock ? size - written : kBlock;
    int64_t allowed = count;
    uint32_t seamError = 0;
    if (theWriteSeam) allowed = theWriteSeam(written, count, &seamError);
    if (allowed < 0) allowed = 0;
    if (allowed > count) allowed = count;
    // If the seam allows only part of a block, that part is really written and the comparison
    // below then fails, just as on a full disk.
    const int64_t done = allowed > 0 ? stream_->write(bytes + written, allowed) : 0;
    if (done != count) {
      auto* file = dynamic_cast<FFileStream*>(stream_);
      // An error recorded by the file stream goes first; the seam's code is used only when the
      // stream has none.
      noteError(file && file->hasError() ? uint32_t(file->getError(true)) : seamError);
      return false;
    }
    written += done;
  }
  return true;
}

// Runs the whole sequence for data already in memory: create, write, commit. On any failure the
// temporary file is removed, the target keeps its old content, and *error receives the code noted
// by the step that failed.
bool saveFileReplacing(FFileSystem& system, const FPath& target, const void* data, int64_t size,
                       uint32_t* error) {
  FReplacingWrite write(system, target);
  bool saved = write.create(FFileStream::kWrite, nullptr) && write.write(data, size);
  if (saved)
    saved = write.commit();
  else
    write.abandon();
  if (error) *error = saved ? 0 : write.getError();
  return saved;
}

// Takes over the caller's reference. A different stream still held is closed first, while passing
// the one already held changes nothing.
void FReplacingWrite::takeStream(FStream* stream) {
  if (stream_ && stream_ != stream) system_.closeStream(stream_);
  stream_ = stream;
}

bool FReplacingWrite::finishStream() {
  if (!stream_) return true;
  FStream* stream = stream_;
  // Cleared before the close, which uses up the reference; otherwise a later abandon would close
  // the same stream again.
  stream_ = nullptr;
  stream->addRef();  // for the error the close leaves in it
  const bool finished = finishWrittenStream(system_, stream);
  if (!finished) {
    auto* file = dynamic_cast<FFileStream*>(stream);
    noteError(file && file->hasError() ? uint32_t(file->getError(true)) : 0);
  }
  stream->release();
  return finished;
}

// Finishes the stream before replacing, because a file created without sharing cannot be moved
// while its handle is open. If either step fails, the temporary file is deleted and the target
// stays. It works once: a second call answers false.
bool FReplacingWrite::commit() {
  if (done_) return false;
  bool ok = finishStream();
  if (ok) {
    // A refusal that makes no system call would otherwise leave an older, unrelated code to be
    // noted below.
    SetLastError(0);
    ok = system_.replaceFile(replacement_, target_);
    if (!ok) noteError(GetLastError());
  }
  if (!ok) abandon();
  done_ = true;
  return ok;
}

// Closes the stream first, since the open handle would keep the system from deleting the file.
// Does nothing after a commit or an earlier abandon, so the destructor may run after either.
void FReplacingWrite::abandon() {
  if (done_) return;
  if (stream_) system_.closeStream(stream_);
  stream_ = nullptr;
  if (system_.fileExists(replacement_)) system_.deleteFile(replacement_);
  done_ = true;
}

// ---- FNFileSystem --------------------------------------------------------------------------

FNFileSystem::FNFileSystem() : defaultPath_(FPath::kFile) {}

FNFileSystem::~FNFileSystem() {
  enableVolumeWindow(false);
  // Only the shared instance owns the archive manager's lifetime; another FNFileSystem object must
  // leave both it and the pointer alone.
  if (theFileSystem != this) return;
  theFileSystem = nullptr;
  FArchiveManager::releaseInstance();
}

// The shared instance is a static object, so it is not counted: a release without a matching
// addRef must never delete it. Other instances count as usual.
int FNFileSystem::addRef() { return this == theFileSystem ? 1 : FFileSystem::addRef(); }
int FNFileSystem::release() { return this == theFileSystem ? 1 : FFileSystem::release(); }

FNFileSystem& FNFileSystem::instance() {
  if (!theFileSystem) {
    static FNFileSystem fileSystem;
    theFileSystem = &fileSystem;
  }
  return *theFileSystem;
}

// Creates missing folders on the way and empties a file that already exists. The new stream holds
// a reference to the caller's path object, not a copy of it, so later changes to that path show in
// the stream too.
FStream* FNFileSystem::createFile(FPath* path, uint32_t flags, uint32_t* error) {
  FNPath* file = writableNative(path);
  if (!file) {
    if (error) *error = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  // Lets the code below tell a refusal by createFolder itself, which leaves 0, from a failure
  // reported by the system.
  SetLastError(0);
  if (!createFolder(file)) {
    DWORD code = GetLastError();
    // A file holds the name of a folder on the way: there is no such path (the file the caller
    // named does not exist).
    if (code == 0 || code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)
      code = ERROR_PATH_NOT_FOUND;
    if (error) *error = code;
    return nullptr;
  }
  auto* stream = new FFileStream(flags);
  // setPath adds no reference, and the stream's destructor releases one, so it has to be added
  // here.
  file->addRef();
  stream->setPath(file);
  stream->setFileType(file->getFileType());
  SystemName name(*file);
  HANDLE handle = CreateFileA(name.text, accessOf(flags), shareOf(flags), nullptr, CREATE_ALWAYS,
                              0, nullptr);
  // A read-only file refuses write access. With kMakeWritable the attribute is cleared and the
  // call repeated once; setWritable answers false when nothing was changed, and then there is no
  // second attempt.
  if (handle == INVALID_HANDLE_VALUE && (flags & FFileStream::kWrite) &&
      (flags & FFileStream::kMakeWritable) && setWritable(file, true))
    handle = CreateFileA(name.text, accessOf(flags), shareOf(flags), nullptr, CREATE_ALWAYS, 0,
                         nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // Read before the release, whose own system calls could replace the code.
    if (error) *error = GetLastError();
    stream->release();
    return nullptr;
  }
  stream->setHandle(handle);
  return stream;
}

// Chooses by path: a mounted path goes to its volume, a path that is not native is opened as a URL
// if reading is asked for, and the rest is opened through the system. Some refusals, such as that
// of a folder, return null without setting *error, so a caller that reads the code should set it
// to 0 first.
FStream* FNFileSystem::openFile(FPath* path, uint32_t flags, uint32_t* error) {
  if (MountedPath mounted{path}) {
    // Volumes are read-only: opened for reading whatever was asked.
    if (flags & FFileStream::kUnbuffered) return nullptr;
    return mounted.system->openFile(mounted.inner, FFileStream::kRead | FFileStream::kShareRead,
                                    error);
  }
  FNPath* file = native(path);
  if (!file) return (flags & FFileStream::kRead) ? openUrl(path) : nullptr;
  if (file->isFolder()) return nullptr;
  auto* stream = new FFileStream(flags);
  file->addRef();
  stream->setPath(file);
  SystemName name(*file);
  DWORD attributes = 0;
  if (flags & FFileStream::kSequential) attributes |= FILE_FLAG_SEQUENTIAL_SCAN;
  if (flags & FFileStream::kUnbuffered) {
    // Unbuffered means two things here. For writing, data goes through the cache to the disk at
    // once, with no rule for block sizes. For reading, the cache is bypassed, which requires
    // offsets and lengths in whole sectors; the stream carries the sector size for that. If the
    // size is unknown, reading stays buffered.
    if (flags & FFileStream::kWrite) {
      attributes |= FILE_FLAG_WRITE_THROUGH;
    } else {
      int32_t bytesPerSector = getBytesPerSector(*file);
      stream->setBytesPerSector(bytesPerSector);
      if (bytesPerSector != 0) attributes |= FILE_FLAG_NO_BUFFERING;
    }
  }
  HANDLE handle = CreateFileA(name.text, accessOf(flags), shareOf(flags), nullptr, OPEN_EXISTING,
                              attributes, nullptr);
  if (handle == INVALID_HANDLE_VALUE && (flags & FFileStream::kWrite) &&
      (flags & FFileStream::kMakeWritable) && setWritable(file, true))
    handle =
        CreateFileA(name.text, accessOf(flags), shareOf(flags), nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    if (error) *error = GetLastError();
    stream->release();
    return nullptr;
  }
  stream->setHandle(handle);
  return stream;
}

// Uses up one reference to the stream, even when closing fails; the result tells whether the close
// succeeded. Other code may have to rely on that result, as late write errors can appear only
// here.
bool FNFileSystem::closeStream(FStream* stream) {
  if (!stream) return false;
  bool closed = true;
  if (auto* file = dynamic_cast<FFileStream*>(stream)) {
    if (file->isOpen()) {
      closed = file->closeHandle();
      // Only a stream that could have changed the file causes a notice. It has to be sent before
      // the release below, as the path belongs to the stream.
      if (file->getMode() & (FFileStream::kWrite | FFileStream::kShareWrite))
        notifyChange(1, file->getPath(), nullptr);
    }
  } else if (auto* url = dynamic_cast<FUrlStream*>(stream)) {
    closed = closeUrlStream(*url);
  }
  stream->release();
  return closed;
}

bool FNFileSystem::deleteFile(FPath* path) {
  FNPath* file = writableNative(path);
  if (!file) return false;
  SystemName name(*file);
  if (!DeleteFileA(name.text)) {
    // The usual obstacle handled here is the read-only attribute. It is cleared and the deletion
    // tried once more, but only if the file is there and the attribute was really changed.
    if (!fileExists(file) || !setWritable(file, true) || !DeleteFileA(name.text)) return false;
  }
  notifyChange(2, file, nullptr);
  return true;
}

// For a native path a folder of that name also counts as existing, while in a mounted volume the
// path must be of the file kind. Callers that need a real folder use folderExists.
bool FNFileSystem::fileExists(FPath* path) {
  if (MountedPath mounted{path})
    return mounted.inner->isFile() && mounted.system->fileExists(mounted.inner);
  FNPath* file = native(path);
  if (!file) return false;
  if (*file->getName()) {
    // The copy shows where the entry lies: for C:\a.txt the parent has no name, so the root is
    // listed and names are compared without case; for C:\x\a.txt the parent is x and the
    // attributes are asked for.
    FNPath parent(*file);
    parent.ascend();
    if (!*parent.getName()) {
      // Directly in a drive or share root: one listing.
      FNFileIterator iterator(&parent, 0);
      while (FPath* entry = iterator.next())
        if (CmText(entry->getName()).compare(file->getName(), kCaseIgnore) == 0) return true;
      return false;
    }
  }
  SystemName name(*file);
  if (!*name.text) return false;
  // Keeps the system from showing a dialog when, for example, a drive has no disk in it. The
  // earlier mode is put back right after the call.
  UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS);
  DWORD attributes = GetFileAttributesA(name.text);
  SetErrorMode(previous);
  return attributes != INVALID_FILE_ATTRIBUTES;
}

// Changes the path it is given: a folder that is found gets the folder kind. Callers that must
// keep the kind, such as copyFile, pass a copy.
bool FNFileSystem::folderExists(FPath* path) {
  if (MountedPath mounted{path}) {
    if (!mounted.inner->isFolder() || !mounted.system->fileExists(mounted.inner)) return false;
    path->setKind(FPath::kFolder);
    return true;
  }
  FNPath* folder = native(path);
  if (!folder) return false;
  bool found = false;
  FNPath parent(*folder);
  // The parent is climbed to only if the path has a name. An entry directly under a root is then
  // looked for in the root's listing; deeper paths, and the root itself, are checked by their
  // attributes.
  if (*folder->getName() && (parent.ascend(), !*parent.getName())) {
    FNFileIterator iterator(&parent, 0);
    while (FPath* entry = iterator.next())
      if (entry->isFolder() &&
          CmText(entry->getName()).compare(folder->getName(), kCaseIgnore) == 0)
        found = true;
  } else {
    SystemName name(*folder);
    DWORD attributes = *name.text ? GetFileAttributesA(name.text) : INVALID_FILE_ATTRIBUTES;
    found = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  }
  if (found) folder->setKind(FPath::kFolder);
  return found;
}

// An absolute new name moves the file there; any other is taken as a new name in the same folder.
// From C:\a\x.txt, y.txt leads to C:\a\y.txt and D:\y.txt to that very path. The path object
// changes only after the system has moved the file, so on failure it still names the existing one.
bool FNFileSystem::renameFile(FPath* path, const char* newName) {
  FNPath* file = writableNative(path);
  if (!file || !newName) return false;
  FNPath old(*file);
  SystemName from(*file);
  FNPath target(newName, FPath::kFile);
  bool moved;
  if (target.isAbsolute()) {
    SystemName to(target);
    moved = *from.text && *to.text && MoveFileA(from.text, to.text);
    if (moved) {
      target.setFileType(file->fileType());
      file->assign(target);
    }
  } else {
    FNPath renamed(*file);
    renamed.setName(newName);
    SystemName to(renamed);
    moved = *from.text && *to.text && MoveFileA(from.text, to.text);
    if (moved) file->setName(newName);
  }
  if (moved) notifyChange(4, file, &old);
  return moved;
}

// Never overwrites: an existing destination is refused, unlike in replaceFile. The source path
// keeps its old text unless updateSource is set.
bool FNFileSystem::moveFile(FPath* source, FPath* destination, bool updateSource) {
  FNPath* from = writableNative(source);
  FNPath* to = writableNative(destination);
  if (!from || !to || fileExists(to) || !fileExists(from)) return false;
  SystemName fromName(*from), toName(*to);
  if (!*fromName.text || !*toName.text || !MoveFileA(fromName.text, toName.text)) return false;
  if (updateSource) from->setPath(toName.text);
  return true;
}

// Puts one file in the place of another, which may already exist. FReplacingWrite::commit ends
// here, and only the target is announced, since the replacement's name was temporary.
bool FNFileSystem::replaceFile(FPath* replacement, FPath* target) {
  FNPath* from = writableNative(replacement);
  FNPath* to = writableNative(target);
  if (!from || !to) return false;
  SystemName fromName(*from), toName(*to);
  if (!replaceNativeFile(fromName.text, toName.text)) return false;
  notifyChange(1, to, nullptr);
  return true;
}

// If the destination is an existing folder, the file is copied into it under its own name:
// C:\a.txt to the folder D:\b gives D:\b\a.txt. The result is then a new path whose reference
// belongs to the caller; otherwise it is the destination passed in. Compare the two pointers
// before releasing, as keepDamagedCopy does.
FPath* FNFileSystem::copyFile(FPath* source, FPath* destination, UProgressIndicator* progress,
                              uint32_t* error) {
  FNPath* from = native(source);
  FNPath* to = native(destination);
  if (!from || !to || from->isFolder()) return nullptr;
  {
    // Tested on a copy, because folderExists would turn the caller's path into a folder path.
    FNPath probe(*from);
    if (folderExists(&probe)) return nullptr;
  }
  FNPath* inside = nullptr;
  FNPath probe(*to);
  if (folderExists(&probe)) {
    inside = new FNPath(from->getName(), probe, FPath::kFile);
    to = inside;
  } else if (to->isFolder()) {
    return nullptr;
  }
  (void)error;  // the copy reports no error code to the caller
  // Each side is resolved by itself, so a file can be read out of a mounted volume and written to
  // a native folder.
  MountedPath mountedFrom(from), mountedTo(to);
  FFileSystem& fromSystem = mountedFrom ? *mountedFrom.system : *this;
  FFileSystem& toSystem = mountedTo ? *mountedTo.system : *this;
  FPath* copied = copyBetweenFileSystems(fromSystem, mountedFrom ? mountedFrom.inner : from,
                                         toSystem, mountedTo ? mountedTo.inner : to, progress,
                                         false, nullptr);
  if (!copied) {
    if (inside) inside->release();
    return nullptr;
  }
  return to;
}

// For a file or link path it makes the folder that holds it, which is how createFile uses it.
// Missing parents are made first, from the top down: for C:\a\b\c with only C:\a present, b is
// made, then c. The climb ends at an existing folder, or fails at a root that is not there.
bool FNFileSystem::createFolder(FPath* path) {
  FNPath* folder = writableNative(path);
  if (!folder || !*folder->folderText()) return false;
  if (folder->isFile() || folder->isLink()) {
    FNPath parent(*folder);
    parent.ascend();
    return createFolder(&parent);
  }
  if (folderExists(folder)) return true;
  if (folder->isRoot()) return false;
  FNPath parent(*folder);
  parent.ascend();
  if (!folderExists(&parent) && !createFolder(&parent)) return false;
  SystemName name(*folder);
  if (!*folder->getName() || !*name.text || !CreateDirectoryA(name.text, nullptr)) return false;
  folder->setKind(FPath::kFolder);
  notifyChange(1, folder, nullptr);
  return true;
}

bool FNFileSystem::setCurrentFolder(FPath* path) {
  FNPath* folder = native(path);
  if (!folder) return false;
  SystemName name(*folder);
  return *name.text && SetCurrentDirectoryA(name.text);
}

// Stops at the first entry that cannot be deleted; what went before stays deleted. Without
// recursive, only an empty folder can be removed, because the system refuses any other.
bool FNFileSystem::deleteFolder(FPath* path, bool recursive) {
  FNPath* folder = writableNative(path);
  if (!folder) return false;
  if (recursive) {
    // The entries are listed first and the search closed: a directory read while its
    // entries go may skip some.
    std::vector<FNPath> entries;
    FFileIterator* iterator = newIterator(folder, 0);
    while (FPath* entry = iterator ? iterator->next() : nullptr)
      entries.push_back(*static_cast<FNPath*>(entry));
    if (iterator) iterator->release();
    for (FNPath& entry : entries) {
      if (!(entry.isFolder() ? deleteFolder(&entry, true) : deleteFile(&entry))) return false;
    }
  }
  SystemName name(*folder);
  return *name.text && RemoveDirectoryA(name.text);
}

bool FNFileSystem::getFileTimes(FPath* path, int64_t* modified, int64_t* created) {
  if (MountedPath mounted{path}) return mounted.system->getFileTimes(mounted.inner, modified, created);
  FNPath* file = native(path);
  if (!file) return false;
  SystemName name(*file);
  // Access 0 asks only for information, so the call needs no right to read the data. The backup
  // flag is needed to open a folder this way.
  HANDLE handle = CreateFileA(name.text, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  FILETIME creation, write;
  bool ok = GetFileTime(handle, &creation, nullptr, &write);
  CloseHandle(handle);
  if (!ok) return false;
  // Stores local time as a 64-bit count of 100-nanosecond steps since 1601. A null pointer is
  // skipped, so a caller may ask for just one of the two times.
  auto store = [](const FILETIME& time, int64_t* out) {
    FILETIME local;
    if (out && FileTimeToLocalFileTime(&time, &local))
      *out = (int64_t(local.dwHighDateTime) << 32) | local.dwLowDateTime;
  };
  store(write, modified);
  store(creation, created);
  return true;
}

// Answers 0 for a stream of another class; copyBetweenFileSystems takes that as unknown and leaves
// out its length check.
int64_t FNFileSystem::getStreamSize(FStream* stream) {
  auto* file = dynamic_cast<FFileStream*>(stream);
  if (!file) return 0;
  DWORD high = 0;
  DWORD low = GetFileSize(file->getHandle(), &high);
  if (low == INVALID_FILE_SIZE) {
    DWORD code = GetLastError();
    if (code != NO_ERROR) {
      file->setError(code);
      return 0;
    }
  }
  return (int64_t(high) << 32) | low;
}

// Answers 0 for an empty file and for one that cannot be opened; a caller that must tell them
// apart has to ask fileExists as well.
int64_t FNFileSystem::getFileSize(FPath* path) {
  if (MountedPath mounted{path}) return mounted.system->getFileSize(mounted.inner);
  FNPath* file = native(path);
  if (!file) return 0;
  SystemName name(*file);
  HANDLE handle =
      CreateFileA(name.text, 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return 0;
  LARGE_INTEGER size;
  bool ok = GetFileSizeEx(handle, &size);
  CloseHandle(handle);
  return ok ? size.QuadPart : 0;
}

// Cleans a single name, so path separators are replaced too: a:b?.txt becomes a_b_.txt when no
// replacement is given. A text that is too long is cut first. The result tells whether anything
// changed.
bool FNFileSystem::makeValidName(CmTextBase& text, char replacement) {
  bool changed = false;
  if (text.length() > FPath::kMaxPath) {
    text.resize(FPath::kMaxPath);
    changed = true;
  }
  char with = replacement ? replacement : '_';
  for (char c : {'\\', '*', '?', '/', ':', '<', '>', '|', '"'}) {
    if (!findChar(text.text(), c)) continue;
    CmText copy(text);
    while (char* at = const_cast<char*>(findChar(copy.text(), c))) *at = with;
    text.assign(copy);
    changed = true;
  }
  return changed;
}

// Cleans a folder text, so backslashes stay, and so does the first colon, which belongs to the
// drive. Without a replacement, C:\a:b? becomes C:\a_bS.
bool FNFileSystem::makeValidFolder(CmTextBase& text, char replacement) {
  CmText copy(text);
  char* p = const_cast<char*>(copy.text());
  bool changed = false;
  bool colonSeen = false;
  for (; *p; ++p) {
    // The second byte of a double-byte character can have the value of a character such as the
    // bar. Both bytes are stepped over so that the character is not torn.
    if (isLeadByte(0, static_cast<uint8_t>(*p)) && p[1]) {
      ++p;
      continue;
    }
    char c = *p;
    char to = c;
    if (c == ':') {
      if (colonSeen) to = replacement ? replacement : '_';
      colonSeen = true;
    } else if (c == '?') {
      to = replacement ? replacement : 'S';
    } else if (c == '*') {
      to = replacement ? replacement : 'x';
    } else if (c == '/' || c == '"' || c == '<' || c == '>' || c == '|') {
      to = replacement ? replacement : '_';
    }
    if (to != c) {
      *p = to;
      changed = true;
    }
  }
  if (changed) text.assign(copy);
  return changed;
}

// The caller releases the iterator. For a mounted path the volume supplies it, and mode has no
// effect.
FFileIterator* FNFileSystem::newIterator(FPath* path, int32_t mode) {
  if (!path) return nullptr;
  if (FArchiveManager* table = FArchiveManager::existing())
    if (table->isMounted(path)) return table->newVolumeIterator(path);
  return new FNFileIterator(path, mode);
}

// A depth of -1 copies all levels and 0 only the files directly inside. With 1, the subfolders are
// made and their files copied, but folders inside them are left out. Files already present in the
// destination stay as they are, since copyFile does not overwrite, and a file that fails does not
// stop the rest.
void FNFileSystem::copyFolderContents(FPath* source, FPath* destination, int32_t depth) {
  FNPath* to = native(destination);
  FFileIterator* iterator = newIterator(source, 1);
  if (!iterator || !to) {
    if (iterator) iterator->release();
    return;
  }
  while (FPath* entry = iterator->next()) {
    FNPath target(entry->getName(), *to, entry->getKind());
    if (entry->isFolder()) {
      if (depth > 0 || depth == -1) {
        FNPath from(*static_cast<FNPath*>(entry));
        createFolder(&target);
        copyFolderContents(&from, &target, depth == -1 ? -1 : depth - 1);
      }
    } else if (entry->isFile()) {
      FNPath from(*static_cast<FNPath*>(entry));
      copyFile(&from, &target, nullptr, nullptr);
    }
  }
  iterator->release();
}

// Works from the deepest level up, so a folder holding nothing but empty folders becomes empty and
// can go as well. The folder passed in is not deleted; the result says whether it is now empty.
// Any file, or a subfolder that could not be removed, makes it false.
bool FNFileSystem::removeEmptyFolders(FPath* folder) {
  FFileIterator* iterator = newIterator(folder, 0);
  if (!iterator) return false;
  bool empty = true;
  while (FPath* entry = iterator->next()) {
    if (entry->isFolder()) {
      FNPath sub(*static_cast<FNPath*>(entry));
      if (removeEmptyFolders(&sub) && deleteFolder(&sub, false)) continue;
    }
    empty = false;
  }
  iterator->release();
  return empty;
}

bool FNFileSystem::isEmptyFolder(FPath* folder) {
  FFileIterator* iterator = newIterator(folder, 0);
  bool empty = !iterator || !iterator->next();
  if (iterator) iterator->release();
  return empty;
}

bool FNFileSystem::moveToRecycleBin(FPath* path) {
  FNPath* file = native(path);
  if (!file) return false;
  char names[FPath::kMaxPath + 1] = {};
  file->getFullPathBuffer(names);
  if (!*names) return false;
  SHFILEOPSTRUCTA operation = {};
  operation.wFunc = FO_DELETE;
  operation.pFrom = names;  // doubly terminated: the buffer is zeroed past the text
  operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
  // The shell can return 0 although part of the work was cancelled, so the aborted flag is checked
  // as well.
  if (SHFileOperationA(&operation) != 0 || operation.fAnyOperationsAborted) return false;
  notifyChange(2, file, nullptr);
  return true;
}

bool FNFileSystem::changeFileType(FPath* path, const FFileType& type) {
  FNPath* file = native(path);
  if (!file) return false;
  // The copy keeps the name the file has on disk. The path itself gets its new extension first,
  // and the rename then runs from the copy to that new name.
  FNPath old(*file);
  file->setFileType(type);
  file->applyFileTypeExtension(true);
  renameFile(&old, file->getName());
  return true;
}

bool FNFileSystem::getSizeText(FPath* path, CmTextBase& text, int32_t maxUnit) {
  int64_t size = getFileSize(path);
  if (size <= 0) return false;
  double value = double(size);
  int level = 1;
  // Divides by 1024 while the value is above it: 1,536 bytes give 1.500 KB. maxUnit caps the unit,
  // with 2 for KB, 3 for MB and 4 for GB, so 5,242,880 bytes capped at 2 give 5120.000 KB. With 0
  // there is no cap below GB.
  if (maxUnit != 1 && value > 1024) {
    for (;;) {
      if (level == maxUnit || level >= 4) break;
      value /= 1024;
      ++level;
      if (value <= 1024) break;
    }
  }
  const char* unit = level == 2 ? "KB" : level == 3 ? "MB" : level == 4 ? "GB" : "Bytes";
  if (level < 2 || level > 4) value /= 1000;
  text.format("%.3f %s", value, translateText(unit));
  return true;
}

// Judges by the attribute and the kind of drive without opening the file, so access rights or
// another program's lock can still prevent writing.
bool FNFileSystem::isWritable(FPath* path) {
  if (isMountedPath(path)) return false;
  FNPath* file = native(path);
  if (!file) return false;
  SystemName name(*file);
  DWORD attributes = *name.text ? GetFileAttributesA(name.text) : INVALID_FILE_ATTRIBUTES;
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY)) return false;
  // A network share has no drive letter to ask about, so its attributes alone decide.
  if (name.text[0] == '\\' && name.text[1] == '\\') return true;
  char root[4] = {name.text[0], name.text[1], name.text[2], 0};
  UINT type = GetDriveTypeA(root);
  return type != DRIVE_UNKNOWN && type != DRIVE_NO_ROOT_DIR && type != DRIVE_CDROM;
}

bool FNFileSystem::setWritable(FPath* path, bool writable) {
  if (isMountedPath(path)) return false;
  FNPath* file = native(path);
  if (!file) return false;
  SystemName name(*file);
  DWORD attributes = *name.text ? GetFileAttributesA(name.text) : INVALID_FILE_ATTRIBUTES;
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  bool readOnly = attributes & FILE_ATTRIBUTE_READONLY;
  // The file is already in the wanted state. The false result means that nothing was changed,
  // which saves createFile, openFile and deleteFile a pointless second attempt.
  if (writable != readOnly) return false;
  DWORD wanted = writable ? (attributes & ~DWORD(FILE_ATTRIBUTE_READONLY))
                          : (attributes | FILE_ATTRIBUTE_READONLY);
  if (SetFileAttributesA(name.text, wanted)) return true;
  if (!writable || file->isRoot()) return false;
  // If the attribute cannot be cleared, the parent folder is made writable, itself climbing
  // further if needed, and the file is tried once more. The climb ends at the root.
  FNPath parent(*file);
  parent.ascend();
  return setWritable(&parent, true) && SetFileAttributesA(name.text, wanted);
}

// A path that is not native counts as hidden, while a native one that does not exist counts as
// visible.
bool FNFileSystem::isHidden(FPath* path) {
  if (isMountedPath(path)) return !path->isVisible();
  FNPath* file = native(path);
  if (!file) return true;
  SystemName name(*file);
  DWORD attributes = *name.text ? GetFileAttributesA(name.text) : INVALID_FILE_ATTRIBUTES;
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN);
}

bool FNFileSystem::isAbsolutePath(FPath* path) {
  return path && isNativeAbsoluteFolder(path->folderText());
}

bool FNFileSystem::findByName(const char* name, FPath* folder, CmContainer& list) {
  FFileIterator* iterator = name ? newIterator(folder, 1) : nullptr;
  if (!iterator) return false;
  std::vector<FPath*> folders;
  while (FPath* entry = iterator->next()) {
    if (CmText(entry->getName()).compare(name) == 0) list.add(entry->clone());
    // Subfolders are collected as clones and entered only after the iterator is released, so a
    // deep tree does not keep a search open at each level. Each clone is released after its own
    // search.
    if (entry->isFolder()) folders.push_back(static_cast<FPath*>(entry->clone()));
  }
  iterator->release();
  // Once per folder, so the program's windows keep answering during a search through a large tree.
  runMessageStep();
  for (FPath* sub : folders) {
    findByName(name, sub, list);
    sub->release();
  }
  return false;
}

// ---- Drives --------------------------------------------------------------------------------

namespace {

// A root the system cannot find counts as a network drive, as does a path without a root in
// getDriveTypeFlags. An unknown type gives 0, matches no mask and is therefore never listed by
// collectDrives.
uint32_t flagOfDriveType(UINT type) {
  switch (type) {
    case DRIVE_NO_ROOT_DIR: return kDriveNetwork;
    case DRIVE_REMOVABLE: return kDriveRemovable;
    case DRIVE_FIXED: return kDriveFixed;
    case DRIVE_REMOTE: return kDriveNetwork;
    case DRIVE_CDROM: return kDriveCompactDisc;
    case DRIVE_RAMDISK: return kDriveRam;
    default: return 0;
  }
}

// The root of a full path with a final backslash: "C:\" or "\\server\share\"; "" for none.
void rootTextOf(const char* full, char* root) {
  root[0] = '\0';
  size_t n = std::strlen(full);
  if (n >= 2 && full[1] == ':') {
    root[0] = full[0];
    root[1] = ':';
    root[2] = '\\';
    root[3] = '\0';
  } else if (n >= 2 && full[0] == '\\' && full[1] == '\\') {
    // For \\server\share\dir the second search finds the backslash after share, and the text up to
    // there is the root. With nothing after the share the whole text is taken. The added backslash
    // and end mark can need two characters beyond the path, which the callers' buffers allow for.
    const char* slash = std::strchr(full + 2, '\\');
    const char* end = slash ? std::strchr(slash + 1, '\\') : nullptr;
    size_t length = end ? size_t(end - full) : n;
    std::memcpy(root, full, length);
    root[length] = '\\';
    root[length + 1] = '\0';
  }
}

}  // namespace

bool FNFileSystem::collectDrives(CmContainer& list, uint32_t mask) {
  if (mask & kDriveMounted)
    if (FArchiveManager* table = FArchiveManager::existing()) table->listVolumes(list);
  char drives[256];
  DWORD length = GetLogicalDriveStringsA(sizeof drives, drives);
  // A length that does not fit the buffer means the list was not filled in. Mounted volumes have
  // been added to the list by then, even though the result is false.
  if (length == 0 || length >= sizeof drives) return false;
  // The system returns the roots one after another, each with its own end mark, and an empty text
  // closes the list.
  for (const char* root = drives; *root; root += std::strlen(root) + 1) {
    FNPath probe(root, FPath::kFolder);
    if (mask & getDriveTypeFlags(&probe)) list.add(new FNPath(root, FPath::kFolder));
  }
  return true;
}

uint32_t FNFileSystem::getDriveTypeFlags(FPath* path) {
  if (isMountedPath(path)) return kDriveMounted;
  FNPath* file = native(path);
  if (!file) return 0;
  SystemName name(*file);
  char root[FPath::kMaxPath + 2];
  rootTextOf(name.text, root);
  return *root ? flagOfDriveType(GetDriveTypeA(root)) : kDriveNetwork;
}

// Null for a flag without a name here, such as a RAM disk or a mounted volume, so test the result
// before using it as text.
const char* FNFileSystem::getDriveTypeName(uint32_t flag) {
  switch (flag) {
    case kDriveFixed: return translateText("Harddisk");
    case kDriveRemovable: return translateText("Removable Drive");
    case kDriveCompactDisc: return translateText("Compact Disc");
    case kDriveNetwork: return translateText("Network Drive");
    default: return nullptr;
  }
}

// Climbs a copy, so the given path is unchanged. The result is a new path that the caller
// releases.
FNPath* FNFileSystem::getRoot(FPath* path) {
  FNPath* file = native(path);
  if (!file) return nullptr;
  auto* root = new FNPath(*file);
  while (!root->isRoot() && root->ascend()) {
  }
  return root;
}

// A mounted volume answers true with no space at all, as nothing can be written to it. On failure
// *total is 0 but *free is left as it was.
bool FNFileSystem::getDiskSpace(FPath* path, int64_t* free, int64_t* total) {
  if (total) *total = 0;
  if (isMountedPath(path)) {
    if (free) *free = 0;
    return true;
  }
  FNPath* file = native(path);
  if (!file) return false;
  SystemName name(*file);
  char root[FPath::kMaxPath + 2];
  rootTextOf(name.text, root);
  if (!*root) return false;
  HMODULE kernel = LoadLibraryA("KERNEL32");
  if (!kernel) {
    // The basic call; products in 64 bits, as big disks overflow 32.
    DWORD sectorsPerCluster, bytesPerSector, freeClusters, clusters;
    if (!GetDiskFreeSpaceA(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters))
      return false;
    int64_t cluster = int64_t(sectorsPerCluster) * bytesPerSector;
    if (free) *free = cluster * freeClusters;
    if (total) *total = cluster * clusters;
    return true;
  }
  using FreeSpaceEx = BOOL(WINAPI*)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
  auto freeSpaceEx = reinterpret_cast<FreeSpaceEx>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "GetDiskFreeSpaceExA")));
  ULARGE_INTEGER available, bytes;
  bool ok = freeSpaceEx && freeSpaceEx(root, &available, &bytes, nullptr);
  FreeLibrary(kernel);
  if (!ok) return false;
  // This is the space open to the current user, which a disk quota can make smaller than what is
  // really free.
  if (free) *free = int64_t(available.QuadPart);
  if (total) *total = int64_t(bytes.QuadPart);
  return true;
}

int32_t FNFileSystem::getVolumeSerial(FPath* path) {
  FNPath* file = native(path);
  if (!file) return 0;
  SystemName name(*file);
  char root[FPath::kMaxPath + 1];
  const char* slash = std::strchr(name.text, '\\');
  size_t length = slash ? size_t(slash - name.text) + 1 : std::strlen(name.text);
  if (length == 0) return 0;
  std::memcpy(root, name.text, length);
  root[length] = '\0';
  if (!slash) std::strcat(root, "\\");
  DWORD serial = 0;
  if (!GetVolumeInformationA(root, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0)) return 0;
  return int32_t(serial);
}

// For the two file system interfaces the answer is the accessor member. The reference is added to
// this object, whose life the accessor shares; other ids go to the base class.
FResult FW_COMCALL FNFileSystem::queryInterface(const FUID& id, void** object) {
  if (object &&
      (id == FFileSystemInterface::kInterfaceId || id == FFileSystemInterface::kSecondInterfaceId)) {
    addRef();
    *object = static_cast<FFileSystemInterface*>(&accessor_);
    return kResultOk;
  }
  return FFileSystem::queryInterface(id, object);
}

// ---- Shell links ---------------------------------------------------------------------------

namespace {

// Runs work on a new shell link object and its file interface (COM set up for the call);
// false when either cannot be had or work answers false.
template <class Work>
bool withShellLink(Work work) {
  // A failure here can mean that COM already runs on this thread in another mode. The work is
  // still tried, but only a successful call may be balanced by CoUninitialize, and only after both
  // interfaces are released.
  bool initialized = SUCCEEDED(CoInitialize(nullptr));
  bool ok = false;
  IShellLinkA* link = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                 reinterpret_cast<void**>(&link)))) {
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
      ok = work(link, file);
      file->Release();
    }
    link->Release();
  }
  if (initialized) CoUninitialize();
  return ok;
}

}  // namespace

// Replaces the path's own text with the link's target. A path without the .lnk extension, or a
// link that cannot be resolved, gives false.
bool FNFileSystem::resolveShellLink(FNPath* path) {
  if (!path) return false;
  SystemName name(*path);
  const char* dot = findLastChar(name.text, '.');
  if (!dot || CmText(dot).compareN(".lnk", 4, kCaseIgnore) != 0) return false;
  wchar_t wide[FPath::kMaxPath];
  if (!MultiByteToWideChar(CP_ACP, 0, name.text, -1, wide, FPath::kMaxPath)) return false;
  return withShellLink([&](IShellLinkA* link, IPersistFile* file) {
    char target[FPath::kMaxPath] = {};
    if (FAILED(file->Load(wide, STGM_READ)) || FAILED(link->Resolve(nullptr, 0x01F40003)) ||
        FAILED(link->GetPath(target, FPath::kMaxPath, nullptr, SLGP_UNCPRIORITY)) || !*target)
      return false;
    target[FPath::kMaxPath - 1] = '\0';
    return path->setPath(target);
  });
}

// Changes the link path: Report becomes Report.lnk, and makeUnique then works on that final name.
// Afterwards the path holds the name under which the link was saved.
bool FNFileSystem::createShellLink(FNPath* target, FNPath* link) {
  if (!target || !link) return false;
  CmText name(link->getName());
  name.append(".lnk");
  link->setName(name.text());
  link->makeUnique();
  SystemName from(*target), to(*link);
  if (!*from.text || !*to.text) return false;
  wchar_t wide[FPath::kMaxPath];
  if (!MultiByteToWideChar(CP_ACP, 0, to.text, -1, wide, FPath::kMaxPath)) return false;
  return withShellLink([&](IShellLinkA* shellLink, IPersistFile* file) {
    return SUCCEEDED(shellLink->SetPath(from.text)) && SUCCEEDED(file->Save(wide, TRUE));
  });
}

// Tries the suffixes " (damaged)", " (damaged 2)" and so on up to 100 until a name is free or
// already holds the same content. An equal copy counts as success, so keeping the same damaged
// file repeatedly does not pile up copies. asideFor must return a new path each time, as it is
// released here; null ends the search.
bool keepDamagedCopy(FNPath* file, const std::function<FNPath*(const char* suffix)>& asideFor,
                     CmTextBase* keptAs) {
  if (keptAs) keptAs->assign("");
  FNFileSystem& system = FNFileSystem::instance();
  for (int n = 1; n <= 100; ++n) {
    char suffix[32] = " (damaged)";
    if (n > 1) std::snprintf(suffix, sizeof suffix, " (damaged %d)", n);
    FNPath* aside = asideFor(suffix);
    if (!aside) return false;
    const bool taken = system.fileExists(aside);
    bool same = false;
    if (taken) {
      FStream* kept = system.openFile(aside, FFileStream::kRead, nullptr);
      FStream* damaged = kept ? system.openFile(file, FFileStream::kRead, nullptr) : nullptr;
      same = damaged && kept->equals(*damaged);
      if (damaged) system.closeStream(damaged);
      if (kept) system.closeStream(kept);
    }
    bool made = same;
    if (!taken) {
      FPath* copied = system.copyFile(file, aside, nullptr, nullptr);
      made = copied != nullptr;
      if (copied && copied != aside) copied->release();
    }
    if (made && keptAs) aside->getFullPath(*keptAs);
    aside->release();
    // Only a name taken by different content leads to the next number. A copy that fails under a
    // free name ends the search, and false is returned.
    if (!taken || same) return made;
  }
  return false;
}

// ---- Plain file service --------------------------------------------------------------------

bool PlainFileService::exists(const char* path) {
  return path && std::strlen(path) < size_t(FPath::kMaxPath) &&
         GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// Makes one level only: a missing parent makes it fail, unlike FNFileSystem::createFolder.
bool PlainFileService::createDirectory(const char* path) {
  if (exists(path)) return true;
  return path && std::strlen(path) < size_t(FPath::kMaxPath) && CreateDirectoryA(path, nullptr);
}

int64_t PlainFileService::getModificationTime(const char* path) {
  if (!path || !*path || std::strlen(path) >= size_t(FPath::kMaxPath)) return 0;
  HANDLE handle = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return 0;
  FILETIME write;
  bool ok = GetFileTime(handle, nullptr, nullptr, &write);
  CloseHandle(handle);
  if (!ok) return 0;
  // Turns 100-nanosecond steps into whole seconds since 1601 in universal time. These values do
  // not compare with those of getFileTimes, which are local and not divided.
  return int64_t(((uint64_t(write.dwHighDateTime) << 32) | write.dwLowDateTime) / 10000000u);
}
