// Rhyvex: the host's MIDI events, remapped onto the engine's channels and notes. The
// first two channels pass through; channels 3 and 4 (2 and 3 counted from 0) renumber
// their notes; channels 5 and 6 spread their octaves over separate engine channels.
#include "plugin/Rhyvex.h"

#include "engine/graph/CompoundModule.h"
#include "engine/kernel/Observable.h"
#include "engine/kernel/Param.h"
#include "plugin/HostParam.h"
#include "samplers/MidiFilePlayer.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr uint8_t kNoteOff = 0x80;
constexpr uint8_t kControlChange = 0xB0;
constexpr uint8_t kPitchBend = 0xE0;
constexpr uint8_t kMemoryNoteOn = 0x9F;  // a note-on on channel 16

int engineChannelOf(int channel) {
  switch (channel) {
    case 2: return 11;
    case 3: return 2;
    case 4: return 3;
    case 5: return 12;
    case 9:
    case 14:
    case 15: return 0;
    default: return channel;
  }
}

}  // namespace

MidiRemap MidiRemap::map(uint8_t status, uint8_t data1) {
  MidiRemap r;
  const int channel = status & 0x0F;
  const uint8_t kind = status & 0xF0;
  const int d = data1 & 0x7F;
  r.channel = engineChannelOf(channel);
  r.data1 = data1;
  if (kind == kPitchBend) return r;  // Skip

  if (channel == 2 || channel == 3) {
    if (d >= 72 && d <= 96) r.data1 = static_cast<uint8_t>(d - 71);
    else if (d == 71) r.data1 = 26;
    else if (d == 70) r.data1 = 27;
    else if (d == 52 || d == 69) r.data1 = 28;
    else if (kind != kControlChange) return r;  // Skip: no pad for that note
    r.action = Dispatch;
    return r;
  }

  if (channel == 4 || channel == 5) {
    if (kind != kControlChange && (d < 24 || d > 119)) return r;  // Skip
    const int octave = (d - 24) / 12;  // truncates toward zero
    const bool upper = channel == 4;
    r.channel = octave + (upper ? 3 : 12);
    static const int kPads[12] = {0, 6, 1, -1, 2, 3, 7, 4, -2, 5, -2, -3};
    const int pad = kPads[d % 12];
    if (pad == -1) {
      r.action = SoloToggle;
      r.soloSlot = octave + 1;
      r.soloUpper = upper;
      return r;
    }
    if (pad == -3) {
      r.action = EightPads;
      r.data1 = 26;
      r.channel = upper ? 3 : 12;
      return r;
    }
    if (pad >= 0) r.data1 = static_cast<uint8_t>(pad);
    r.action = Dispatch;
    return r;
  }

  r.action = Dispatch;
  return r;
}

int32_t Rhyvex::receiveEvents(KzoEventList* events) {
  if (!events || !engine_) return 1;
  for (int32_t i = 0; i < events->eventCount; ++i) {
    const KzoMidiEvent* event = events->events[i];
    if (!event || event->eventKind != kzo::kMidiEventKind) continue;
    // The host's record stays as the host made it; only these copies are remapped.
    const uint8_t status = event->midiBytes[0];
    const uint8_t data1 = event->midiBytes[1];
    const uint8_t data2 = event->midiBytes[2];
    const int32_t offset = event->frameOffset;

    const int d = data1 & 0x7F;
    // In order with the notes, at their frame's block: the user control takes it there.
    if ((status & 0xF0) == kControlChange && (d == 7 || d == 91) && (d == 7 ? masterVolumeParam_ : ambienceParam_)) {
      engine_->queueMidiEvent(status, data1, data2, offset, engineChannelOf(status & 0x0F));
      continue;
    }
    // A memory note (channel 16): an offline render applies its program at its frame.
    // Every one is counted, as the players count those they play; past kMemoryNoteEvents in
    // one call the rest are not cut at and come with the timer's pass-on.
    if (status == kMemoryNoteOn && (data2 & 0x7F) > 0) {
      const auto& notes = MidiFilePlayer::ClassicNotes::kMemory;
      const auto* slot = std::find(std::begin(notes), std::end(notes), d);
      if (slot != std::end(notes)) {
        const auto program = static_cast<int32_t>(slot - std::begin(notes));
        const unsigned ordinal = memoryNotesReceived_.load(std::memory_order_relaxed) + 1;
        if (memoryNoteCount_ < kMemoryNoteEvents) {
          // Before the note is counted received: a worker that sees it sees the cut too.
          if (memoryNoteCount_ == 0 && rendersOffline()) offlineCutFrom_.store(ordinal, std::memory_order_relaxed);
          memoryNotes_[memoryNoteCount_++] = {offset, program, ordinal};
        }
        receivedPrograms_[ordinal % kReceivedNotes].store(program, std::memory_order_relaxed);
        memoryNotesReceived_.store(ordinal, std::memory_order_release);
      }
    }

    const MidiRemap remap = MidiRemap::map(status, data1);
    switch (remap.action) {
      case MidiRemap::Dispatch:
        engine_->queueMidiEvent(status, remap.data1, data2, offset, remap.channel);
        break;
      case MidiRemap::EightPads:
        for (int k = 0; k < 8; ++k)
          engine_->queueMidiEvent(status, remap.data1, data2, offset, remap.channel + k);
        break;
      case MidiRemap::SoloToggle:
        toggleSolo(remap, status, data2);
        break;
      case MidiRemap::Skip:
        break;
    }
  }
  return 1;
}

bool Rhyvex::UserControlTaker::receiveMidi(uint8_t status, uint8_t data1, uint8_t data2, int32_t, bool) {
  const int d = data1 & 0x7F;
  if ((status & 0xF0) != kControlChange || (d != 7 && d != 91)) return false;
  return plugin_.setUserControl(data1, data2);
}

bool Rhyvex::setUserControl(uint8_t controller, uint8_t value) {
  ADspParam* param = (controller & 0x7F) == 7 ? masterVolumeParam_ : ambienceParam_;
  if (!param) return false;
  param->setNormalized(static_cast<float>(value & 0x7F) * (1.0f / 127.0f));
  tickAllAtNextBlock();
  // The host reads what the engine now plays, and learns of it as of any change the
  // plug-in makes itself: by a display update, not as an edit (the host sent the controller).
  for (VtlParam* host : hostParams_)
    if (host->getEngineParam() == param) host->showEngineValue();
  askDisplayUpdate();
  return true;
}

void Rhyvex::toggleSolo(const MidiRemap& remap, uint8_t status, uint8_t velocity) {
  if (remap.soloSlot < 1 || remap.soloSlot > kSoloSlots) return;
  ADspParam* param = soloParams_[remap.soloUpper ? 0 : 1][remap.soloSlot - 1];
  if (!param || (status & 0xF0) == kNoteOff || (velocity & 0x7F) == 0) return;
  param->setValue(param->valueAt(0) == 1.0f ? 0.0f : 1.0f, NotifyCode::ValueChanged);
}
