/*
 * Keeps the table that maps volume names to the file systems serving them, and translates between
 * volume paths and the paths used inside a volume. An owner describes its volume to mount, which
 * files the resulting entry under its upper-case name in one of ten hash buckets. Queries cut the
 * volume name out of a path, find the entry and go on to its file system. Folder listings run the
 * other way: the inner iterator's paths get the volume prefix put back. The table holds one
 * reference per entry, and an entry's end tells the owner.
 */
#include "framework/io/VolumeTable.h"

#include <cstring>

#include "framework/base/Container.h"
#include "framework/base/MetaClass.h"
#include "framework/io/FileSystem.h"

CM_REGISTER_CLASS(FileSystemEntry, CmObject, 0);
CM_REGISTER_CLASS(FArchiveManager, CmObject, 0);
CM_REGISTER_CLASS(FFileIteratorUrlWrapper, FFileIterator, 0);

namespace {

constexpr char kSeparator[] = ":\\\\";  // a colon and two backslashes
constexpr int kSeparatorLength = 3;

// Where the separator starts; -1 when it is missing or first.
int separatorAt(const char* text) {
  // A separator at position 0 counts as missing, since the scheme before it would be empty.
  const char* at = text ? std::strstr(text, kSeparator) : nullptr;
  return at && at != text ? int(at - text) : -1;
}

const char* textOf(const FPath& path) {
  return *path.folderText() ? path.folderText() : path.getName();
}

FArchiveManager*& theTable() {
  static FArchiveManager* table = nullptr;
  return table;
}

}  // namespace

// ---- Volume path helpers -------------------------------------------------------------------

bool schemeOf(const FPath& path, CmTextBase& out) {
  const char* text = textOf(path);
  int at = separatorAt(text);
  if (at < 0) return false;
  out.assign(text, at);
  return true;
}

// For "arc:\\vol\dir\a.txt" the separator is at 3, the volume starts at 6 and ends at the
// backslash at 9, giving "VOL".
bool volumeOfText(const char* text, CmTextBase& out) {
  int at = separatorAt(text);
  if (at < 0) return false;
  const char* volume = text + at + kSeparatorLength;
  const char* end = std::strchr(volume, '\\');
  int length = end ? int(end - volume) : int(std::strlen(volume));
  if (length == 0) return false;
  out.assign(volume, length);
  out.toUpperAscii();
  return true;
}

bool volumeOf(const FPath& path, CmTextBase& out) { return volumeOfText(textOf(path), out); }

bool mountPrefix(const FPath& path, CmTextBase& out) {
  CmText scheme, volume;
  if (!schemeOf(path, scheme) || !volumeOf(path, volume)) return false;
  out.assign(scheme);
  out.append(kSeparator);
  out.append(volume);
  return true;
}

// True for "arc:\\vol" and "arc:\\vol\", false for "arc:\\vol\a", where a character follows the
// backslash.
bool isVolumeRootText(const char* text) {
  int at = separatorAt(text);
  if (at < 0) return false;
  const char* end = std::strchr(text + at + kSeparatorLength, '\\');
  return !end || end[1] == '\0';
}

// Turns "arc:\\vol\dir\a.txt" into "\dir\a.txt". The caller owns the returned path and must
// release it.
FPath* translateMountedPath(const FPath& path) {
  CmText prefix, full;
  if (!mountPrefix(path, prefix)) return nullptr;
  path.getFullPath(full);
  // Case is ignored because mountPrefix upper-cases the volume while the full path keeps its own
  // spelling.
  if (full.compareN(prefix, prefix.length(), kCaseIgnore) != 0) return nullptr;
  // A bare volume has no inner text, so it becomes "\", the root inside the volume.
  if (full.length() == prefix.length()) full.append("\\");
  return new FPath(full.text() + prefix.length(), path.getKind());
}

bool isMountedPathText(const char* text) {
  FArchiveManager* table = FArchiveManager::existing();
  return table && table->isMountedText(text);
}

// ---- FileSystemEntry -----------------------------------------------------------------------

