/*
 * Drives one audio driver at a time and turns its buffer switches into blocks rendered by a
 * client. A driver is loaded through the driver list, initialised for its channel counts, block
 * size and rate, and then started, which makes the buffers, the worker thread and finally the
 * stream. Each switch arrives in a static callback, finds the device through a global pointer, and
 * renders either on the calling thread or on the worker, which it wakes through an event. The
 * client fills float buffers, which are then converted into the driver's own buffers for the same
 * half. Reset requests are only noted in the callback and carried out when idle() is called.
 */
#include "player/ZepoAudioDevice.h"

#include <windows.h>

#include <cstring>
#include <initializer_list>
#include <new>

#include "player/RefusedValues.h"
#include "player/ZepoDriverList.h"

namespace {
ZepoAudioDevice* gDevice = nullptr;
std::atomic<double> gSamplePosition{0.0};
std::atomic<double> gTimeStamp{0.0};
ZepoTimeRecord gTimeRecord;

// The critical section lives in raw bytes inside the object, so it is valid only between
// InitializeCriticalSection in start() and DeleteCriticalSection in stop(); lock() and unlock()
// must stay within that span.
CRITICAL_SECTION* sectionOf(unsigned char* storage) {
  return reinterpret_cast<CRITICAL_SECTION*>(storage);
}
static_assert(sizeof(CRITICAL_SECTION) <= (sizeof(void*) == 8 ? 40 : 24), "section storage");
}  // namespace

// ---- AudioThread

AudioThread::~AudioThread() { AudioThread::stop(); }

unsigned long __stdcall AudioThread::threadProc(void* self) {
  static_cast<AudioThread*>(self)->run();
  return 777;
}

bool AudioThread::start() {
  if (running_.load()) return true;
  // Both events are auto-reset: one signal releases one wait, and signals that pile up before a
  // wait count as one.
  workEvent_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  doneEvent_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  InitializeCriticalSection(sectionOf(section_));
  sectionMade_ = true;
  stopTimedOut_ = false;
  // Set before the thread exists, because run() may test the flag as soon as it is created and
  // would otherwise leave at once.
  running_.store(true);
  thread_ = CreateThread(nullptr, 0, &AudioThread::threadProc, this, 0, nullptr);
  if (!thread_) running_.store(false);
  return true;
}

void AudioThread::stop() {
  if (!running_.load() && !thread_) return;
  // The flag falls before the event is set, so a thread woken by this signal sees false in
  // waitWork() and leaves without rendering another block.
  running_.store(false);
  if (workEvent_) SetEvent(workEvent_);
  if (thread_) {
    if (WaitForSingleObject(thread_, kStopTimeout) == WAIT_TIMEOUT) {
      // A slow block: its buffers must outlive it.
      stopTimedOut_ = true;
      // The wait has no limit, since the events, the section and the caller's buffers are released
      // right after it; the timeout above is only recorded.
      WaitForSingleObject(thread_, INFINITE);
    }
    CloseHandle(thread_);
    thread_ = nullptr;
  }
  if (workEvent_) CloseHandle(workEvent_);
  if (doneEvent_) CloseHandle(doneEvent_);
  workEvent_ = doneEvent_ = nullptr;
  if (sectionMade_) DeleteCriticalSection(sectionOf(section_));
  sectionMade_ = false;
}

void AudioThread::signalWork() {
  if (workEvent_) SetEvent(workEvent_);
}
// False means the wake-up came from stop(), not from a buffer switch.
bool AudioThread::waitWork() {
  WaitForSingleObject(workEvent_, INFINITE);
  return running_.load();
}
void AudioThread::signalDone() {
  if (doneEvent_) SetEvent(doneEvent_);
}
void AudioThread::waitDone() { WaitForSingleObject(doneEvent_, INFINITE); }
void AudioThread::lock() { EnterCriticalSection(sectionOf(section_)); }
void AudioThread::unlock() { LeaveCriticalSection(sectionOf(section_)); }
void AudioThread::sleep(uint32_t milliseconds) { Sleep(milliseconds); }

// ---- ZepoAudioDevice

