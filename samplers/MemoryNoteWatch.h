// MemoryNoteWatch: who is told, on the audio thread, of a memory note a style player receives.
#pragma once

// Told in order with the block's other events (before those after the note act): it must
// not allocate, lock or wait. `program`: the program the note chooses, from 0.
class MemoryNoteWatch {
 public:
  virtual void memoryNoteArrives(int program) noexcept = 0;

 protected:
  ~MemoryNoteWatch() = default;
};
