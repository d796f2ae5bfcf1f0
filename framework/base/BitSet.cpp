/*
 * Packs bits into 32-bit words and grows when a bit past the size is written. Bits of the last
 * word past the size may be set after setAll() or a read, so counting and searching mask each word
 * with liveMask(). The same words are saved to a stream or, byte by byte, to named attributes. The
 * id allocator at the end maps ids to bits and takes the lowest clear one.
 */
#include "framework/base/BitSet.h"

#include <cstring>
#include <new>

#include "framework/base/MetaClass.h"
#include "framework/base/Persistence.h"

CM_REGISTER_CLASS(CmBitSet, CmObject, 0);

namespace {

// Adds in 64 bits, since a size near INT32_MAX plus 31 would overflow 32 bits; 33 bits give 64 /
// 32 = 2 words.
int32_t wordsFor(int32_t bits) { return int32_t((int64_t(bits) + 31) / 32); }

// Both builtins are undefined for 0, so callers pass only words with a bit set.
int lowestBit(uint32_t w) { return __builtin_ctz(w); }
int highestBit(uint32_t w) { return 31 - __builtin_clz(w); }

// The mask of bits below the size in word w.
uint32_t liveMask(int32_t size, int32_t w) {
  // For size 40, word 0 is fully live, word 1 has 8 live bits (0xFF) and word 2 none. A shift by
  // 32 would be undefined, so full words return early.
  int32_t bitsBefore = w * 32;
  int32_t live = size - bitsBefore;
  if (live >= 32) return 0xFFFFFFFFu;
  if (live <= 0) return 0;
  return (1u << live) - 1;
}

}  // namespace

CmBitSet::CmBitSet(const CmBitSet& other) : CmObject() { *this = other; }

CmBitSet& CmBitSet::operator=(const CmBitSet& other) {
  if (&other == this) return *this;
  if (wordCount_ != other.wordCount_) resize(0);
  if (resize(other.size_) && other.wordCount_)
    std::memcpy(words_, other.words_, sizeof(uint32_t) * size_t(other.wordCount_));
  return *this;
}

CmBitSet::~CmBitSet() { delete[] words_; }

bool CmBitSet::resize(int32_t bits) {
  if (bits < 0) return false;
  if (bits == 0) {
    delete[] words_;
    words_ = nullptr;
    size_ = wordCount_ = 0;
    return true;
  }
  int32_t needed = wordsFor(bits);
  if (needed == wordCount_) {
    // Cleared so that growing again inside this word does not bring the cut bits back.
    for (int32_t n = bits; n < size_; ++n) words_[n / 32] &= ~(1u << (n % 32));
    size_ = bits;
    return true;
  }
  uint32_t* fresh = new (std::nothrow) uint32_t[size_t(needed)]();
  if (!fresh) return false;
  int32_t keep = needed < wordCount_ ? needed : wordCount_;
  if (keep) std::memcpy(fresh, words_, sizeof(uint32_t) * size_t(keep));
  // From 70 bits to 40, needed is 2 and bits 40 to 63 of the kept words are cleared; bits 64 to 69
  // go with the dropped word.
  if (bits < size_) {
    // Bits cut off inside the last kept word are cleared too.
    for (int32_t n = bits; n < size_ && n < keep * 32; ++n) fresh[n / 32] &= ~(1u << (n % 32));
  }
  delete[] words_;
  words_ = fresh;
  wordCount_ = needed;
  size_ = bits;
  return true;
}

void CmBitSet::set(int32_t n) {
  if (n < 0) return;
  if (n >= size_ && !resize(n + 1)) return;
  words_[n / 32] |= 1u << (n % 32);
}

void CmBitSet::clear(int32_t n) {
  if (n < 0) return;
  if (n >= size_ && !resize(n + 1)) return;
  words_[n / 32] &= ~(1u << (n % 32));
}

void CmBitSet::toggle(int32_t n) {
  if (n < 0) return;
  if (isSet(n)) {
    words_[n / 32] &= ~(1u << (n % 32));
    return;
  }
  set(n);
}

bool CmBitSet::isSet(int32_t n) const {
  return n >= 0 && n < size_ && (words_[n / 32] >> (n % 32)) & 1u;
}

void CmBitSet::setAll() {
  if (wordCount_) std::memset(words_, 0xFF, sizeof(uint32_t) * size_t(wordCount_));
}

void CmBitSet::clearAll() {
  if (wordCount_) std::memset(words_, 0, sizeof(uint32_t) * size_t(wordCount_));
}

bool CmBitSet::isEmpty() const {
  for (int32_t w = 0; w < wordCount_; ++w)
    if (words_[w] & liveMask(size_, w)) return false;
  return true;
}

int32_t CmBitSet::count(int32_t n) const {
  // Anything outside 0..size_ counts the whole set.
  if (n < 0 || n > size_) n = size_;
  int32_t total = 0;
  for (int32_t w = 0; w < wordCount_; ++w) total += __builtin_popcount(words_[w] & liveMask(n, w));
  return total;
}