ZepoAudioDevice* ZepoAudioDevice::instance() { return gDevice; }
double ZepoAudioDevice::samplePosition() { return gSamplePosition.load(); }
double ZepoAudioDevice::timeStamp() { return gTimeStamp.load(); }

// Channels 0 and 1 start as the active outputs, whatever the driver turns out to have. When the
// default driver isn't listed, findDriver() gives -1 and index 0 is opened instead.
ZepoAudioDevice::ZepoAudioDevice(ZepoAudioClient* client, bool openDefault) : client_(client) {
  gDevice = this;
  callbacks_ = {&bufferSwitch, &sampleRateChanged, &message, &bufferSwitchTimeInfo};
  for (int32_t i = 0; i < kMaxChannels; ++i)
    inputChannels_[i].number = outputChannels_[i].number = i;
  outputChannels_[0].active = outputChannels_[1].active = true;
  if (!ZepoDriverList::instance()) new ZepoDriverList;
  if (openDefault) {
    const int32_t index = findDriver("ZEPO Multimedia Driver");
    openDriver(index < 0 ? 0 : index);
  }
}

ZepoAudioDevice::~ZepoAudioDevice() {
  // Cleared first, so the stop() inside closeDriver() no longer calls a client that may be going
  // away itself.
  client_ = nullptr;
  closeDriver();
  delete ZepoDriverList::instance();
  if (gDevice == this) gDevice = nullptr;
}

bool ZepoAudioDevice::start() {
  if (!createBuffers()) return false;
  // The client hears of the start before the thread and driver run, so its first process() can't
  // come earlier than started().
  if (client_) client_->started();
  AudioThread::start();
  if (!started_) started_ = zepoDriverStart() == kZepoOk;
  return started_;
}

// Undoes start() from the source of work downwards: the driver stops sending switches, the thread
// finishes its block, and only then are the buffers freed that this block may still use. The
// client's stopped() is called even when nothing was running, as closeDriver() always passes
// through here.
void ZepoAudioDevice::stop() {
  if (started_) {
    zepoDriverStop();
    started_ = false;
  }
  AudioThread::stop();
  disposeBuffers();
  if (client_) client_->stopped();
}

bool ZepoAudioDevice::initDriver() {
  if (initialised_) return true;
  ZepoDriverInfo info;
  std::memset(&info, 0, sizeof info);
  if (zepoDriverInit(&info) != kZepoOk) return false;
  int32_t minimum = 0, maximum = 0, preferred = 0, granularity = 0;
  if (zepoGetChannels(&inputs_, &outputs_) != kZepoOk ||
      zepoGetBufferSize(&minimum, &maximum, &preferred, &granularity) != kZepoOk) {
    zepoDriverExit();
    inputs_ = outputs_ = 0;
    return false;
  }
  // The channel tables and the buffer list in createBuffers() hold kMaxChannels entries per
  // direction, so larger counts are cut to fit.
  if (inputs_ > kMaxChannels) inputs_ = kMaxChannels;
  if (outputs_ > kMaxChannels) outputs_ = kMaxChannels;
  blockSize_ = preferred;
  double rate = 0.0;
  zepoGetSampleRate(&rate);
  if (rate == 0.0) {
    zepoSetSampleRate(44100.0);
    // Zeroed again so that a failing second query is recognised; 44100 is then assumed. The
    // negated test below also catches NaN.
    rate = 0.0;
    zepoGetSampleRate(&rate);
    if (!(rate > 0.0)) rate = 44100.0;
  }
  if (!refused_values::isUsableSampleRate(rate)) {
    // The driver is asked for the last good rate; the player keeps that rate either way.
    const double kept = sampleRate_.load();
    refused_values::note(refused_values::kDriverSampleRate, rate, kept);
    zepoSetSampleRate(kept);
    rate = kept;
  } else {
    refused_values::accepted(refused_values::kDriverSampleRate);
  }
  sampleRate_.store(rate);
  if (client_) client_->bufferSizeChanged(blockSize_, rate);
  // A trial call: its result decides whether outputReady() calls the driver after each block.
  outputReadySupported_ = zepoOutputReady() == kZepoOk;
  initialised_ = true;
  return true;
}

