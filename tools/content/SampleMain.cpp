// rxsample: writes the sample fixtures into a folder: raw source signals (which sox turns
// into WAV, AIFF and AIFC files), the headers sox cannot make (20- and 12-bit, chunks in
// odd places, broken headers), FLAC files through libFLAC and Ogg Vorbis through libvorbisenc,
// crafted ones made from them (lengths far past their data, damaged Ogg streams), and
// FLAC frames written here with what libFLAC's encoder never writes.
#include "tools/content/SampleSignals.h"

#include "tools/content/DefaultKits.h"
#include "tools/content/DefaultPhrases.h"
#include "tools/content/SampleEncoders.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace sample_signals;
using Bytes = std::vector<unsigned char>;

std::string outDir;

void save(const std::string& name, const Bytes& bytes) { sample_encoders::saveFile("rxsample", outDir + "/" + name, bytes); }

void putLe(Bytes& b, std::uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void putBe(Bytes& b, std::uint32_t v, int n) {
  for (int i = n - 1; i >= 0; --i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void putId(Bytes& b, const char* id) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(id[i]));
}

// One chunk: id, size, payload, pad byte for an odd size.
void putChunk(Bytes& b, const char* id, const Bytes& payload, bool bigEndian) {
  putId(b, id);
  if (bigEndian) putBe(b, static_cast<std::uint32_t>(payload.size()), 4);
  else putLe(b, static_cast<std::uint32_t>(payload.size()), 4);
  b.insert(b.end(), payload.begin(), payload.end());
  if (payload.size() & 1) b.push_back(0);
}

// Integer PCM of the signal: bits of resolution in containerBytes-byte samples, left-aligned.
Bytes pcmBytes(int bits, int containerBytes, int channels, int frames, bool bigEndian) {
  Bytes b;
  const int shift = containerBytes * 8 - bits;
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) {
      const auto v = static_cast<std::uint32_t>(pcm(i, c % 2, bits)) << shift;
      if (bigEndian) putBe(b, v, containerBytes);
      else putLe(b, v, containerBytes);
    }
  return b;
}

Bytes fmtChunk(int tag, int channels, int rate, int bits, int blockAlign) {
  Bytes f;
  putLe(f, static_cast<std::uint32_t>(tag), 2);
  putLe(f, static_cast<std::uint32_t>(channels), 2);
  putLe(f, static_cast<std::uint32_t>(rate), 4);
  putLe(f, static_cast<std::uint32_t>(rate * blockAlign), 4);
  putLe(f, static_cast<std::uint32_t>(blockAlign), 2);
  putLe(f, static_cast<std::uint32_t>(bits), 2);
  return f;
}

Bytes riff(const std::vector<std::pair<const char*, Bytes>>& chunks) {
  Bytes body;
  putId(body, "WAVE");
  for (const auto& [id, payload] : chunks) putChunk(body, id, payload, false);
  Bytes b;
  putId(b, "RIFF");
  putLe(b, static_cast<std::uint32_t>(body.size()), 4);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

Bytes wave(int bits, int channels, int containerBytes, int rate = kRate) {
  return riff({{"fmt ", fmtChunk(1, channels, rate, bits, channels * containerBytes)},
               {"data", pcmBytes(bits, containerBytes, channels, kFrames, false)}});
}

// 44100 as an 80-bit extended number.
const unsigned char kRate80[10] = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};

Bytes commChunk(int channels, std::uint32_t frames, int bits) {
  Bytes c;
  putBe(c, static_cast<std::uint32_t>(channels), 2);
  putBe(c, frames, 4);
  putBe(c, static_cast<std::uint32_t>(bits), 2);
  c.insert(c.end(), kRate80, kRate80 + 10);
  return c;
}

Bytes ssndChunk(const Bytes& data, std::uint32_t offset) {
  Bytes s;
  putBe(s, offset, 4);
  putBe(s, 0, 4);
  s.insert(s.end(), offset, 0xEE);
  s.insert(s.end(), data.begin(), data.end());
  return s;
}

