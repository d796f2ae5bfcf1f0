// Fuzzes the MIDI file reader: parse the bytes, then play a few blocks of every track.
#include "samplers/MidiFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > MidiFile::kMaxFileBytes) return 0;
  MidiFile file(44100, 4, size > 0 && (data[0] & 1));
  const int forced = size > 1 && (data[size - 1] & 0x80) ? data[size - 1] & 0x0F : -1;
  if (!file.parse(data, size, forced)) return 0;
  for (int t = 0; t < file.getTrackTotal(); ++t) {
    file.selectTrack(t);
    MidiTrack* track = file.getCurrentTrack();
    if (!track) continue;
    size_t events = 0;
    for (const MidiTrack::Segment& segment : track->getPlaySegments()) events = std::max(events, segment.size());
    track->applySwing(0.5f);
    track->restart(0.0);
    for (int block = 0; block < 8; ++block) {
      bool more = true, held = false;
      float frame = 0.0f;
      // Each event at most once a block: the calls of one block end.
      for (size_t calls = 0; more; ++calls) {
        if (calls > events + 1) __builtin_trap();
        track->nextDueEvent(120.0, 0.0058 * (block + 1), frame, more, held);
      }
    }
    track->jumpToSegment(1);
    track->seek(1e6);
    std::vector<MidiEvent*> at;
    track->eventsAt(0, 0.0, at);
  }
  return 0;
}
