// Sample, OggSample, FlacSample, PackedSample: one playable sample (its data, gain, balance,
// velocity table) handing frames to the voices; Ogg and FLAC decode whole at load or on
// demand, a packed FLAC sample as each voice plays it.
#pragma once

#include "samplers/DecodeBufferPool.h"
#include "samplers/DecodedSound.h"
#include "samplers/FrameWindows.h"
#include "samplers/PackedFlac.h"
#include "samplers/SampleData.h"

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Gain by velocity 0..127 (i/128 until the layer code replaces it). Samples whose tables
// hold the same values share one (a kit's layers over the same ranges, in every kit loaded):
// 512 bytes a sample otherwise.
class VelocityTable {
 public:
  using Values = std::array<float, 128>;
  VelocityTable();
  // A copy shares the values: neither changes them in place after it.
  VelocityTable(const VelocityTable& other) noexcept : values_(other.values_) { other.own_ = false; }
  VelocityTable& operator=(const VelocityTable& other) noexcept;

  float operator[](std::size_t velocity) const noexcept { return (*values_)[velocity]; }
  const Values& values() const noexcept { return *values_; }
  bool operator==(const VelocityTable& other) const { return *values_ == *other.values_; }
  bool operator==(const Values& other) const { return *values_ == other; }
  bool operator!=(const VelocityTable& other) const { return !(*this == other); }
  bool operator!=(const Values& other) const { return !(*this == other); }

  // Loading thread: the values to change, this table's own (copied first when shared).
  Values& edit();
  // Loading thread: shares the live table holding the same values, or offers this one for
  // sharing; the values do not change in place after it.
  void share();

 private:
  std::shared_ptr<Values> values_;
  mutable bool own_ = false;  // values_ is this table's alone and may change in place
};

class Sample {
 public:
  Sample(const std::string& name, float gainDb, int lowVelocity, int highVelocity, bool fromDisk);
  virtual ~Sample();
  Sample(const Sample&) = delete;
  Sample& operator=(const Sample&) = delete;

  virtual void openDecoder() {}
  virtual void closeDecoder() {}
  // Frames from position on: n frames in frames (one more where it exists, for
  // interpolation), valid until the next getFrames or releaseUser. Audio thread.
  virtual int getFrames(int position, SampleFrames& frames, int count) noexcept;
  // Frames that stay where they are while the sample lives (a read file's copies, a whole
  // decode): from frame 0, and how many getFrames hands out of them; -1 when the frames
  // are decoded on demand. getFrames(p, f, n) then gives min(n, count - p) of them from p.
  int getFixedFrames(SampleFrames& frames) const noexcept {
    frames = fixed_;
    return fixedCount_;
  }
  virtual void addUser() noexcept {}
  virtual void releaseUser() noexcept {}
  // A window of its own for a voice that starts (given back when it ends), when the sample
  // decodes for each voice; null for a sample whose frames every voice shares. Audio thread.
  virtual FrameWindow* takeWindow() noexcept { return nullptr; }
  virtual void giveWindow(FrameWindow*) noexcept {}
  // getFrames for the voice holding window: the frames are valid until its next call.
  virtual int windowFrames(FrameWindow*, int, SampleFrames&, int) noexcept { return 0; }

  // Where on-demand decoding takes its buffers (not owned; set at load). Without one an
  // on-demand sample is silent.
  void setBufferPool(DecodeBufferPool* pool) { pool_ = pool; }
  // Pool buffer frames this sample needs to decode on demand; 0 when it never does.
  virtual int onDemandFrames() const { return 0; }

  // None when the file did not load.
  SampleData* getData() const { return data_.get(); }
  bool hasData() const { return data_ && data_->isLoaded(); }
  int getFrameCount() const { return data_ ? data_->getFrames() : 0; }
  int getSampleRate() const { return data_ ? data_->getSampleRate() : 44100; }
  const std::string& getName() const { return name_; }
  int getLowVelocity() const { return lowVelocity_; }
  int getHighVelocity() const { return highVelocity_; }

  bool isAmbience() const { return ambience_; }
  void setAmbience(bool on) { ambience_ = on; }
  float getBaseGain() const { return baseGain_; }
  float getGain() const { return gain_; }
  void setGain(float gain) { gain_ = gain; }
  void setVolume(float volume) { gain_ = volume * baseGain_; }

  // b in -1..1 is stored shaped as 2b - b|b|. Frames decoded later take it; a raw
  // sample's frames are rebalanced at once from the unbalanced ones.
  static float shapeBalance(float b);
  virtual void setBalance(float b);
  float getBalance() const { return balance_; }

