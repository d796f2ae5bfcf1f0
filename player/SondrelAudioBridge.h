// SondrelAudioBridge: the audio device's client in normal mode. Keeps the plug-in's block size
// and rate in step with the driver, switches it on and off with the device, and per block
// updates the transport, hands the queued MIDI input to the plug-in, lets it render and sums
// its outputs into the driver's channels by the routing table.
#pragma once

#include <cstdint>

#include "framework/base/Object.h"
#include "player/ZepoAudioDevice.h"
#include "plugin/KzoContract.h"

class KzoPlugin;
class SondrelMidiIn;
class SondrelRouting;

class SondrelAudioBridge : public CmObject, public ZepoAudioClient {
 public:
  static constexpr int32_t kMaxEvents = 4096;
  static constexpr const char* kSettingsGroup = "SondrelAudio";
  static constexpr const char* kDriverKey = "ZEPO Driver";

  // The plug-in is lent and must outlive the bridge. Becomes the global bridge, registers for
  // "Idle" and makes the routing table for the plug-in.
  explicit SondrelAudioBridge(KzoPlugin* plugin);
  // Stores the current driver's name and the routing (when the device has a driver), frees
  // the buffers and releases the routing table. Delete it after the device stopped.
  ~SondrelAudioBridge() override;
  SondrelAudioBridge(const SondrelAudioBridge&) = delete;
  SondrelAudioBridge& operator=(const SondrelAudioBridge&) = delete;

  // The global bridge, null when none exists (lent).
  static SondrelAudioBridge* instance();

  // "Idle": the device's idle work (a driver reset); answers 1. Other messages: 0.
  int notify(FMessage& message) override;

  // ZepoAudioClient.
  void bufferSizeChanged(int32_t blockSize, double sampleRate) override;
  void driverChanged(bool failed) override;
  void started() override;
  void stopped() override;
  // Processing thread: transport, MIDI, render, mix. Neither allocates, frees, locks nor waits.
  void process() override;

  void allocateBuffers(int32_t blockSize);
  void freeBuffers();
  // Activates exactly the driver output pairs the routing uses (stops and restarts a started
  // device around the change).
  void applyRouting();
  // The current driver's stored routing (defaults first, clamped to its outputs), applied.
  void loadRouting();
  // Stores the routing under the current driver; nothing without one.
  void saveRouting();
  // Processing thread: drains at most kMaxEvents queued events and hands them to the plug-in.
  void sendMidiInput();

  // The MIDI input whose events reach the plug-in (lent; null: none). Set while audio is
  // stopped.
  void setMidiInput(SondrelMidiIn* midi) { midi_ = midi; }
  SondrelMidiIn* getMidiInput() const { return midi_; }
  KzoPlugin* getPlugin() const { return plugin_; }
  // The routing table (lent; the bridge holds one reference until it goes).
  SondrelRouting* getRouting() const { return routing_; }
  int32_t getBlockSize() const { return blockSize_; }
  double getSampleRate() const { return sampleRate_; }

 private:
  KzoPlugin* plugin_;
  SondrelMidiIn* midi_ = nullptr;
  SondrelRouting* routing_ = nullptr;
  int32_t blockSize_ = 0;
  double sampleRate_ = 44100.0;
  int32_t inputCount_ = 0;
  int32_t outputCount_ = 0;
  float** inputs_ = nullptr;   // at least one slot; null entries beyond the plug-in's inputs
  float** outputs_ = nullptr;  // at least one slot
  KzoMidiEvent* events_ = nullptr;          // kMaxEvents prepared events
  KzoEventListN<kMaxEvents>* eventList_ = nullptr;
};
