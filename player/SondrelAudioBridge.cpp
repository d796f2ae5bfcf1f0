/*
 * Runs one plug-in from the audio driver's callbacks. bufferSizeChanged builds the channel buffers
 * that process later renders into, so process returns early until they exist. driverChanged,
 * loadRouting and the setup dialog change the routing table, which process reads afresh for each
 * output in each block. applyRouting then brings the driver's active output pairs into line with
 * that table. MIDI takes a side path: sendMidiInput fills the prepared event list just before the
 * render, and started and stopped clear the note counts around a run.
 */
#include "player/SondrelAudioBridge.h"

#include <cstring>
#include <new>
#include <string>

#include "framework/base/ModalSeam.h"
#include "framework/io/Defaults.h"
#include "framework/io/Message.h"
#include "framework/views/Controller.h"
#include "player/KzoPlugin.h"
#include "player/KzoPluginManager.h"
#include "player/RefusedValues.h"
#include "player/SondrelMidiIn.h"
#include "player/SondrelRouting.h"

namespace sondrel_audio_bridge {
SondrelAudioBridge* gBridge = nullptr;

// A table of count null float pointers (at least one), owned by the caller (delete[]).
float** newChannelTable(int32_t count) {
  // A count of 0 still gives one null slot, so the table pointer itself is not null. process tests
  // outputs_ for null to learn whether buffers exist at all, and a plug-in without outputs must
  // pass that test.
  const size_t slots = count > 0 ? size_t(count) : 1;
  float** table = new float*[slots];
  for (size_t i = 0; i < slots; ++i) table[i] = nullptr;
  return table;
}

// The count must be the one the table was filled with. The pointer is taken by reference and
// nulled, so a second call does nothing.
void freeChannelTable(float**& table, int32_t count) {
  if (!table) return;
  for (int32_t i = 0; i < count; ++i) delete[] table[i];
  delete[] table;
  table = nullptr;
}
}  // namespace sondrel_audio_bridge

SondrelAudioBridge* SondrelAudioBridge::instance() { return sondrel_audio_bridge::gBridge; }

SondrelAudioBridge::SondrelAudioBridge(KzoPlugin* plugin) : plugin_(plugin) {
  sondrel_audio_bridge::gBridge = this;
  if (UController* controller = UController::get()) controller->addIdleReceiver(this);
  routing_ = new SondrelRouting(plugin);
  // Every event keeps its constant fields; a block rewrites only the MIDI bytes.
  events_ = new KzoMidiEvent[kMaxEvents];
  eventList_ = new KzoEventListN<kMaxEvents>;
  // Each list entry points into events_ for the bridge's whole life. SondrelMidiIn::writeEvent
  // fills the entries in place and gives up on a null one, so the drain needs no allocation on the
  // processing thread.
  for (int32_t i = 0; i < kMaxEvents; ++i) {
    std::memset(&events_[i], 0, sizeof(KzoMidiEvent));
    events_[i].eventKind = kzo::kMidiEventKind;
    events_[i].eventSize = kzo::kMidiEventSize;
    eventList_->events[i] = &events_[i];
  }
}

SondrelAudioBridge::~SondrelAudioBridge() {
  if (UController* controller = UController::get()) controller->removeIdleReceiver(this);
  ZepoAudioDevice* device = ZepoAudioDevice::instance();
  char driver[32] = "";
  if (device && device->getDriverName(driver, -1) && driver[0])
    if (FDefaults* group = FDefaultPool::global().getGroup(kSettingsGroup, 0, true))
      group->setString(kDriverKey, driver);
  // Saving reads the routing table, so it has to come before the release below.
  saveRouting();
  freeBuffers();
  delete eventList_;
  delete[] events_;
  routing_->release();
  // A bridge made later may already have taken the global pointer; only the one still registered
  // clears it.
  if (sondrel_audio_bridge::gBridge == this) sondrel_audio_bridge::gBridge = nullptr;
}

int SondrelAudioBridge::notify(FMessage& message) {
  if (!message.isName("Idle")) return 0;
  // A reset the driver asked for that leaves no audio running is told as a failed start is.
  if (ZepoAudioDevice* device = ZepoAudioDevice::instance())
    if (!device->idle()) showAlert(translateText("Audio Engine could not be started !"));
  std::string refusal;
  if (refused_values::take(refusal)) showAlert(refusal.c_str());
  return 1;
}

void SondrelAudioBridge::allocateBuffers(int32_t blockSize) {
  // The old tables go first, because freeBuffers walks them with the counts that are overwritten
  // below.
  freeBuffers();
  blockSize_ = blockSize > 0 ? blockSize : 0;
  const int32_t inputs = plugin_ ? plugin_->numInputs() : 0;
  const int32_t outputs = plugin_ ? plugin_->numOutputs() : 0;
  inputCount_ = inputs > 0 ? inputs : 0;
  outputCount_ = outputs > 0 ? outputs : 0;
  inputs_ = sondrel_audio_bridge::newChannelTable(inputCount_);
  outputs_ = sondrel_audio_bridge::newChannelTable(outputCount_);
  const size_t frames = size_t(blockSize_ > 0 ? blockSize_ : 1);
  // The trailing parentheses zero the samples. Nothing in this class writes to the inputs
  // afterwards, so the plug-in is handed silence there.
  for (int32_t i = 0; i < inputCount_; ++i) inputs_[i] = new float[frames]();
  for (int32_t i = 0; i < outputCount_; ++i) outputs_[i] = new float[frames]();
}