  VelocityTable velocityTable;

 protected:
  // With data made by the caller (null: a sample without data).
  Sample(const std::string& name, float gainDb, int lowVelocity, int highVelocity, std::unique_ptr<SampleData> data);

  // Applies the stored balance to frames just produced.
  void applyBalance(float* left, float* right, int frames) const noexcept;

  std::unique_ptr<SampleData> data_;
  DecodeBufferPool* pool_ = nullptr;
  float balance_ = 0.0f;
  SampleFrames fixed_;
  int fixedCount_ = -1;

 private:
  void rebalanceRaw();

  std::string name_;
  short lowVelocity_;
  short highVelocity_;
  bool ambience_ = false;
  float baseGain_;
  float gain_;
  // Balanced copies of a raw file's frames, made at load so a balance change never allocates.
  std::unique_ptr<float[]> leftCopy_;
  std::unique_ptr<float[]> rightCopy_;
};

// Decoded buffers of an on-demand sample, shared by its voices, or its whole decode
// (shared with every sample of the same archive entry and balance).
//
// An Ogg sample's buffer is parked when its last voice ends: the next voice goes on from
// what was decoded, or the loading thread takes the buffer back and rewinds the stream
// (reclaimParked), so no seek runs on the audio thread.
class OnDemandSample : public Sample {
 public:
  // shared: a decode of the same entry to adopt instead of reading the file.
  OnDemandSample(const std::string& name, float gainDb, int lowVelocity, int highVelocity, bool fromDisk,
                 std::shared_ptr<const DecodedSound> shared);
  ~OnDemandSample() override;

  void addUser() noexcept override;
  void releaseUser() noexcept override;
  int getFrames(int position, SampleFrames& frames, int count) noexcept override;
  int onDemandFrames() const override;
  int getUsers() const noexcept { return users_; }
  bool isDecodedWhole() const { return decodedWhole_; }
  int getDecoded() const noexcept { return decoded_; }
  bool isParked() const noexcept { return share_.load(std::memory_order_acquire) == kParked; }
  // Loading thread, also while voices play: gives a parked buffer back and rewinds.
  void reclaimParked() noexcept;
  const DecodedSound* getWhole() const { return whole_.get(); }

  // The key under which an archive entry's whole decode is shared; empty for disk files.
  static std::string shareKey(bool fromDisk, const std::string& name, float shapedBalance);
  // Loading thread: decodes archive FLAC entries whole (name, balance as for FlacSample)
  // on worker threads, so that samples made after adopt the shared decodes; an entry
  // listed more than once is decoded once. Archive Ogg entries are read and opened there
  // as often as listed, less those an earlier batch opened that no sample took yet, each
  // taken by one Ogg sample made after. The caller holds what it answers until then;
  // what no sample took goes with it. With a batch (lent), the decodes are ones that go
  // together (a style's phrases): their frames are cut from its chunks.
  static std::vector<std::unique_ptr<Sample>> decodeAhead(
      const std::vector<std::pair<std::string, float>>& entries, FrameBatch* batch = nullptr);
  // The whole decodes of archive entries (name, balance as for FlacSample) alive now, for
  // the caller to hold while the samples holding them go and others take them up.
  static std::vector<std::shared_ptr<const DecodedSound>> holdDecoded(
      const std::vector<std::pair<std::string, float>>& entries);

 protected:
  // Decodes the next piece at frame decoded_ (room frames): frames written, 0 at the end.
  virtual int decodeNext(float* left, float* right, int room) noexcept = 0;
  virtual void rewind() noexcept = 0;
  // Frames of room a whole decode needs beyond the stream's length.
  virtual int spareFrames() const = 0;
  // The most frames one decodeNext may give.
  virtual int maxStep() const = 0;
  // Whether decodeNextShort gives this stream's frames as the 16-bit values of the floats
  // decodeNext gives; when so, a whole decode without balance is made of those.
  virtual bool decodesShort() const { return false; }
  virtual int decodeNextShort(std::int16_t*, std::int16_t*, int) noexcept { return 0; }
  // Whether the rewind after the last voice waits for the loading thread.
  virtual bool rewindsAtIdle() const { return false; }
  // Loading thread: decodes the whole stream (bounded) and shares it under key (none when
  // empty). False when it cannot be held: the caller refuses the sample.
  bool decodeWhole(const std::string& key);
  // Gives the on-demand buffer back and forgets what was decoded.
  void dropBuffer() noexcept;

