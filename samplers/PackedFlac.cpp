#include "samplers/PackedFlac.h"

#include "samplers/DecodedSound.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace {

// Zero bytes after the frames: the bit reader loads 8 bytes at a time, from at most the
// end of the frames.
constexpr std::size_t kPad = 8;
// The longest block a frame header can give is 65536; a stream may hold at most this.
constexpr int kMaxBlock = 65535;

// CRC-8 of frame headers (polynomial x^8 + x^2 + x + 1) and CRC-16 of whole frames
// (x^16 + x^15 + x^2 + 1), both most significant bit first from 0.
constexpr std::array<std::uint8_t, 256> makeCrc8Table() {
  std::array<std::uint8_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned c = i;
    for (int k = 0; k < 8; ++k) c = (c & 0x80u) ? (c << 1) ^ 0x07u : c << 1;
    table[i] = static_cast<std::uint8_t>(c);
  }
  return table;
}
constexpr std::array<std::uint16_t, 256> makeCrc16Table() {
  std::array<std::uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned c = i << 8;
    for (int k = 0; k < 8; ++k) c = (c & 0x8000u) ? (c << 1) ^ 0x8005u : c << 1;
    table[i] = static_cast<std::uint16_t>(c);
  }
  return table;
}
// Row k: the CRC-16 of a byte followed by k zero bytes, so that eight bytes are taken a step.
constexpr std::array<std::array<std::uint16_t, 256>, 8> makeCrc16Rows() {
  std::array<std::array<std::uint16_t, 256>, 8> rows{};
  rows[0] = makeCrc16Table();
  for (std::size_t k = 1; k < rows.size(); ++k)
    for (std::size_t i = 0; i < 256; ++i) {
      const unsigned c = rows[k - 1][i];
      rows[k][i] = static_cast<std::uint16_t>(((c << 8) ^ rows[0][c >> 8]) & 0xFFFFu);
    }
  return rows;
}
constexpr auto kCrc8 = makeCrc8Table();
constexpr auto kCrc16 = makeCrc16Rows();

unsigned crc8(const unsigned char* p, std::size_t n) noexcept {
  unsigned crc = 0;
  for (std::size_t i = 0; i < n; ++i) crc = kCrc8[crc ^ p[i]];
  return crc;
}

unsigned crc16(const unsigned char* p, std::size_t n) noexcept {
  unsigned crc = 0;
  // The register folds into the step's first two bytes; each byte then adds its CRC
  // followed by the bytes after it in the step.
  for (; n >= 8; p += 8, n -= 8)
    crc = kCrc16[7][(crc >> 8) ^ p[0]] ^ kCrc16[6][(crc & 0xFFu) ^ p[1]] ^ kCrc16[5][p[2]] ^ kCrc16[4][p[3]] ^
          kCrc16[3][p[4]] ^ kCrc16[2][p[5]] ^ kCrc16[1][p[6]] ^ kCrc16[0][p[7]];
  for (; n > 0; ++p, --n) crc = ((crc << 8) ^ kCrc16[0][(crc >> 8) ^ *p]) & 0xFFFFu;
  return crc;
}

inline std::uint64_t loadBig64(const unsigned char* p) noexcept {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return v;
}

// Reads bits most significant first from begin, 64 at a time. Loads start at most at
// limit (8 readable bytes must follow it); past it the reader gives zero bits, and
// position() counts them, so a caller that checks the position against the end of its
// data sees every read past it.
class BitReader {
 public:
  BitReader(const unsigned char* begin, const unsigned char* limit) noexcept
      : begin_(begin), next_(begin), limit_(limit) {}

  // Bits read so far.
  std::uint64_t position() const noexcept {
    return static_cast<std::uint64_t>(next_ - begin_) * 8 + phantom_ - static_cast<std::uint64_t>(count_);
  }

  // n in 0..32.
  std::uint32_t bits(int n) noexcept {
    if (count_ < n) refill();
    const auto v = static_cast<std::uint32_t>((cache_ >> 1) >> (63 - n));
    cache_ <<= n;
    count_ -= n;
    return v;
  }

