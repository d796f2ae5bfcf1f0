/*
 * Reads an archive's header into two name tables and serves entries of the first as files held in
 * memory; the store asks its archives in turn and the first hit wins. The header holds a magic,
 * then for each table a count and its records of name and size, and the data follows it. Offsets
 * are not stored: each is the sum of the sizes before it, counted from the header's end. A
 * DiskImage becomes valid only once its whole header has passed, and lookups on an invalid one
 * find nothing. The virtual root is shared by the process behind its own mutex and is cut from
 * paths before the archives are asked.
 */
#include "engine/content/DiskImage.h"

#include "engine/content/ContentFolder.h"
#include "engine/Platform.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Reads the header through a buffer of its own, a bounded chunk at a time, and counts
// what it consumed.
class HeaderReader {
 public:
  static constexpr std::size_t kChunk = std::size_t{64} << 10;

  HeaderReader(std::FILE* f, std::int64_t fileSize)
      : file_(f),
        fileSize_(fileSize),
        size_(static_cast<std::size_t>(std::clamp<std::int64_t>(fileSize, 1, kChunk))),
        buffer_(new unsigned char[size_]) {}

  std::int64_t consumed() const { return consumed_; }
  // Counts from what was parsed, not from the file position, so bytes waiting in the buffer are
  // still left.
  std::int64_t left() const { return fileSize_ - consumed_; }

  bool readBytes(void* out, std::size_t n) {
    auto* to = static_cast<unsigned char*>(out);
    while (n > 0) {
      if (at_ == end_ && !refill()) return false;
      const std::size_t take = std::min(n, end_ - at_);
      std::memcpy(to, buffer_.get() + at_, take);
      skip(take);
      to += take;
      n -= take;
    }
    return true;
  }

  // Assembles the value lowest byte first whatever the host's byte order: 2C 01 00 00 gives 300.
  bool readInt32(std::int32_t& value) {
    unsigned char b[4];
    if (!readBytes(b, 4)) return false;
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                                      static_cast<std::uint32_t>(b[2]) << 16 |
                                      static_cast<std::uint32_t>(b[3]) << 24);
    return true;
  }

  // A name up to and including its NUL; false when no NUL comes within limit bytes.
  bool readName(std::string& name, std::size_t limit) {
    name.clear();
    for (;;) {
      if (at_ == end_ && !refill()) return false;
      // The limit includes the NUL: with a limit of 4, "abc" and its NUL pass while "abcd" fails.
      // A name that crosses a chunk's end is gathered in pieces, each taken off the limit.
      const std::size_t span = std::min(limit, end_ - at_);
      const char* from = reinterpret_cast<const char*>(buffer_.get() + at_);
      const void* nul = std::memchr(from, 0, span);
      const std::size_t take = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - from) : span;
      name.append(from, take);
      skip(nul ? take + 1 : take);
      if (nul) return true;
      limit -= take;
      if (limit == 0) return false;
    }
  }

 private:
  // Called only when the buffer is used up, as it overwrites it from the start. A read error and
  // the end of the file both answer false.
  bool refill() {
    at_ = 0;
    end_ = std::fread(buffer_.get(), 1, size_, file_);
    return end_ > 0;
  }
  // Moves the buffer index and the total together, which keeps consumed() the exact file offset;
  // error texts and the start of the data rely on it.
  void skip(std::size_t n) {
    at_ += n;
    consumed_ += static_cast<std::int64_t>(n);
  }

  std::FILE* file_;
  std::int64_t fileSize_;
  std::int64_t consumed_ = 0;
  // Must stay declared before buffer_, whose initialiser uses it.
  std::size_t size_;
  std::unique_ptr<unsigned char[]> buffer_;  // bytes past end_ are never read
  std::size_t at_ = 0;   // next unread byte of the buffer
  std::size_t end_ = 0;  // bytes the buffer holds
};

// One for each record read, in file order, including those whose table entry a later record of the
// same name replaced.
struct Record {
  // Stays valid while the table grows, because a map's nodes do not move.
  const std::string* name;  // the table's key
  std::int32_t size;
  std::int64_t offset;
};

// Name, NUL and size: the least a record can take.
constexpr std::int64_t kMinRecordBytes = 5;

// What one record costs in memory besides its name: the record while the header is read
// and the table's node (name, size and offset, the tree's colour and three links).
constexpr std::int64_t kEntryCost =
    sizeof(Record) + sizeof(std::string) + 2 * sizeof(std::int64_t) + 4 * sizeof(void*);

// Rounds up, so one byte over 3 MB reads as 4 MB and a size just over a limit does not print as
// equal to it.
std::string megabytes(std::int64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB"; }

// The virtual root, set by every instance made (on any thread) and read by content lookups.
struct VirtualRoot {
  std::mutex lock;
  std::string root;
};
VirtualRoot& virtualRoot() {
  static VirtualRoot root;
  return root;
}

}  // namespace

