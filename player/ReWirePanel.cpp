/*
 * Lets the player run as a ReWire device, rendering its plug-in into audio memory shared with a
 * mixer. Opening loads the library, connects a com channel and maps the shared objects; a timer
 * then polls the channel, and an audio-info record sizes the buffers and enables processing. A
 * separate thread waits for the mixer's start signal, renders one block and sets the stop signal.
 * The two threads meet in enabled_ and inside_: buffers and plug-in are changed after enabled_ is
 * cleared and inside_ has read 0. Shutdown ends the thread before the views it uses are closed.
 */
#include "player/ReWirePanel.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "framework/base/ModalSeam.h"
#include "framework/base/Thread.h"
#include "framework/io/Message.h"
#include "framework/io/Path.h"
#include "framework/views/Controller.h"
#include "framework/views/Timer.h"
#include "player/KzoPlugin.h"
#include "player/KzoPluginManager.h"
#include "player/ReWireDescription.h"
#include "player/RefusedValues.h"
#include "player/SondrelApp.h"
#include "player/SondrelMidiIn.h"

namespace rewire_panel {

// Not owning: the base constructor sets it and the destructor clears it, while panelInstance below
// owns its panel.
ReWirePanelBase* currentPanel = nullptr;
ReWirePanel* panelInstance = nullptr;

// context is the panel that poll() passed in, so the virtual handleMessage of that panel gets the
// record.
void comRecordArrived(void* context, const void* record, int32_t bytes) {
  static_cast<ReWirePanelBase*>(context)->handleMessage(record, bytes);
}

// False for values the player does not take; a refused rate is noted with the rate kept.
bool acceptableAudioInfo(int32_t blockSize, float sampleRate, float keptRate) {
  if (!refused_values::isUsableSampleRate(sampleRate)) {
    refused_values::note(refused_values::kMixerSampleRate, sampleRate, keptRate);
    return false;
  }
  refused_values::accepted(refused_values::kMixerSampleRate);
  // A refused block size leaves no note, unlike a refused rate. 1 and 16384 pass; 0 and 16385 do
  // not.
  return blockSize >= 1 && blockSize <= ReWirePanelBase::kMaxBlockSize;
}

}  // namespace rewire_panel

// ReWirePanelBase ---------------------------------------------------------------------------

