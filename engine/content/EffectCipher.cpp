#include "engine/content/EffectCipher.h"

namespace {

// Held whole with its length in front; the index wraps at the stored length.
// This only keeps the shipped graph from being read at a glance; it is no secret.
struct CipherKey {
  std::int32_t length;
  char text[21];
};
constexpr CipherKey kKey = {20, "Qv7Rx3Lm9TzK2pWd8HnB"};

}  // namespace

const char* effectCipherKey() { return kKey.text; }

std::int32_t effectCipherKeyLength() { return kKey.length; }

std::string encipherEffect(const std::string& plain) {
  std::string stored(plain.size(), '\0');
  std::int32_t k = 0;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    unsigned sum = static_cast<unsigned char>(plain[i]) + static_cast<unsigned char>(kKey.text[k]);
    stored[i] = static_cast<char>(static_cast<unsigned char>(~sum));
    if (++k == kKey.length) k = 0;
  }
  return stored;
}

std::string decipherEffect(const unsigned char* stored, std::size_t size) {
  std::string plain(size, '\0');
  std::int32_t k = 0;
  for (std::size_t i = 0; i < size; ++i) {
    unsigned inverted = static_cast<unsigned char>(~stored[i]);
    plain[i] = static_cast<char>(static_cast<unsigned char>(inverted - static_cast<unsigned char>(kKey.text[k])));
    if (++k == kKey.length) k = 0;
  }
  return plain;
}