DiskImage::DiskImage(const std::string& path) : path_(path) {
  StdioHandle f(std::fopen(path_.c_str(), "rb"));
  if (!f) {
    error_ = path_ + ": cannot be opened";
    return;
  }
  std::int64_t fileSize = measureFile(f.get());
  if (fileSize < 0) {
    error_ = path_ + ": size cannot be measured";
    return;
  }
  if (!readHeader(f.get(), fileSize)) return;
  // The handle is kept only after the header passed; on the failure paths it closes as f goes out
  // of scope.
  file_ = std::move(f);
  valid_ = true;
}

DiskImage::~DiskImage() = default;

// Answers false so that a check can return it directly. The tables are emptied because
// getEntryNames() reads them without asking valid_. The reason is already a string of its own, so
// it may quote a name that is cleared here.
bool DiskImage::fail(std::int64_t offset, const std::string& reason) {
  error_ = path_ + ": offset " + std::to_string(offset) + ": " + reason;
  first_.clear();
  second_.clear();
  return false;
}

bool DiskImage::readHeader(std::FILE* f, std::int64_t fileSize) {
  HeaderReader in(f, fileSize);
  char magic[sizeof(kMagic)];
  if (!in.readBytes(magic, sizeof(magic)) || std::memcmp(magic, kMagic, sizeof(kMagic)) != 0)
    return fail(0, "not a content archive (no \"qelmoranthix data v1\" header)");

  std::vector<Record> records;
  std::int64_t dataOffset = 0;
  // dataOffset is not reset between the tables: the second table's data follows the first's.
  for (Table* table : {&first_, &second_}) {
    const std::int64_t countAt = in.consumed();
    std::int32_t count = 0;
    if (!in.readInt32(count)) return fail(countAt, "table count cut off by the end of the file");
    // Tested before any memory is reserved: with 1000 bytes left, a count over 200 cannot be true
    // at 5 bytes a record. A negative count passes and makes an empty table.
    if (count > 0 && count > in.left() / kMinRecordBytes)
      return fail(countAt, "table count " + std::to_string(count) + " needs more bytes than the file's " +
                               std::to_string(in.left()) + " left");
    // Includes the records of the table before, so the memory limit holds for both together.
    const std::int64_t entries = static_cast<std::int64_t>(records.size()) + std::max(count, 0);
    if (entries * kEntryCost > kMaxTableMemory)
      return fail(countAt, "table count " + std::to_string(count) + " would take " +
                               megabytes(entries * kEntryCost) + " of memory, more than the " +
                               megabytes(kMaxTableMemory) + " an archive may take");
    records.reserve(static_cast<std::size_t>(entries));
    std::string name;
    for (std::int32_t i = 0; i < count; ++i) {
      const std::int64_t recordAt = in.consumed();
      if (!in.readName(name, kMaxNameBytes + 1))
        return fail(recordAt, "entry name without its NUL within " + std::to_string(kMaxNameBytes + 1) +
                                  " bytes or before the end of the file");
      const std::int64_t sizeAt = in.consumed();
      std::int32_t size = 0;
      if (!in.readInt32(size)) return fail(sizeAt, "size of \"" + name + "\" cut off by the end of the file");
      if (size < 0) return fail(sizeAt, "negative size of \"" + name + "\"");
      // The header's length is not known yet, so this is only an early stop on the sizes alone. It
      // also keeps the running sum within the file's size, far from overflow.
      if (dataOffset + size > fileSize)
        return fail(recordAt, "entry \"" + name + "\" of " + std::to_string(size) +
                                  " bytes reaches past the end of the file (" + std::to_string(fileSize) + " bytes)");
      // A later record of the same name wins; archives list their names in order, so the
      // end is the usual place.
      const auto it = table->insert_or_assign(table->end(), name, Entry{size, dataOffset});
      records.push_back(Record{&it->first, size, dataOffset});
      // A record replaced by a later one of the same name still takes up its bytes in the data.
      dataOffset += size;
    }
  }
  headerLength_ = in.consumed();
  // Now the data's start is known and each record can be checked in full. In a file of 1000 bytes
  // with a header of 200, an entry of 150 at offset 700 passed the early test (850) but ends at
  // 1050 and fails here.
  for (const Record& r : records) {
    if (headerLength_ + r.offset + r.size > fileSize)
      return fail(headerLength_ + r.offset, "entry \"" + *r.name + "\" of " + std::to_string(r.size) +
                                                " bytes reaches past the end of the file (" +
                                                std::to_string(fileSize) + " bytes)");
  }
  return true;
}

// Null stands alike for an invalid archive, an unknown name, no memory and a short read.
std::unique_ptr<DbFileWrapper> DiskImage::openEntry(const std::string& name) const {
  if (!valid_) return nullptr;
  std::string key = name;
  normalizeContentPath(key);
  auto it = first_.find(key);
  if (it == first_.end()) return nullptr;
  const Entry& e = it->second;
  ContentBlock block = content_block::allocate(static_cast<std::size_t>(e.size > 0 ? e.size : 1));
  if (!block) return nullptr;
  // Read at the entry's offset: threads opening entries at once do not wait for each other.
  // The header was checked against the file's size: a short read means the file changed.
  const auto bytes = static_cast<std::size_t>(e.size > 0 ? e.size : 0);
  if (platform::readAt(file_.get(), headerLength_ + e.offset, block.get(), bytes) != static_cast<std::int64_t>(bytes))
    return nullptr;
  auto wrapper = std::make_unique<DbFileWrapper>(true, key, e.size);
  // The wrapper owns the block from here on, so it does not depend on this archive living longer.
  wrapper->adoptData(std::move(block), e.size);
  return wrapper;
}

