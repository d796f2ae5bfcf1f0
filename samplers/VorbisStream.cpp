#include "samplers/VorbisStream.h"

#include "engine/content/DbFileWrapper.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Bytes libvorbisfile asks the sync buffer for per read (2048 in 1.3) with room to spare,
// and the largest Ogg page (a 27-byte header, 255 lacing values, 255 segments of 255 bytes).
constexpr long kReadBytes = 4096;
constexpr long kLargestPage = 27 + 255 + 255 * 255;
// The most holes an open or a count of the frames goes past before the stream counts as ended.
constexpr int kMaxHoles = 64;

std::atomic<std::int64_t> framesDecoded{0};

long readFloat(OggVorbis_File& file, float*** pcm, int room, int* bitstream) noexcept {
  const long got = ov_read_float(&file, pcm, room, bitstream);
  if (got > 0) framesDecoded.fetch_add(got, std::memory_order_relaxed);
  return got;
}

}  // namespace

struct VorbisStream::State {
  OggVorbis_File file{};
  // Source: a memory block, or a file wrapper when wrapper is set.
  const unsigned char* data = nullptr;
  std::size_t size = 0;
  std::size_t position = 0;
  DbFileWrapper* wrapper = nullptr;
  int bitstream = 0;
  bool opened = false;
  // The decoder reported an error other than a hole: the stream ends there. Reading on
  // would use a decoder the library left half made.
  bool failed = false;
  // Frames decoded when the stream was opened that no read has taken yet: the decoder's
  // own arrays, valid until its next read.
  float** pending = nullptr;
  int pendingChannels = 0;
  int pendingFrames = 0;
  int pendingAt = 0;
  // Bytes of block store the stream's packets needed when it was decoded through.
  long blockBytes = 0;

  ~State() {
    if (opened) ov_clear(&file);
  }
};

namespace {

using State = VorbisStream::State;

size_t memoryRead(void* out, size_t size, size_t count, void* source) {
  auto* s = static_cast<State*>(source);
  if (size == 0 || s->position >= s->size) return 0;
  const std::size_t n = std::min(size * count, s->size - s->position);
  std::memcpy(out, s->data + s->position, n);
  s->position += n;
  return n / size;
}

size_t fileRead(void* out, size_t size, size_t count, void* source) {
  const std::int64_t n = static_cast<State*>(source)->wrapper->read(out, size, count);
  return n > 0 ? static_cast<size_t>(n) : 0;
}

int noClose(void*) { return 0; }

// One logical stream of the file while its three Vorbis headers are read.
struct LinkCheck {
  ogg_stream_state stream{};
  vorbis_info info{};
  vorbis_comment comment{};
  int headers = 0;
  bool failed = false;

  explicit LinkCheck(int serial) {
    ogg_stream_init(&stream, serial);
    vorbis_info_init(&info);
    vorbis_comment_init(&comment);
  }
  ~LinkCheck() {
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    ogg_stream_clear(&stream);
  }
  LinkCheck(const LinkCheck&) = delete;
  LinkCheck& operator=(const LinkCheck&) = delete;

  void take(ogg_page& page) {
    if (failed || headers >= 3 || ogg_stream_pagein(&stream, &page) != 0) return;
    ogg_packet packet;
    while (headers < 3 && ogg_stream_packetout(&stream, &packet) == 1) {
      if (vorbis_synthesis_headerin(&info, &comment, &packet) != 0) {
        failed = true;
        return;
      }
      if (++headers == 3) failed = !decoderMakes();
    }
  }