Bytes form(const std::vector<std::pair<const char*, Bytes>>& chunks, const char* kind = "AIFF") {
  Bytes body;
  putId(body, kind);
  for (const auto& [id, payload] : chunks) putChunk(body, id, payload, true);
  Bytes b;
  putId(b, "FORM");
  putBe(b, static_cast<std::uint32_t>(body.size()), 4);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

Bytes text(const char* s) { return Bytes(s, s + std::strlen(s)); }

void writeRawSources() {
  for (int bits : {8, 16, 24, 32})
    for (int channels : {1, 2})
      save("src_s" + std::to_string(bits) + (channels == 2 ? "_st" : "_mo") + ".raw",
           pcmBytes(bits, bits / 8, channels, kFrames, false));
  save("src_s16_6ch.raw", pcmBytes(16, 2, 6, kFrames, false));
  for (int channels : {1, 2}) {
    Bytes b;
    for (int i = 0; i < kFrames; ++i)
      for (int c = 0; c < channels; ++c) {
        const float v = floatSample(i, c);
        std::uint32_t u;
        std::memcpy(&u, &v, 4);
        putLe(b, u, 4);
      }
    save(std::string("src_f32") + (channels == 2 ? "_st" : "_mo") + ".raw", b);
  }
}

void writeOwnHeaders() {
  for (int channels : {1, 2}) {
    const std::string suffix = channels == 2 ? "_st" : "_mo";
    save("w20" + suffix + ".wav", wave(20, channels, 3));
    save("a20" + suffix + ".aif", form({{"COMM", commChunk(channels, kFrames, 20)},
                                        {"SSND", ssndChunk(pcmBytes(20, 3, channels, kFrames, true), 0)}}));
  }
  save("w12_st.wav", wave(12, 2, 2));

  // Chunk ids inside other chunks' payloads, odd sizes, a chunk after the data.
  const Bytes data16 = pcmBytes(16, 2, 2, kFrames, false);
  Bytes decoy = text("xxfmt data");
  decoy.push_back('!');
  save("odd_chunks.wav", riff({{"LIST", decoy},
                               {"fmt ", fmtChunk(1, 2, kRate, 16, 4)},
                               {"junk", text("abc")},
                               {"data", data16},
                               {"LIST", Bytes(333, 0x7F)}}));
  const Bytes big16 = pcmBytes(16, 2, 2, kFrames, true);
  save("odd_chunks.aif", form({{"FVER", Bytes{0xA2, 0x80, 0x51, 0x40}},
                               {"ANNO", text("SSND COMM odd")},
                               {"COMM", commChunk(2, kFrames, 16)},
                               {"APPL", text("xSSNDx")},
                               {"SSND", ssndChunk(big16, 6)},
                               {"ANNO", Bytes(101, 0x7F)}}));
  // The header claims more data than the file holds.
  Bytes cut = wave(16, 2, 2);
  cut.resize(cut.size() - 400 * 4);
  save("truncated.wav", cut);

  // Headers no reader may trust.
  save("broken_empty.wav", Bytes{});
  save("broken_riff_only.wav", text("RIFF"));
  {
    Bytes b = wave(16, 2, 2);
    std::memcpy(b.data() + 8, "WAVX", 4);
    save("broken_not_wave.wav", b);
  }
  save("broken_no_data.wav", riff({{"fmt ", fmtChunk(1, 2, kRate, 16, 4)}}));
  save("broken_no_fmt.wav", riff({{"data", data16}}));
  save("broken_align0.wav", riff({{"fmt ", fmtChunk(1, 2, kRate, 16, 0)}, {"data", data16}}));
  save("broken_bits0.wav", riff({{"fmt ", fmtChunk(1, 2, kRate, 0, 4)}, {"data", data16}}));
  save("broken_channels0.wav", riff({{"fmt ", fmtChunk(1, 0, kRate, 16, 4)}, {"data", data16}}));
  save("broken_align_wrong.wav", riff({{"fmt ", fmtChunk(1, 2, kRate, 16, 6)}, {"data", data16}}));
  save("broken_short_fmt.wav", riff({{"fmt ", Bytes(8, 1)}, {"data", data16}}));
  save("broken_tag.wav", riff({{"fmt ", fmtChunk(2, 2, kRate, 16, 4)}, {"data", data16}}));
  {
    Bytes b = wave(16, 2, 2);
    const Bytes huge{0xF0, 0xFF, 0xFF, 0x7F};
    std::memcpy(b.data() + 16, huge.data(), 4);  // fmt chunk size past the end
    save("broken_fmt_size.wav", b);
  }
  save("broken_not_aiff.aif", text("FORMxxxxWAVE"));
  save("broken_no_ssnd.aif", form({{"COMM", commChunk(2, kFrames, 16)}}));
  save("broken_channels0.aif", form({{"COMM", commChunk(0, kFrames, 16)}, {"SSND", ssndChunk(big16, 0)}}));
  save("broken_bits0.aif", form({{"COMM", commChunk(2, kFrames, 0)}, {"SSND", ssndChunk(big16, 0)}}));
  {
    Bytes comm = commChunk(2, kFrames, 16);
    const Bytes s = text("sowt");
    comm.insert(comm.end(), s.begin(), s.end());
    save("broken_compression.aif", form({{"COMM", comm}, {"SSND", ssndChunk(big16, 0)}}, "AIFC"));
  }
  {
    Bytes ssnd = ssndChunk(big16, 0);
    ssnd[0] = 0x7F;  // data offset far past the end
    save("broken_offset.aif", form({{"COMM", commChunk(2, kFrames, 16)}, {"SSND", ssnd}}));
  }
}

void encodeFlac(const std::string& name, int bits, int channels, bool withTotal,
                const std::vector<std::int32_t>& pcmData) {
  save(name, sample_encoders::encodeFlac(kRate, bits, channels, withTotal, pcmData));
}

void writeFlac(const std::string& name, int bits, int channels, bool withTotal) {
  std::vector<std::int32_t> pcmData;
  for (int i = 0; i < kFlacFrames; ++i)
    for (int c = 0; c < channels; ++c) {
      const std::int32_t v24 = flac24(i, c);
      pcmData.push_back(bits == 24 ? v24 : bits == 16 ? flac16(i, c) : v24 >> 16);
    }
  encodeFlac(name, bits, channels, withTotal, pcmData);
}

// Phrase fixtures: 16-bit stereo of constant levels, so a test sees which phrase sounds.
// phrase_N: left N/16, right -N/32 (N = 1..8); phrase_amb: 0.25 on both sides.
void writePhrases() {
  auto level = [](const std::string& name, double left, double right) {
    std::vector<std::int32_t> pcmData;
    for (int i = 0; i < 4000; ++i) {
      pcmData.push_back(static_cast<std::int32_t>(left * 32768.0));
      pcmData.push_back(static_cast<std::int32_t>(right * 32768.0));
    }
    encodeFlac(name, 16, 2, true, pcmData);
  };
  for (int n = 1; n <= 8; ++n) level("phrase_" + std::to_string(n) + ".flac", n / 16.0, -n / 32.0);
  level("phrase_amb.flac", 0.25, 0.25);
}

// The packed FLAC fixtures: what libFLAC makes of a few signals at several depths, block
// sizes, rates and levels, and a stream written here with what libFLAC never writes.
enum class Packed { Drum, Sections, Sines, Coarse };

// Uniform in -1..1, left and right different.
double noise(int i, int c) {
  const std::uint32_t h = (static_cast<std::uint32_t>(i) * 2654435761u) ^ (c ? 0x9e3779b9u : 0x5bd1e995u);
  return static_cast<double>((h ^ (h >> 15)) * 0x2c1b3c6du >> 8) / 8388608.0 - 1.0;
}

// Frame i of channel c in -1..1.
double packedSignal(Packed kind, int i, int c) {
  const double pi = 3.14159265358979323846;
  switch (kind) {
    case Packed::Drum: {
      // A hit every quarter second: a falling low tone and a short burst of noise; the right
      // side a later, softer copy with noise of its own.
      const int t = c ? std::max(0, i % 11025 - 7) : i % 11025;
      const double tone =
          std::sin(2.0 * pi * (55.0 * t / 44100.0 + 40.0 * (1.0 - std::exp(-t / 900.0)) / 100.0));
      const double hit = std::exp(-t / 2500.0) * (0.6 * tone + 0.3 * noise(t, 0) * std::exp(-t / 300.0));
      return (c ? 0.7 : 1.0) * hit + 0.002 * noise(i, c);
    }
    case Packed::Sections: {
      // Runs of 4096 frames that favour each stereo coding in turn: a shared loud noise
      // with a tone in the side (left/side, side/right), a tone in the side of a quiet
      // noise (mid/side), then full-scale noise beside silence.
      const double tone = 0.35 * std::sin(2.0 * pi * i / 97.0), shared = 0.1 * noise(i, 0);
      switch (i / 4096 % 4) {
        case 0:
          return c ? shared - tone : shared;
        case 1:
          return c ? shared : shared + tone;
        case 2:
          return c ? shared - tone / 2 : shared + tone / 2;
        default:
          return c ? 0.0 : noise(i, 1);
      }
    }
    case Packed::Sines: {
      // Sixteen partials: only high prediction orders follow them.
      double v = 0;
      for (int k = 1; k <= 16; ++k) v += std::sin(2.0 * pi * i * k * 0.0137 + k + c) / 17.0;
      return v;
    }
    case Packed::Coarse:
      // A tone of 8-bit steps: the low bits of deeper samples stay zero.
      return std::round(std::sin(2.0 * pi * i / 150.0 + c) * 100.0) / 128.0;
  }
  return 0;
}

struct PackedCase {
  const char* name;
  Packed signal;
  int bits, channels, frames, rate;
  sample_encoders::FlacOptions options;
};

// Rates and block sizes pick each way a frame header codes them (a table entry, kHz, Hz,
// tens of Hz; a table entry, 8 or 16 bits); 10 bits are coded only in STREAMINFO.
const PackedCase kPackedCases[] = {
    {"pk_drum_st16.flac", Packed::Drum, 16, 2, 44100, 44100, {5, 4096, 0}},
    {"pk_sections_st16.flac", Packed::Sections, 16, 2, 8 * 4096 + 1000, 48000, {8, 4096, 0}},
    {"pk_drum_mo12.flac", Packed::Drum, 12, 1, 30000, 22050, {0, 192, 0}},
    {"pk_sines_mo10.flac", Packed::Sines, 10, 1, 14000, 11000, {8, 4608, 32}},
    {"pk_coarse_st16.flac", Packed::Coarse, 16, 2, 6000, 37800, {3, 200, 0}},
    {"pk_sections_st8.flac", Packed::Sections, 8, 2, 4 * 4096 + 5, 44100, {5, 1152, 0}},
    {"pk_drum_st16_long.flac", Packed::Drum, 16, 2, 70000, 88210, {2, 65535, 0}},
    {"pk_drum_3ch.flac", Packed::Drum, 16, 3, 3000, 44100, {5, 4096, 0}},
};

std::vector<std::int32_t> packedPcm(Packed kind, int bits, int channels, int frames) {
  const double top = static_cast<double>((1 << (bits - 1)) - 1);
  std::vector<std::int32_t> pcmData;
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      pcmData.push_back(
          static_cast<std::int32_t>(std::lround(std::clamp(packedSignal(kind, i, c % 2), -1.0, 1.0) * top)));
  return pcmData;
}

// FLAC's bits, most significant first.
class BitWriter {
 public:
  void put(std::uint64_t value, int n) {
    for (int k = n - 1; k >= 0; --k) bit(static_cast<int>((value >> k) & 1));
  }
  void putSigned(std::int64_t value, int n) {
    put(static_cast<std::uint64_t>(value) & ((std::uint64_t{1} << n) - 1), n);
  }
  void unary(std::uint64_t zeros) {
    for (std::uint64_t k = 0; k < zeros; ++k) bit(0);
    bit(1);
  }
  void align() {
    while (used_ % 8) bit(0);
  }
  // The number as a frame header codes it: 1 to 7 bytes in the pattern of UTF-8.
  void number(std::uint64_t v) {
    if (v < 0x80) return put(v, 8);
    int n = 2;
    while (v >> (5 * n + 1)) ++n;
    put(((0xFF00u >> n) & 0xFF) | (v >> (6 * (n - 1))), 8);
    for (int k = n - 2; k >= 0; --k) put(0x80 | ((v >> (6 * k)) & 0x3F), 8);
  }
  Bytes bytes;

 private:
  void bit(int b) {
    if (used_ % 8 == 0) bytes.push_back(0);
    if (b) bytes.back() = static_cast<unsigned char>(bytes.back() | (0x80 >> (used_ % 8)));
    ++used_;
  }
  std::size_t used_ = 0;
};

unsigned flacCrc(const Bytes& b, int width, unsigned polynomial) {
  const unsigned top = 1u << (width - 1), mask = (top << 1) - 1;
  unsigned crc = 0;
  for (unsigned char byte : b) {
    crc ^= static_cast<unsigned>(byte) << (width - 8);
    for (int k = 0; k < 8; ++k) crc = ((crc & top) ? (crc << 1) ^ polynomial : crc << 1) & mask;
  }
  return crc;
}

// What a stream written to be refused gets wrong in its one subframe: an LPC precision of
// 16 bits or a negative shift, partitions that do not divide the block or whose first is
// shorter than the order, as many wasted bits as the subframe has, a Rice value past 32
// bits, a reserved residual coding, an order past the block.
enum class Defect {
  None,
  Precision16,
  NegativeShift,
  PartitionsUneven,
  FirstPartitionShort,
  WastedAll,
  RiceBeyond32Bits,
  ReservedMethod,
  OrderAboveBlock
};

// A residual in 2^order partitions (method 0: 4-bit Rice parameters, 1: 5-bit). Partitions
// that are all zero are escaped with no bits; of the others, by place, some are escaped
// with raw values, some get a parameter far too small (unary runs of about 32 zeros) or
// the largest one.
void writeResidual(BitWriter& w, const std::vector<std::int64_t>& r, int order, int method,
                   int partitionOrder, int frame, Defect defect) {
  w.put(defect == Defect::ReservedMethod ? 2 : static_cast<std::uint64_t>(method), 2);
  w.put(static_cast<std::uint64_t>(partitionOrder), 4);
  const int per = static_cast<int>(r.size()) >> partitionOrder;
  const int escape = method ? 31 : 15;
  for (int p = 0; p < (1 << partitionOrder); ++p) {
    const int begin = p ? p * per : order, end = (p + 1) * per;
    auto zigzag = [](std::int64_t v) { return static_cast<std::uint64_t>(v >= 0 ? 2 * v : -2 * v - 1); };
    int raw = 0;  // bits of the widest value, sign included; 0 when all are zero
    std::uint64_t sum = 0;
    for (int i = begin; i < end; ++i) {
      const std::int64_t v = r[static_cast<std::size_t>(i)];
      if (v != 0) raw = std::max(raw, 65 - __builtin_clzll(static_cast<std::uint64_t>(v >= 0 ? v : ~v) | 1));
      sum += zigzag(v);
    }
    const int way = (p + frame) % 8;
    if (raw == 0 || way == 1) {
      w.put(static_cast<std::uint64_t>(escape), method ? 5 : 4);
      w.put(static_cast<std::uint64_t>(raw), 5);
      for (int i = begin; raw && i < end; ++i) w.putSigned(r[static_cast<std::size_t>(i)], raw);
      continue;
    }
    int k = 0;
    while (k < escape - 1 && (static_cast<std::uint64_t>(end - begin) << (k + 1)) <= sum) ++k;
    if (way == 2) k = std::max(0, k - 5);
    if (way == 3) k = escape - 1;
    w.put(static_cast<std::uint64_t>(k), method ? 5 : 4);
    for (int i = begin; i < end; ++i) {
      std::uint64_t u = zigzag(r[static_cast<std::size_t>(i)]);
      if (defect == Defect::RiceBeyond32Bits && i == order) u += std::uint64_t{1} << 32;
      w.unary(u >> k);
      w.put(u & ((std::uint64_t{1} << k) - 1), k);
    }
  }
}

// One subframe of width bits: constant when every value is one, else of the kind asked:
// 0 verbatim, 1 fixed (its order by frame and channel), 2 LPC of order 32 (precision 15), 3 order 5 (12),
// 4 order 2 with no shift. Common low zero bits are coded as wasted. The residual's partition
// order follows the block and frame unless given.
void writeSubframe(BitWriter& w, const std::vector<std::int64_t>& x, int width, int kind, int frame,
                   int channel, Defect defect = Defect::None, int partitionOrder = -1) {
  if (defect == Defect::WastedAll) {
    w.put(1, 8);  // constant, wasted bits
    w.unary(static_cast<std::uint64_t>(width - 1));
    return;
  }
  std::uint64_t any = 0;
  for (std::int64_t v : x) any |= static_cast<std::uint64_t>(v);
  const int wasted = any ? __builtin_ctzll(any) : 0;
  const int bits = width - wasted;
  std::vector<std::int64_t> y(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) y[i] = x[i] >> wasted;
  const bool constant = std::all_of(y.begin(), y.end(), [&y](std::int64_t v) { return v == y[0]; });
  auto head = [&w, wasted](int type) {
    w.put(static_cast<std::uint64_t>(type) << 1 | (wasted ? 1 : 0), 8);
    if (wasted) w.unary(static_cast<std::uint64_t>(wasted - 1));
  };
  if (constant) {
    head(0);
    w.putSigned(y[0], bits);
    return;
  }
  if (kind == 0) {
    head(1);
    for (std::int64_t v : y) w.putSigned(v, bits);
    return;
  }
  const int n = static_cast<int>(y.size());
  std::vector<std::int64_t> r(y.size(), 0);
  int order = 0;
  if (kind == 1) {
    order = (frame / 5 + 2 * channel) % 5;
    head(8 + order);
    for (int i = 0; i < order; ++i) w.putSigned(y[i], bits);
    // The polynomials' coefficients on the values before, the last one first.
    static const std::int64_t kFixed[5][4] = {{0}, {1}, {2, -1}, {3, -3, 1}, {4, -6, 4, -1}};
    for (int i = order; i < n; ++i) {
      std::int64_t prediction = 0;
      for (int j = 0; j < order; ++j) prediction += kFixed[order][j] * y[static_cast<std::size_t>(i - 1 - j)];
      r[static_cast<std::size_t>(i)] = y[static_cast<std::size_t>(i)] - prediction;
    }
  } else {
    std::vector<std::int64_t> c;
    int precision = 0, shift = 0;
    if (kind == 2) {
      precision = 15, shift = 14, c.assign(32, 0);
      c[0] = 16383;
      for (int j = 1; j < 32; ++j) c[static_cast<std::size_t>(j)] = (j * 7919) % 17 - 8;
    } else if (kind == 3) {
      precision = 12, shift = 9, c = {1024, -512, 3, -2, 1};
    } else {
      precision = 3, shift = 0, c = {2, -1};
    }
    order = static_cast<int>(c.size());
    head(32 + order - 1);
    for (int i = 0; i < order; ++i) w.putSigned(i < n ? y[static_cast<std::size_t>(i)] : 0, bits);
    if (defect == Defect::Precision16) precision = 16;
    w.put(static_cast<std::uint64_t>(precision - 1), 4);
    w.putSigned(defect == Defect::NegativeShift ? -1 : shift, 5);
    for (std::int64_t v : c) w.putSigned(v, precision);
    for (int i = order; i < n; ++i) {
      std::int64_t sum = 0;
      for (int j = 0; j < order; ++j) sum += c[static_cast<std::size_t>(j)] * y[i - 1 - j];
      r[i] = y[i] - (sum >> shift);
    }
  }
  if (partitionOrder < 0) partitionOrder = frame % 5 == 0 ? 0 : n % 8 == 0 && n / 8 > order ? 3 : 2;
  writeResidual(w, r, order, frame % 2, partitionOrder, frame, defect);
}

// One 16-bit frame numbered by sample (f picks its header's codes and its subframes'
// kinds): first and second are the subframes' values as the stereo coding assignment has
// them; second is empty for one channel. A defect, a subframe kind and a partition order
// given go to the first subframe.
Bytes craftedFrame(int f, int start, int assignment, const std::vector<std::int64_t>& first,
                   const std::vector<std::int64_t>& second, Defect defect = Defect::None, int kind = -1,
                   int partitionOrder = -1) {
  const int n = static_cast<int>(first.size());
  BitWriter w;
  w.put(0x3FFE, 14);
  w.put(0, 1);
  w.put(1, 1);  // numbered by sample
  const int sizeCode = n == 192    ? 1
                       : n == 576  ? 2
                       : n == 1152 ? 3
                       : n == 4608 ? 5
                       : n == 256  ? 8
                       : n == 512  ? 9
                       : n == 4096 ? 12
                       : n <= 256  ? 6
                                   : 7;
  w.put(static_cast<std::uint64_t>(sizeCode), 4);
  w.put(f % 2 ? 0 : 9, 4);  // 44100 from STREAMINFO or from the table
  w.put(static_cast<std::uint64_t>(assignment), 4);
  w.put(f % 3 ? 4 : 0, 3);  // 16 bits from the table or from STREAMINFO
  w.put(0, 1);
  w.number(static_cast<std::uint64_t>(start));
  if (sizeCode == 6) w.put(static_cast<std::uint64_t>(n - 1), 8);
  if (sizeCode == 7) w.put(static_cast<std::uint64_t>(n - 1), 16);
  w.put(flacCrc(w.bytes, 8, 0x07), 8);
  writeSubframe(w, first, assignment == 9 ? 17 : 16, kind >= 0 ? kind : (f + 3) % 5, f, 0, defect,
                partitionOrder);
  if (!second.empty())
    writeSubframe(w, second, assignment == 8 || assignment == 10 ? 17 : 16, (f + 1) % 5, f, 1);
  w.align();
  w.put(flacCrc(w.bytes, 16, 0x8005), 16);
  return w.bytes;
}

// STREAMINFO (44.1 kHz, 16 bits, no MD5) and the frames, whose block sizes are sizes.
Bytes craftedStream(int channels, const std::vector<int>& sizes, const Bytes& frames) {
  int minBlock = 65535, maxBlock = 0, total = 0;
  for (std::size_t f = 0; f < sizes.size(); ++f) {
    if (f + 1 < sizes.size()) minBlock = std::min(minBlock, sizes[f]);
    maxBlock = std::max(maxBlock, sizes[f]);
    total += sizes[f];
  }
  BitWriter info;
  info.put(0x664C6143, 32);  // "fLaC"
  info.put(0x80, 8);         // the last metadata block: STREAMINFO
  info.put(34, 24);
  info.put(static_cast<std::uint64_t>(std::min(minBlock, maxBlock)), 16);
  info.put(static_cast<std::uint64_t>(maxBlock), 16);
  info.put(0, 48);  // frame sizes unknown
  info.put(44100, 20);
  info.put(static_cast<std::uint64_t>(channels - 1), 3);
  info.put(15, 5);
  info.put(static_cast<std::uint64_t>(total), 36);
  info.put(0, 64);
  info.put(0, 64);
  Bytes out = info.bytes;
  out.insert(out.end(), frames.begin(), frames.end());
  return out;
}

// A stereo stream of blocks of varying size numbered by sample, in each stereo coding,
// with escaped and 5-bit Rice partitions, LPC orders up to 32, constant and wasted-bit
// subframes. Its second block is long and constant, so that later sample numbers take
// 4 bytes.
Bytes craftedFlac() {
  const std::vector<int> sizes = {4096, 40000, 1000, 192, 2000, 200, 576, 4608, 300, 1152, 256, 512};
  const int assignments[] = {1, 8, 9, 10};
  Bytes frames;
  int start = 0;
  for (int f = 0; f < static_cast<int>(sizes.size()); ++f) {
    const int n = sizes[static_cast<std::size_t>(f)];
    std::vector<std::int64_t> left(static_cast<std::size_t>(n)), right(left.size());
    for (int i = 0; i < n; ++i) {
      const int at = start + i;
      double l = 0.3 * packedSignal(Packed::Drum, at, 0) + 0.01 * noise(at, 0);
      double r = 0.5 * l + 0.05 * packedSignal(Packed::Sines, at, 1);
      if (f == 1 || (f % 7 == 6 && i >= n * 3 / 4)) l = 0.04, r = -0.02;  // constant runs
      left[static_cast<std::size_t>(i)] = std::lround(l * 32767.0);
      right[static_cast<std::size_t>(i)] = std::lround(r * 32767.0);
      if (f % 7 == 5)
        left[static_cast<std::size_t>(i)] &= ~std::int64_t{7},
            right[static_cast<std::size_t>(i)] &= ~std::int64_t{15};
    }
    const int assignment = assignments[f % 4];
    std::vector<std::int64_t> first = left, second = right;
    for (int i = 0; i < n; ++i) {
      const std::int64_t l = left[static_cast<std::size_t>(i)], r = right[static_cast<std::size_t>(i)];
      if (assignment == 8) second[static_cast<std::size_t>(i)] = l - r;
      if (assignment == 9) first[static_cast<std::size_t>(i)] = l - r;
      if (assignment == 10)
        first[static_cast<std::size_t>(i)] = (l + r) >> 1, second[static_cast<std::size_t>(i)] = l - r;
    }
    const Bytes frame = craftedFrame(f, start, assignment, first, second);
    frames.insert(frames.end(), frame.begin(), frame.end());
    start += n;
  }
  return craftedStream(2, sizes, frames);
}

// Streams whose frames decode to values past their 16 bits: a mono ramp predicted by a
// fixed polynomial, and a left/side pair whose right side is 34000.
Bytes craftedPastBitsMono() {
  std::vector<std::int64_t> ramp(192);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = 30000 + 100 * static_cast<std::int64_t>(i);
  return craftedStream(1, {192}, craftedFrame(3, 0, 0, ramp, {}));
}

// One-frame mono streams of one defect each; the subframe kind, frame (which picks the
// header codes, fixed order and Rice coding) and partition order that show it.
struct DefectCase {
  const char* name;
  Defect defect;
  int frames, kind, frame, partitionOrder;
};
const DefectCase kDefectCases[] = {
    {"pk_bad_lpc_precision.flac", Defect::Precision16, 192, 3, 0, -1},
    {"pk_bad_lpc_shift.flac", Defect::NegativeShift, 192, 3, 0, -1},
    {"pk_bad_partitions_uneven.flac", Defect::PartitionsUneven, 200, 1, 10, 4},
    {"pk_bad_first_partition.flac", Defect::FirstPartitionShort, 192, 2, 1, 3},
    {"pk_bad_wasted.flac", Defect::WastedAll, 192, 1, 0, -1},
    {"pk_bad_rice_33_bits.flac", Defect::RiceBeyond32Bits, 192, 1, 11, -1},
    {"pk_bad_residual_method.flac", Defect::ReservedMethod, 192, 1, 10, -1},
    {"pk_bad_order_above_block.flac", Defect::OrderAboveBlock, 16, 2, 1, -1},
};

Bytes craftedDefect(const DefectCase& c) {
  std::vector<std::int64_t> values(static_cast<std::size_t>(c.frames));
  for (std::size_t i = 0; i < values.size(); ++i)
    values[i] = std::lround(packedSignal(Packed::Drum, static_cast<int>(i) + 50, 0) * 20000.0);
  return craftedStream(1, {c.frames},
                       craftedFrame(c.frame, 0, 0, values, {}, c.defect, c.kind, c.partitionOrder));
}

Bytes craftedPastBitsSide() {
  return craftedStream(
      2, {192},
      craftedFrame(0, 0, 8, std::vector<std::int64_t>(192, 32000), std::vector<std::int64_t>(192, -2000)));
}

// A mono stream whose frames' first partitions hold no residual: each partition is as long
// as the predictor's order (LPC 32, LPC 5 and LPC 2 in 8 partitions, fixed 4 in 16).
Bytes craftedEmptyFirstPartitions() {
  const struct {
    int f, frames, kind, partitionOrder;
  } kFrames[] = {{1, 256, 2, 3}, {2, 40, 3, 3}, {3, 16, 4, 3}, {20, 64, 1, 4}};
  std::vector<int> sizes;
  Bytes frames;
  int start = 0;
  for (const auto& c : kFrames) {
    std::vector<std::int64_t> values(static_cast<std::size_t>(c.frames));
    for (std::size_t i = 0; i < values.size(); ++i)
      values[i] = std::lround(packedSignal(Packed::Drum, start + static_cast<int>(i) + 50, 0) * 20000.0);
    const Bytes frame = craftedFrame(c.f, start, 0, values, {}, Defect::None, c.kind, c.partitionOrder);
    frames.insert(frames.end(), frame.begin(), frame.end());
    sizes.push_back(c.frames);
    start += c.frames;
  }
  return craftedStream(1, sizes, frames);
}

// Voice stream v (1..kVoiceStreams) of the voice-path benchmark: a drum stream encoded as
// the content's phrases are (16-bit stereo at 44.1 kHz, level 5, blocks of 4096), each
// at its own level, offset and length.
constexpr int kVoiceStreams = 15;

std::vector<std::int32_t> voicePcm(int v) {
  const int frames = 20000 + 1500 * v;
  const double gain = 0.5 + v / 32.0;
  std::vector<std::int32_t> pcmData;
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < 2; ++c)
      pcmData.push_back(static_cast<std::int32_t>(
          std::lround(std::clamp(gain * packedSignal(Packed::Drum, i + 613 * v, c), -1.0, 1.0) * 32767.0)));
  return pcmData;
}

