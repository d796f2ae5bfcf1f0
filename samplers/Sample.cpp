#include "samplers/Sample.h"

#include "engine/content/DbFileWrapper.h"
#include "engine/content/DiskImage.h"
#include "engine/kernel/Blocks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace {

bool isOggName(const std::string& name) { return name.find(".ogg") != std::string::npos; }

// An archive Ogg entry read and opened ahead (an open decodes the stream through once,
// unless it takes over what an open of the same entry found: like), until an Ogg sample
// made after takes its data or the batch that made it goes.
class OpenedAhead : public Sample {
 public:
  OpenedAhead(const std::string& name, const SampleData* like);
  ~OpenedAhead() override;
  std::unique_ptr<SampleData> takeData() { return std::move(data_); }
};

// The opened entries not taken yet, by name; each is taken once.
class OpenedTable {
 public:
  static OpenedTable& instance() {
    static OpenedTable table;
    return table;
  }
  void add(const std::string& name, OpenedAhead* opened) {
    const std::lock_guard<std::mutex> guard(lock_);
    table_.emplace(name, opened);
  }
  void remove(const std::string& name, OpenedAhead* opened) {
    const std::lock_guard<std::mutex> guard(lock_);
    const auto [from, to] = table_.equal_range(name);
    for (auto it = from; it != to; ++it)
      if (it->second == opened) {
        table_.erase(it);
        return;
      }
  }
  // Opened entries of name not taken yet.
  int waiting(const std::string& name) {
    const std::lock_guard<std::mutex> guard(lock_);
    return static_cast<int>(table_.count(name));
  }
  std::unique_ptr<SampleData> take(const std::string& name) {
    const std::lock_guard<std::mutex> guard(lock_);
    const auto it = table_.find(name);
    if (it == table_.end()) return nullptr;
    OpenedAhead* opened = it->second;
    table_.erase(it);
    return opened->takeData();
  }

 private:
  std::mutex lock_;
  std::multimap<std::string, OpenedAhead*> table_;
};

std::unique_ptr<SampleData> openedOgg(const std::string& name, const SampleData* like) {
  auto data = std::make_unique<SampleData>(name, false);
  if (!data->isLoaded() || data->getCompressedSize() == 0) return nullptr;
  if (!(like ? data->openOggAs(*like) : data->openOgg())) return nullptr;
  return data;
}

OpenedAhead::OpenedAhead(const std::string& name, const SampleData* like)
    : Sample(name, 0.0f, 0, 127, openedOgg(name, like)) {
  if (data_) OpenedTable::instance().add(getName(), this);
}

OpenedAhead::~OpenedAhead() {
  if (data_) OpenedTable::instance().remove(getName(), this);
}

// The data of an on-demand sample: read from its file, taken from an entry opened ahead,
// or told by a shared decode.
std::unique_ptr<SampleData> dataFor(const std::string& name, bool fromDisk, const DecodedSound* shared) {
  if (!shared && !fromDisk && isOggName(name))
    if (auto opened = OpenedTable::instance().take(name)) return opened;
  if (!shared) return std::make_unique<SampleData>(name, fromDisk);
  auto data = std::make_unique<SampleData>(name, nullptr);
  data->describe(shared->sampleRate, shared->channels, shared->frames);
  return data;
}

std::shared_ptr<const DecodedSound> findShared(bool fromDisk, const std::string& name, float shapedBalance) {
  const std::string key = OnDemandSample::shareKey(fromDisk, name, shapedBalance);
  return key.empty() ? nullptr : SharedDecodes::instance().find(key);
}

// The packed form of an archive FLAC entry, shared; null when it does not pack.
std::shared_ptr<const PackedFlac> packEntry(const std::string& name);

