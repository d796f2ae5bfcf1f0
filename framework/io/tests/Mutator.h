// The mutations of the robustness programs: bit flips, interesting 32-bit values, truncation,
// repeated slices, inserted XML pieces and random bytes, one to six steps per input.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace robustness {

using Bytes = std::vector<uint8_t>;

inline const int32_t kInteresting[] = {0, 1, -1, -2, 4, 10001, 50001, 0x7FFFFFFF, int32_t(0x80000000)};

inline Bytes mutate(const Bytes& seed, std::mt19937& random) {
  Bytes data = seed;
  int steps = 1 + int(random() % 6);
  for (int s = 0; s < steps; ++s) {
    switch (random() % 6) {
      case 0:
        if (!data.empty()) data[random() % data.size()] ^= uint8_t(1u << (random() % 8));
        break;
      case 1:
        if (data.size() >= 4) {
          int32_t v = kInteresting[random() % (sizeof kInteresting / sizeof kInteresting[0])];
          memcpy(&data[random() % (data.size() - 3)], &v, 4);
        }
        break;
      case 2:  // truncate
        if (!data.empty()) data.resize(random() % data.size());
        break;
      case 3: {  // repeat a slice
        if (data.size() < 2) break;
        size_t at = random() % data.size(), n = 1 + random() % std::min<size_t>(64, data.size() - at);
        data.insert(data.begin() + long(at), data.begin() + long(at), data.begin() + long(at + n));
        break;
      }
      case 4: {  // insert XML-ish bytes
        static const char* pieces[] = {"<", ">", "</", "/>", "&", ";", "\"", "<!--", "-->",
                                       "<![CDATA[", "<!DOCTYPE", "<?", "?>", "<member name=\"m\">"};
        const char* p = pieces[random() % (sizeof pieces / sizeof pieces[0])];
        data.insert(data.begin() + long(data.empty() ? 0 : random() % data.size()), p, p + strlen(p));
        break;
      }
      default:
        if (!data.empty()) data[random() % data.size()] = uint8_t(random());
        break;
    }
  }
  return data;
}

// The bytes of a file to replay; empty when it cannot be read.
inline Bytes readFile(const char* path) {
  Bytes data;
  if (FILE* f = std::fopen(path, "rb")) {
    uint8_t buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) data.insert(data.end(), buffer, buffer + n);
    std::fclose(f);
  }
  return data;
}

// A replay file's inputs: each as a uint32 byte count and the bytes.
inline void packInputs(const std::vector<Bytes>& inputs, Bytes& out) {
  for (const Bytes& input : inputs) {
    const uint32_t size = uint32_t(input.size());
    out.insert(out.end(), reinterpret_cast<const uint8_t*>(&size), reinterpret_cast<const uint8_t*>(&size) + 4);
    out.insert(out.end(), input.begin(), input.end());
  }
}

// count inputs packed from position at on; false when the data ends early.
inline bool unpackInputs(const Bytes& data, size_t at, size_t count, std::vector<Bytes>& inputs) {
  inputs.assign(count, Bytes());
  for (Bytes& input : inputs) {
    uint32_t size = 0;
    if (at > data.size() || data.size() - at < 4) return false;
    memcpy(&size, &data[at], 4);
    at += 4;
    if (size > data.size() - at) return false;
    input.assign(data.begin() + long(at), data.begin() + long(at + size));
    at += size;
  }
  return true;
}

}  // namespace robustness
