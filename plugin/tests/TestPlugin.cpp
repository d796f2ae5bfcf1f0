// A tiny instrument for testing hosts: a gate opened by note-ons, scaled per
// channel by parameters 0 and 1; parameter 2 shows the host tempo / 1000. Each
// note-on is echoed to the host an octave up on the next channel; controller 1
// automates parameter 0; chunks carry the two gains as text.
#include "plugin/KzoEffectBase.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

class TestPlugin : public KzoEffectBaseX {
 public:
  explicit TestPlugin(KzoHostCallback host) : KzoEffectBaseX(host, 3, 3) {
    setInputCount(0);
    setOutputCount(2);
    setInstrumentFlag(true);
    setChunkFlag(true);
    setPluginId(kzo::fourCC("TsTp"));
    askHostForIdle();
  }

  void setParameterValue(int32_t index, float value) override {
    if (index == 0 || index == 1) gain_[index] = value;
  }
  float getParameterValue(int32_t index) override {
    if (index == 0 || index == 1) return gain_[index];
    return index == 2 ? tempo_ / 1000.0f : 0.0f;
  }

  int32_t receiveEvents(KzoEventList* list) override {
    pending_ = 0;
    for (int32_t i = 0; i < list->eventCount && pending_ < kMaxEvents; ++i) {
      const KzoMidiEvent* e = list->events[i];
      if (!e || e->eventKind != kzo::kMidiEventKind) continue;
      const int status = e->midiBytes[0] & 0xF0;
      const int channel = e->midiBytes[0] & 0x0F;
      if (status == 0xB0 && e->midiBytes[1] == 1) {
        setParameterAndNotify(0, e->midiBytes[2] / 127.0f);
      } else if (status == 0x90 || status == 0x80) {
        float level = status == 0x90 ? e->midiBytes[2] / 127.0f : 0.0f;
        changes_[pending_] = {e->frameOffset, level};
        ++pending_;
        if (status == 0x90 && e->midiBytes[2] > 0) {
          KzoMidiEvent& echo = echoes_[echoCount_ % kMaxEvents];
          std::memset(&echo, 0, sizeof(echo));
          echo.eventKind = kzo::kMidiEventKind;
          echo.eventSize = kzo::kMidiEventSize;
          echo.frameOffset = e->frameOffset;
          echo.midiBytes[0] = static_cast<unsigned char>(0x90 | ((channel + 1) & 15));
          echo.midiBytes[1] = static_cast<unsigned char>(e->midiBytes[1] + 12);
          echo.midiBytes[2] = e->midiBytes[2];
          ++echoCount_;
        }
      }
    }
    return 1;
  }

  void renderBlock(float** /*inputs*/, float** outputs, int32_t frames) override {
    if (const KzoTimeInfo* time = askHostTime(kzo::time::RequestMask))
      if (time->validFlags & kzo::time::TempoValid) tempo_ = static_cast<float>(time->tempoBpm);
    int32_t next = 0;
    for (int32_t i = 0; i < frames; ++i) {
      while (next < pending_ && changes_[next].frame <= i) gate_ = changes_[next++].level;
      outputs[0][i] = gate_ * gain_[0];
      outputs[1][i] = gate_ * gain_[1];
    }
    while (next < pending_) gate_ = changes_[next++].level;
    pending_ = 0;
    if (echoCount_ > 0) {
      KzoEventListN<kMaxEvents> list;
      list.eventCount = echoCount_ < kMaxEvents ? echoCount_ : kMaxEvents;
      for (int32_t i = 0; i < list.eventCount; ++i) list.events[i] = &echoes_[i];
      sendEventsToHost(list.list());
      echoCount_ = 0;
    }
  }

  int32_t writeChunk(void** data, bool programOnly) override {
    char text[96];
    std::snprintf(text, sizeof(text), "TESTCHUNK %s %.6f %.6f", programOnly ? "program" : "bank",
                  static_cast<double>(gain_[0]), static_cast<double>(gain_[1]));
    chunk_ = text;
    *data = chunk_.data();
    return static_cast<int32_t>(chunk_.size());
  }

  int32_t readChunk(void* data, int32_t size, bool /*programOnly*/) override {
    std::string text(static_cast<const char*>(data), static_cast<size_t>(size));
    char kind[16] = {};
    float a = 0.0f, b = 0.0f;
    if (std::sscanf(text.c_str(), "TESTCHUNK %15s %f %f", kind, &a, &b) != 3) return 0;
    gain_[0] = a;
    gain_[1] = b;
    return 1;
  }

  int32_t queryCapability(const char* text) override {
    return std::strcmp(text, "receiveKzoMidiEvent") == 0 || std::strcmp(text, "sendKzoMidiEvent") == 0 ? 1 : -1;
  }
  bool getPluginName(char* name) override {
    copyText(name, kzo::kNameTextSize, "Kzo Test Plugin");
    return true;
  }
  int32_t getVersionNumber() override { return 0x01020304; }

 private:
  static constexpr int32_t kMaxEvents = 64;
  struct Change {
    int32_t frame;
    float level;
  };
  float gain_[2] = {0.5f, 0.25f};
  float gate_ = 0.0f;
  float tempo_ = 0.0f;
  Change changes_[kMaxEvents] = {};
  int32_t pending_ = 0;
  KzoMidiEvent echoes_[kMaxEvents] = {};
  int32_t echoCount_ = 0;
  std::string chunk_;
};

}  // namespace

extern "C" KzoEffectRecord* KZO_CALL KzoPluginMain(KzoHostCallback host) {
  if (!host || host(nullptr, kzo::host::Version, 0, 0, nullptr, 0.0f) == 0) return nullptr;
  return (new TestPlugin(host))->getEffectRecord();
}