  // n in 1..32, two's complement.
  std::int32_t signedBits(int n) noexcept {
    const std::uint32_t v = bits(n) << (32 - n);
    return static_cast<std::int32_t>(v) >> (32 - n);
  }

  // The zero bits before the next one bit, which is read too; false when the zeros run
  // past the limit.
  bool unary(std::uint32_t& zeros) noexcept {
    if (const int z = leadingZeros(cache_); z < count_) {
      cache_ <<= z + 1;
      count_ -= z + 1;
      zeros = static_cast<std::uint32_t>(z);
      return true;
    }
    return unaryRun(zeros);
  }

  // The bits up to the next byte boundary.
  std::uint32_t toByte() noexcept { return bits(count_ & 7); }

  // n values of Rice parameter k (0..30), zigzag signed, into out; false for a value past
  // 32 bits or a run of zeros past the limit.
  bool rice(std::int32_t* out, int n, int k) noexcept {
    // Locals: out may alias the members as far as the compiler knows.
    std::uint64_t cache = cache_;
    int count = count_;
    const unsigned char* next = next_;
    std::uint64_t phantom = phantom_;
    auto refill = [&] {
      if (next <= limit_) {
        cache |= loadBig64(next) >> count;
        next += (63 - count) >> 3;
      } else {
        phantom += static_cast<std::uint64_t>((count | 56) - count);
      }
      count |= 56;
    };
    bool good = true;
    for (int i = 0; i < n; ++i) {
      if (count < 32) refill();
      std::uint64_t q;
      if (const int z = leadingZeros(cache); z < count) {
        cache <<= z + 1;
        count -= z + 1;
        q = static_cast<std::uint64_t>(z);
      } else {
        cache_ = cache, count_ = count, next_ = next, phantom_ = phantom;
        std::uint32_t zeros = 0;
        good = unaryRun(zeros);
        cache = cache_, count = count_, next = next_, phantom = phantom_;
        if (!good) break;
        q = zeros;
      }
      if (count < k) refill();
      const std::uint64_t u = (q << k) | ((cache >> 1) >> (63 - k));
      cache <<= k;
      count -= k;
      if (u > 0xFFFFFFFFu) {
        good = false;
        break;
      }
      const auto v = static_cast<std::uint32_t>(u);
      out[i] = static_cast<std::int32_t>((v >> 1) ^ (0u - (v & 1u)));
    }
    cache_ = cache, count_ = count, next_ = next, phantom_ = phantom;
    return good;
  }

 private:
  // Tops the cache up to 56..63 bits.
  void refill() noexcept {
    if (next_ <= limit_) {
      cache_ |= loadBig64(next_) >> count_;
      next_ += (63 - count_) >> 3;
    } else {
      phantom_ += static_cast<std::uint64_t>((count_ | 56) - count_);
    }
    count_ |= 56;
  }

  // A unary run longer than the cache holds.
  bool unaryRun(std::uint32_t& zeros) noexcept {
    std::uint64_t run = static_cast<std::uint64_t>(count_);
    cache_ = 0;
    count_ = 0;
    for (;;) {
      if (next_ > limit_) return false;
      refill();
      if (const int z = leadingZeros(cache_); z < count_) {
        cache_ <<= z + 1;
        count_ -= z + 1;
        run += static_cast<std::uint64_t>(z);
        break;
      }
      run += static_cast<std::uint64_t>(count_);
      cache_ = 0;
      count_ = 0;
    }
    if (run > 0xFFFFFFFFu) return false;
    zeros = static_cast<std::uint32_t>(run);
    return true;
  }

  // 64 for none: a one bit past the counted ones is not taken.
  static int leadingZeros(std::uint64_t v) noexcept { return v != 0 ? __builtin_clzll(v) : 64; }