  // Whether a decoder can be made of the headers: codebooks that do not build fail here
  // (the library's decoder, failing there, leaves them half made for its next try).
  bool decoderMakes() {
    vorbis_dsp_state dsp{};
    if (vorbis_synthesis_init(&dsp, &info) != 0) return false;
    vorbis_dsp_clear(&dsp);
    return true;
  }
};

// Whether every logical stream that begins in the file (every link of a chain) is Vorbis
// whose three headers read and make a decoder. read(buffer, room) -> bytes.
template <class Read>
bool everyLinkOpens(Read read) {
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  std::vector<std::unique_ptr<LinkCheck>> links;
  bool ok = true;
  for (bool more = true; more && ok;) {
    char* buffer = ogg_sync_buffer(&sync, 65536);
    const long got = buffer ? read(buffer, 65536) : 0;
    more = got > 0;
    if (more) ogg_sync_wrote(&sync, got);
    ogg_page page;
    for (int r; ok && (r = ogg_sync_pageout(&sync, &page)) != 0;) {
      if (r < 0) continue;
      const int serial = ogg_page_serialno(&page);
      if (ogg_page_bos(&page)) {
        links.push_back(std::make_unique<LinkCheck>(serial));
        ok = links.size() <= 256;
      }
      for (auto it = links.rbegin(); it != links.rend(); ++it)
        if ((*it)->stream.serialno == serial) {
          (*it)->take(page);
          break;
        }
    }
  }
  ogg_sync_clear(&sync);
  if (links.empty()) return false;
  for (const auto& link : links) ok = ok && !link->failed && link->headers == 3;
  return ok;
}

// The decoder's block store (the public store fields of vorbis_block, allocated with
// libogg's malloc) grows while packets need more, on the thread that decodes, and a new
// decoder starts without one. This gives a fresh decoder at once the bytes the stream
// needed before, as the library does before each packet: the stores of the last packet
// freed, one store kept. Decoding the stream again then allocates nothing.
void reserveBlockStore(vorbis_block& block, long bytes) {
  for (alloc_chain* link = block.reap; link;) {
    alloc_chain* next = link->next;
    free(link->ptr);
    free(link);
    link = next;
  }
  block.reap = nullptr;
  const long want = std::max(bytes, block.localalloc + block.totaluse);
  if (want > block.localalloc) {
    void* grown = realloc(block.localstore, static_cast<std::size_t>(want));
    if (!grown) return;  // the library grows it itself
    block.localstore = grown;
    block.localalloc = want;
  }
  block.totaluse = 0;
  block.localtop = 0;
}

// The next frames: the pending ones first, then the decoder's. Frames (at most room) with
// pcm and at set to where they are, 0 at the end, -1 for a hole.
long nextFrames(State& s, float**& pcm, int& at, int& channels, int room) noexcept {
  if (s.pendingAt < s.pendingFrames) {
    pcm = s.pending;
    at = s.pendingAt;
    channels = s.pendingChannels;
    const int frames = std::min(room, s.pendingFrames - s.pendingAt);
    s.pendingAt += frames;
    return frames;
  }
  if (s.failed) return 0;
  const long got = readFloat(s.file, &pcm, room, &s.bitstream);
  if (got == OV_HOLE) return -1;
  if (got < 0) {
    s.failed = true;
    return 0;
  }
  // The link just read tells its own channel count.
  const vorbis_info* info = ov_info(&s.file, -1);
  channels = info ? info->channels : 0;
  at = 0;
  return std::min<long>(got, room);
}

}  // namespace

VorbisStream::VorbisStream() = default;
VorbisStream::~VorbisStream() = default;

bool VorbisStream::openMemory(const unsigned char* data, std::size_t size) {
  close();
  if (!data || size == 0) return false;
  std::size_t at = 0;
  if (!everyLinkOpens([data, size, &at](char* out, long room) {
        const std::size_t n = std::min(static_cast<std::size_t>(room), size - at);
        std::memcpy(out, data + at, n);
        at += n;
        return static_cast<long>(n);
      }))
    return false;
  state_ = std::make_unique<State>();
  state_->data = data;
  state_->size = size;
  if (start()) return true;
  close();
  return false;
}

bool VorbisStream::openMemoryAs(const unsigned char* data, std::size_t size, const VorbisStream& opened) {
  close();
  const State* first = opened.state_.get();
  if (!data || size == 0 || !first || !first->data || first->size != size ||
      std::memcmp(first->data, data, size) != 0)
    return false;
  state_ = std::make_unique<State>();
  state_->data = data;
  state_->size = size;
  state_->blockBytes = first->blockBytes;
  if (start()) return true;
  close();
  return false;
}

bool VorbisStream::openFile(DbFileWrapper& file) {
  close();
  const bool linksOpen = everyLinkOpens([&file](char* out, long room) {
    const std::int64_t n = file.read(out, 1, static_cast<std::size_t>(room));
    return n > 0 ? static_cast<long>(n) : 0L;
  });
  if (!linksOpen) return false;
  state_ = std::make_unique<State>();
  state_->wrapper = &file;
  if (start()) return true;
  close();
  return false;
}