void writePackedFlac() {
  for (const PackedCase& c : kPackedCases)
    save(c.name, sample_encoders::encodeFlac(c.rate, c.bits, c.channels, true,
                                             packedPcm(c.signal, c.bits, c.channels, c.frames), c.options));
  char name[32];
  for (int v = 1; v <= kVoiceStreams; ++v) {
    std::snprintf(name, sizeof name, "pk_voice_%02d_st16.flac", v);
    save(name, sample_encoders::encodeFlac(44100, 16, 2, true, voicePcm(v)));
  }
  save("pk_crafted_st16.flac", craftedFlac());
  save("pk_past_bits_mo16.flac", craftedPastBitsMono());
  save("pk_past_bits_side_st16.flac", craftedPastBitsSide());
  save("pk_empty_partition_mo16.flac", craftedEmptyFirstPartitions());
  for (const DefectCase& c : kDefectCases) save(c.name, craftedDefect(c));
}

void writeOgg(const std::string& name, int channels) {
  std::vector<std::vector<float>> planar(static_cast<size_t>(channels), std::vector<float>(kOggFrames));
  for (int c = 0; c < channels; ++c)
    for (int i = 0; i < kOggFrames; ++i) planar[static_cast<size_t>(c)][static_cast<size_t>(i)] = static_cast<float>(tone(i, c % 2));
  save(name, sample_encoders::encodeOgg(kRate, planar));
}