void SondrelAudioBridge::freeBuffers() {
  sondrel_audio_bridge::freeChannelTable(inputs_, inputCount_);
  sondrel_audio_bridge::freeChannelTable(outputs_, outputCount_);
  inputCount_ = outputCount_ = 0;
}

void SondrelAudioBridge::bufferSizeChanged(int32_t blockSize, double sampleRate) {
  // Buffers are rebuilt only for a new size or when there are none. A repeated call with 512
  // frames and the same rate leaves both the buffers and the plug-in alone.
  if (blockSize != blockSize_ || !outputs_) {
    allocateBuffers(blockSize);
    if (plugin_) plugin_->setBlockSize(blockSize_);
  }
  if (sampleRate != sampleRate_) {
    sampleRate_ = sampleRate;
    if (plugin_) plugin_->setSampleRate(float(sampleRate));
  }
}

void SondrelAudioBridge::driverChanged(bool failed) {
  // A failed driver gets the default routing. Otherwise only ports beyond the last output fall
  // back: with 2 outputs the highest index is 1, so a port of 5 is reset. Dependents such as the
  // open setup dialog are told before the pairs are activated.
  ZepoAudioDevice* device = ZepoAudioDevice::instance();
  if (failed)
    routing_->resetToDefaults();
  else
    routing_->clampToChannels((device ? device->getOutputCount() : 0) - 1);
  routing_->changed(1);
  applyRouting();
}

void SondrelAudioBridge::started() {
  if (midi_) midi_->clearNotes();
  if (plugin_) plugin_->switchOn();
}

void SondrelAudioBridge::stopped() {
  if (plugin_) plugin_->switchOff();
  if (midi_) midi_->clearNotes();
}

void SondrelAudioBridge::sendMidiInput() {
  if (!midi_ || !plugin_) return;
  // An empty drain sends nothing. The list belongs to the bridge and is overwritten by the next
  // drain.
  if (midi_->drainEvents(eventList_->list(), kMaxEvents) > 0)
    plugin_->dispatch(kzo::op::ProcessEvents, 0, 0, eventList_->list());
}

void SondrelAudioBridge::process() {
  ZepoAudioDevice* device = ZepoAudioDevice::instance();
  if (!plugin_ || !device || !outputs_) return;
  // The player has no transport: a style armed to one starts and stops by its own switches.
  KzoPluginManager::updateTimeInfo(ZepoAudioDevice::samplePosition(), ZepoAudioDevice::timeStamp(),
                                   -1.0, false, false);
  sendMidiInput();
  // Never more frames than the buffers hold.
  int32_t frames = device->getBlockSize();
  if (frames > blockSize_) frames = blockSize_;
  if (frames <= 0) return;
  if (plugin_->flags() & 1) {
    plugin_->renderBlock(inputs_, outputs_, frames);
  } else {
    // This path starts from cleared outputs, so the mix below carries nothing over from the
    // previous block.
    for (int32_t i = 0; i < outputCount_; ++i) std::memset(outputs_[i], 0, sizeof(float) * size_t(frames));
    plugin_->processAccumulating(inputs_, outputs_, frames);
  }
  // The first output on a channel is copied over the last block's data, later ones added.
  bool written[ZepoAudioDevice::kMaxChannels] = {};
  // With ports 0, 1, 0 the first output is copied to channel 0, the second to channel 1, and the
  // third is added to channel 0.
  for (int32_t i = 0; i < outputCount_; ++i) {
    const int32_t channel = routing_->getPort(i);
    // The range test also guards the index into written; a port of -1 ends here as a null target
    // and the output is skipped.
    float* target = channel >= 0 && channel < ZepoAudioDevice::kMaxChannels ? device->getOutputBuffer(channel) : nullptr;
    if (!target) continue;
    const float* source = outputs_[i];
    if (!written[channel]) {
      std::memcpy(target, source, sizeof(float) * size_t(frames));
      written[channel] = true;
    } else {
      for (int32_t f = 0; f < frames; ++f) target[f] += source[f];
    }
  }
  // An active channel no output reaches any more plays silence, not its last block again.
  for (int32_t channel = 0, n = device->getOutputCount(); channel < n; ++channel)
    if (!written[channel])
      if (float* target = device->getOutputBuffer(channel)) std::memset(target, 0, sizeof(float) * size_t(frames));
}

void SondrelAudioBridge::applyRouting() {
  ZepoAudioDevice* device = ZepoAudioDevice::instance();
  if (!device) return;
  const bool wasStarted = device->isStarted();
  // The active pairs are changed only while the device is stopped, and it is started again only if
  // it was running, so a caller that stopped it beforehand keeps control of the restart.
  if (wasStarted) device->stop();
  // A pair is active when either of its channels is used.
  for (int32_t first = 0, n = device->getOutputCount(); first < n; first += 2)
    device->setOutputPairActive(first, routing_->usesChannel(first) || routing_->usesChannel(first + 1));
  if (wasStarted) device->start();
}

void SondrelAudioBridge::loadRouting() {
  ZepoAudioDevice* device = ZepoAudioDevice::instance();
  // Without a device the name stays empty; loadForDriver then skips the stored ports and keeps the
  // defaults.
  char driver[32] = "";
  if (device) device->getDriverName(driver, -1);
  routing_->loadForDriver(driver, device ? device->getOutputCount() : 0);
  applyRouting();
}

void SondrelAudioBridge::saveRouting() {
  ZepoAudioDevice* device = ZepoAudioDevice::instance();
  char driver[32] = "";
  if (device && device->getDriverName(driver, -1) && driver[0]) routing_->save(driver);
}