// Runs job(0..jobs-1) on up to eight threads, this one among them, each job once; every
// thread lets each entry's compressed bytes go after its job. Jobs 0..lane-1 (jobs that
// allocate much, kept from fighting over the heap with each other) this thread takes
// first, in turn; the other threads take them only when the rest are all taken.
void onWorkers(std::size_t jobs, const std::function<void(std::size_t)>& job, std::size_t lane = 0) {
  lane = std::min(lane, jobs);
  std::atomic<std::size_t> nextInLane{0};
  std::atomic<std::size_t> next{lane};
  auto run = [&job](std::atomic<std::size_t>& from, std::size_t end) {
    for (std::size_t j; (j = from.fetch_add(1)) < end;) job(j);
  };
  auto work = [&](bool laneFirst) {
    const content_block::Reuse reuse;
    if (laneFirst) run(nextInLane, lane);
    run(next, jobs);
    run(nextInLane, lane);
  };
  const unsigned cores = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  const std::size_t helpers = jobs == 0 ? 0 : std::min<std::size_t>(cores, jobs) - 1;
  // The system's own threads: a library's load leaves no thread record behind. The helpers
  // the system does not make leave their jobs to this one.
  auto helper = [](void* w) { (*static_cast<decltype(work)*>(w))(false); };
  const platform::HelperThreads threads(helpers, helper, &work);
  work(true);
}

// Orders [first, last) by the size of the archive entry named by name(item), largest first
// (an entry the archives lack last): the longest jobs start first, so the threads end
// together.
template <class It, class Name>
void largestFirst(It first, It last, Name name) {
  std::string ignored;
  const DiskImageStore& store = DiskImageStore::instance(ignored);
  using Item = typename std::iterator_traits<It>::value_type;
  std::vector<std::pair<std::int64_t, Item>> sized;
  sized.reserve(static_cast<std::size_t>(last - first));
  for (It it = first; it != last; ++it) sized.emplace_back(store.entrySize(name(*it)), std::move(*it));
  std::stable_sort(sized.begin(), sized.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (auto& entry : sized) *first++ = std::move(entry.second);
}

}  // namespace

namespace {

// False when a whole read file holds NaN or an infinity.
bool framesAreFinite(const SampleData& data) {
  const auto frames = static_cast<std::size_t>(std::max(0, data.getFrames()));
  for (const float* side : {data.getLeft(), data.getRight()})
    if (side && !sample_limits::allFinite(side, frames)) return false;
  return true;
}

}  // namespace

// VelocityTable

namespace {

// The tables offered for sharing, by their values, held weakly; a lock guards them.
struct SharedVelocityTables {
  std::mutex lock;
  std::map<VelocityTable::Values, std::weak_ptr<VelocityTable::Values>> live;
  int storesSinceSweep = 0;
};

SharedVelocityTables& sharedVelocityTables() {
  static SharedVelocityTables tables;
  return tables;
}

}  // namespace

VelocityTable::VelocityTable() {
  static const std::shared_ptr<Values> linear = [] {
    auto values = std::make_shared<Values>();
    for (int i = 0; i < 128; ++i) (*values)[static_cast<std::size_t>(i)] = i / 128.0f;
    return values;
  }();
  values_ = linear;
}

VelocityTable& VelocityTable::operator=(const VelocityTable& other) noexcept {
  values_ = other.values_;
  own_ = other.own_ = false;
  return *this;
}

VelocityTable::Values& VelocityTable::edit() {
  if (!own_) {
    values_ = std::make_shared<Values>(*values_);
    own_ = true;
  }
  return *values_;
}

void VelocityTable::share() {
  if (!own_) return;
  SharedVelocityTables& tables = sharedVelocityTables();
  const std::lock_guard<std::mutex> hold(tables.lock);
  if (++tables.storesSinceSweep >= 256) {
    tables.storesSinceSweep = 0;
    for (auto it = tables.live.begin(); it != tables.live.end();)
      it = it->second.expired() ? tables.live.erase(it) : std::next(it);
  }
  std::weak_ptr<Values>& slot = tables.live[*values_];
  if (auto live = slot.lock())
    values_ = std::move(live);
  else
    slot = values_;
  own_ = false;
}

// Sample