// Ogg pages: where each begins, and the CRC a page must carry (polynomial 0x04c11db7,
// no reflection, over the page with its CRC field zero).
std::vector<std::size_t> oggPageStarts(const Bytes& b) {
  std::vector<std::size_t> starts;
  for (std::size_t at = 0; at + 27 <= b.size();) {
    starts.push_back(at);
    const std::size_t segments = b[at + 26];
    std::size_t body = 0;
    for (std::size_t i = 0; i < segments; ++i) body += b[at + 27 + i];
    at += 27 + segments + body;
  }
  return starts;
}

void fixOggCrc(Bytes& b, std::size_t page, std::size_t end) {
  for (int i = 0; i < 4; ++i) b[page + 22 + static_cast<std::size_t>(i)] = 0;
  std::uint32_t crc = 0;
  for (std::size_t i = page; i < end; ++i) {
    crc ^= static_cast<std::uint32_t>(b[i]) << 24;
    for (int k = 0; k < 8; ++k) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
  }
  for (int i = 0; i < 4; ++i) b[page + 22 + static_cast<std::size_t>(i)] = static_cast<unsigned char>(crc >> (8 * i));
}

// The same stream under another serial number (its low byte xored with x).
Bytes withSerial(Bytes b, unsigned char x) {
  const std::vector<std::size_t> pages = oggPageStarts(b);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    b[pages[i] + 14] ^= x;
    fixOggCrc(b, pages[i], i + 1 < pages.size() ? pages[i + 1] : b.size());
  }
  return b;
}