void ZepoAudioDevice::closeDriver() {
  stop();
  if (initialised_) {
    zepoDriverExit();
    initialised_ = false;
  }
  inputs_ = outputs_ = blockSize_ = 0;
  // A request still pending belongs to the driver just closed and must not cause the next one to
  // be reopened.
  resetRequested_.store(false);
}

// Opening the current driver again returns true without touching it. Otherwise the choice falls
// back from the wanted driver to the previous one, then to the first that loads. True therefore
// doesn't prove that the wanted driver is open; compare the current name to find out.
bool ZepoAudioDevice::openDriver(int32_t index) {
  char name[32];
  if (!getDriverName(name, index)) return false;
  char current[32];
  if (getDriverName(current, -1) && std::strcmp(current, name) == 0) return true;
  // Read before closeDriver(), whose stop() clears started_; the same holds in reopenDriver().
  const bool wasStarted = started_;
  ZepoDriverList* list = ZepoDriverList::instance();
  char previous[32] = "";
  if (list) list->getCurrentName(previous);
  closeDriver();
  bool loaded = list && list->loadByName(name);
  if (!loaded && previous[0]) loaded = list->loadByName(previous);
  if (!loaded) loaded = openFirstWorkingDriver();
  if (loaded && initDriver()) return wasStarted ? start() : true;
  return false;
}

// Only loads a driver; initialising it is left to the caller.
bool ZepoAudioDevice::openFirstWorkingDriver() {
  closeDriver();
  ZepoDriverList* list = ZepoDriverList::instance();
  if (!list) return false;
  char names[kMaxNames][32];
  const int32_t n = list->getNames(names, kMaxNames);
  for (int32_t i = 0; i < n; ++i)
    if (list->loadByName(names[i])) return true;
  return false;
}

bool ZepoAudioDevice::reopenDriver() {
  const bool wasStarted = started_;
  const int32_t index = getCurrentDriverIndex();
  closeDriver();
  // If the list still names this driver as current, openDriver() returns early and initDriver()
  // does the real work. If it had to load one, it has already initialised it and the second call
  // returns true at once.
  const bool opened = openDriver(index) && initDriver();
  // The channels are the reopened driver's whether it then starts or not.
  if (client_) client_->driverChanged(!opened);
  if (!opened) return false;
  return wasStarted && !started_ ? start() : true;
}

int32_t ZepoAudioDevice::getDriverCount() const {
  return ZepoDriverList::instance() ? ZepoDriverList::instance()->getCount() : 0;
}

int32_t ZepoAudioDevice::getCurrentDriverIndex() const {
  return ZepoDriverList::instance() ? ZepoDriverList::instance()->getCurrentIndex() : -1;
}

int32_t ZepoAudioDevice::findDriver(const char* name) const {
  char names[kMaxNames][32];
  ZepoDriverList* list = ZepoDriverList::instance();
  const int32_t n = list && name ? list->getNames(names, kMaxNames) : 0;
  for (int32_t i = 0; i < n; ++i)
    if (std::strcmp(names[i], name) == 0) return i;
  return -1;
}

// The caller's buffer needs 32 bytes. Index -1 asks for the current driver; on an index out of
// range the name stays empty.
bool ZepoAudioDevice::getDriverName(char* name, int32_t index) const {
  name[0] = 0;
  ZepoDriverList* list = ZepoDriverList::instance();
  if (!list) return false;
  if (index == -1) return list->getCurrentName(name);
  char names[kMaxNames][32];
  const int32_t n = list->getNames(names, kMaxNames);
  if (index < 0 || index >= n) return false;
  std::strcpy(name, names[index]);
  return true;
}

bool ZepoAudioDevice::getOutputChannelName(char* name, int32_t channel) const {
  name[0] = 0;
  if (getCurrentDriverIndex() < 0 || channel < 0 || channel >= outputs_) return false;
  ZepoChannelInfo info;
  std::memset(&info, 0, sizeof info);
  info.channel = channel;
  info.isInput = 0;
  if (zepoGetChannelInfo(&info) != kZepoOk) return false;
  std::memcpy(name, info.name, 32);
  // Ends the text even if the driver filled all 32 bytes.
  name[31] = 0;
  return true;
}