FileSystemEntry::FileSystemEntry(const FileSystemEntry& other)
    : CmObject(),
      scheme_(other.scheme_),
      volume_(other.volume_),
      fileSystem_(other.fileSystem_),
      owner_(other.owner_) {}

// Runs when the last reference goes, so a copy of the table that still holds the entry delays the
// owner's notice past unmount.
FileSystemEntry::~FileSystemEntry() {
  if (owner_) owner_->volumeRemoved();
}

FileSystemEntry* FileSystemEntry::create(FVolumeOwner* owner) {
  if (!owner) return nullptr;
  auto* entry = new FileSystemEntry();
  entry->owner_ = owner;
  if (!owner->describe(entry->fileSystem_, entry->scheme_, entry->volume_)) {
    entry->release();
    return nullptr;
  }
  return entry;
}

void FileSystemEntry::getPrefix(CmTextBase& out) const {
  out.assign(scheme_);
  out.append(kSeparator);
  out.append(volume_);
}

// ---- FArchiveManager -----------------------------------------------------------------------

FArchiveManager::FArchiveManager(const FArchiveManager& other) : CmObject() {
  for (int i = 0; i < kBuckets; ++i) {
    buckets_[i] = other.buckets_[i];
    // The assignment above copied bare pointers; each needs its own reference, because both tables
    // release their entries in the end.
    for (auto& slot : buckets_[i]) slot.second->addRef();
  }
}

FArchiveManager::~FArchiveManager() {
  for (auto& bucket : buckets_) {
    // Taken out first: an owner told of its end may ask the table.
    auto entries = std::move(bucket);
    bucket.clear();
    for (auto& slot : entries) slot.second->release();
  }
  // Only the program's table clears the shared pointer; the end of a copy leaves it alone.
  if (theTable() == this) theTable() = nullptr;
}

FArchiveManager& FArchiveManager::instance() {
  if (!theTable()) theTable() = new FArchiveManager();
  return *theTable();
}

FArchiveManager* FArchiveManager::existing() { return theTable(); }

void FArchiveManager::releaseInstance() {
  if (FArchiveManager* table = theTable()) {
    // Cleared before the release, so an owner that calls existing during the teardown gets null,
    // not a table half gone.
    theTable() = nullptr;
    table->release();
  }
}

// For "AB": 65 % 10 is 5, then (5 * 64 + 66) % 10 is 6. Bytes are taken unsigned, so characters
// above 127 can't produce a negative index.
int FArchiveManager::bucketOf(const char* key) {
  unsigned h = 0;
  for (const char* p = key; *p; ++p) h = (h * 64 + static_cast<unsigned char>(*p)) % 10;
  return int(h);
}

bool FArchiveManager::mount(FVolumeOwner* owner) {
  FileSystemEntry* entry = FileSystemEntry::create(owner);
  if (!entry) return false;
  CmText key(entry->getVolume());
  key.toUpperAscii();
  // Keys are stored in upper case and compared exactly, so "Vol" and "VOL" collide here and the
  // second mount is refused.
  if (key.isEmpty() || lookUp(key.text())) {
    entry->release();
    return false;
  }
  // The creation reference passes to the table, which gives it up in unmount or in its destructor.
  buckets_[bucketOf(key.text())].emplace_back(key, entry);
  return true;
}

bool FArchiveManager::unmount(FVolumeOwner* owner) {
  for (auto& bucket : buckets_) {
    for (auto slot = bucket.begin(); slot != bucket.end(); ++slot) {
      if (slot->second->getOwner() != owner) continue;
      FileSystemEntry* entry = slot->second;
      // Erased before the release, because the release may call volumeRemoved, and an owner asking
      // the table then must not find the dying entry. Erasing invalidates slot, hence the copied
      // pointer and the return right after.
      bucket.erase(slot);
      entry->release();
      return true;
    }
  }
  return false;
}

FileSystemEntry* FArchiveManager::lookUp(const char* key) const {
  for (const auto& slot : buckets_[bucketOf(key)])
    if (slot.first.compare(key, kCaseExact) == 0) return slot.second;
  return nullptr;
}

