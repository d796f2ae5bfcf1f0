// Lines notes up with audio blocks: the ZEPO test driver logs "block <microseconds> <frames>" at
// each buffer switch and the DirectMusic stand-in "note <microseconds> <hex bytes>" as it hands
// each note to the port's reader, on one clock. The driver's WAV holds the blocks back to back, so a note that arrived between
// two switches arrived at a frame between those blocks' first frames; it sounds at the start of
// the next block, within one block of that frame (rxonsets --block).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace onset_schedule {

struct BlockMark {
  int64_t micros = 0;
  long frames = 0;
};

struct NoteMark {
  int64_t micros = 0;
  std::vector<uint8_t> bytes;
};

struct Arrival {
  long frame = 0;  // in the WAV
  int key = 0;
  int velocity = 0;
};

std::vector<BlockMark> parseBlockLog(const std::string& text);
std::vector<NoteMark> parseNoteLog(const std::string& text);
// The note-ons (velocity above 0) between the first and the last switch, at the WAV frame they
// arrived at: interpolated between the first frames of the blocks around them.
std::vector<Arrival> arrivalFrames(const std::vector<BlockMark>& blocks, const std::vector<NoteMark>& notes);
// rxonsets schedule lines "<seconds> <key> <velocity>", read at 60 beats a minute.
std::string scheduleText(const std::vector<Arrival>& arrivals, double rate);

}  // namespace onset_schedule
