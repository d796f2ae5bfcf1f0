// Plug-in side of the Kzo contract: KzoEffectBase (opcodes 0-24, record, host
// requests) and KzoEffectBaseX (opcodes 25-79, events, pins, capabilities).
#pragma once

#include "plugin/HostCallGate.h"
#include "plugin/KzoContract.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class KzoEditorBase;

class KzoEffectBase {
 public:
  KzoEffectBase(KzoHostCallback host, int32_t programCount, int32_t parameterCount);
  virtual ~KzoEffectBase();

  KzoEffectBase(const KzoEffectBase&) = delete;
  KzoEffectBase& operator=(const KzoEffectBase&) = delete;

  virtual intptr_t dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
  virtual void onOpen() {}
  virtual void onClose() {}
  // After the host's close: the instance goes (an instance may finish going on another thread).
  virtual void destroy() {
    stopHostCalls();
    delete this;
  }
  virtual void switchOff() {}
  virtual void switchOn() {}
  virtual void setSampleRate(float rate) { sampleRate_ = rate; }
  virtual void setBlockSize(int32_t frames) { blockSize_ = frames; }
  virtual void renderBlock(float** inputs, float** outputs, int32_t frames) = 0;
  virtual void renderBlockDouble(double** /*inputs*/, double** /*outputs*/, int32_t /*frames*/) {}
  virtual void setParameterValue(int32_t /*index*/, float /*value*/) {}
  virtual float getParameterValue(int32_t /*index*/) { return 0.0f; }
  virtual void setParameterAndNotify(int32_t index, float value);
  virtual int32_t getCurrentProgram() { return currentProgram_; }
  virtual void selectProgram(int32_t program) { currentProgram_ = program; }
  // Text buffers below hold kzo::kProgramNameSize / kParamTextSize bytes.
  virtual void renameProgram(const char* /*name*/) {}
  virtual void getCurrentProgramName(char* name);
  virtual void getParameterUnit(int32_t index, char* text);
  virtual void getParameterText(int32_t index, char* text);
  virtual void getParameterTitle(int32_t index, char* text);
  // Opcode 23: sets *data to a buffer the plug-in keeps until the next request; answers its size.
  virtual int32_t writeChunk(void** data, bool programOnly);
  virtual int32_t readChunk(void* /*data*/, int32_t /*size*/, bool /*programOnly*/) { return 0; }
  virtual void setPluginId(int32_t id) { record_.pluginId = id; }
  virtual void setInputCount(int32_t count) { record_.inputCount = count; }
  virtual void setOutputCount(int32_t count) { record_.outputCount = count; }
  virtual void setReplacingFlag(bool on) { setFlag(kzo::flag::Replacing, on); }
  virtual void setDoubleFlag(bool on) { setFlag(kzo::flag::DoubleReplacing, on); }
  virtual void setChunkFlag(bool on) { setFlag(kzo::flag::ProgramChunks, on); }
  virtual void setLatencyFrames(int32_t frames) { record_.latencyFrames = frames; }
  virtual KzoEditorBase* getEditor() { return editor_; }
  virtual KzoEffectRecord* getEffectRecord() { return &record_; }
  virtual float getSampleRate() { return sampleRate_; }
  virtual int32_t getBlockSize() { return blockSize_; }
  virtual int32_t askHostVersion();
  virtual intptr_t askHostCurrentId();
  virtual intptr_t askHostIdle();
  // Text helpers: write at most size - 1 characters and a NUL.
  virtual void decibelsToText(float value, char* text, size_t size);
  virtual void framesToHzText(float frames, char* text, size_t size);
  virtual void framesToMsText(float frames, char* text, size_t size);
  virtual void floatToText(float value, char* text, size_t size);
  virtual void intToText(int32_t value, char* text, size_t size);
  virtual void runEngine(float** /*inputs*/, float** /*outputs*/, int32_t /*frames*/) {}
  virtual float getLevel() { return 0.0f; }
  virtual void setFlag4(bool on) { setFlag(kzo::flag::Display4, on); }
  virtual void setFlag2(bool on) { setFlag(kzo::flag::Display2, on); }
  virtual void setFlag8(bool on) { setFlag(kzo::flag::Reserved8, on); }
  virtual void setReservedValueA(int32_t v) { record_.reservedValueA = v; }
  virtual void setReservedValueB(int32_t v) { record_.reservedValueB = v; }
  virtual bool askInputConnected(int32_t index);
  virtual bool askOutputConnected(int32_t index);

  // An editor attaches itself in its constructor and detaches in its destructor.
  void attachEditor(KzoEditorBase* editor);
  void detachEditor(KzoEditorBase* editor);
  // Deletes the attached editor now (before what it observes goes).
  void deleteEditor();

  KzoHostCallback getHostCallback() const { return host_.load(std::memory_order_acquire); }
  int32_t getProgramCount() const { return programCount_; }
  int32_t getParameterCount() const { return parameterCount_; }

  // Sends one request through the host callback; 0 without a callback. Automate, begin and
  // end of an edit and the display update go through holdHostCallback first (1 when held).
  intptr_t callHost(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                    float opt = 0.0f);

  // Sends one request through the host callback now, never held; 0 without a callback or from
  // the close on.
  intptr_t sendToHost(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0.0f);

  // Whether the request is kept, for the plug-in to send later; no by default.
  virtual bool holdHostCallback(int32_t /*opcode*/, int32_t /*index*/, float /*value*/) { return false; }

