// Helpers of the sampler tests: memory-backed content files and the fixture paths.
#pragma once

#include "engine/content/DbFileWrapper.h"
#include "samplers/tests/SampleFixtures.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace sample_test_kit {

// An archive entry called name holding bytes.
inline std::unique_ptr<DbFileWrapper> memoryFile(const std::string& name, const std::string& bytes) {
  auto file = std::make_unique<DbFileWrapper>(true, name, static_cast<std::int32_t>(bytes.size()));
  auto block = std::make_unique<unsigned char[]>(bytes.size() + 1);
  std::memcpy(block.get(), bytes.data(), bytes.size());
  file->adoptData(std::move(block), static_cast<std::int32_t>(bytes.size()));
  return file;
}

inline std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace sample_test_kit