ReWirePanelBase::ReWirePanelBase() {
  rewire_panel::currentPanel = this;
  quitSignal_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

ReWirePanelBase::~ReWirePanelBase() {
  ReWirePanelBase::close();
  if (quitSignal_) CloseHandle(quitSignal_);
  // The comparison keeps the entry of another panel that registered itself after this one.
  if (rewire_panel::currentPanel == this) rewire_panel::currentPanel = nullptr;
}

ReWirePanelBase* ReWirePanelBase::current() { return rewire_panel::currentPanel; }

bool ReWirePanelBase::open() {
  if (!rewireOpen_) {
    if (library_.load() && library_.open(rwstandin::kOpenVersion) == rwstandin::kOk) {
      rewireOpen_ = true;
    } else {
      // Unloading after a failure lets the next open() start again from load(), since rewireOpen_
      // is still false.
      library_.unload();
      reportError("Failed to open ReWire Subsystem! Please reinstall the application.");
      return false;
    }
  }
  int32_t running = 0;
  if (library_.isMixerRunning(&running) != rwstandin::kOk || running == 0) {
    // Registers the device, so that a mixer started later offers it.
    isDeviceInstalled();
    reportError("No ReWire Mixer application is present! Please start one.");
    return false;
  }
  return true;
}

void ReWirePanelBase::close() {
  // The channel refers to library_ and disconnects in its destructor, so it must go before the
  // library is closed.
  delete channel_;
  channel_ = nullptr;
  if (rewireOpen_ && library_.isLoaded()) library_.close();
  rewireOpen_ = false;
}

bool ReWirePanelBase::isCloseOK() {
  return !library_.isLoaded() || library_.isCloseOK() == rwstandin::kOk;
}

void ReWirePanelBase::poll() {
  if (channel_) channel_->poll(rewire_panel::comRecordArrived, this);
}

void ReWirePanelBase::handleMessage(const void* record, int32_t bytes) {
  rwstandin::MessageHeader header{};
  if (!record || bytes < static_cast<int32_t>(sizeof(header))) return;
  // Copied instead of cast, so the record needs no particular alignment.
  std::memcpy(&header, record, sizeof(header));
  // A record shorter than its size field is not whole.
  if (header.magic != rwstandin::kMagic || header.size < static_cast<int32_t>(sizeof(header)) || header.size > bytes)
    return;
  if (header.code == rwstandin::kAudioInfo) {
    if (header.size != static_cast<int32_t>(sizeof(rwstandin::AudioInfoMessage))) return;
    rwstandin::AudioInfoMessage info{};
    std::memcpy(&info, record, sizeof(info));
    // audioInfo is virtual: in ReWirePanel it rebuilds the buffers first, so the ready message
    // goes out once blocks can be processed. Refused values get no reply.
    if (audioInfo(info.blockSize, info.sampleRate)) sendMessage(rwstandin::kPlayerReady);
    return;
  }
  if (header.code == rwstandin::kQuit) otherMessage(header.code);
}

bool ReWirePanelBase::audioInfo(int32_t blockSize, float sampleRate) {
  if (!rewire_panel::acceptableAudioInfo(blockSize, sampleRate, sampleRate_)) return false;
  blockSize_ = blockSize;
  sampleRate_ = sampleRate;
  return true;
}

bool ReWirePanelBase::connect(const char* signature) {
  if (!channel_) channel_ = new ReWireComChannel(library_);
  if (channel_->connect(signature)) return true;
  reportError("Unable to connect to device!");
  return false;
}

bool ReWirePanelBase::sendMessage(int32_t code) {
  // check() asks the library afresh, so a connection that has gone since the last call gives false
  // here instead of a send.
  if (!channel_ || channel_->check() != rwstandin::kConnected) return false;
  const rwstandin::MessageHeader record{rwstandin::kMagic, code, static_cast<int32_t>(sizeof(rwstandin::MessageHeader))};
  return channel_->send(&record, record.size) == rwstandin::kOk;
}

void ReWirePanelBase::stopProcessing() {
  // Set before the signal, so that a thread woken by it already finds stop_ nonzero.
  stop_.exchange(1);
  // The thread's own signal: the mixer's start signal is shared and may be taken by others.
  if (quitSignal_) SetEvent(quitSignal_);
  stopThread();
  // Reset after the thread has ended; left set, it would make the next thread leave its loop at
  // its first wait.
  if (quitSignal_) ResetEvent(quitSignal_);
  // Comes last because the loop holds the start signal's handle and its blocks read and write the
  // views.
  memory_.close();
}

void ReWirePanelBase::waitLoop() {
  // With both signals set, WaitForMultipleObjects reports the lower index, so quitting wins over
  // another block.
  HANDLE signals[2] = {quitSignal_, memory_.startSignal()};
  while (stop_.load() == 0 && signals[0] && signals[1]) {
    const DWORD woke = WaitForMultipleObjects(2, signals, FALSE, INFINITE);
    // A failed wait also lands here and ends the loop instead of spinning.
    if (stop_.load() != 0 || woke != WAIT_OBJECT_0 + 1) break;
    processBlock(memory_);
    // Set even when processBlock left early because processing is disabled, so a start signal
    // taken here still gets its answer.
    SetEvent(memory_.stopSignal());
  }
  loopEnds_.fetch_add(1);
}

// ReWirePanel -------------------------------------------------------------------------------

class ReWirePanel::Thread : public FThread {
 public:
  explicit Thread(ReWirePanelBase& panel) : panel_(panel) {}
  uint32_t run() override {
    panel_.waitLoop();
    return 0;
  }

 private:
  ReWirePanelBase& panel_;
};

int ReWirePanel::Holder::notify(FMessage& message) { return panel_.onTimer(message); }

ReWirePanel* ReWirePanel::instance() {
  if (!rewire_panel::panelInstance) rewire_panel::panelInstance = new ReWirePanel();
  return rewire_panel::panelInstance;
}

void ReWirePanel::destroyInstance() {
  delete rewire_panel::panelInstance;
  rewire_panel::panelInstance = nullptr;
}

ReWirePanel::ReWirePanel() {
  eventList_ = new KzoEventListN<kMaxEvents>();
  // Events and list pointers are set up once here, so that fillEvents just writes values and
  // allocates nothing on the audio thread.
  events_ = new KzoMidiEvent[kMaxEvents]();
  for (int32_t i = 0; i < kMaxEvents; ++i) {
    events_[i].eventKind = kzo::kMidiEventKind;
    events_[i].eventSize = kzo::kMidiEventSize;
    eventList_->events[i] = &events_[i];
  }
  if (FNPath* path = createReWireDescriptionPath()) {
    loadReWireDeviceDescription(*path, ReWireDeviceDescription::global());
    path->release();
  }
}

ReWirePanel::~ReWirePanel() {
  // Must run in this destructor: it calls the virtual stopThread, whose override is gone once the
  // base destructor runs. It also has to precede freeBuffers, as the thread may be in a block.
  stopProcessing();
  freeBuffers();
  delete eventList_;
  delete[] events_;
  // The timer was given the address of holder_, which ends with this object.
  UTimer::stopRecord(timer_);
  if (rewire_panel::panelInstance == this) rewire_panel::panelInstance = nullptr;
}

bool ReWirePanel::open() {
  // Started before the checks below, so it runs even when they fail; poll() does nothing while
  // there is no channel.
  if (!timer_)
    if (UController* controller = UController::get()) timer_ = controller->startTimer(&holder_, 0, kPollInterval);
  if (memory_.isOpen()) return true;  // reopening would pull the views from under the audio thread
  if (!ReWirePanelBase::open()) return false;
  ReWireDeviceDescription& description = ReWireDeviceDescription::global();
  if (!description.isLoaded()) return false;
  if (!connect(description.getDeviceSignature())) return false;
  return memory_.open(description.getDeviceIPCName());
}

void ReWirePanel::close() {
  // Sent while the channel still exists. The thread goes on answering blocks during the pause,
  // because it is stopped afterwards.
  if (sendMessage(rwstandin::kPlayerKill)) Sleep(kCloseWait);
  stopProcessing();
  ReWirePanelBase::close();
  UTimer::stopRecord(timer_);
}

bool ReWirePanel::isDeviceInstalled() {
  const ReWireDeviceDescription& description = ReWireDeviceDescription::global();
  const char* name = description.isLoaded() && description.getDeviceDLLName()[0] ? description.getDeviceDLLName()
                                                                                   : kDefaultDeviceName;
  return isDeviceRegistered(library_, name);
}

void ReWirePanel::otherMessage(int32_t code) {
  if (code == rwstandin::kQuit) requestAppQuit();
}

void ReWirePanel::requestAppQuit() {
  ++quitRequests_;
  // The mixer's quit is not the user's to confirm.
  if (SondrelApplication* application = SondrelApplication::get()) application->confirmQuit();
  if (UController* controller = UController::get()) controller->requestQuit();
}

int ReWirePanel::onTimer(FMessage& message) {
  if (!message.isName("Timer")) return 0;
  poll();
  std::string refusal;
  if (refused_values::take(refusal)) showAlert(refusal.c_str());
  return 1;
}

void ReWirePanel::disableAndWait() {
  // This side clears enabled_ and then reads inside_; processBlock sets inside_ and then reads
  // enabled_. With the default sequentially consistent order at least one of them sees the other's
  // write. The wait gives up after kStopWait, so callers must test inside_ again before touching
  // the buffers.
  enabled_.store(0);
  // The thread marks itself inside before it reads enabled_, so once inside_ reads 0 here no
  // block can start using the buffers.
  const DWORD start = GetTickCount();
  while (inside_.load() != 0 && GetTickCount() - start < kStopWait) Sleep(1);
}

bool ReWirePanel::audioInfo(int32_t blockSize, float sampleRate) {
  // Tested before processing is disabled, so refused values do not interrupt a running plug-in.
  if (!rewire_panel::acceptableAudioInfo(blockSize, sampleRate, sampleRate_)) return false;
  disableAndWait();
  if (inside_.load() != 0) return false;  // a block that never ends: leave things as they are
  ReWirePanelBase::audioInfo(blockSize, sampleRate);
  samplePosition_ = 0.0;
  delete[] silent_;
  delete[] scratch_;
  silent_ = new float[static_cast<size_t>(blockSize_)]();
  scratch_ = new float[static_cast<size_t>(blockSize_)]();
  // Inputs all share the one zeroed buffer.
  for (int32_t i = 0; i < inputCount_; ++i) inputs_[i] = silent_;
  // Binding comes before channelFor below, which answers null for a channel that is not bound.
  if (memory_.isOpen()) memory_.bindChannels();
  const int32_t channels = memory_.channelCount();
  for (int32_t i = 0; i < outputCount_; ++i) {
    // With 4 outputs and 2 mixer channels, outputs 0 and 1 can write straight into the shared
    // view, while 2 and 3 both render into scratch_ and are dropped.
    float* shared = i < channels ? memory_.channelFor(i, blockSize_) : nullptr;
    outputs_[i] = shared ? shared : scratch_;
  }
  if (plugin_) {
    // enabled_ is still 0, so no renderBlock runs while the plug-in is switched off and resized.
    plugin_->switchOff();
    plugin_->setBlockSize(blockSize_);
    plugin_->setSampleRate(sampleRate_);
    plugin_->switchOn();
  }
  // Done last: a thread that reads 1 also sees the new buffers and pointers written above.
  enabled_.exchange(1);
  return true;
}

void ReWirePanel::attachPlugin(KzoPlugin* plugin) {
  disableAndWait();
  if (inside_.load() != 0) return;
  freeBuffers();
  plugin_ = plugin;
  if (!plugin) return;
  inputCount_ = plugin->numInputs() > 0 ? plugin->numInputs() : 0;
  outputCount_ = plugin->numOutputs() > 0 ? plugin->numOutputs() : 0;
  // The extra element keeps the array non-empty for a plug-in without inputs. The entries stay
  // null until audioInfo fills them, and processing stays disabled until then.
  inputs_ = new float*[static_cast<size_t>(inputCount_) + 1]();
  outputs_ = new float*[static_cast<size_t>(outputCount_) + 1]();
  sendMessage(rwstandin::kRequestInfo);
  startThread();
}

void ReWirePanel::freeBuffers() {
  delete[] inputs_;
  delete[] outputs_;
  delete[] silent_;
  delete[] scratch_;
  inputs_ = nullptr;
  outputs_ = nullptr;
  silent_ = nullptr;
  scratch_ = nullptr;
  // The counts are cleared with the arrays, so the loops over inputs_ and outputs_ in audioInfo do
  // nothing while these are null.
  inputCount_ = 0;
  outputCount_ = 0;
}

void ReWirePanel::startThread() {
  // Without the start signal the loop would have nothing to wait on.
  if (thread_ || !memory_.isOpen()) return;
  priorityBefore_ = GetPriorityClass(GetCurrentProcess());
  setProcessPriorityHigh(true);
  // stopProcessing leaves stop_ at 1; without this the new thread would return from waitLoop at
  // once.
  stop_.exchange(0);
  thread_ = new Thread(*this);
  thread_->setPriority(4);
  thread_->start("ReWireThread");
}

void ReWirePanel::stopThread() {
  if (!thread_) return;
  // The quit signal is set: the thread returns once a block it is in is done. Ending it by
  // force could leave the plug-in inside a block, holding its locks.
  thread_->waitForEnd(0xFFFFFFFFu);
  delete thread_;
  thread_ = nullptr;
  // 0 means that GetPriorityClass failed or nothing was raised, so there is no class to restore.
  if (priorityBefore_) SetPriorityClass(GetCurrentProcess(), priorityBefore_);
  priorityBefore_ = 0;
}

void ReWirePanel::fillEvents(ReWireSharedMemory& memory, int32_t frames) {
  // Read once into a local, since the mixer can change the shared field; the limits below then
  // hold for the whole loop.
  int32_t count = memory.header()->eventCount;
  if (count < 0) count = 0;
  if (count > kMaxEvents) count = kMaxEvents;
  if (count > memory.eventCapacity()) count = memory.eventCapacity();
  // The MIDI input fills the front of the list with what room the mixer's events leave; the
  // rest of its events wait for the next block.
  const int32_t input = midiIn_ && count < kMaxEvents ? midiIn_->drainEvents(eventList_->list(), kMaxEvents - count) : 0;
  const int32_t last = frames > 0 ? frames - 1 : 0;
  for (int32_t i = 0; i < count; ++i) {
    const volatile rwstandin::EventRecord& record = memory.events()[i];
    // The mixer's events follow the MIDI input's: with 2 drained and 3 from the mixer, they take
    // entries 2 to 4 and the list counts 5.
    KzoMidiEvent& event = events_[input + i];
    const int32_t offset = record.frameOffset;
    // For a block of 256 frames, -5 becomes 0 and 300 becomes 255.
    event.frameOffset = offset < 0 ? 0 : (offset < frames ? offset : last);
    // Status 0x90 with channel 0x12 gives 0x92, as the upper channel bits are masked off.
    event.midiBytes[0] = static_cast<unsigned char>(record.status | (record.channel & 15));
    event.midiBytes[1] = record.data1;
    event.midiBytes[2] = record.data2;
    event.midiBytes[3] = 0;
  }
  eventList_->eventCount = input + count;
  if (eventList_->eventCount > 0) plugin_->dispatch(kzo::op::ProcessEvents, 0, 0, eventList_->list());
}

void ReWirePanel::processBlock(ReWireSharedMemory& memory) {
  // Set before enabled_ is read, as disableAndWait relies on it. Each way out must store 0 again,
  // or a reconfiguration waits its full time and gives up.
  inside_.store(1);
  if (enabled_.load() == 0 || !plugin_ || !memory.isOpen()) {
    inside_.store(0);
    return;
  }
  volatile rwstandin::BlockHeader* header = memory.header();
  // The mixer's count never exceeds the block the buffers were made for.
  int32_t frames = header->frames;
  if (frames < 0) frames = 0;
  if (frames > blockSize_) frames = blockSize_;
  if (KzoPluginManager::instance()) {
    // A tempo field of 120500 gives 120.5 beats per minute; below, song position 30720 gives 2.0
    // quarter notes.
    KzoPluginManager::setTempoAndSignature(sampleRate_, static_cast<double>(header->tempo) / 1000.0,
                                           header->numerator, header->denominator);
    KzoPluginManager::updateTimeInfo(samplePosition_, -1.0,
                                     static_cast<double>(header->songPosition) / rwstandin::kTicksPerQuarter,
                                     header->playing != 0);
  }
  // Advanced after the time info, so the plug-in was told the position of the block's first frame.
  samplePosition_ += frames;
  fillEvents(memory, frames);
  plugin_->renderBlock(inputs_, outputs_, frames);
  // Only outputs that reached the mixer's channel count as written.
  const int32_t channels = memory.channelCount();
  const int32_t count = outputCount_ < channels ? outputCount_ : channels;
  for (int32_t c = 0; c < count; ++c)
    if (outputs_[c] != scratch_ && testBit(header->taken, c)) setBit(header->written, c);
  processed_.fetch_add(1);
  inside_.store(0);
}