Sample::Sample(const std::string& name, float gainDb, int lowVelocity, int highVelocity, bool fromDisk)
    : Sample(name, gainDb, lowVelocity, highVelocity, std::make_unique<SampleData>(name, fromDisk)) {}

Sample::Sample(const std::string& name, float gainDb, int lowVelocity, int highVelocity, std::unique_ptr<SampleData> data)
    : data_(std::move(data)),
      name_(name),
      lowVelocity_(static_cast<short>(lowVelocity)),
      highVelocity_(static_cast<short>(highVelocity)),
      baseGain_(std::pow(10.0f, gainDb / 20.0f)),
      gain_(baseGain_) {
  if (data_ && (!data_->isLoaded() || !framesAreFinite(*data_))) data_.reset();
  if (data_ && data_->getLeft()) {
    const auto frames = static_cast<std::size_t>(data_->getFrames()) + 1;
    leftCopy_ = std::make_unique<float[]>(frames);
    rightCopy_ = std::make_unique<float[]>(frames);
    rebalanceRaw();
    fixed_.left = leftCopy_.get();
    fixed_.right = rightCopy_.get();
    fixedCount_ = data_->getFrames();
  }
}

Sample::~Sample() = default;

float Sample::shapeBalance(float b) {
  b = std::max(-1.0f, std::min(1.0f, b));
  return 2.0f * b - b * std::fabs(b);
}

void Sample::setBalance(float b) {
  balance_ = shapeBalance(b);
  rebalanceRaw();
}

void Sample::rebalanceRaw() {
  if (!leftCopy_ || !data_) return;
  const auto frames = static_cast<std::size_t>(data_->getFrames());
  std::memcpy(leftCopy_.get(), data_->getLeft(), frames * sizeof(float));
  std::memcpy(rightCopy_.get(), data_->getRight(), frames * sizeof(float));
  applyBalance(leftCopy_.get(), rightCopy_.get(), static_cast<int>(frames));
}

void Sample::applyBalance(float* left, float* right, int frames) const noexcept {
  if (balance_ < 0.0f) {
    const float g = 1.0f + balance_;
    for (int i = 0; i < frames; ++i) right[i] *= g;
  } else if (balance_ > 0.0f) {
    const float g = 1.0f - balance_;
    for (int i = 0; i < frames; ++i) left[i] *= g;
  }
}

int Sample::getFrames(int position, SampleFrames& frames, int count) noexcept {
  if (!leftCopy_ || position < 0) return 0;
  const int n = std::min(count, getFrameCount() - position);
  if (n <= 0) return 0;
  frames = SampleFrames{};
  frames.left = leftCopy_.get() + position;
  frames.right = rightCopy_.get() + position;
  return n;
}

OnDemandSample::OnDemandSample(const std::string& name, float gainDb, int lowVelocity, int highVelocity,
                               bool fromDisk, std::shared_ptr<const DecodedSound> shared)
    : Sample(name, gainDb, lowVelocity, highVelocity, dataFor(name, fromDisk, shared.get())) {
  if (shared && data_) adoptWhole(std::move(shared));
}

OnDemandSample::~OnDemandSample() { dropBuffer(); }

std::string OnDemandSample::shareKey(bool fromDisk, const std::string& name, float shapedBalance) {
  if (fromDisk) return {};
  char balance[32];
  std::snprintf(balance, sizeof balance, "|%a", static_cast<double>(shapedBalance));
  return name + balance;
}

std::vector<std::unique_ptr<Sample>> OnDemandSample::decodeAhead(
    const std::vector<std::pair<std::string, float>>& entries, FrameBatch* batch) {
  return loadAhead(entries, batch, {}, nullptr).samples;
}

