// The Classic player's MIDI output: copies to the host inside its process calls, from the
// player's own event pool, and the recording into "Rhyvex 3 Output.mid" written at idle.
#include "samplers/MidiFilePlayer.h"
#include "samplers/MidiFileWriter.h"
#include "samplers/tests/PlayerTestKit.h"
#include "samplers/tests/KitContentEnvironment.h"
#include "samplers/tests/SamplerTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

namespace midi_file_player_output_test {

using plk::PlayerRig;

struct Event {
  uint32_t delta;
  int status;
  int data1;
  int data2;
};

// The events of the first track chunk; metas keep their type in data1 and their first
// data bytes (tempo: the microseconds; signature: numerator and power) in data2.
std::vector<Event> readTrack(const std::vector<uint8_t>& bytes) {
  std::vector<Event> events;
  size_t at = 22;
  while (at < bytes.size()) {
    uint32_t delta = 0;
    while (bytes[at] & 0x80) delta = (delta << 7) | (bytes[at++] & 0x7F);
    delta = (delta << 7) | bytes[at++];
    const int status = bytes[at++];
    if (status == 0xFF) {
      const int type = bytes[at++];
      const int length = bytes[at++];
      int value = 0;
      if (type == 0x51) value = (bytes[at] << 16) | (bytes[at + 1] << 8) | bytes[at + 2];
      if (type == 0x58) value = (bytes[at] << 8) | bytes[at + 1];
      events.push_back({delta, status, type, value});
      at += static_cast<size_t>(length);
      if (type == 0x2F) break;
    } else {
      events.push_back({delta, status, bytes[at], bytes[at + 1]});
      at += 2;
    }
  }
  return events;
}

struct DiskRig : PlayerRig {
  DiskRig() : PlayerRig(MidiFilePlayer::kClassicTypeId, "Classic.mid") {
    folder = stk::scratch("midi_output");
    MidiFilePlayer::setOutputFolder(folder);
    writer = MidiFileWriter::instance("", 120.0, 480, 0x40000);
    writer->reset();
  }
  ~DiskRig() {
    MidiFileWriter::destroyInstance();
    MidiFilePlayer::setOutputFolder("");
  }
  std::string path() const { return folder + "/Rhyvex 3 Output.mid"; }
  std::string folder;
  MidiFileWriter* writer;
};

TEST(MidiOutput, DiskRecordsOnChannelZeroAndWritesTempoAndSignatureOfTheMomentOfWriting) {
  DiskRig rig;
  { std::ofstream old(rig.path()); old << "old"; }
  rig.select("MIDI Output", 2);
  rig.select("Run", 1);
  rig.playTo(0.5);
  rig.root.onTimer();
  EXPECT_FALSE(std::filesystem::exists(rig.path()));  // an earlier output goes at idle
  rig.playTo(8.0);
  rig.host().setTempo(100.0);
  rig.host().setTimeSigNumerator(3);
  rig.select("MIDI Output", 0);
  rig.player->tick(128);
  EXPECT_FALSE(std::filesystem::exists(rig.path()));  // never on the audio thread
  rig.root.onTimer();
  ASSERT_TRUE(std::filesystem::exists(rig.path()));
  EXPECT_FALSE(rig.player->isDiskRecording());

  std::ifstream in(rig.path(), std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 22u);
  // Format 0, one track, 480 ticks a quarter; the track chunk runs to the end of the file.
  const std::vector<uint8_t> header = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 18), header);
  const uint32_t trackLength = (uint32_t{bytes[18]} << 24) | (uint32_t{bytes[19]} << 16) |
                               (uint32_t{bytes[20]} << 8) | bytes[21];
  EXPECT_EQ(trackLength, bytes.size() - 22);
  const std::vector<uint8_t> end = {0x00, 0xFF, 0x2F, 0x00};
  EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()), end);
  const std::vector<Event> events = readTrack(bytes);
  std::vector<Event> channel;
  int tempo = 0;
  int signature = 0;
  for (const Event& e : events) {
    if (e.status == 0xFF && e.data1 == 0x51) tempo = e.data2;
    if (e.status == 0xFF && e.data1 == 0x58) signature = e.data2;
    if (e.status != 0xFF) channel.push_back(e);
  }
  EXPECT_EQ(tempo, 600000);           // 100 BPM when written
  EXPECT_EQ(signature, (3 << 8) | 2);  // 3/4
  ASSERT_GE(channel.size(), 127u + 16u);
  for (const Event& e : channel) {
    EXPECT_EQ(e.status & 0x0F, 0);
    if (e.status == 0x80) {
      EXPECT_EQ(e.data2, 64);
    }
  }
  for (int note = 0; note < 127; ++note) {
    const Event& e = channel[channel.size() - 127 + static_cast<size_t>(note)];
    EXPECT_EQ(e.status, 0x80);
    EXPECT_EQ(e.data1, note);
    EXPECT_TRUE(note == 0 || e.delta == 0u);  // the first carries the time since the last event
  }
  // The pattern: note 60 (velocity 100) on every beat, its note-off 60 ticks later.
  uint32_t time = 0;
  std::vector<uint32_t> onsets;
  for (size_t i = 0; i + 127 < channel.size(); ++i) {
    time += channel[i].delta;
    if (channel[i].status != 0x90) continue;
    EXPECT_EQ(channel[i].data1, 60);
    EXPECT_EQ(channel[i].data2, 100);
    onsets.push_back(time);
  }
  ASSERT_GE(onsets.size(), 8u);
  for (size_t i = 0; i < onsets.size(); ++i) EXPECT_NEAR(onsets[i], onsets[0] + 480.0 * i, 1.0) << i;
}

