// rxsample: writes the sample fixtures into a folder: raw source signals (which sox turns
// into WAV, AIFF and AIFC files), the headers sox cannot make (20- and 12-bit, chunks in
// odd places, broken headers), FLAC files through libFLAC and Ogg Vorbis through libvorbisenc.
#include "tools/content/SampleSignals.h"

#include <FLAC/stream_encoder.h>
#include <vorbis/vorbisenc.h>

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

void save(const std::string& name, const Bytes& bytes) {
  const std::string path = outDir + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())) {
    std::fprintf(stderr, "rxsample: cannot write %s\n", path.c_str());
    std::exit(1);
  }
  std::fclose(f);
}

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

// FLAC through libFLAC in frames of 4096; without seeking the STREAMINFO keeps no total.
// The encoder rewrites STREAMINFO at the end by seeking back; the writes after a seek
// overwrite in place, so the buffer keeps what followed.
struct FlacSink {
  Bytes bytes;
  std::size_t position = 0;
};

FLAC__StreamEncoderWriteStatus sinkWrite(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes,
                                         uint32_t, uint32_t, void* data) {
  auto* s = static_cast<FlacSink*>(data);
  if (s->position + bytes > s->bytes.size()) s->bytes.resize(s->position + bytes);
  std::memcpy(s->bytes.data() + s->position, buffer, bytes);
  s->position += bytes;
  return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

FLAC__StreamEncoderSeekStatus sinkSeek(const FLAC__StreamEncoder*, FLAC__uint64 offset, void* data) {
  auto* s = static_cast<FlacSink*>(data);
  if (offset > s->bytes.size()) return FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
  s->position = static_cast<std::size_t>(offset);
  return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
}

FLAC__StreamEncoderTellStatus sinkTell(const FLAC__StreamEncoder*, FLAC__uint64* offset, void* data) {
  *offset = static_cast<FlacSink*>(data)->position;
  return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

// pcmData: interleaved integer samples of `bits` bits.
void encodeFlac(const std::string& name, int bits, int channels, bool withTotal,
                const std::vector<FLAC__int32>& pcmData) {
  FLAC__StreamEncoder* enc = FLAC__stream_encoder_new();
  FLAC__stream_encoder_set_channels(enc, static_cast<uint32_t>(channels));
  FLAC__stream_encoder_set_bits_per_sample(enc, static_cast<uint32_t>(bits));
  FLAC__stream_encoder_set_sample_rate(enc, kRate);
  FLAC__stream_encoder_set_compression_level(enc, 5);
  FLAC__stream_encoder_set_blocksize(enc, 4096);
  FlacSink sink;
  const auto status = withTotal ? FLAC__stream_encoder_init_stream(enc, sinkWrite, sinkSeek, sinkTell, nullptr, &sink)
                                : FLAC__stream_encoder_init_stream(enc, sinkWrite, nullptr, nullptr, nullptr, &sink);
  if (status != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
    std::fprintf(stderr, "rxsample: FLAC encoder init failed\n");
    std::exit(1);
  }
  const auto frames = static_cast<uint32_t>(pcmData.size() / static_cast<size_t>(channels));
  if (!FLAC__stream_encoder_process_interleaved(enc, pcmData.data(), frames) ||
      !FLAC__stream_encoder_finish(enc)) {
    std::fprintf(stderr, "rxsample: FLAC encoding failed\n");
    std::exit(1);
  }
  FLAC__stream_encoder_delete(enc);
  save(name, sink.bytes);
}

void writeFlac(const std::string& name, int bits, int channels, bool withTotal) {
  std::vector<FLAC__int32> pcmData;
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
    std::vector<FLAC__int32> pcmData;
    for (int i = 0; i < 4000; ++i) {
      pcmData.push_back(static_cast<FLAC__int32>(left * 32768.0));
      pcmData.push_back(static_cast<FLAC__int32>(right * 32768.0));
    }
    encodeFlac(name, 16, 2, true, pcmData);
  };
  for (int n = 1; n <= 8; ++n) level("phrase_" + std::to_string(n) + ".flac", n / 16.0, -n / 32.0);
  level("phrase_amb.flac", 0.25, 0.25);
}

void writeOgg(const std::string& name, int channels) {
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, channels, kRate, 0.6f) != 0) {
    std::fprintf(stderr, "rxsample: vorbis encoder init failed\n");
    std::exit(1);
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 1234);
  Bytes out;
  auto putPage = [&out](const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
  };
  ogg_packet header, headerComment, headerCode;
  vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &headerComment);
  ogg_stream_packetin(&stream, &headerCode);
  ogg_page page;
  while (ogg_stream_flush(&stream, &page)) putPage(page);
  const int step = 1024;
  // Chunks of the tone, then an empty write that ends the stream.
  for (int at = 0; at < kOggFrames + step; at += step) {
    const int n = std::max(0, std::min(step, kOggFrames - at));
    if (n > 0) {
      float** buffer = vorbis_analysis_buffer(&dsp, n);
      for (int i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c) buffer[c][i] = static_cast<float>(tone(at + i, c % 2));
    }
    vorbis_analysis_wrote(&dsp, n);
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page)) putPage(page);
      }
    }
    if (n == 0) break;
  }
  while (ogg_stream_flush(&stream, &page)) putPage(page);
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  save(name, out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--phrases") {
    outDir = argv[2];
    writePhrases();
    return 0;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: rxsample OUTPUT-FOLDER | rxsample --phrases OUTPUT-FOLDER\n");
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
  return 0;
}
