#include "samplers/VorbisStream.h"

#include "engine/content/DbFileWrapper.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

struct VorbisStream::State {
  OggVorbis_File file{};
  // Source: a memory block, or a file wrapper when file is set.
  const unsigned char* data = nullptr;
  std::size_t size = 0;
  std::size_t position = 0;
  DbFileWrapper* wrapper = nullptr;
  int bitstream = 0;
  bool opened = false;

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

int memorySeek(void* source, ogg_int64_t offset, int whence) {
  auto* s = static_cast<State*>(source);
  ogg_int64_t target = 0;
  switch (whence) {
    case SEEK_SET: target = offset; break;
    case SEEK_CUR: target = static_cast<ogg_int64_t>(s->position) + offset; break;
    case SEEK_END: target = static_cast<ogg_int64_t>(s->size) + offset; break;
    default: return -1;
  }
  target = std::max<ogg_int64_t>(0, std::min<ogg_int64_t>(target, static_cast<ogg_int64_t>(s->size)));
  s->position = static_cast<std::size_t>(target);
  return 0;
}

long memoryTell(void* source) { return static_cast<long>(static_cast<State*>(source)->position); }

size_t fileRead(void* out, size_t size, size_t count, void* source) {
  const std::int64_t n = static_cast<State*>(source)->wrapper->read(out, size, count);
  return n > 0 ? static_cast<size_t>(n) : 0;
}

int fileSeek(void* source, ogg_int64_t offset, int whence) {
  return static_cast<State*>(source)->wrapper->seek(offset, whence) == 0 ? 0 : -1;
}

long fileTell(void* source) { return static_cast<long>(static_cast<State*>(source)->wrapper->tell()); }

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
      ++headers;
    }
  }
};

// Whether every logical stream that begins in the file (every link of a chain) is Vorbis
// whose three headers read. The decoder is not asked to open a chain with a link that
// fails: its failed open of such a chain loses memory. read(buffer, room) -> bytes.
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
  auto state = std::make_unique<State>();
  state->data = data;
  state->size = size;
  const ov_callbacks callbacks{memoryRead, memorySeek, noClose, memoryTell};
  if (ov_open_callbacks(state.get(), &state->file, nullptr, 0, callbacks) != 0) return false;
  state->opened = true;
  state_ = std::move(state);
  return true;
}

bool VorbisStream::openFile(DbFileWrapper& file) {
  close();
  const bool linksOpen = everyLinkOpens([&file](char* out, long room) {
    const std::int64_t n = file.read(out, 1, static_cast<std::size_t>(room));
    return n > 0 ? static_cast<long>(n) : 0L;
  });
  if (!linksOpen || file.seek(0, SEEK_SET) != 0) return false;
  auto state = std::make_unique<State>();
  state->wrapper = &file;
  // libvorbisfile reads in items of one byte, where a wrapper's byte and item counts agree.
  const ov_callbacks callbacks{fileRead, fileSeek, noClose, fileTell};
  if (ov_open_callbacks(state.get(), &state->file, nullptr, 0, callbacks) != 0) return false;
  state->opened = true;
  state_ = std::move(state);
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

std::int64_t VorbisStream::getTotalFrames() const {
  if (!state_) return -1;
  const ogg_int64_t total = ov_pcm_total(&state_->file, -1);
  return total < 0 ? -1 : static_cast<std::int64_t>(total);
}

bool VorbisStream::seekFrame(std::int64_t frame) noexcept {
  return state_ && ov_pcm_seek(&state_->file, frame) == 0;
}

std::int64_t VorbisStream::countFrames(std::int64_t limit) noexcept {
  if (!state_) return -1;
  std::int64_t frames = 0;
  int holes = 0;
  for (;;) {
    float** pcm = nullptr;
    const long got = ov_read_float(&state_->file, &pcm, 4096, &state_->bitstream);
    if (got == 0) break;
    if (got < 0) {
      if (++holes > 64) break;
      continue;
    }
    frames += got;
    if (frames > limit) return -1;
  }
  return seekFrame(0) ? frames : -1;
}

std::int64_t VorbisStream::tellFrame() noexcept { return state_ ? ov_pcm_tell(&state_->file) : 0; }

namespace {

float clipped(float v) {
  if (!(v > -1.0f)) return v != v ? 0.0f : -1.0f;  // NaN to 0
  return v < 32767.0f / 32768.0f ? v : 32767.0f / 32768.0f;
}

}  // namespace

int VorbisStream::read(float* left, float* right, int room) noexcept {
  if (!state_ || room <= 0) return 0;
  float** pcm = nullptr;
  const long got = ov_read_float(&state_->file, &pcm, room, &state_->bitstream);
  if (got <= 0) return got == 0 ? 0 : -1;
  // The link just read tells its own channel count.
  const vorbis_info* info = ov_info(&state_->file, -1);
  const int channels = info ? info->channels : 0;
  const int frames = static_cast<int>(std::min<long>(got, room));
  if (channels < 1 || !pcm) return -1;
  const float* l = pcm[0];
  const float* r = channels > 1 ? pcm[1] : pcm[0];
  for (int i = 0; i < frames; ++i) left[i] = clipped(l[i]);
  // One array for both sides (a one-channel decode) takes the first channel.
  if (right != left)
    for (int i = 0; i < frames; ++i) right[i] = clipped(r[i]);
  return frames;
}