TEST(MidiOutput, OffBeforeAnyEventWritesNothingAndRecordingGoesOn) {
  DiskRig rig;
  rig.select("MIDI Output", 2);
  rig.player->tick(128);
  rig.select("MIDI Output", 0);
  rig.player->tick(128);
  rig.root.onTimer();
  EXPECT_FALSE(std::filesystem::exists(rig.path()));
  EXPECT_TRUE(rig.player->isDiskRecording());
  // "Host" from here both sends and records.
  rig.select("MIDI Output", 1);
  rig.select("Run", 1);
  rig.playTo(1.0);
  EXPECT_TRUE(rig.writer->hasEvents());
  EXPECT_FALSE(rig.root.getMidiOutEventList().empty());
}

// The host gets every copy inside the call it belongs to: with a fixed call size, each
// note-on lies the same number of frames after its beat, and always within the call.
TEST(MidiOutput, HostCopiesLandAtTheirFramesInsideEachProcessCall) {
  PlayerRig rig(MidiFilePlayer::kClassicTypeId, "Classic.mid");
  rig.host().setOutputCount(2);
  rig.host().setMaxBlockSize(512);
  rig.root.setActive(true);
  rig.select("MIDI Output", 1);
  rig.select("Run", 1);
  constexpr int kCall = 300;
  std::vector<float> in(kCall), left(kCall), right(kCall);
  float* outs[2] = {left.data(), right.data()};
  std::vector<long> onsets;
  for (long start = 0; start < 9 * static_cast<long>(plk::kFramesPerBeat); start += kCall) {
    rig.host().setPpqPosition(start / plk::kFramesPerBeat);
    rig.root.process(in.data(), in.data(), outs, kCall, false);
    for (const MidiEvent* e : rig.root.getMidiOutEventList()) {
      ASSERT_GE(e->frameOffset, 0.0f);
      ASSERT_LT(e->frameOffset, static_cast<float>(kCall));
      if (e->kind == MidiEvent::NoteOn) onsets.push_back(start + static_cast<long>(e->frameOffset));
    }
    rig.root.clearMidiOutEvents();
  }
  ASSERT_GE(onsets.size(), 7u);
  const long delay = onsets[1] - 1 * static_cast<long>(plk::kFramesPerBeat);
  EXPECT_GE(delay, 0);
  EXPECT_LE(delay, 2 * 128);
  for (size_t i = 1; i < onsets.size(); ++i)
    EXPECT_NEAR(onsets[i] - static_cast<long>(i * plk::kFramesPerBeat), delay, 1) << i;
}

// Copies come from the player's pool: reused once the list was sent, dropped (never
// allocated) while the list still holds them.
TEST(MidiOutput, HostCopiesComeFromThePlayersPool) {
  PlayerRig rig(MidiFilePlayer::kClassicTypeId, "Classic.mid");
  rig.select("MIDI Output", 1);
  rig.select("Run", 1);
  rig.playTo(0.1);
  ASSERT_FALSE(rig.root.getMidiOutEventList().empty());
  const MidiEvent* first = rig.root.getMidiOutEventList().front();
  rig.root.clearMidiOutEvents();
  rig.playTo(1.1);
  ASSERT_FALSE(rig.root.getMidiOutEventList().empty());
  EXPECT_EQ(rig.root.getMidiOutEventList().front(), first);  // the same record, reused
  // Accents send 127 all-notes-off copies each: the unsent list fills up to its room.
  for (int i = 0; i < 8; ++i) {
    rig.player->receiveMidi(0x90, 70, 100, 0, false);
    rig.block();
    rig.player->receiveMidi(0x90, 70, 0, 0, false);
    rig.block();
  }
  EXPECT_LE(rig.root.getMidiOutEventList().size(), static_cast<size_t>(MidiFilePlayer::kOutPoolSize));
}

// A kit sampler that takes note 36 while muted: the copy goes nowhere; unmuted it goes out.
TEST(MidiOutput, NotesTakenByAMutedKitAreCopiedNowhere) {
  for (bool muted : {false, true}) {
    SCOPED_TRACE(muted);
    stk::KitRig kit(0);
    kit.load("Rock");
    auto* player = new MidiFilePlayer(MidiFilePlayer::kClassicTypeId, "Player", 44100, &kit.root);
    kit.root.addModule(player);
    player->setStyleByName("Classic.mid");
    player->tick(128);
    kit.root.onTimer();
    kit.sampler->setMuted(muted);
    kit.tick();
    dynamic_cast<EnumParam*>(player->findParam("Variation"))->setSelectedIndex(2);
    dynamic_cast<EnumParam*>(player->findParam("MIDI Output"))->setSelectedIndex(1);
    dynamic_cast<EnumParam*>(player->findParam("Run"))->setSelectedIndex(1);
    HostTimeInfo& host = *kit.root.getHostTimeInfo();
    host.setTempo(120.0);
    std::set<int> sent;
    for (int b = 0; b < 700; ++b) {
      host.setPpqPosition(b * plk::kBlockBeats);
      player->tick(128);
      kit.root.processBlock(128);
      for (const MidiEvent* e : kit.root.getMidiOutEventList())
        if (e->kind == MidiEvent::NoteOn) sent.insert(e->note);
      kit.root.clearMidiOutEvents();
    }
    EXPECT_TRUE(sent.count(62));
    EXPECT_EQ(sent.count(36), muted ? 0u : 1u);
  }
}

}  // namespace midi_file_player_output_test
