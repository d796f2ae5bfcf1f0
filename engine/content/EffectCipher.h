// The scrambling of enciphered effect files (".enc"): each stored byte is the
// bitwise inverse of (plain byte + key byte k) mod 256, k running over the key
// from the file's first byte on and wrapping at the key's length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The key text and its length (20), the one copy of the key in the program.
const char* effectCipherKey();
std::int32_t effectCipherKeyLength();

std::string encipherEffect(const std::string& plain);
std::string decipherEffect(const unsigned char* stored, std::size_t size);
inline std::string decipherEffect(const std::string& stored) {
  return decipherEffect(reinterpret_cast<const unsigned char*>(stored.data()), stored.size());
}
