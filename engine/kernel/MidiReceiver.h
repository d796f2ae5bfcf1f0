// MidiReceiver, MidiEvent (MidiEvNoteOn, MidiEvNoteOff, MidiEvPitch): the engine's MIDI intake interface of modules and the MIDI
// events that modules hand to the plug-in for the host.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Implemented, beside ADspModule, by modules that take MIDI from the root compound
// (samplers, players, the MIDI controller and note modules). A receiver appends itself
// with CompoundModule::addMidiReceiver on its root right after its module base is built
// and leaves with CompoundModule::removeMidiReceiver at the start of its destructor; the
// order of registration decides which receiver wins a note.
//
// Dispatch as receivers see it: a control change goes to every receiver that accepts
// controllers and listens on the routing channel; a pitch bend to every one that accepts
// notes and listens; a note on or off to the first that accepts notes, listens and takes
// it, with a second pass (secondPass true) when nobody took it in the first. Other
// statuses reach no receiver.
class MidiReceiver {
 public:
  virtual ~MidiReceiver() = default;
  // Note on, note off and pitch bend.
  virtual bool acceptsNotes() const = 0;
  // channel: the routing number given to the dispatch, independent of the status nibble.
  virtual bool listensOnChannel(int8_t channel) const = 0;
  virtual bool acceptsControllers() const = 0;
  // Data bytes may carry bit 7; receivers mask them. frameOffset: frames from the start
  // of the current 128-frame block. Returns whether the receiver took the event.
  virtual bool receiveMidi(uint8_t status, uint8_t data1, uint8_t data2, int32_t frameOffset,
                           bool secondPass) = 0;
  // Ends every note the receiver holds, as if each had had its note-off: controllers 120
  // and 123 on MIDI channel `channel` (0..15), or switching off (-1: every channel).
  // Reaches every receiver that listens on the routing channel, whether or not it takes
  // controllers.
  virtual void endAllNotes(int channel) { (void)channel; }
};

// MidiEvent with MidiEvNoteOn, MidiEvNoteOff and MidiEvPitch: one record for the
// style player's pattern events and for the events modules hand to the host (note-on
// goes out as note-on, every other kind as note-off). The subclass tells the kind; `kind`
// mirrors it for code that reads plain records.
class MidiEvent {
 public:
  enum Kind : uint8_t { Abstract, NoteOn, NoteOff, PitchBend };

  MidiEvent() = default;
  MidiEvent(uint8_t channel, uint8_t note, uint8_t velocity, uint32_t ticks, Kind kind = Abstract)
      : kind(kind), note(note), velocity(velocity), channel(channel),
        fileTicks(static_cast<int32_t>(ticks)), ticks(ticks) {}
  MidiEvent(const MidiEvent&) = default;
  MidiEvent& operator=(const MidiEvent&) = default;
  virtual ~MidiEvent() = default;

  // Text without a closing parenthesis.
  virtual std::string describe() const { return format("Abstract MIDI event (ch %d, d1 %d, d2 %d, ticks %ld"); }
  // A copy of the same kind with every field.
  virtual MidiEvent* clone() const { return new MidiEvent(*this); }

  Kind kind = NoteOn;
  uint8_t note = 0;      // first data byte; pitch bend: LSB
  uint8_t velocity = 0;  // second data byte; pitch bend: MSB
  uint8_t channel = 0;   // 0..15
  int32_t fileTicks = 0;     // delta to the previous event of its track as read; swing leaves it
  float beatPosition = 0.0f; // quarter notes from the start of its segment
  uint32_t ticks = 0;        // delta used for playback
  float frameOffset = 0.0f;  // frames from the start of the current block

 protected:
  std::string format(const char* pattern) const {
    char text[96];
    std::snprintf(text, sizeof text, pattern, channel, note, velocity, static_cast<long>(fileTicks));
    return text;
  }
};

class MidiEvNoteOn : public MidiEvent {
 public:
  MidiEvNoteOn(uint8_t channel, uint8_t note, uint8_t velocity, uint32_t ticks)
      : MidiEvent(channel, note, velocity, ticks, NoteOn) {}
  std::string describe() const override { return format("Note On (ch %d, note %X, vel %X, ticks %ld"); }
  MidiEvent* clone() const override { return new MidiEvNoteOn(*this); }
};

class MidiEvNoteOff : public MidiEvent {
 public:
  MidiEvNoteOff(uint8_t channel, uint8_t note, uint8_t velocity, uint32_t ticks)
      : MidiEvent(channel, note, velocity, ticks, NoteOff) {}
  std::string describe() const override { return format("Note Off (ch %d, note %d, vel %d, ticks %ld"); }
  MidiEvent* clone() const override { return new MidiEvNoteOff(*this); }
};

class MidiEvPitch : public MidiEvent {
 public:
  MidiEvPitch(uint8_t channel, uint8_t lsb, uint8_t msb, uint32_t ticks)
      : MidiEvent(channel, lsb, msb, ticks, PitchBend) {}
  std::string describe() const override { return format("Pitch bend (ch %d, lsb %d, msb %d, ticks %ld"); }
  MidiEvent* clone() const override { return new MidiEvPitch(*this); }
};