  const unsigned char* begin_;
  const unsigned char* next_;
  const unsigned char* limit_;
  // The next bits, left aligned: count_ of them counted, at most 63; the bits after them
  // are those that follow or zeros, and load again as they were.
  std::uint64_t cache_ = 0;
  int count_ = 0;
  std::uint64_t phantom_ = 0;  // zero bits given past the limit
};

struct StreamFormat {
  int channels;
  int bits;
  int rate;
};

struct FrameHead {
  int blockSize = 0;
  int assignment = 0;        // 0..7 independent channels, 8 left/side, 9 side/right, 10 mid/side
  std::uint64_t number = 0;  // frame number, or first sample of a variable-size stream
  bool variable = false;
  std::size_t size = 0;  // bytes, the CRC-8 included
};

// The frame header at p (avail bytes there), which must agree with the stream's format.
bool readHead(const unsigned char* p, std::size_t avail, const StreamFormat& format,
              FrameHead& head) noexcept {
  if (avail < 6 || p[0] != 0xFF || (p[1] & 0xFE) != 0xF8 || (p[3] & 1) != 0) return false;
  head.variable = (p[1] & 1) != 0;
  const int sizeCode = p[2] >> 4, rateCode = p[2] & 15, channelCode = p[3] >> 4, bitsCode = (p[3] >> 1) & 7;

  // The number, in the UTF-8 pattern: 1 to 6 bytes for a frame number, 7 for a sample.
  const unsigned lead = p[4];
  int ones = 0;
  while (ones < 8 && (lead & (0x80u >> ones)) != 0) ++ones;
  if (ones == 1 || ones == 8 || ones > (head.variable ? 7 : 6)) return false;
  const int extra = ones == 0 ? 0 : ones - 1;
  std::size_t at = 5;
  if (avail < at + static_cast<std::size_t>(extra)) return false;
  std::uint64_t number = ones == 0 ? lead : lead & ((1u << (7 - ones)) - 1);
  for (int k = 0; k < extra; ++k, ++at) {
    if ((p[at] & 0xC0) != 0x80) return false;
    number = (number << 6) | (p[at] & 0x3Fu);
  }
  head.number = number;

  int blockSize = 0;
  if (sizeCode == 0) return false;
  if (sizeCode == 1) {
    blockSize = 192;
  } else if (sizeCode <= 5) {
    blockSize = 576 << (sizeCode - 2);
  } else if (sizeCode == 6) {
    if (avail < at + 1) return false;
    blockSize = p[at] + 1;
    at += 1;
  } else if (sizeCode == 7) {
    if (avail < at + 2) return false;
    blockSize = ((p[at] << 8) | p[at + 1]) + 1;
    at += 2;
  } else {
    blockSize = 256 << (sizeCode - 8);
  }

  static constexpr int kRates[12] = {0,     88200, 176400, 192000, 8000,  16000,
                                     22050, 24000, 32000,  44100,  48000, 96000};
  int rate = 0;
  if (rateCode == 0) {
    rate = format.rate;
  } else if (rateCode < 12) {
    rate = kRates[rateCode];
  } else if (rateCode == 12) {
    if (avail < at + 1) return false;
    rate = p[at] * 1000;
    at += 1;
  } else if (rateCode < 15) {
    if (avail < at + 2) return false;
    rate = ((p[at] << 8) | p[at + 1]) * (rateCode == 14 ? 10 : 1);
    at += 2;
  } else {
    return false;
  }

  if (avail < at + 1 || crc8(p, at) != p[at]) return false;
  head.size = at + 1;

  static constexpr int kBits[8] = {0, 8, 12, -1, 16, 20, 24, 32};
  const int bits = bitsCode == 0 ? format.bits : kBits[bitsCode];
  const int channels = channelCode < 8 ? channelCode + 1 : channelCode <= 10 ? 2 : 0;
  head.blockSize = blockSize;
  head.assignment = channelCode;
  return blockSize <= kMaxBlock && rate == format.rate && bits == format.bits && channels == format.channels;
}