int32_t CmBitSet::findFirstSet() const {
  if (isEmpty()) return -2;
  for (int32_t w = 0; w < wordCount_; ++w)
    if (uint32_t bits = words_[w] & liveMask(size_, w)) return w * 32 + lowestBit(bits);
  return -1;
}

int32_t CmBitSet::findFirstClear() const {
  // No bit set means bit 0 is free, unless there are no bits at all.
  if (isEmpty()) return size_ == 0 ? -2 : 0;
  // Masking after the inversion keeps bits past the size from passing as clear.
  for (int32_t w = 0; w < wordCount_; ++w)
    if (uint32_t bits = ~words_[w] & liveMask(size_, w)) return w * 32 + lowestBit(bits);
  return -1;
}

int32_t CmBitSet::findLastSet() const {
  if (isEmpty()) return -2;
  for (int32_t w = wordCount_ - 1; w >= 0; --w)
    if (uint32_t bits = words_[w] & liveMask(size_, w)) return w * 32 + highestBit(bits);
  return -1;
}

bool CmBitSet::writeBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  if (!stream || !stream->writeInt32(size_)) return false;
  if (size_ <= 0) return true;
  uint16_t swap = stream->getByteSwap();
  // Swapping is off for the words only; the size before them follows the stream's setting, which
  // is restored even after a failed write.
  stream->setByteSwap(0);
  bool ok = true;
  for (int32_t w = 0; ok && w < wordCount_; ++w) ok = stream->writeUInt32(words_[w]);
  stream->setByteSwap(swap);
  return ok;
}

bool CmBitSet::readBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  int32_t bits = 0;
  if (!stream || !stream->readInt32(bits)) return false;
  if (bits < 0) return true;
  // The words must be in the stream before the set is sized for them.
  int64_t left = stream->bytesLeft();
  if (left >= 0 && int64_t(wordsFor(bits)) * 4 > left) return false;
  if (!resize(bits)) return false;
  if (size_ <= 0) return true;
  uint16_t swap = stream->getByteSwap();
  stream->setByteSwap(0);
  bool ok = true;
  for (int32_t w = 0; ok && w < wordCount_; ++w) {
    uint32_t word = 0;
    ok = stream->readUInt32(word);
    words_[w] = word;
  }
  stream->setByteSwap(swap);
  return ok;
}

bool CmBitSet::storeState(FAttributeStore& attributes) {
  if (size_ <= 0) return true;
  attributes.setInt("Bitsize", size_);
  uint8_t* bytes = new (std::nothrow) uint8_t[size_t(wordCount_) * 4];
  if (!bytes) return false;
  // The shifts fix the byte order on any machine: 0x00000102 is stored as 02 01 00 00.
  for (int32_t w = 0; w < wordCount_; ++w)
    for (int b = 0; b < 4; ++b) bytes[w * 4 + b] = uint8_t(words_[w] >> (8 * b));
  bool ok = attributes.setBinary("Bits", bytes, wordCount_ * 4);
  delete[] bytes;
  return ok;
}

bool CmBitSet::restoreState(FAttributeStore& attributes) {
  int32_t bits = 0;
  attributes.getInt32("Bitsize", bits);
  if (bits < 0) bits = 0;
  if (!resize(bits)) return false;
  clearAll();  // words the stored bytes do not cover read as clear
  int32_t length = attributes.getBinarySize("Bits");
  if (size_ <= 0 || length <= 0) return true;
  uint8_t* bytes = new (std::nothrow) uint8_t[size_t(length)];
  if (!bytes || !attributes.copyBinary("Bits", bytes, length)) {
    delete[] bytes;
    return false;
  }
  for (int32_t i = 0; i < length && i / 4 < wordCount_; ++i)
    words_[i / 4] |= uint32_t(bytes[i]) << (8 * (i % 4));
  delete[] bytes;
  return true;
}

FIDSet::FIDSet(int32_t firstId, int32_t growth)
    : CmBitSet(growth > 0 ? growth : 0), firstId_(firstId), growth_(growth > 0 ? growth : 1) {}

int32_t FIDSet::allocate() {
  int32_t bit = findFirstClear();
  if (bit < 0) {
    // With no clear bit, the first new bit is the old size. With first id 100, growth 32 and all
    // 32 ids taken, bit is 32, the size becomes 64 and the id is 132.
    bit = getSize();
    if (int64_t(bit) + growth_ > INT32_MAX || !resize(bit + growth_)) return -1;
  }
  set(bit);
  return firstId_ + bit;
}

void FIDSet::release(int32_t id) {
  // 64 bits hold the difference of ids far apart, such as a large id and a negative first id.
  int64_t bit = int64_t(id) - firstId_;
  if (bit >= 0 && bit <= INT32_MAX) clear(int32_t(bit));
}