LoadedAhead loadAhead(const std::vector<std::pair<std::string, float>>& entries, FrameBatch* entryBatch,
                      const std::vector<std::string>& phrases, FrameBatch* phraseBatch) {
  // Only FLAC not decoded yet is worth a thread, each entry once; an Ogg entry is opened
  // as often as it is listed, since every Ogg sample holds its own stream, less the
  // streams opened by an earlier batch that still wait for their samples.
  std::vector<std::pair<std::string, float>> missing;
  std::unordered_set<std::string> keys;
  std::unordered_map<std::string, int> oggWaiting;
  for (const auto& [name, balance] : entries) {
    const float shaped = Sample::shapeBalance(balance);
    if (isOggName(name)) {
      const auto [waiting, first] = oggWaiting.try_emplace(name, 0);
      if (first) waiting->second = OpenedTable::instance().waiting(name);
      if (waiting->second > 0) {
        --waiting->second;
        continue;
      }
      missing.emplace_back(name, balance);
    } else if (name.find(".flac") != std::string::npos &&
               keys.insert(OnDemandSample::shareKey(false, name, shaped)).second && !findShared(false, name, shaped)) {
      missing.emplace_back(name, balance);
    }
  }
  // One decode per FLAC entry and per Ogg entry however often listed: its first stream is
  // decoded through, the others open over the same bytes taking that one's length.
  std::vector<std::vector<std::size_t>> decodes;
  std::unordered_map<std::string, std::size_t> oggDecode;
  for (std::size_t i = 0; i < missing.size(); ++i) {
    const std::string& name = missing[i].first;
    if (isOggName(name)) {
      const auto [decode, first] = oggDecode.try_emplace(name, decodes.size());
      if (!first) {
        decodes[decode->second].push_back(i);
        continue;
      }
    }
    decodes.push_back({i});
  }
  // Phrases packed already are held; the others are packed, each once.
  LoadedAhead loaded;
  std::vector<std::string> packs;
  std::unordered_set<std::string> seen;
  for (const std::string& name : phrases) {
    if (name.find(".flac") == std::string::npos || !seen.insert(name).second) continue;
    if (auto live = PackedSample::findShared(name)) loaded.packed.push_back(std::move(live));
    else packs.push_back(name);
  }

  // Opening an Ogg stream makes many small allocations (its codebooks): those jobs run on
  // one thread; the FLAC decodes and the packs, largest first, on all.
  struct Job {
    std::size_t index;
    bool pack;
  };
  std::vector<Job> jobs;
  for (std::size_t d = 0; d < decodes.size(); ++d)
    if (isOggName(missing[decodes[d].front()].first)) jobs.push_back({d, false});
  const std::size_t oggJobs = jobs.size();
  for (std::size_t d = 0; d < decodes.size(); ++d)
    if (!isOggName(missing[decodes[d].front()].first)) jobs.push_back({d, false});
  for (std::size_t p = 0; p < packs.size(); ++p) jobs.push_back({p, true});
  largestFirst(jobs.begin() + static_cast<std::ptrdiff_t>(oggJobs), jobs.end(),
               [&](const Job& job) -> const std::string& {
                 return job.pack ? packs[job.index] : missing[decodes[job.index].front()].first;
               });

  std::vector<std::unique_ptr<Sample>> held(missing.size());
  std::vector<std::shared_ptr<const PackedFlac>> made(packs.size());
  onWorkers(jobs.size(), [&](std::size_t j) {
    const Job& job = jobs[j];
    if (job.pack) {
      const FrameBatch::Use use(phraseBatch);
      made[job.index] = packEntry(packs[job.index]);
      return;
    }
    const FrameBatch::Use use(entryBatch);
    const std::vector<std::size_t>& decode = decodes[job.index];
    const std::size_t first = decode.front();
    for (const std::size_t i : decode) {
      const auto& [name, balance] = missing[i];
      try {
        if (isOggName(name))
          held[i] = std::make_unique<OpenedAhead>(name, i != first && held[first] ? held[first]->getData() : nullptr);
        else
          held[i] = std::make_unique<FlacSample>(false, name, 0.0f, 0, 127, true, balance);
      } catch (...) {
        held[i].reset();  // the sample made later decodes (or refuses) it itself
      }
    }
  }, oggJobs);
  loaded.samples = std::move(held);
  for (auto& packed : made)
    if (packed) loaded.packed.push_back(std::move(packed));
  return loaded;
}

