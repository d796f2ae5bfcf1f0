// MidiReceiver, MidiEvent: the engine's MIDI intake interface of modules and the MIDI
// events that modules hand to the plug-in for the host.
#pragma once

#include <cstdint>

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

// A MIDI event made by the engine for the host; note-on, every other kind is sent as note-off.
struct MidiEvent {
  enum Kind : uint8_t { MidiEvNoteOn, MidiEvNoteOff };

  Kind kind = MidiEvNoteOn;
  uint8_t channel = 0;  // 0..15
  uint8_t note = 0;
  uint8_t velocity = 0;
  float time = 0.0f;  // frames from the start of the current block
};