// The residual of a block whose first order values are warm-up samples, into x[order..]:
// the first partition holds (blockSize >> partition order) - order values, which may be none.
bool readResidual(BitReader& in, int blockSize, int order, std::int32_t* x) noexcept {
  const std::uint32_t method = in.bits(2);
  if (method > 1) return false;
  const int parameterBits = method == 0 ? 4 : 5;
  const std::uint32_t escape = (1u << parameterBits) - 1;
  const int partitionOrder = static_cast<int>(in.bits(4));
  const int partition = blockSize >> partitionOrder;
  if ((partition << partitionOrder) != blockSize || partition < order) return false;
  int i = order;
  for (int p = 0; p < (1 << partitionOrder); ++p) {
    const int end = (p + 1) * partition;
    const std::uint32_t parameter = in.bits(parameterBits);
    if (parameter != escape) {
      if (!in.rice(x + i, end - i, static_cast<int>(parameter))) return false;
    } else if (const int raw = static_cast<int>(in.bits(5)); raw == 0) {
      std::fill(x + i, x + end, 0);
    } else {
      for (int j = i; j < end; ++j) x[j] = in.signedBits(raw);
    }
    i = end;
  }
  return true;
}

// Prediction by the fixed polynomials, in place over the residual; answers every value
// plus half ORed together, so that a value outside -half..half-1 shows as a bit at or
// above the width. Sums in 64 bits: a damaged stream's values may use all 32.
std::uint64_t restoreFixed(std::int32_t* x, int n, int order, std::int64_t half) noexcept {
  std::uint64_t spread = 0;
  auto put = [&spread, half, x](int i, std::int64_t v) {
    spread |= static_cast<std::uint64_t>(v + half);
    x[i] = static_cast<std::int32_t>(v);
  };
  switch (order) {
    case 0:
      for (int i = 0; i < n; ++i) put(i, x[i]);
      break;
    case 1:
      for (int i = 1; i < n; ++i) put(i, std::int64_t{x[i]} + x[i - 1]);
      break;
    case 2:
      for (int i = 2; i < n; ++i) put(i, std::int64_t{x[i]} + 2 * std::int64_t{x[i - 1]} - x[i - 2]);
      break;
    case 3:
      for (int i = 3; i < n; ++i)
        put(i, std::int64_t{x[i]} + 3 * (std::int64_t{x[i - 1]} - x[i - 2]) + x[i - 3]);
      break;
    default:
      for (int i = 4; i < n; ++i)
        put(i, std::int64_t{x[i]} + 4 * (std::int64_t{x[i - 1]} + x[i - 3]) - 6 * std::int64_t{x[i - 2]} -
                   x[i - 4]);
      break;
  }
  return spread;
}

// Linear prediction of order N in place over the residual; answers as restoreFixed. The
// value before is kept in a register and added last: each value waits only for its own
// multiply and add, not for the one before to be stored and loaded again.
template <int N>
std::uint64_t restoreLpc(std::int32_t* x, int n, const std::int32_t* coefficients, int shift,
                         std::int64_t half) noexcept {
  std::int64_t c[N];
  for (int j = 0; j < N; ++j) c[j] = coefficients[j];
  std::uint64_t spread = 0;
  std::int64_t last = x[N - 1];
  for (int i = N; i < n; ++i) {
    std::int64_t sum = 0;
    for (int j = N - 1; j > 0; --j) sum += c[j] * x[i - 1 - j];
    const std::int64_t v = x[i] + ((sum + c[0] * last) >> shift);
    spread |= static_cast<std::uint64_t>(v + half);
    last = static_cast<std::int32_t>(v);
    x[i] = static_cast<std::int32_t>(last);
  }
  return spread;
}

using LpcRestore = std::uint64_t (*)(std::int32_t*, int, const std::int32_t*, int, std::int64_t) noexcept;
template <std::size_t... I>
constexpr std::array<LpcRestore, sizeof...(I)> lpcRestores(std::index_sequence<I...>) {
  return {{&restoreLpc<static_cast<int>(I) + 1>...}};
}
constexpr auto kLpcRestores = lpcRestores(std::make_index_sequence<32>());

