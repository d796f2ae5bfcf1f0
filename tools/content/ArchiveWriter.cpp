/*
 * Gathers files by folder or by list and packs them into one archive. The two collect functions
 * append name and file pairs to a table of the caller's, and writeArchive turns both tables into a
 * header followed by a data block. No offsets are stored, so an entry is found by adding up the
 * sizes before it, and the header and data must keep the same order. Failures return false with a
 * text in error. The output is opened only after every input has been read, so an unreadable input
 * leaves an existing archive untouched.
 */
#include "tools/content/ArchiveWriter.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr char kMagic[] = "qelmoranthix data v1";
constexpr std::size_t kMaxNameBytes = 9999;

// Shifts the bytes out one by one, so the result does not depend on the host's byte order: 300
// (0x12C) becomes 2C 01 00 00.
void putInt32(std::ostream& out, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  const char bytes[4] = {static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff),
                         static_cast<char>((v >> 16) & 0xff), static_cast<char>((v >> 24) & 0xff)};
  out.write(bytes, 4);
}

bool checkName(const std::string& name, std::string& error) {
  if (name.size() > kMaxNameBytes) {
    error = "entry name longer than 9999 bytes: " + name.substr(0, 60) + "...";
    return false;
  }
  // Names are stored with a closing NUL and no length, so a NUL inside would end the name early
  // and shift all that follows.
  if (name.find('\0') != std::string::npos) {
    error = "entry name holds a NUL byte";
    return false;
  }
  return true;
}

bool readWhole(const std::string& file, std::string& bytes, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot read " + file;
    return false;
  }
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = "error while reading " + file;
    return false;
  }
  // Sizes are stored as signed 32-bit numbers; a larger one would not survive the cast in
  // writeArchive.
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    error = file + " is larger than an entry can be (2 GiB - 1)";
    return false;
  }
  return true;
}

}  // namespace

bool collectFolder(const std::string& folder, std::vector<ArchiveSource>& out, std::string& error) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    error = folder + " is not a folder";
    return false;
  }
  // Collected apart from out, so a failed listing adds nothing to the caller's table.
  std::vector<ArchiveSource> found;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    found.push_back({fs::relative(it->path(), folder, ec).generic_string(), it->path().string()});
  }
  if (ec) {
    error = "cannot list " + folder + ": " + ec.message();
    return false;
  }
  // Directory order is unspecified; sorting gives the same archive order on each run. Entries
  // already in out keep their places.
  std::sort(found.begin(), found.end(),
            [](const ArchiveSource& a, const ArchiveSource& b) { return a.name < b.name; });
  out.insert(out.end(), found.begin(), found.end());
  return true;
}

// Keeps the order of the list and appends as it reads, so after a bad line the entries before it
// are already in out.
bool collectList(const std::string& listFile, std::vector<ArchiveSource>& out, std::string& error) {
  std::ifstream in(listFile);
  if (!in) {
    error = "cannot read list " + listFile;
    return false;
  }
  const fs::path base = fs::path(listFile).parent_path();
  std::string line;
  // Skipped lines are counted too, so the number in an error matches the file.
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    // The first '=' splits the line: "a=b=c.png" gives the name "a" and the file "b=c.png". Spaces
    // are not trimmed.
    const std::size_t eq = line.find('=');
    std::string name = eq == std::string::npos ? line : line.substr(0, eq);
    fs::path file = eq == std::string::npos ? fs::path(line) : fs::path(line.substr(eq + 1));
    if (name.empty() || file.empty()) {
      error = listFile + ":" + std::to_string(number) + ": expected NAME=FILE or FILE";
      return false;
    }
    if (file.is_relative()) file = base / file;
    out.push_back({name, file.string()});
  }
  return true;
}

bool writeArchive(const std::string& output, const ArchiveTables& tables, std::string& error) {
  for (const auto* table : {&tables.first, &tables.second}) {
    if (table->size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
      error = "too many entries";
      return false;
    }
    for (const ArchiveSource& s : *table) {
      if (!checkName(s.name, error)) return false;
    }
  }
  // Two buffers let one pass over the files fill both parts, though the whole header comes first
  // in the output. All entries are held in memory until then.
  std::ostringstream data;
  std::ostringstream header;
  header.write(kMagic, sizeof(kMagic));  // with its NUL
  for (const auto* table : {&tables.first, &tables.second}) {
    putInt32(header, static_cast<std::int32_t>(table->size()));
    for (const ArchiveSource& s : *table) {
      std::string bytes;
      if (!readWhole(s.file, bytes, error)) return false;
      // The extra byte is the NUL that ends c_str(). An entry "a.txt" of 3 bytes adds 6 + 4 bytes
      // to the header and 3 to the data.
      header.write(s.name.c_str(), static_cast<std::streamsize>(s.name.size() + 1));
      putInt32(header, static_cast<std::int32_t>(bytes.size()));
      data.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
  }
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  if (!out) {
    error = "cannot write " + output;
    return false;
  }
  const std::string h = header.str();
  const std::string d = data.str();
  out.write(h.data(), static_cast<std::streamsize>(h.size()));
  out.write(d.data(), static_cast<std::streamsize>(d.size()));
  // Closing flushes the stream's buffer, so a write that fails only now is still seen by the test
  // below.
  out.close();
  if (!out) {
    error = "error while writing " + output;
    // A separate code keeps a failed removal of the partial file from hiding the write error.
    std::error_code ec;
    fs::remove(output, ec);
    return false;
  }
  return true;
}