std::vector<std::shared_ptr<const DecodedSound>> OnDemandSample::holdDecoded(
    const std::vector<std::pair<std::string, float>>& entries) {
  std::vector<std::shared_ptr<const DecodedSound>> held;
  for (const auto& [name, balance] : entries)
    if (auto decoded = findShared(false, name, shapeBalance(balance))) held.push_back(std::move(decoded));
  return held;
}

void OnDemandSample::addUser() noexcept { ++users_; }

void OnDemandSample::releaseUser() noexcept {
  if (users_ > 0) --users_;
  if (users_ != 0 || decodedWhole_) return;
  if (!rewindsAtIdle()) {
    dropBuffer();
    rewind();
  } else if (buffer_) {
    share_.store(kParked, std::memory_order_release);
  }
}

void OnDemandSample::dropBuffer() noexcept {
  if (buffer_ && pool_) pool_->release(buffer_);
  buffer_ = nullptr;
  if (!decodedWhole_) {
    left_ = right_ = nullptr;
    capacity_ = decoded_ = 0;
    ended_ = false;
  }
  share_.store(kFree, std::memory_order_release);
}

void OnDemandSample::reclaimParked() noexcept {
  int expected = kParked;
  if (!share_.compare_exchange_strong(expected, kReclaiming, std::memory_order_acq_rel)) return;
  rewind();
  dropBuffer();
}

int OnDemandSample::onDemandFrames() const {
  if (decodedWhole_ || !data_) return 0;
  return data_->getFrames() + spareFrames();
}

int OnDemandSample::getFrames(int position, SampleFrames& frames, int count) noexcept {
  if (!data_ || position < 0) return 0;
  if (!decodedWhole_) {
    int state = share_.load(std::memory_order_acquire);
    if (state == kReclaiming) return 0;
    if (state == kParked && !share_.compare_exchange_strong(state, kBusy, std::memory_order_acq_rel)) return 0;
    if (!left_) {
      // Buffers are taken when a voice starts at the beginning.
      if (position != 0 || !pool_ || data_->getFrames() <= 0) return 0;
      buffer_ = pool_->acquire(onDemandFrames());
      if (!buffer_) return 0;
      share_.store(kBusy, std::memory_order_relaxed);
      left_ = buffer_->left;
      right_ = buffer_->right;
      capacity_ = buffer_->capacity;
      decoded_ = 0;
      ended_ = false;
    }
    const long long wanted = static_cast<long long>(position) + count;
    while (!ended_ && decoded_ < wanted) {
      float* l = buffer_->left + decoded_;
      float* r = buffer_->right + decoded_;
      const int n = decodeNext(l, r, capacity_ - decoded_);
      if (n <= 0) {
        ended_ = true;
        break;
      }
      applyBalance(l, r, n);
      decoded_ += n;
    }
  }
  const int n = static_cast<int>(std::min<long long>(count, static_cast<long long>(decoded_) - position));
  if (n <= 0) return 0;
  if (decodedWhole_) {
    frames = whole_->framesAt(position);
  } else {
    frames = SampleFrames{};
    frames.left = left_ + position;
    frames.right = right_ + position;
  }
  return n;
}

void OnDemandSample::adoptWhole(std::shared_ptr<const DecodedSound> sound) {
  whole_ = std::move(sound);
  left_ = right_ = nullptr;  // the frames come from whole_
  capacity_ = whole_->capacity;
  decoded_ = whole_->frames;
  ended_ = true;
  decodedWhole_ = true;
  fixed_ = whole_->framesAt(0);
  fixedCount_ = data_ ? decoded_ : 0;  // getFrames hands out nothing without data
}

