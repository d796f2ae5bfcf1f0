// Rhyvex: switching on and off, rate and block size, the two process calls, the host's
// transport into the engine, and the engine's MIDI out to the host.
#include "plugin/Rhyvex.h"

#include "engine/graph/CompoundModule.h"
#include "engine/kernel/HostTimeInfo.h"
#include "engine/kernel/MidiReceiver.h"

#include <algorithm>
#include <cstring>

void Rhyvex::switchOn() {
  if (engine_) {
    engine_->getHostTimeInfo()->setSampleRate(sampleRate_);
    engine_->setSampleRate(static_cast<unsigned>(sampleRate_));
    engine_->reset();
    engine_->setActive(true);
  }
  KzoEffectBaseX::switchOn();
}

void Rhyvex::switchOff() {
  if (!engine_) return;
  engine_->reset();
  engine_->setActive(false);
}

void Rhyvex::setSampleRate(float rate) {
  sampleRate_ = rate;
  if (engine_) engine_->getHostTimeInfo()->setSampleRate(rate);
}

void Rhyvex::setBlockSize(int32_t frames) {
  blockSize_ = frames;
  if (engine_) {
    HostTimeInfo* time = engine_->getHostTimeInfo();
    time->setMaxBlockSize(frames);
    time->setOutputCount(pluginOutputCount_);
  }
  setBufferFrames(frames);
}

void Rhyvex::setBufferFrames(int32_t frames) {
  if (engine_) {
    HostTimeInfo* time = engine_->getHostTimeInfo();
    if (time->getMaxBlockSize() < frames) time->setMaxBlockSize(frames);
  }
  bufferLength_ = frames;
  inputLeft_.clear();
  inputRight_.clear();
  if (frames > 0) {
    inputLeft_.assign(static_cast<size_t>(frames), 0.0f);
    inputRight_.assign(static_cast<size_t>(frames), 0.0f);
  }
}

void Rhyvex::renderBlock(float** inputs, float** outputs, int32_t frames) {
  if (outputs && frames > 0) {
    for (int32_t c = 0; c < pluginOutputCount_; ++c)
      if (outputs[c]) std::fill(outputs[c], outputs[c] + frames, 0.0f);
  }
  runEngine(inputs, outputs, frames);
  sendEventsToHost();
}

void Rhyvex::runEngine(float** /*inputs*/, float** outputs, int32_t frames) {
  if (frames <= 0 || !outputs) return;
  // Allocates on the audio thread; hosts keep the block size they announced.
  if (frames != bufferLength_) setBufferFrames(frames);
  readHostTime();
  if (!engine_) return;
  std::fill(inputLeft_.begin(), inputLeft_.begin() + frames, 0.0f);
  std::fill(inputRight_.begin(), inputRight_.begin() + frames, 0.0f);
  engine_->process(inputLeft_.data(), inputRight_.data(), outputs, frames, false);
}

void Rhyvex::readHostTime() {
  if (!engine_) return;
  const KzoTimeInfo* info = askHostTime(kzo::time::RequestMask);
  if (!info) return;
  namespace t = kzo::time;
  HostTimeInfo* time = engine_->getHostTimeInfo();
  const bool playing = (info->validFlags & t::Playing) != 0;
  if (info->validFlags & t::QuarterValid) hostPlaying_ = playing;
  if (info->validFlags & t::TempoValid) time->setTempo(info->tempoBpm);
  if (playing && hostPlaying_) {
    if (info->validFlags & t::BarValid) time->setBarStart(info->barStartQuarters);
    if (info->validFlags & t::QuarterValid) time->setPpqPosition(info->quarterPosition);
    else time->setSamplePosition(info->framePosition);
  } else {
    time->setPpqPosition(-1.0);
  }
  time->setPlaying(hostPlaying_);
  if (info->validFlags & t::MeterValid) {
    time->setTimeSigNumerator(info->meterNumerator);
    time->setTimeSigDenominator(info->meterDenominator);
  }
}

void Rhyvex::sendEventsToHost() {
  if (!engine_ || !eventPool_) return;
  const std::vector<MidiEvent*>& events = engine_->getMidiOutEventList();
  if (events.empty()) return;
  // The pool holds 512 records: a longer list goes out in several lists, in order.
  int32_t count = 0;
  for (const MidiEvent* e : events) {
    if (!e) continue;
    KzoMidiEvent& record = eventPool_[count++];
    std::memset(&record, 0, sizeof(record));
    record.eventKind = kzo::kMidiEventKind;
    record.eventSize = kzo::kMidiEventSize;
    record.frameOffset = static_cast<int32_t>(e->time);
    const uint8_t kind = e->kind == MidiEvent::MidiEvNoteOn ? 0x90 : 0x80;
    record.midiBytes[0] = static_cast<unsigned char>(kind | (e->channel & 0x0F));
    record.midiBytes[1] = e->note;
    record.midiBytes[2] = e->velocity;
    if (count == kEventPoolSize) {
      outEvents_.eventCount = count;
      sendEventsToHost(outEvents_.list());
      count = 0;
    }
  }
  if (count > 0) {
    outEvents_.eventCount = count;
    sendEventsToHost(outEvents_.list());
  }
  engine_->clearMidiOutEvents();
}