// Each spelling has to be hashed afresh, as a change of case usually changes the bucket. The
// result is borrowed from the table.
FileSystemEntry* FArchiveManager::findEntry(const char* volume) const {
  if (!volume || !*volume) return nullptr;
  if (FileSystemEntry* entry = lookUp(volume)) return entry;
  CmText key(volume);
  if (FileSystemEntry* entry = lookUp(key.toUpperAscii().text())) return entry;
  return lookUp(key.toLowerAscii().text());
}

bool FArchiveManager::isMounted(const FPath* path) const {
  CmText volume;
  return path && volumeOf(*path, volume) && contains(volume.text());
}

bool FArchiveManager::isMountedText(const char* text) const {
  CmText volume;
  return volumeOfText(text, volume) && contains(volume.text());
}

FFileSystem* FArchiveManager::fileSystemOf(const FPath* path) const {
  CmText volume;
  if (!path || !volumeOf(*path, volume)) return nullptr;
  FileSystemEntry* entry = findEntry(volume.text());
  return entry ? entry->getFileSystem() : nullptr;
}

// The inner path is what the volume's file system understands; the entry supplies both that file
// system and the prefix for the results.
FFileIterator* FArchiveManager::newVolumeIterator(const FPath* path) const {
  CmText volume;
  if (!path || !volumeOf(*path, volume)) return nullptr;
  FileSystemEntry* entry = findEntry(volume.text());
  if (!entry) return nullptr;
  FPath* inner = translateMountedPath(*path);
  if (!inner) return nullptr;
  auto* iterator = new FFileIteratorUrlWrapper(inner, entry);
  inner->release();  // the wrapper holds its own reference
  return iterator;
}

void FArchiveManager::listVolumes(CmContainer& list) const {
  for (const auto& bucket : buckets_) {
    for (const auto& slot : bucket) {
      CmText root;
      slot.second->getPrefix(root);
      list.add(new FNPath(root.text(), FPath::kFolder));
    }
  }
}

// Takes a bare volume name, not a path. The root carries the name as the owner spelled it, not the
// upper-case key.
FNPath* FArchiveManager::volumeRootPath(const char* volume) const {
  FileSystemEntry* entry = findEntry(volume);
  if (!entry) return nullptr;
  CmText root;
  entry->getPrefix(root);
  return new FNPath(root.text(), FPath::kFolder);
}

int32_t FArchiveManager::getCount() const {
  int32_t count = 0;
  for (const auto& bucket : buckets_) count += int32_t(bucket.size());
  return count;
}

// ---- FFileIteratorUrlWrapper ---------------------------------------------------------------

FFileIteratorUrlWrapper::FFileIteratorUrlWrapper(FPath* innerPath, const FileSystemEntry* entry)
    : FFileIterator(innerPath), innerPath_(innerPath) {
  if (innerPath_) innerPath_->addRef();
  // Without an entry inner_ stays null, and current and next then return null.
  if (!entry) return;
  entry->getPrefix(prefix_);
  if (entry->getFileSystem()) inner_ = entry->getFileSystem()->newIterator(innerPath_, 1);
}

FFileIteratorUrlWrapper::~FFileIteratorUrlWrapper() {
  if (inner_) inner_->release();
  if (innerPath_) innerPath_->release();
}

// With prefix "arc:\\Vol" an inner "\dir\a.txt" becomes "arc:\\Vol\dir\a.txt". The result is the
// member entry_, so it belongs to the wrapper and the next call to current or next overwrites it.
FPath* FFileIteratorUrlWrapper::wrap(FPath* inner) {
  if (!inner) return nullptr;
  CmText text(prefix_), innerText;
  inner->getFullPath(innerText);
  text.append(innerText);
  entry_.setFlags(inner->getFlags());
  entry_.setFullPath(text.text(), inner->getKind());
  entry_.detectFileType(false);
  return &entry_;
}

FPath* FFileIteratorUrlWrapper::current() { return inner_ ? wrap(inner_->current()) : nullptr; }
FPath* FFileIteratorUrlWrapper::next() { return inner_ ? wrap(inner_->next()) : nullptr; }