// Asks only the table; openEntry() can still fail on the same name when memory or the read does.
bool DiskImage::exists(const std::string& name) const {
  if (!valid_) return false;
  std::string key = name;
  normalizeContentPath(key);
  return first_.count(key) != 0;
}

std::int64_t DiskImage::entrySize(const std::string& name) const {
  if (!valid_) return -1;
  std::string key = name;
  normalizeContentPath(key);
  const auto it = first_.find(key);
  // -1 marks a missing name, as 0 is the size of an entry that exists but is empty.
  return it == first_.end() ? -1 : it->second.size;
}

std::vector<std::string> DiskImage::listEntries(const std::string& prefix, const std::string& suffix) const {
  std::vector<std::string> names;
  if (!valid_) return names;
  // The table is sorted, so names with the prefix stand together from lower_bound on and the walk
  // can stop at the first that differs. The prefix is compared as given: backslashes in it are not
  // converted here, unlike in openEntry().
  for (auto it = first_.lower_bound(prefix); it != first_.end(); ++it) {
    const std::string& name = it->first;
    if (name.compare(0, prefix.size(), prefix) != 0) break;  // past the names with this prefix
    std::size_t at = name.find(suffix);
    if (at != std::string::npos && at + suffix.size() == name.size()) names.push_back(name);
  }
  return names;
}

std::vector<std::string> DiskImage::getEntryNames() const {
  std::vector<std::string> names;
  for (const auto& e : first_) names.push_back(e.first);
  return names;
}

DiskImageStore& DiskImageStore::instance(std::string& error) {
  // Built once, in the first call, even when threads arrive together. Only that call can write
  // error; later ones get the same store and leave their error text as it was.
  static DiskImageStore store = [&error] {
    std::string folder;
    if (!getInstallDirectory(folder, error)) return DiskImageStore();
    return DiskImageStore(folder);
  }();
  return store;
}

DiskImageStore::DiskImageStore(const std::string& folder) {
  // The order of this listing is the order of search. An archive that fails to load stays in the
  // list, so that getProblems() can report it.
  for (const std::string& name : platform::listDirectory(folder, "*.bin"))
    archives_.push_back(std::make_unique<DiskImage>(folder + "/" + name));
}

DiskImageStore::~DiskImageStore() = default;

void DiskImageStore::setVirtualRoot(const std::string& root) {
  VirtualRoot& v = virtualRoot();
  const std::lock_guard<std::mutex> guard(v.lock);
  v.root = root;
}

std::string DiskImageStore::getVirtualRoot() {
  VirtualRoot& v = virtualRoot();
  const std::lock_guard<std::mutex> guard(v.lock);
  return v.root;
}

// Compares the characters exactly: with the root "D:/lib/", "D:/lib/a/b.wav" becomes "a/b.wav",
// while a path spelled with backslashes comes back whole.
std::string DiskImageStore::stripRoot(const std::string& path) {
  const std::string root = getVirtualRoot();
  if (!root.empty() && path.compare(0, root.size(), root) == 0) return path.substr(root.size());
  return path;
}

std::unique_ptr<DbFileWrapper> DiskImageStore::openEntry(const std::string& path) const {
  const std::string name = stripRoot(path);
  for (const auto& archive : archives_) {
    // An archive that has the name but cannot deliver it is passed over like one without it, and
    // the next is asked.
    if (auto wrapper = archive->openEntry(name)) return wrapper;
  }
  return nullptr;
}

bool DiskImageStore::exists(const std::string& path) const {
  const std::string name = stripRoot(path);
  for (const auto& archive : archives_) {
    if (archive->exists(name)) return true;
  }
  return false;
}

std::int64_t DiskImageStore::entrySize(const std::string& path) const {
  const std::string name = stripRoot(path);
  for (const auto& archive : archives_)
    if (const std::int64_t size = archive->entrySize(name); size >= 0) return size;
  return -1;
}

std::vector<std::string> DiskImageStore::listEntries(const std::string& prefix, const std::string& suffix) const {
  const std::string stripped = stripRoot(prefix);
  for (const auto& archive : archives_) {
    std::vector<std::string> names = archive->listEntries(stripped, suffix);
    // Lists are not merged: the first archive with a match gives the whole answer.
    if (!names.empty()) return names;
  }
  return {};
}

const DiskImage* DiskImageStore::getArchive(int index) const {
  // Checked while the index is still signed; a negative one would become a huge number in the cast
  // below.
  if (index < 0 || index >= getArchiveCount()) return nullptr;
  return archives_[static_cast<std::size_t>(index)].get();
}

std::vector<std::string> DiskImageStore::getProblems() const {
  std::vector<std::string> problems;
  for (const auto& archive : archives_) {
    if (!archive->isValid()) problems.push_back(archive->getError());
  }
  return problems;
}