bool OnDemandSample::decodeWhole(const std::string& key) {
  dropBuffer();
  if (!data_) return false;
  rewind();
  // One channel without balance gives the same frames on both sides: held once.
  const bool oneSide = data_->getChannels() == 1 && balance_ == 0.0f;
  std::shared_ptr<DecodedSound> sound;
  if (balance_ == 0.0f && decodesShort()) {
    sound = decodeBoundedShort(
        data_->getFrames(), spareFrames(), maxStep(),
        [this](std::int16_t* left, std::int16_t* right, int room) { return decodeNextShort(left, right, room); },
        oneSide);
  } else {
    sound = decodeBounded(
        data_->getFrames(), spareFrames(), maxStep(),
        [this](float* left, float* right, int room) {
          const int n = decodeNext(left, right, room);
          if (n > 0) applyBalance(left, right, std::min(n, room));
          return n;
        },
        oneSide);
    if (sound) packWhenShort(*sound);
  }
  if (!sound) return false;
  sound->sampleRate = data_->getSampleRate();
  sound->channels = data_->getChannels();
  data_->setFrames(sound->frames);
  adoptWhole(key.empty() ? std::move(sound) : SharedDecodes::instance().store(key, std::move(sound)));
  data_->setFrames(whole_->frames);
  data_->dropCompressed();
  return true;
}

OggSample::OggSample(bool fromDisk, const std::string& name, float gainDb, int lowVelocity, int highVelocity,
                     bool decodeNow)
    : OnDemandSample(name, gainDb, lowVelocity, highVelocity, fromDisk,
                     decodeNow ? findShared(fromDisk, name, 0.0f) : nullptr) {
  if (isDecodedWhole()) return;
  if (data_ && data_->getCompressedSize() > 0 && !data_->openOgg()) data_.reset();
  if (data_ && decodeNow && !decodeWhole(shareKey(fromDisk, name, 0.0f))) data_.reset();
}

void OggSample::openDecoder() {
  if (data_ && !isDecodedWhole()) data_->openOgg();
}

void OggSample::closeDecoder() {
  if (!data_ || isDecodedWhole()) return;
  dropBuffer();
  data_->closeOgg();
}

int OggSample::decodeNext(float* left, float* right, int room) noexcept {
  return data_->decodeOggChunk(left, right, room);
}

void OggSample::rewind() noexcept {
  if (data_) data_->rewindOgg();
}

FlacSample::FlacSample(bool fromDisk, const std::string& name, float gainDb, int lowVelocity, int highVelocity,
                       bool decodeNow, float balance)
    : OnDemandSample(name, gainDb, lowVelocity, highVelocity, fromDisk,
                     decodeNow ? findShared(fromDisk, name, shapeBalance(balance)) : nullptr) {
  balance_ = shapeBalance(balance);
  if (isDecodedWhole()) return;
  if (data_ && data_->getCompressedSize() > 0 && !data_->makeFlacReady(decodeNow)) data_.reset();
  // A stream that does not tell its length cannot be sized for on-demand buffers.
  if (data_ && data_->isFlacReady() && (decodeNow || data_->getFrames() == 0) &&
      !decodeWhole(shareKey(fromDisk, name, balance_)))
    data_.reset();
}

int FlacSample::decodeNext(float* left, float* right, int room) noexcept {
  return data_->decodeFlacFrame(left, right, room);
}

bool FlacSample::decodesShort() const {
  const int bits = data_ ? data_->getFlacBits() : 0;
  return bits > 0 && bits <= 16;
}

int FlacSample::decodeNextShort(std::int16_t* left, std::int16_t* right, int room) noexcept {
  return data_->decodeFlacFrame16(left, right, room);
}

void FlacSample::rewind() noexcept {
  if (data_) data_->rewindFlac();
}

// PackedSample

namespace {

// Frames a voice reads of its sample in one block at most: 128 engine frames at up to 8
// sample frames each, and the frame after for the interpolation.
constexpr int kWindowReach = blocks::kBlock * 8 + 4;

using SharedPacked = SharedByKey<PackedFlac>;

std::unique_ptr<SampleData> describedData(const std::string& name, const PackedFlac& packed) {
  auto data = std::make_unique<SampleData>(name, nullptr);
  data->describe(packed.rate(), packed.channels(), packed.frames());
  return data;
}

}  // namespace