void ZepoAudioDevice::setOutputPairActive(int32_t channel, bool active) {
  if (!initialised_ || channel < 0) return;
  // Clearing the lowest bit gives the even channel of the pair: 5 becomes 4, so channels 4 and 5
  // switch together. With five outputs, channel 4 has no partner and switches alone.
  const int32_t first = channel & ~1;
  if (first >= outputs_) return;
  // The partner exists only when the driver has it (odd or single-output drivers).
  const bool pairExists = first + 1 < outputs_;
  const bool changes = outputChannels_[first].active != active ||
                       (pairExists && outputChannels_[first + 1].active != active);
  if (!changes) return;
  const bool wasStarted = started_;
  // Buffers are made only for active channels, and createBuffers() does nothing while they exist,
  // so a change takes effect only through a full stop and start.
  if (wasStarted) stop();
  outputChannels_[first].active = active;
  if (pairExists) outputChannels_[first + 1].active = active;
  if (wasStarted) start();
}

bool ZepoAudioDevice::isOutputActive(int32_t channel) const {
  // The count is tested as well because the active flags outlive a driver: with none open,
  // channels 0 and 1 may be flagged yet are reported inactive.
  return channel >= 0 && channel < outputs_ && outputChannels_[channel].active;
}

// The pointer belongs to the half of the latest switch, so fetch it anew for each block. It is
// null for an inactive channel and while no buffers exist.
float* ZepoAudioDevice::getOutputBuffer(int32_t channel) const {
  if (channel < 0 || channel >= kMaxChannels || !outputChannels_[channel].active) return nullptr;
  return outputChannels_[channel].floatBuffers[half_.load()];
}

bool ZepoAudioDevice::openControlPanel() { return zepoControlPanel() == kZepoOk; }

bool ZepoAudioDevice::requestReset() {
  resetRequested_.store(true);
  return true;
}

void ZepoAudioDevice::outputReady() {
  if (outputReadySupported_) zepoOutputReady();
}

bool ZepoAudioDevice::idle() {
  // The exchange takes and clears the request in one step, so several requests between two idle
  // calls cause a single reopening.
  if (!resetRequested_.exchange(false)) return true;
  return reopenDriver();
}

bool ZepoAudioDevice::createBuffers() {
  if (buffersCreated_) return true;
  ZepoBufferInfo infos[2 * kMaxChannels];
  int32_t count = 0;
  // Only channels the driver has get buffers.
  for (int32_t i = 0; i < inputs_; ++i)
    if (inputChannels_[i].active) infos[count++] = {1, i, {nullptr, nullptr}};
  for (int32_t i = 0; i < outputs_; ++i)
    if (outputChannels_[i].active) infos[count++] = {0, i, {nullptr, nullptr}};
  if (zepoCreateBuffers(infos, count, blockSize_, &callbacks_) != kZepoOk) return false;
  buffersCreated_ = true;
  for (int32_t k = 0; k < count; ++k) {
    Channel& c = infos[k].isInput ? inputChannels_[infos[k].channel]
                                  : outputChannels_[infos[k].channel];
    c.driverBuffers[0] = infos[k].buffers[0];
    c.driverBuffers[1] = infos[k].buffers[1];
    // Zero-filled, so a channel nobody writes to starts silent. A failed allocation leaves null,
    // which convertOutputs() skips.
    for (float*& f : c.floatBuffers) f = new (std::nothrow) float[size_t(blockSize_)]();
    ZepoChannelInfo info;
    std::memset(&info, 0, sizeof info);
    info.channel = infos[k].channel;
    info.isInput = infos[k].isInput;
    zepoGetChannelInfo(&info);
    c.converter = zepoConverterFor(info.sampleType);
  }
  return true;
}

