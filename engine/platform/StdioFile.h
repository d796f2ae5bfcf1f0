// Owning stdio handle with 64-bit positions on both builds (long is 32-bit on Windows).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

struct StdioCloser {
  void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};
using StdioHandle = std::unique_ptr<std::FILE, StdioCloser>;

inline int seekFile(std::FILE* f, std::int64_t offset, int whence) {
#ifdef _WIN32
  return _fseeki64(f, offset, whence);
#else
  return fseeko(f, static_cast<off_t>(offset), whence);
#endif
}

inline std::int64_t tellFile(std::FILE* f) {
#ifdef _WIN32
  return _ftelli64(f);
#else
  return static_cast<std::int64_t>(ftello(f));
#endif
}

// Size of an open file in bytes, or -1; the position is left at the start.
inline std::int64_t measureFile(std::FILE* f) {
  if (seekFile(f, 0, SEEK_END) != 0) return -1;
  std::int64_t size = tellFile(f);
  if (seekFile(f, 0, SEEK_SET) != 0) return -1;
  return size;
}