// Opens the decoder over the source from its first byte. The decoder is given no seek:
// it reads the stream front to back, as it would a network stream, and never searches a
// damaged file for its pages.
bool VorbisStream::start() noexcept {
  State& s = *state_;
  if (s.opened) ov_clear(&s.file);
  s.opened = s.failed = false;
  s.pending = nullptr;
  s.pendingChannels = s.pendingFrames = s.pendingAt = 0;
  s.bitstream = 0;
  ov_callbacks callbacks{};
  if (s.wrapper) {
    if (s.wrapper->seek(0, SEEK_SET) != 0) return false;
    // libvorbisfile reads in items of one byte, where a wrapper's byte and item counts agree.
    callbacks.read_func = fileRead;
  } else {
    s.position = 0;
    callbacks.read_func = memoryRead;
  }
  callbacks.close_func = noClose;
  if (ov_open_callbacks(&s, &s.file, nullptr, 0, callbacks) != 0) return false;
  s.opened = true;
  // The first frames decode here: the decoder is made on this thread, not on the first read.
  float** pcm = nullptr;
  long got = OV_HOLE;
  for (int holes = 0; got == OV_HOLE && holes < kMaxHoles; ++holes)
    got = readFloat(s.file, &pcm, 1 << 16, &s.bitstream);
  if (got > 0) {
    const vorbis_info* info = ov_info(&s.file, -1);
    s.pending = pcm;
    s.pendingChannels = info ? info->channels : 0;
    s.pendingFrames = static_cast<int>(got);
  } else if (got != OV_HOLE) {
    s.failed = got < 0;
  }
  if (s.file.ready_state == INITSET && s.blockBytes > 0) reserveBlockStore(s.file.vb, s.blockBytes);
  // Room for the largest page, so that reading on does not grow the sync buffer.
  ogg_sync_buffer(&s.file.oy, kLargestPage + kReadBytes);
  return true;
}

void VorbisStream::close() { state_.reset(); }

int VorbisStream::getChannels() const {
  if (!state_) return 0;
  const vorbis_info* info = ov_info(&state_->file, -1);
  return info ? info->channels : 0;
}

int VorbisStream::getRate() const {
  if (!state_) return 0;
  const vorbis_info* info = ov_info(&state_->file, -1);
  return info ? static_cast<int>(info->rate) : 0;
}

std::int64_t VorbisStream::getFramesDecodedInProcess() noexcept {
  return framesDecoded.load(std::memory_order_relaxed);
}

bool VorbisStream::rewind() noexcept {
  if (!state_) return false;
  if (start()) return true;
  close();
  return false;
}

std::int64_t VorbisStream::countFrames(std::int64_t limit) noexcept {
  if (!state_) return -1;
  std::int64_t frames = 0;
  for (int holes = 0;;) {
    float** pcm = nullptr;
    int at = 0, channels = 0;
    const long got = nextFrames(*state_, pcm, at, channels, 1 << 16);
    if (got == 0) break;
    if (got < 0) {
      if (++holes > kMaxHoles) break;
      continue;
    }
    frames += got;
    if (state_->file.ready_state == INITSET)
      state_->blockBytes = std::max(state_->blockBytes, state_->file.vb.localalloc + state_->file.vb.totaluse);
    if (frames > limit) {
      frames = -1;
      break;
    }
  }
  return rewind() ? frames : -1;
}

namespace {

float clipped(float v) {
  if (!(v > -1.0f)) return v != v ? 0.0f : -1.0f;  // NaN to 0
  return v < 32767.0f / 32768.0f ? v : 32767.0f / 32768.0f;
}

}  // namespace

int VorbisStream::read(float* left, float* right, int room) noexcept {
  if (!state_ || room <= 0) return 0;
  float** pcm = nullptr;
  int at = 0, channels = 0;
  const long got = nextFrames(*state_, pcm, at, channels, room);
  if (got <= 0) return static_cast<int>(got);
  if (channels < 1 || !pcm) return -1;
  const int frames = static_cast<int>(got);
  const float* l = pcm[0] + at;
  const float* r = (channels > 1 ? pcm[1] : pcm[0]) + at;
  for (int i = 0; i < frames; ++i) left[i] = clipped(l[i]);
  // One array for both sides (a one-channel decode) takes the first channel.
  if (right != left)
    for (int i = 0; i < frames; ++i) right[i] = clipped(r[i]);
  return frames;
}