// One subframe of width bits (1..17) into x.
bool readSubframe(BitReader& in, int blockSize, int width, std::int32_t* x) noexcept {
  const std::uint32_t head = in.bits(8);
  if ((head & 0x80) != 0) return false;
  const int type = static_cast<int>(head >> 1) & 0x3F;
  int wasted = 0;
  if ((head & 1) != 0) {
    std::uint32_t zeros = 0;
    if (!in.unary(zeros) || zeros >= static_cast<std::uint32_t>(width - 1)) return false;
    wasted = static_cast<int>(zeros) + 1;
  }
  const int bits = width - wasted;
  const std::int64_t half = std::int64_t{1} << (bits - 1);
  if (type == 0) {
    std::fill(x, x + blockSize, in.signedBits(bits));
  } else if (type == 1) {
    for (int i = 0; i < blockSize; ++i) x[i] = in.signedBits(bits);
  } else if ((type >= 8 && type <= 12) || type >= 32) {
    const bool lpc = type >= 32;
    const int order = lpc ? (type & 31) + 1 : type - 8;
    if (order >= blockSize) return false;
    for (int i = 0; i < order; ++i) x[i] = in.signedBits(bits);
    std::int32_t coefficients[32];
    int shift = 0;
    if (lpc) {
      const int precision = static_cast<int>(in.bits(4)) + 1;
      shift = in.signedBits(5);
      if (precision > 15 || shift < 0) return false;
      for (int j = 0; j < order; ++j) coefficients[j] = in.signedBits(precision);
    }
    if (!readResidual(in, blockSize, order, x)) return false;
    const std::uint64_t spread =
        lpc ? kLpcRestores[static_cast<std::size_t>(order - 1)](x, blockSize, coefficients, shift, half)
            : restoreFixed(x, blockSize, order, half);
    if ((spread >> bits) != 0) return false;
  } else {
    return false;
  }
  if (wasted > 0)
    for (int i = 0; i < blockSize; ++i)
      x[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(x[i]) << wasted);
  return true;
}

// The subframes of a frame into a (first channel) and b (second): the channels' values,
// the stereo decorrelation undone, each within the stream's bits.
bool readChannels(BitReader& in, const FrameHead& head, int bits, std::int32_t* a, std::int32_t* b) noexcept {
  const int n = head.blockSize;
  if (head.assignment == 0) return readSubframe(in, n, bits, a);
  if (head.assignment < 8 && head.assignment != 1) return false;
  const int aWidth = head.assignment == 9 ? bits + 1 : bits;
  const int bWidth = head.assignment >= 8 && head.assignment != 9 ? bits + 1 : bits;
  if (!readSubframe(in, n, aWidth, a) || !readSubframe(in, n, bWidth, b)) return false;
  const std::int32_t half = std::int32_t{1} << (bits - 1);
  std::uint32_t spread = 0;
  switch (head.assignment) {
    case 8:  // left, side: right = left - side
      for (int i = 0; i < n; ++i) {
        b[i] = a[i] - b[i];
        spread |= static_cast<std::uint32_t>(b[i] + half);
      }
      break;
    case 9:  // side, right: left = side + right
      for (int i = 0; i < n; ++i) {
        a[i] = a[i] + b[i];
        spread |= static_cast<std::uint32_t>(a[i] + half);
      }
      break;
    case 10:  // mid, side: the mid's lost low bit is the side's
      for (int i = 0; i < n; ++i) {
        const std::int32_t side = b[i];
        const auto mid = static_cast<std::int32_t>((static_cast<std::uint32_t>(a[i]) << 1) |
                                                   (static_cast<std::uint32_t>(side) & 1u));
        a[i] = (mid + side) >> 1;
        b[i] = (mid - side) >> 1;
        spread |= static_cast<std::uint32_t>(a[i] + half) | static_cast<std::uint32_t>(b[i] + half);
      }
      break;
    default:
      break;
  }
  return (spread >> bits) == 0;
}