Bytes toneOgg(int channels, int frames) {
  std::vector<std::vector<float>> planar(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames)));
  for (int c = 0; c < channels; ++c)
    for (int i = 0; i < frames; ++i) planar[static_cast<size_t>(c)][static_cast<size_t>(i)] = static_cast<float>(tone(i, c % 2));
  return sample_encoders::encodeOgg(kRate, planar);
}

// Files whose headers lie or whose streams are damaged: lengths far past their data, a
// stream cut short and spliced with another stream's first pages, a chain whose second
// link does not open, a chain followed by a stray page, codebooks that make no decoder.
void writeCraftedFiles() {
  std::vector<std::int32_t> pcmData;
  for (int i = 0; i < kFlacFrames; ++i)
    for (int c = 0; c < 2; ++c) pcmData.push_back(flac16(i, c));
  const Bytes flac = sample_encoders::encodeFlac(kRate, 16, 2, true, pcmData);
  // STREAMINFO follows "fLaC" and a 4-byte block header; its total is the low 36 bits of
  // bytes 13..17 of the block.
  auto withTotal = [&flac](std::uint64_t total) {
    Bytes b = flac;
    const std::size_t at = 8 + 13;
    b[at] = static_cast<unsigned char>((b[at] & 0xF0) | ((total >> 32) & 0x0F));
    for (int i = 0; i < 4; ++i) b[at + 1 + static_cast<std::size_t>(i)] = static_cast<unsigned char>(total >> (24 - 8 * i));
    return b;
  };
  save("crafted_total_7fff0000.flac", withTotal(0x7fff0000u));
  save("crafted_total_past_data.flac", withTotal((1u << 24) - 1));
  save("crafted_total_half_past.flac", withTotal(kFlacFrames + kFlacFrames / 2));

  const Bytes a = toneOgg(2, kOggFrames);
  const Bytes b = toneOgg(1, kOggFrames / 4);
  const std::vector<std::size_t> pagesA = oggPageStarts(a), pagesB = oggPageStarts(b);
  {
    // Cut inside a late page of the stereo stream, then the mono stream's first pages.
    Bytes spliced(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(pagesA[pagesA.size() * 2 / 3] + 40));
    const std::size_t take = pagesB.size() > 4 ? pagesB[4] : b.size();
    spliced.insert(spliced.end(), b.begin(), b.begin() + static_cast<std::ptrdiff_t>(take));
    save("crafted_spliced.ogg", spliced);
  }
  {
    // A second link under another serial whose identification header claims 0 channels.
    Bytes second = withSerial(b, 0x5A);
    second[27 + second[26] + 11] = 0;  // channels of the id header
    fixOggCrc(second, 0, pagesB.size() > 1 ? pagesB[1] : second.size());
    Bytes chained = a;
    chained.insert(chained.end(), second.begin(), second.end());
    save("crafted_chain_bad_link.ogg", chained);
  }
  {
    // A chain of two good links, then the last page of a third serial, which begins no
    // stream. A decoder that searches the file for its links fails on that page.
    Bytes chained = a;
    const Bytes second = withSerial(b, 0x5A), third = withSerial(b, 0x33);
    chained.insert(chained.end(), second.begin(), second.end());
    chained.insert(chained.end(), third.begin() + static_cast<std::ptrdiff_t>(oggPageStarts(third).back()), third.end());
    save("crafted_chain_stray_page.ogg", chained);
  }
  {
    // One byte of the mono stream's codebooks changed (the setup header depends on the
    // encoder's mode only): the headers read, but the decoder cannot be made of them.
    // libvorbis fails that once and, asked again, decodes with the books it left empty.
    Bytes damaged = toneOgg(1, kOggFrames);
    const std::vector<std::size_t> pages = oggPageStarts(damaged);
    const std::size_t page = pages[1], segments = damaged[page + 26];
    std::size_t comment = 0;
    for (std::size_t i = 0; damaged[page + 27 + i] == 255; ++i) comment += 255;
    comment += damaged[page + 27 + comment / 255];
    damaged[page + 27 + segments + comment + 2399] ^= 0x10;
    fixOggCrc(damaged, page, pages[2]);
    save("crafted_codebook.ogg", damaged);
  }
  {
    // The last page claims 2^31 frames.
    Bytes lying = a;
    const std::size_t last = pagesA.back();
    const std::uint64_t granule = 1ull << 31;
    for (int i = 0; i < 8; ++i) lying[last + 6 + static_cast<std::size_t>(i)] = static_cast<unsigned char>(granule >> (8 * i));
    fixOggCrc(lying, last, lying.size());
    save("crafted_granule_2g.ogg", lying);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc == 5 || argc == 6) && std::string(argv[1]) == "--kit") {
    const std::string profile = argv[2];
    if ((profile != "full" && profile != "lite") ||
        !default_kits::writeKits(profile == "full" ? default_kits::Profile::Full : default_kits::Profile::Lite,
                                 argv[3], argv[4], argc == 6 ? argv[5][0] : 0)) {
      std::fprintf(stderr, "rxsample: unknown profile or kit: %s %s\n", argv[2], argv[3]);
      return 1;
    }
    return 0;
  }
  if (argc == 5 && std::string(argv[1]) == "--phrase-content") {
    const std::string profile = argv[2];
    if (profile != "full" && profile != "lite") {
      std::fprintf(stderr, "rxsample: unknown profile %s\n", argv[2]);
      return 1;
    }
    default_phrases::writePhrases(profile == "full" ? default_kits::Profile::Full : default_kits::Profile::Lite,
                                  argv[3], argv[4]);
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "--phrases") {
    outDir = argv[2];
    writePhrases();
    return 0;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: rxsample OUTPUT-FOLDER | rxsample --phrases OUTPUT-FOLDER\n"
                 "       rxsample --kit full|lite Studio|Vintage|Electro OUTPUT-FOLDER [SLOT-LETTER]\n"
                 "       rxsample --phrase-content full|lite OUTPUT-FOLDER SMF-LISTING\n");
    return 1;
  }
  outDir = argv[1];
  writeRawSources();
  writeOwnHeaders();
  writeFlac("f16_st.flac", 16, 2, true);
  writeFlac("f24_st.flac", 24, 2, true);
  writeFlac("f8_st.flac", 8, 2, true);
  writeFlac("f16_mo.flac", 16, 1, true);
  writeFlac("f16_nototal.flac", 16, 2, false);
  writePackedFlac();
  writeOgg("tone_st.ogg", 2);
  writeOgg("tone_mo.ogg", 1);
  writeOgg("tone_3ch.ogg", 3);
  writeCraftedFiles();
  return 0;
}