namespace {

std::shared_ptr<const PackedFlac> packEntry(const std::string& name) {
  try {
    const SampleData data(name, false);
    if (!data.isLoaded() || !data.isFlac() || data.isOgg() || data.getCompressedSize() == 0) return nullptr;
    if (auto packed = PackedFlac::make(data.getCompressed(), data.getCompressedSize()))
      return SharedPacked::instance().store(OnDemandSample::shareKey(false, name, 0.0f), std::move(packed));
  } catch (...) {
  }
  return nullptr;  // the sample made later decodes it whole (or refuses it)
}

}  // namespace

PackedSample::PackedSample(const std::string& name, float gainDb, int lowVelocity, int highVelocity,
                           std::shared_ptr<const PackedFlac> packed)
    : Sample(name, gainDb, lowVelocity, highVelocity, describedData(name, *packed)), packed_(std::move(packed)) {}

std::shared_ptr<const PackedFlac> PackedSample::findShared(const std::string& name) {
  return SharedPacked::instance().find(OnDemandSample::shareKey(false, name, 0.0f));
}

std::vector<std::shared_ptr<const PackedFlac>> PackedSample::packAhead(const std::vector<std::string>& names,
                                                                       FrameBatch* batch) {
  return loadAhead({}, nullptr, names, batch).packed;
}

std::vector<std::shared_ptr<const PackedFlac>> PackedSample::holdPacked(const std::vector<std::string>& names) {
  std::vector<std::shared_ptr<const PackedFlac>> held;
  for (const std::string& name : names)
    if (auto packed = findShared(name)) held.push_back(std::move(packed));
  return held;
}

int PackedSample::windowFramesNeeded() const { return packed_->maxBlock() + kWindowReach; }

FrameWindow* PackedSample::takeWindow() noexcept { return windows_ ? windows_->take() : nullptr; }

void PackedSample::giveWindow(FrameWindow* window) noexcept {
  if (windows_) windows_->give(window);
}

int PackedSample::windowFrames(FrameWindow* window, int position, SampleFrames& frames, int count) noexcept {
  const PackedFlac& packed = *packed_;
  if (!window || position < 0 || position >= packed.frames() || count <= 0) return 0;
  // Not where the window goes on from: start again at the block that holds position.
  if (position < window->start || position > window->start + window->held) {
    const int block = packed.blockAt(position);
    if (block < 0) return 0;
    window->start = packed.blockStart(block);
    window->held = 0;
    window->nextBlock = block;
  }
  const long long end = std::min<long long>(static_cast<long long>(position) + count, packed.frames());
  PackedFlac::Scratch& work = windows_->work();
  while (window->start + window->held < end && window->nextBlock < packed.blockCount()) {
    const int size = packed.blockFrames(window->nextBlock);
    if (window->held + size > window->capacity) {
      // What was read before position goes; what follows moves to the front.
      const int drop = position - window->start;
      const int keep = window->held - drop;
      std::memmove(window->left, window->left + drop, static_cast<std::size_t>(keep) * sizeof(std::int16_t));
      std::memmove(window->right, window->right + drop, static_cast<std::size_t>(keep) * sizeof(std::int16_t));
      window->start = position;
      window->held = keep;
      if (keep + size > window->capacity) break;
    }
    const int n = packed.decode(window->nextBlock, window->left + window->held, window->right + window->held,
                                window->capacity - window->held, work);
    if (n <= 0) break;
    window->held += n;
    ++window->nextBlock;
  }
  const int n = static_cast<int>(std::min<long long>(end, window->start + window->held) - position);
  if (n <= 0) return 0;
  frames = SampleFrames{};
  frames.left16 = window->left + (position - window->start);
  frames.right16 = window->right + (position - window->start);
  return n;
}