std::uint32_t big(const unsigned char* p, int n) noexcept {
  std::uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

std::shared_ptr<const PackedFlac> PackedFlac::make(const unsigned char* data, std::size_t size) noexcept {
  try {
    if (!data || size < 8 || std::memcmp(data, "fLaC", 4) != 0 || size > 0xFFFFFFFFu - kPad) return nullptr;

    // Metadata: STREAMINFO first, the others skipped.
    StreamFormat format{0, 0, 0};
    std::uint64_t streamTotal = 0;
    int minBlock = 0, maxBlock = 0;
    std::size_t at = 4, skipped = 0;
    for (bool first = true, last = false; !last; first = false) {
      if (size - at < 4) return nullptr;
      const int type = data[at] & 0x7F;
      last = (data[at] & 0x80) != 0;
      const std::size_t length = big(data + at + 1, 3);
      at += 4;
      if (length > size - at) return nullptr;
      if (first) {
        if (type != 0 || length != 34) return nullptr;
        const unsigned char* info = data + at;
        minBlock = static_cast<int>(big(info, 2));
        maxBlock = static_cast<int>(big(info + 2, 2));
        format.rate = static_cast<int>(big(info + 10, 3) >> 4);
        format.channels = ((info[12] >> 1) & 7) + 1;
        format.bits = (((info[12] & 1) << 4) | (info[13] >> 4)) + 1;
        streamTotal = (std::uint64_t{info[13] & 0x0Fu} << 32) | big(info + 14, 4);
      } else if (type == 0 || type == 127) {
        return nullptr;
      } else if ((skipped += length) > kMaxMetadataBytes) {
        return nullptr;
      }
      at += length;
    }
    if (format.channels > 2 || format.bits < 4 || format.bits > 16 || format.rate <= 0 ||
        minBlock > maxBlock || maxBlock == 0 ||
        streamTotal > static_cast<std::uint64_t>(sample_limits::kMaxFrames) || at == size)
      return nullptr;

    std::shared_ptr<PackedFlac> flac(new PackedFlac);
    flac->byteCount_ = size - at;
    flac->bytes_ = allocateFrames<std::uint8_t>(flac->byteCount_ + kPad);
    if (!flac->bytes_) return nullptr;
    std::memcpy(flac->bytes_.get(), data + at, flac->byteCount_);
    std::memset(flac->bytes_.get() + flac->byteCount_, 0, kPad);
    const unsigned char* frames = flac->bytes_.get();
    const unsigned char* end = frames + flac->byteCount_;

    // Every frame in turn, decoded to find where it ends and to check it.
    std::vector<Place> places;
    std::vector<std::int32_t> a, b;
    std::size_t position = 0;
    std::uint32_t total = 0;
    bool variable = false;
    while (position < flac->byteCount_) {
      FrameHead head;
      if (!readHead(frames + position, flac->byteCount_ - position, format, head)) return nullptr;
      if (places.empty()) {
        variable = head.variable;
        if (!variable && minBlock != maxBlock) return nullptr;
      } else {
        // The block before is not the last.
        const std::uint32_t before = total - places.back().start;
        if (head.variable != variable || before < static_cast<std::uint32_t>(minBlock) ||
            (!variable && before != static_cast<std::uint32_t>(maxBlock)))
          return nullptr;
      }
      if (head.number != (variable ? total : places.size()) || head.blockSize > maxBlock ||
          total + static_cast<std::uint32_t>(head.blockSize) >
              static_cast<std::uint32_t>(sample_limits::kMaxFrames))
        return nullptr;
      if (a.size() < static_cast<std::size_t>(head.blockSize)) {
        a.resize(static_cast<std::size_t>(head.blockSize));
        b.resize(a.size());
      }
      BitReader in(frames + position + head.size, end);
      if (!readChannels(in, head, format.bits, a.data(), b.data()) || in.toByte() != 0) return nullptr;
      const std::uint64_t frameBytes = head.size + in.position() / 8 + 2;
      if (frameBytes > flac->byteCount_ - position) return nullptr;
      const std::size_t frameEnd = position + static_cast<std::size_t>(frameBytes);
      if (crc16(frames + position, frameEnd - 2 - position) != big(frames + frameEnd - 2, 2)) return nullptr;
      places.push_back(Place{static_cast<std::uint32_t>(position), total});
      total += static_cast<std::uint32_t>(head.blockSize);
      flac->maxBlock_ = std::max(flac->maxBlock_, head.blockSize);
      position = frameEnd;
    }
    if (streamTotal != 0 && streamTotal != total) return nullptr;
    places.push_back(Place{static_cast<std::uint32_t>(flac->byteCount_), total});

    flac->blockCount_ = static_cast<int>(places.size()) - 1;
    flac->places_ = std::make_unique<Place[]>(places.size());
    std::copy(places.begin(), places.end(), flac->places_.get());
    flac->frames_ = static_cast<int>(total);
    flac->channels_ = format.channels;
    flac->rate_ = format.rate;
    flac->bits_ = format.bits;
    return flac;
  } catch (...) {
    return nullptr;
  }
}

int PackedFlac::blockAt(int frame) const noexcept {
  if (frame < 0 || frame >= frames_) return -1;
  const Place* first = places_.get();
  const Place* after = std::upper_bound(first, first + blockCount_, static_cast<std::uint32_t>(frame),
                                        [](std::uint32_t f, const Place& place) { return f < place.start; });
  return static_cast<int>(after - first) - 1;
}

int PackedFlac::blockStart(int block) const noexcept {
  return block >= 0 && block <= blockCount_ ? static_cast<int>(places_[block].start) : -1;
}

int PackedFlac::blockFrames(int block) const noexcept {
  return block >= 0 && block < blockCount_ ? static_cast<int>(places_[block + 1].start - places_[block].start)
                                           : 0;
}

std::size_t PackedFlac::heldBytes() const {
  return byteCount_ + kPad + sizeof(Place) * static_cast<std::size_t>(blockCount_ + 1);
}

PackedFlac::Scratch PackedFlac::Scratch::of(int frames) noexcept {
  Scratch scratch;
  const auto n = static_cast<std::size_t>(std::max(frames, 0));
  scratch.a.reset(new (std::nothrow) std::int32_t[n + 1]);
  scratch.b.reset(new (std::nothrow) std::int32_t[n + 1]);
  if (!scratch.a || !scratch.b) return Scratch{};
  scratch.frames = frames;
  return scratch;
}

int PackedFlac::decode(int block, std::int16_t* left, std::int16_t* right, int room,
                       Scratch& scratch) const noexcept {
  const int n = blockFrames(block);
  std::int32_t* a = scratch.a.get();
  std::int32_t* b = scratch.b.get();
  if (n == 0 || !left || !right || room < n || scratch.frames < n || !a || !b) return 0;
  const unsigned char* frame = bytes_.get() + places_[block].offset;
  const std::size_t frameBytes = places_[block + 1].offset - places_[block].offset;
  FrameHead head;
  if (!readHead(frame, frameBytes, StreamFormat{channels_, bits_, rate_}, head) || head.blockSize != n)
    return 0;
  BitReader in(frame + head.size, bytes_.get() + byteCount_);
  if (!readChannels(in, head, bits_, a, b) || head.size + (in.position() + 7) / 8 + 2 > frameBytes) return 0;

  const int up = 16 - bits_;
  for (int i = 0; i < n; ++i) left[i] = static_cast<std::int16_t>(static_cast<std::uint32_t>(a[i]) << up);
  if (right == left) return n;
  if (channels_ == 1) {
    std::memcpy(right, left, sizeof(std::int16_t) * static_cast<std::size_t>(n));
  } else {
    for (int i = 0; i < n; ++i) right[i] = static_cast<std::int16_t>(static_cast<std::uint32_t>(b[i]) << up);
  }
  return n;
}