 private:
  enum : int { kFree, kBusy, kParked, kReclaiming };

  void adoptWhole(std::shared_ptr<const DecodedSound> sound);

  std::shared_ptr<const DecodedSound> whole_;
  DecodeBuffer* buffer_ = nullptr;
  const float* left_ = nullptr;
  const float* right_ = nullptr;
  int capacity_ = 0;
  int decoded_ = 0;
  int users_ = 0;
  bool ended_ = false;
  bool decodedWhole_ = false;
  // Who may touch the buffer and the stream: kFree and kBusy the audio thread, kParked
  // either thread after taking it, kReclaiming the loading thread.
  std::atomic<int> share_{kFree};
};

class OggSample : public OnDemandSample {
 public:
  // The stream information is read here; with decodeNow the whole sound is decoded.
  OggSample(bool fromDisk, const std::string& name, float gainDb, int lowVelocity, int highVelocity,
            bool decodeNow = false);

  void openDecoder() override;
  void closeDecoder() override;

 protected:
  int decodeNext(float* left, float* right, int room) noexcept override;
  void rewind() noexcept override;
  int spareFrames() const override { return 1100; }
  int maxStep() const override { return SampleData::kOggChunkFrames; }
  bool rewindsAtIdle() const override { return true; }
};

class FlacSample : public OnDemandSample {
 public:
  // The decoder is made ready here; with decodeNow the whole sound is decoded and the
  // compressed bytes go. balance as for setBalance.
  FlacSample(bool fromDisk, const std::string& name, float gainDb, int lowVelocity, int highVelocity,
             bool decodeNow, float balance);

 protected:
  int decodeNext(float* left, float* right, int room) noexcept override;
  bool decodesShort() const override;
  int decodeNextShort(std::int16_t* left, std::int16_t* right, int room) noexcept override;
  void rewind() noexcept override;
  int spareFrames() const override { return 1; }
  int maxStep() const override { return 65535; }  // FLAC's largest block
};

// An archive FLAC entry held as its compressed bytes, shared with every packed sample of
// the entry; each voice decodes what it plays into a window of the pool (set at load).
// Frames read back as the 16-bit values a whole decode holds. Without a pool, or with none
// free when a voice starts, that voice is silent.
class PackedSample : public Sample {
 public:
  PackedSample(const std::string& name, float gainDb, int lowVelocity, int highVelocity,
               std::shared_ptr<const PackedFlac> packed);

  // The live packed form of an archive entry, or null.
  static std::shared_ptr<const PackedFlac> findShared(const std::string& name);
  // Loading thread: packs the archive FLAC entries named (each once, on worker threads),
  // so that samples made after take the packed forms; the caller holds what it answers
  // until then. An entry that does not pack is left to decode whole. With a batch (lent),
  // the bytes of entries that go together are cut from its chunks.
  static std::vector<std::shared_ptr<const PackedFlac>> packAhead(const std::vector<std::string>& names,
                                                                  FrameBatch* batch = nullptr);
  // The packed forms of archive entries alive now, for the caller to hold while the samples
  // holding them go and others take them up.
  static std::vector<std::shared_ptr<const PackedFlac>> holdPacked(const std::vector<std::string>& names);

  void setWindowPool(FrameWindowPool* pool) { windows_ = pool; }
  // Frames a window needs for this sample: its largest block and a block's reach.
  int windowFramesNeeded() const;
  const PackedFlac& getPacked() const { return *packed_; }

  FrameWindow* takeWindow() noexcept override;
  void giveWindow(FrameWindow* window) noexcept override;
  int windowFrames(FrameWindow* window, int position, SampleFrames& frames, int count) noexcept override;

 private:
  std::shared_ptr<const PackedFlac> packed_;
  FrameWindowPool* windows_ = nullptr;
};

// What loadAhead made, for the caller to hold until the samples made after take it.
struct LoadedAhead {
  std::vector<std::unique_ptr<Sample>> samples;
  std::vector<std::shared_ptr<const PackedFlac>> packed;
};

// Loading thread: OnDemandSample::decodeAhead of entries (frames cut from entryBatch) and
// PackedSample::packAhead of phrases (bytes cut from phraseBatch; the batches lent, either
// may be null) in one pass over the worker threads.
LoadedAhead loadAhead(const std::vector<std::pair<std::string, float>>& entries, FrameBatch* entryBatch,
                      const std::vector<std::string>& phrases, FrameBatch* phraseBatch);
