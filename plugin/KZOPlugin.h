// MyPlugProgram, KZOPlugin: the program slots and the plug-in base class between the
// Kzo contract classes and the instrument. KZOPlugin owns the engine root, the 20
// program slots, the host parameter map and the queue of deferred message boxes.
//
// Sources: KZOPlugin.cpp (programs, texts, versions, pins, events, messages, the
// default loadPrograms and notifyParameterChanged); HostParams.cpp (the parameter
// calls, setParameterFromEditor, findHostIndexByName, transferProgramValue, getParam).
#pragma once

#include "engine/kernel/Observable.h"
#include "plugin/KzoEffectBase.h"
#include "plugin/MessageQueue.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ADspParam;
class CompoundModule;
class Param;
class VtlParam;

// One program slot.
class MyPlugProgram {
 public:
  static constexpr int kNameSize = 80;  // NUL included: at most 79 characters
  static constexpr int kValueCount = 1024;

  MyPlugProgram();  // "Default", all values 0.0
  virtual ~MyPlugProgram() = default;
  MyPlugProgram(const MyPlugProgram&) = default;
  MyPlugProgram& operator=(const MyPlugProgram&) = default;

  // Copies the text, cut to 79 characters.
  void setName(const char* text);

  char name[kNameSize];
  float values[kValueCount];  // normalised host values by host index
};

class KZOPlugin : public KzoEffectBaseX, public Observer {
 public:
  static constexpr int kProgramSlots = 20;

  KZOPlugin(KzoHostCallback host, int32_t programCount, int32_t parameterCount);
  ~KZOPlugin() override;

  // ---- versions (the plug-in class answers the four parts) ----
  virtual int32_t getVersionMajor() = 0;
  virtual int32_t getVersionMinor() = 0;
  virtual int32_t getVersionRelease() = 0;
  virtual int32_t getVersionBuild() = 0;
  // Finds the host parameter of an engine parameter and refreshes it from the engine.
  virtual void notifyParameterChanged(ADspParam* param);
  // The host parameter bound directly to param, refreshed and reported; false when none.
  bool refreshBoundParameter(ADspParam* param);
  // The user changed an engine parameter in the editor: its host parameter takes the
  // engine value and the host is told (as an automated change).
  virtual void notifyParamEdited(ADspParam* param) { notifyParameterChanged(param); }
  // One VtlParam per engine parameter, the slots named "Memory %d" and filled from the
  // engine's presets. False without engine root.
  virtual bool loadPrograms();
  virtual void readHostTime() = 0;

  // ---- programs ----
  void getCurrentProgramName(char* name) override;
  // What the host reads as the name of `program` stored as `stored`: "Init" with its number.
  static void showProgramName(const char* stored, int32_t program, char* name);
  void renameProgram(const char* name) override;
  bool getProgramNameAt(int32_t category, int32_t index, char* name) override;
  bool copyCurrentProgramTo(int32_t index) override;
  void selectProgram(int32_t index) override;
  // Slot from onto slot to, both 0..19 (the host's copy and the editor's copy button).
  virtual bool copyProgram(int32_t from, int32_t to);
  // Null outside 0..19.
  MyPlugProgram* getProgram(int32_t index);

  // ---- texts and numbers ----
  bool getPluginName(char* name) override;
  bool getProductText(char* text) override;
  int32_t getVersionNumber() override;
  std::string getVersionText();
  static std::string versionNumberToText(int32_t number);
  bool getInputPinInfo(int32_t index, KzoPinInfo* info) override;
  bool getOutputPinInfo(int32_t index, KzoPinInfo* info) override;
  intptr_t vendorRequest(int32_t index, intptr_t value, void* ptr, float opt) override;

  // ---- events ----
  int32_t receiveEvents(KzoEventList* events) override;

  // ---- engine reports (Observer) ----
  void update(Observable* source, int code) override;

  // ---- host parameters (HostParams.cpp) ----
  void setParameterValue(int32_t index, float value) override;
  float getParameterValue(int32_t index) override;
  void getParameterTitle(int32_t index, char* text) override;
  void getParameterText(int32_t index, char* text) override;
  void getParameterUnit(int32_t index, char* text) override;
  bool getParameterDetails(int32_t index, void* details) override;
  // Host requests 43, 0 (through setParameterAndNotify) and 44.
  void setParameterFromEditor(int32_t index, float value);
  // The last host index whose parameter has exactly that name.
  bool findHostIndexByName(const std::string& name, int32_t& index) const;
  void transferProgramValue(const MyPlugProgram& program, int32_t index, bool force);
  Param* getParam(int32_t index) const;  // null outside the map
  const std::map<int32_t, Param*>& getParamMap() const { return params_; }

  // ---- messages ----
  void addMessage(const std::string& caption, const std::string& message);
  int showQueuedMessages();
  MessageQueue& getMessageQueue() { return *messages_; }

  CompoundModule* getEngine() const { return engine_; }
  int32_t getPluginOutputCount() const { return pluginOutputCount_; }

 protected:
  // Deletes every Param and empties the map.
  void clearParams();

  std::vector<char> chunkBuffer_;  // the last chunk handed to the host
  int32_t pluginOutputCount_ = 0;  // copy of the record's output count
  int32_t unusedWord_ = 0;
  std::unique_ptr<MessageQueue> messages_;
  char pinLabelPrefix_[1000] = {};
  CompoundModule* engine_ = nullptr;  // owned
  MyPlugProgram programs_[kProgramSlots];
  std::map<int32_t, Param*> params_;  // owned
  // The host parameter notifyParameterChanged last found (its engine parameter with it); per
  // instance, so that two instances never refresh each other's parameters, and one word, as
  // the engine's changes are told on any thread.
  std::atomic<VtlParam*> lastNotified_{nullptr};
};
