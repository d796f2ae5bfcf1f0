/*
 * Pins down the effect cipher from three sides: the shape of its key, its formula for each byte,
 * and a stored fixture that must convert exactly both ways. The key repeats every 20 bytes, and a
 * byte's result depends only on its value and position, so the length never changes.
 */
#include "engine/content/EffectCipher.h"

#include "engine/tests/ContentTestFiles.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

namespace effect_cipher_test {

TEST(EffectCipher, KeyIsTwentyLettersAndDigits) {
  ASSERT_EQ(effectCipherKeyLength(), 20);
  const std::string key = effectCipherKey();
  ASSERT_EQ(key.size(), 20u);
  for (char c : key) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << c;
}

TEST(EffectCipher, EachStoredByteIsTheInverseOfPlainPlusKeyByte) {
  const std::string key = effectCipherKey();
  std::string plain;
  for (int i = 0; i < 512; ++i) plain.push_back(static_cast<char>(i * 7 + 3));  // every byte value, twice
  const std::string stored = encipherEffect(plain);
  ASSERT_EQ(stored.size(), plain.size());
  for (std::size_t i = 0; i < plain.size(); ++i) {
    // The sum may pass 255, and the mask drops the carry after the inversion: plain byte 200 with
    // a key byte of 122 gives 322, or 0x142, which is stored as 0xbd.
    const unsigned expected = ~(static_cast<unsigned char>(plain[i]) + static_cast<unsigned char>(key[i % 20])) & 0xffu;
    ASSERT_EQ(static_cast<unsigned char>(stored[i]), expected) << "byte " << i;
  }
  EXPECT_EQ(decipherEffect(stored), plain);
}

TEST(EffectCipher, TwentyFirstByteUsesTheFirstKeyByteAgain) {
  const std::string stored = encipherEffect(std::string(41, 'V'));
  EXPECT_EQ(stored[20], stored[0]);
  EXPECT_EQ(stored[40], stored[0]);
  EXPECT_NE(stored.substr(0, 20), std::string(20, stored[0]));  // the key is not one repeated byte
}

TEST(EffectCipher, FileEncipheredByTheToolDeciphersToItsText) {
  const std::string stored = readFileBytes(kFixtures + "/cipher/effect.enc");
  const std::string plain = readFileBytes(kFixtures + "/cipher/effect.txt");
  ASSERT_GT(plain.size(), 40u);
  ASSERT_EQ(stored.size(), plain.size());
  EXPECT_NE(stored, plain);
  EXPECT_EQ(decipherEffect(stored), plain);
  EXPECT_EQ(encipherEffect(plain), stored);
}

}  // namespace effect_cipher_test
