// rxsample: writes the sample fixtures into a folder: raw source signals (which sox turns
// into WAV, AIFF and AIFC files), the headers sox cannot make (20- and 12-bit, chunks in
// odd places, broken headers), FLAC files through libFLAC and Ogg Vorbis through libvorbisenc,
// and crafted ones made from them (lengths far past their data, damaged Ogg streams).
#include "tools/content/SampleSignals.h"

#include "tools/content/DefaultKits.h"
#include "tools/content/DefaultPhrases.h"
#include "tools/content/SampleEncoders.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
  writeOgg("tone_st.ogg", 2);
  writeOgg("tone_mo.ogg", 1);
  writeOgg("tone_3ch.ogg", 3);
  writeCraftedFiles();
  return 0;
}
