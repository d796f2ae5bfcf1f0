/*
 * Turns two text logs, audio block switches and MIDI notes stamped in microseconds, into note
 * onsets in seconds. The parsers skip lines that do not fit, arrivalFrames places each note on the
 * running frame count, and scheduleText divides by the sample rate. Both logs must share one clock
 * and be in time order.
 */
#include "player/folder/tests/OnsetSchedule.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace onset_schedule {

std::vector<BlockMark> parseBlockLog(const std::string& text) {
  std::vector<BlockMark> blocks;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    long long micros = 0;
    long frames = 0;
    if (std::sscanf(line.c_str(), "block %lld %ld", &micros, &frames) == 2 && frames > 0)
      blocks.push_back({int64_t(micros), frames});
  }
  return blocks;
}

std::vector<NoteMark> parseNoteLog(const std::string& text) {
  std::vector<NoteMark> notes;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string kind;
    long long micros = 0;
    if (!(words >> kind >> micros) || kind != "note") continue;
    NoteMark note{int64_t(micros), {}};
    // Reads at most three hexadecimal bytes; a shorter message is kept here and dropped in
    // arrivalFrames.
    for (std::string word; words >> word && note.bytes.size() < 3;)
      note.bytes.push_back(uint8_t(std::strtoul(word.c_str(), nullptr, 16)));
    notes.push_back(note);
  }
  return notes;
}

std::vector<Arrival> arrivalFrames(const std::vector<BlockMark>& blocks, const std::vector<NoteMark>& notes) {
  std::vector<Arrival> arrivals;
  if (blocks.size() < 2) return arrivals;
  std::vector<long> firstFrames(blocks.size(), 0);
  for (size_t i = 1; i < blocks.size(); ++i) firstFrames[i] = firstFrames[i - 1] + blocks[i - 1].frames;
  size_t next = 1;  // the first switch at or after the note
  for (const NoteMark& note : notes) {
    // Keeps note-on messages of any channel; velocity 0 is a note-off in MIDI.
    if (note.bytes.size() < 3 || (note.bytes[0] & 0xF0) != 0x90 || note.bytes[2] == 0) continue;
    if (note.micros <= blocks.front().micros) continue;
    while (next < blocks.size() && blocks[next].micros < note.micros) ++next;
    // No switch follows this note, so there is no span to place it in, nor for later ones.
    if (next >= blocks.size()) break;
    const BlockMark& before = blocks[next - 1];
    const int64_t span = blocks[next].micros - before.micros;
    const int64_t into = note.micros - before.micros;
    // Interpolates within the block: 5000 of 10000 microseconds into 441 frames gives 220. A note
    // exactly on a switch gets the full count, the next block's first frame.
    const long offset = span > 0 ? long(into * before.frames / span) : 0;
    arrivals.push_back({firstFrames[next - 1] + offset, note.bytes[1], note.bytes[2]});
  }
  return arrivals;
}

std::string scheduleText(const std::vector<Arrival>& arrivals, double rate) {
  std::string text;
  char line[64];
  for (const Arrival& arrival : arrivals) {
    // Frame 22050 at rate 44100 prints as 0.500000.
    std::snprintf(line, sizeof line, "%.6f %d %d\n", double(arrival.frame) / rate, arrival.key, arrival.velocity);
    text += line;
  }
  return text;
}

}  // namespace onset_schedule