  static KzoEffectBase* fromRecord(KzoEffectRecord* record) {
    return record ? static_cast<KzoEffectBase*>(record->pluginObject) : nullptr;
  }

 protected:
  void setFlag(int32_t bit, bool on);
  void setParameterCountField(int32_t count) {
    parameterCount_ = count;
    record_.parameterCount = count;
  }

  // The host's close, on any thread: no call to the host starts from now on, and those other
  // threads are in end first (at most kHostCallWaitMs: see HostCallGate).
  void stopHostCalls();
  static constexpr uint32_t kHostCallWaitMs = 250;

  // Null from the host's close on (any thread): a call still running then tells it nothing.
  std::atomic<KzoHostCallback> host_;
  HostCallGate hostGate_;  // every call to the host passes it
  KzoEditorBase* editor_ = nullptr;
  float sampleRate_ = 44100.0f;
  int32_t blockSize_ = 1024;
  int32_t programCount_;
  int32_t parameterCount_;
  std::atomic<int32_t> currentProgram_{0};  // read by host calls on any thread
  KzoEffectRecord record_;
};

class KzoEffectBaseX : public KzoEffectBase {
 public:
  using KzoEffectBase::KzoEffectBase;

  intptr_t dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) override;
  void switchOn() override;

  virtual bool allowsAutomation(int32_t /*index*/) { return true; }
  virtual bool parseParameterText(int32_t /*index*/, const char* /*text*/) { return false; }
  virtual bool getParameterDetails(int32_t /*index*/, void* /*details*/) { return false; }
  virtual bool announceEditStart(int32_t index);
  virtual bool announceEditEnd(int32_t index);
  virtual bool getProgramNameAt(int32_t /*category*/, int32_t /*index*/, char* /*name*/) { return false; }
  virtual intptr_t askHostSampleRate();  // a positive answer becomes the sample rate
  virtual intptr_t askHostBlockSize();   // a positive answer becomes the block size
  virtual bool getInputPinInfo(int32_t /*index*/, KzoPinInfo* /*info*/) { return false; }
  virtual bool getOutputPinInfo(int32_t /*index*/, KzoPinInfo* /*info*/) { return false; }
  virtual const KzoTimeInfo* askHostTime(int32_t mask);
  virtual int32_t receiveEvents(KzoEventList* /*events*/) { return 0; }
  virtual bool askHostVendorText(char* text);   // kzo::kNameTextSize bytes
  virtual bool askHostProductText(char* text);  // kzo::kNameTextSize bytes
  virtual intptr_t askHostVendorVersion();
  virtual intptr_t askHostVendorRequest(int32_t index, intptr_t value, void* ptr, float opt);
  virtual bool askHostCapability(const char* text);
  virtual void setInstrumentFlag(bool on) { setFlag(kzo::flag::Instrument, on); }
  virtual void setFlag200(bool on) { setFlag(kzo::flag::Reserved200, on); }
  virtual const char* askHostFolder();
  // Name texts hold kzo::kNameTextSize bytes.
  virtual bool getPluginName(char* /*name*/) { return false; }
  virtual bool getMakerText(char* /*text*/) { return false; }
  virtual bool getProductText(char* /*text*/) { return false; }
  virtual int32_t getVersionNumber() { return 0; }
  virtual intptr_t vendorRequest(int32_t /*index*/, intptr_t /*value*/, void* /*ptr*/, float /*opt*/) {
    return 0;
  }
  virtual int32_t queryCapability(const char* /*text*/) { return 0; }  // 1 can, -1 cannot, 0 unknown
  virtual int32_t getStandardVersion() { return kzo::kStandardVersion; }
  virtual int32_t getCategory();
  virtual bool askHostRedraw();
  virtual bool askHostResize(int32_t width, int32_t height);
  virtual bool askHostOpenFileDialog(void* description);
  virtual bool askHostCloseFileDialog(void* description);
  virtual intptr_t askHostForEvents(intptr_t filter);
  virtual bool sendEventsToHost(KzoEventList* events);
  virtual bool copyCurrentProgramTo(int32_t /*index*/) { return false; }
  virtual bool askHostForIdle();
  // The idle turn that askHostForIdle asked for; 0 when no further turn is wanted.
  virtual int32_t idle() { return 0; }
  virtual void setFlag400(bool on) { setFlag(kzo::flag::Reserved400, on); }
  virtual void setFlag800(bool on) { setFlag(kzo::flag::Reserved800, on); }
  virtual intptr_t askHostOpenWindow(void* description);
  virtual bool askHostCloseWindow(void* description);
  virtual void setBlockSizeAndRate(int32_t frames, float rate);
  virtual bool askHostFilePath(char* path);  // kzo::kPathSize bytes
  // MIDI names of a channel: the number of programs (categories) with the record of the
  // asked index filled; for a key name, non-zero when the key has one.
  virtual int32_t getMidiProgramName(int32_t /*channel*/, KzoMidiProgramName* /*record*/) { return 0; }
  virtual int32_t getMidiProgramCategory(int32_t /*channel*/, KzoMidiProgramCategory* /*record*/) { return 0; }
  virtual int32_t getMidiKeyName(int32_t /*channel*/, KzoMidiKeyName* /*record*/) { return 0; }

  // The host requests without a named user (10-13, 18-31, 38, 49) go through callHost.
};

// Copies text into a buffer of size bytes, cut to size - 1 characters.
void copyText(char* buffer, size_t size, const char* text);