void ZepoAudioDevice::disposeBuffers() {
  if (buffersCreated_) {
    zepoDisposeBuffers();
    buffersCreated_ = false;
  }
  // Walks the full tables rather than the driver's current channels, so nothing depends on counts
  // or flags that may have changed; deleting null is harmless.
  for (Channel* table : {inputChannels_, outputChannels_})
    for (int32_t i = 0; i < kMaxChannels; ++i) {
      Channel& c = table[i];
      for (float*& f : c.floatBuffers) {
        delete[] f;
        f = nullptr;
      }
      c.driverBuffers[0] = c.driverBuffers[1] = nullptr;
    }
}

void ZepoAudioDevice::convertOutputs() {
  const int32_t half = half_.load();
  for (int32_t i = 0; i < outputs_; ++i) {
    Channel& c = outputChannels_[i];
    if (c.active && c.floatBuffers[half])
      zepoConvertBlock(c.floatBuffers[half], c.driverBuffers[half], blockSize_, c.converter);
  }
}

// The order matters: the client writes floats, they are converted for the driver, and only then is
// the driver told that the output is ready.
void ZepoAudioDevice::process() {
  if (client_) client_->process();
  convertOutputs();
  outputReady();
}

void ZepoAudioDevice::onBufferReady(int32_t half, bool direct) {
  // A switch that arrives while another is still inside this method finds a count above 0 and does
  // nothing; each entry is matched by the decrement at the end.
  if (reentry_.fetch_add(1) == 0) {
    half_.store(half);
    if (direct) {
      process();
    } else if (!processing_.exchange(true)) {
      signalWork();
    }
    // else: the previous block is still being rendered and this switch is skipped.
  }
  reentry_.fetch_sub(1);
}

void ZepoAudioDevice::run() {
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
  while (isRunning()) {
    if (!waitWork()) break;
    process();
    processing_.store(false);
    if (!isRunning()) break;
  }
  // A switch may have set the flag just before the stop, with its block never rendered. Left true,
  // it would make every indirect switch after a restart be skipped.
  processing_.store(false);
  signalDone();
}

// The position is stored before rendering, so the client can read that of its own block during
// process(). If the driver can't tell it, both values become 0.
void ZEPO_CALL ZepoAudioDevice::bufferSwitch(int32_t half, int32_t directProcess) {
  ZepoWide position{0, 0}, stamp{0, 0};
  if (zepoGetSamplePosition(&position, &stamp) == kZepoOk) {
    gSamplePosition.store(double(position.value()));
    gTimeStamp.store(double(stamp.value()));
  } else {
    gSamplePosition.store(0.0);
    gTimeStamp.store(0.0);
  }
  if (gDevice) gDevice->onBufferReady(half, directProcess == 1);
}

// A refused rate leaves the stored one in force.
void ZEPO_CALL ZepoAudioDevice::sampleRateChanged(double rate) {
  if (!gDevice) return;
  if (refused_values::isUsableSampleRate(rate)) {
    gDevice->sampleRate_.store(rate);
    refused_values::accepted(refused_values::kDriverSampleRate);
  } else {
    refused_values::note(refused_values::kDriverSampleRate, rate, gDevice->sampleRate_.load());
  }
}

int32_t ZEPO_CALL ZepoAudioDevice::message(int32_t selector, int32_t value, void*, double*) {
  switch (selector) {
    case kZepoSelectorSupported:
      return value == 2 || value == 3 || value == 7 ? 1 : 0;
    case kZepoSelectorEngineVersion:
      return 2;
    case kZepoSelectorResetRequest:
      if (gDevice) gDevice->requestReset();
      return 1;
    case kZepoSelectorLatenciesChanged:
      return 1;
    default:
      return 0;
  }
}

// Takes position and time from the record instead of asking the driver; without a record the
// former values stay. The result points to a static copy, which remains valid after the call.
ZepoTimeRecord* ZEPO_CALL ZepoAudioDevice::bufferSwitchTimeInfo(ZepoTimeRecord* record,
                                                               int32_t half,
                                                               int32_t directProcess) {
  if (record) {
    gTimeStamp.store(double(record->timeStamp.value()));
    gSamplePosition.store(double(record->samplePosition.value()));
  }
  if (gDevice) gDevice->onBufferReady(half, directProcess == 1);
  if (record) std::memcpy(&gTimeRecord, record, sizeof gTimeRecord);
  return &gTimeRecord;
}
