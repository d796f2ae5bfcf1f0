/*
 * Encodes PCM held in memory into complete FLAC or Ogg Vorbis files, also in memory, and writes
 * byte buffers to disk. For FLAC, libFLAC drives the work and hands its output to callbacks that
 * share one sink through the client data pointer. For Vorbis, the code itself moves samples
 * through analysis into blocks, packets and then pages, which are appended to the result. The
 * failures it checks for print a message and end the process, so callers receive no error value.
 */
#include "tools/content/SampleEncoders.h"

#include <FLAC/stream_encoder.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sample_encoders {

namespace {

[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "content tool: %s\n", what);
  std::exit(1);
}

// The encoder rewrites STREAMINFO at the end by seeking back; the writes after a seek
// overwrite in place, so the buffer keeps what followed.
struct FlacSink {
  Bytes bytes;
  // Where the next write lands; after a seek back it lies below bytes.size().
  std::size_t position = 0;
};

FLAC__StreamEncoderWriteStatus sinkWrite(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes,
                                         uint32_t, uint32_t, void* data) {
  auto* s = static_cast<FlacSink*>(data);
  // Grows only when a write passes the end: with 1000 bytes held and position 8, a 34-byte write
  // ends at 42 and the size stays 1000.
  if (s->position + bytes > s->bytes.size()) s->bytes.resize(s->position + bytes);
  std::memcpy(s->bytes.data() + s->position, buffer, bytes);
  s->position += bytes;
  return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

FLAC__StreamEncoderSeekStatus sinkSeek(const FLAC__StreamEncoder*, FLAC__uint64 offset, void* data) {
  auto* s = static_cast<FlacSink*>(data);
  // Seeking exactly to the end is allowed; going further would leave a gap of bytes that were
  // never written.
  if (offset > s->bytes.size()) return FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
  s->position = static_cast<std::size_t>(offset);
  return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
}

FLAC__StreamEncoderTellStatus sinkTell(const FLAC__StreamEncoder*, FLAC__uint64* offset, void* data) {
  *offset = static_cast<FlacSink*>(data)->position;
  return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

}  // namespace

Bytes encodeFlac(int rate, int bits, int channels, bool withTotal, const std::vector<std::int32_t>& pcm,
                 const FlacOptions& options) {
  FLAC__StreamEncoder* enc = FLAC__stream_encoder_new();
  FLAC__stream_encoder_set_channels(enc, static_cast<uint32_t>(channels));
  FLAC__stream_encoder_set_bits_per_sample(enc, static_cast<uint32_t>(bits));
  FLAC__stream_encoder_set_sample_rate(enc, static_cast<uint32_t>(rate));
  // The level presets several settings, the LPC order and exhaustive search among them, so it has
  // to come before the overrides below.
  FLAC__stream_encoder_set_compression_level(enc, static_cast<uint32_t>(options.level));
  FLAC__stream_encoder_set_blocksize(enc, static_cast<uint32_t>(options.blockSize));
  // The streamable subset holds blocks of at most 4608 frames and LPC orders of at most 12.
  if (options.maxLpcOrder > 12 || options.blockSize > 4608)
    FLAC__stream_encoder_set_streamable_subset(enc, false);
  if (options.maxLpcOrder > 12) FLAC__stream_encoder_set_do_exhaustive_model_search(enc, true);
  if (options.maxLpcOrder > 0)
    FLAC__stream_encoder_set_max_lpc_order(enc, static_cast<uint32_t>(options.maxLpcOrder));
  FlacSink sink;
  // Without seek and tell callbacks libFLAC cannot return to STREAMINFO, so the total there stays
  // 0, which means unknown.
  const auto status =
      withTotal ? FLAC__stream_encoder_init_stream(enc, sinkWrite, sinkSeek, sinkTell, nullptr, &sink)
                : FLAC__stream_encoder_init_stream(enc, sinkWrite, nullptr, nullptr, nullptr, &sink);
  if (status != FLAC__STREAM_ENCODER_INIT_STATUS_OK) die("FLAC encoder init failed");
  // Counts samples per channel, so channels must not be 0; 7 values in stereo give 3 frames and
  // the last value is left out.
  const auto frames = static_cast<uint32_t>(pcm.size() / static_cast<size_t>(channels));
  // Finishing flushes the last partial block and updates STREAMINFO, so the sink is complete only
  // after it.
  if (!FLAC__stream_encoder_process_interleaved(enc, pcm.data(), frames) || !FLAC__stream_encoder_finish(enc))
    die("FLAC encoding failed");
  FLAC__stream_encoder_delete(enc);
  return sink.bytes;
}

Bytes encodeOgg(int rate, const std::vector<std::vector<float>>& planar, float quality) {
  const int channels = static_cast<int>(planar.size());
  // The first channel sets the length for all; the others must hold at least as many samples.
  const int total = channels ? static_cast<int>(planar[0].size()) : 0;
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) die("vorbis encoder init failed");
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 1234);
  Bytes out;
  // A page points into the stream's own buffers, which later calls reuse, so its bytes are copied
  // at once.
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
  // Chunks of the signal, then an empty write that ends the stream.
  for (int at = 0; at < total + step; at += step) {
    // A total of 2500 gives 1024, 1024, 452 and then 0; the loop bound of total + step guarantees
    // that last pass, even for an empty signal.
    const int n = std::max(0, std::min(step, total - at));
    if (n > 0) {
      float** buffer = vorbis_analysis_buffer(&dsp, n);
      for (int c = 0; c < channels; ++c)
        std::memcpy(buffer[c], planar[static_cast<size_t>(c)].data() + at,
                    sizeof(float) * static_cast<size_t>(n));
    }
    vorbis_analysis_wrote(&dsp, n);
    // The library buffers input until a block is full, so one chunk may yield no block or several.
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
  // Teardown runs opposite to setup, because the block and the analysis state refer to info.
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}

void saveFile(const char* tool, const std::string& path, const Bytes& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  // A failed open and a short write both leave ok false; empty input skips fwrite and still
  // creates the file.
  const bool ok = f && (bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
  // Closing flushes buffered bytes, so a full disk may show up only here.
  if (f && std::fclose(f) != 0) {
    std::fprintf(stderr, "%s: cannot write %s\n", tool, path.c_str());
    std::exit(1);
  }
  if (!ok) {
    std::fprintf(stderr, "%s: cannot write %s\n", tool, path.c_str());
    std::exit(1);
  }
}

}  // namespace sample_encoders
