// KzoPlugin: one loaded instrument plug-in: its library, its effect record, its editor
// windows, a typed call for every dispatcher request of the player, and the program and
// bank files ('CcnK') it writes and reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "framework/base/CrashReporter.h"
#include "framework/base/Object.h"
#include "plugin/KzoContract.h"

class FLibrary;
class FNPath;
class FStream;
class KzoPlugEditorWind;
struct HWND__;

namespace kzo_player {
// Dispatcher opcodes the contract leaves unnamed.
constexpr int32_t kIdleTurn = kzo::op::Reserved53;
constexpr int32_t kBeginSetProgram = kzo::op::Reserved67;
constexpr int32_t kEndSetProgram = kzo::op::Reserved68;
constexpr int32_t kBeginLoadBank = kzo::op::Reserved75;
constexpr int32_t kBeginLoadProgram = kzo::op::Reserved76;
// The index of vendor requests.
constexpr int32_t kVendorIndex = kzo::fourCC("stCA");
constexpr int32_t kWheelRequest = kzo::fourCC("Whee");
// Buffers the player hands to the plug-in.
constexpr size_t kProgramNameBuffer = 128;
constexpr size_t kProductNameBuffer = 1024;

// Runs call under the crash guard and catches what it throws; false after a fault or an
// exception. For calls into the plug-in on the GUI thread.
template <class Call>
bool guardedCall(Call&& call) {
  using Plain = std::remove_reference_t<Call>;
  struct State {
    Plain* call;
    bool threw;
  } state{&call, false};
  const bool ran = runGuarded(
      [](void* argument) {
        auto* s = static_cast<State*>(argument);
        try {
          (*s->call)();
        } catch (...) {
          s->threw = true;
        }
      },
      &state);
  return ran && !state.threw;
}
}  // namespace kzo_player

class KzoPlugin : public CmObject {
 public:
  KzoPlugin();
  ~KzoPlugin() override;
  KzoPlugin(const KzoPlugin&) = delete;
  KzoPlugin& operator=(const KzoPlugin&) = delete;

  // "Idle": opcode 53 when idle is wanted; answers 1. Other messages: 0.
  int notify(FMessage& message) override;

  // Record access; a null record answers 0 without calling anything.
  intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                    float opt = 0.0f);
  int32_t numInputs() const { return record_ ? record_->inputCount : 0; }
  int32_t numOutputs() const { return record_ ? record_->outputCount : 0; }
  int32_t numPrograms() const { return record_ ? record_->programCount : 0; }
  int32_t numParameters() const { return record_ ? record_->parameterCount : 0; }
  // The replacing-process bit as 0 or 1.
  int32_t flags() const { return record_ && (record_->capabilityFlags & kzo::flag::Replacing) ? 1 : 0; }
  bool hasChunks() const { return record_ && (record_->capabilityFlags & kzo::flag::ProgramChunks); }
  void renderBlock(float** inputs, float** outputs, int32_t frames);
  void processAccumulating(float** inputs, float** outputs, int32_t frames);

  // Typed requests.
  int32_t setProgram(int32_t program);
  intptr_t setProgramName(int32_t program, const char* name);
  // The current program's name into text (size bytes, NUL-terminated); -1 when the plug-in
  // answers negative, else the name's length.
  int32_t getProgramName(char* text, size_t size);
  intptr_t setSampleRate(float rate);
  intptr_t setBlockSize(int32_t frames);
  void switchOn();
  void switchOff();
  bool isSwitchedOff() const { return switchedOff_; }
  // The output's label, else "Out %d" with its index; text holds size bytes.
  bool getOutputName(char* text, size_t size, int32_t output);
  bool isOutputStereo(int32_t output);
  // Channels of the output, 1 to 6.
  int32_t getOutputWidth(int32_t output);
  // The channel's speaker label into text (4 bytes or more); a type without labels leaves
  // text as it was.
  bool getSpeakerLabel(int32_t output, int32_t channel, char* text);
  bool queryCapability(const char* text);

  // Program and bank files: writers answer the byte size written (after the size field),
  // readers 1 read and 0 not read.
  int32_t writeProgram(FStream& stream);
  int32_t writeProgramChunk(FStream& stream);
  int32_t writeBank(FStream& stream);
  int32_t writeBankChunk(FStream& stream);
  int32_t readProgram(FStream& stream);
  int32_t readProgramChunk(FStream& stream);
  int32_t readBank(FStream& stream);
  int32_t readBankChunk(FStream& stream);
  // The menu's file operations: 0 cancelled or not read, -1 not opened or not saved, else the
  // result. A file that was not saved, not opened or not read is told in an alert; after a
  // failed save the dialog is offered again.
  int32_t saveProgramDialog();
  int32_t loadProgramDialog();
  int32_t saveBankDialog();
  int32_t loadBankDialog();

  // Filled by the manager.
  FLibrary* getLibrary() const { return library_; }
  void setLibrary(FLibrary* library) { library_ = library; }
  KzoEffectRecord* getRecord() const { return record_; }
  void setRecord(KzoEffectRecord* record) { record_ = record; }
  int32_t getFoundIndex() const { return foundIndex_; }
  void setFoundIndex(int32_t index) { foundIndex_ = index; }
  int32_t getPosition() const { return position_; }
  void setPosition(int32_t position) { position_ = position; }
  const char* getName() const { return name_; }
  void setName(const char* name);
  bool isIdleWanted() const { return idleWanted_; }
  void setIdleWanted(bool on) { idleWanted_ = on; }

  // Set and cleared by the editor window.
  KzoPlugEditorWind* getEditorWindow() const { return editorWindow_; }
  void setEditorWindow(KzoPlugEditorWind* window) { editorWindow_ = window; }
  HWND__* getEditorChild() const { return editorChild_; }
  void setEditorChild(HWND__* child) { editorChild_ = child; }

 private:
  bool getOutputProperties(int32_t output, KzoPinInfo& info);
  void writeHeader(FStream& stream, int32_t form, int32_t count);
  void writeProgramName(FStream& stream);
  int32_t writeChunkBody(FStream& stream, bool program);
  // Readers within the bytes before end (the enclosing record's or the stream's end).
  int32_t readProgramWithin(FStream& stream, int64_t end);
  int32_t readProgramChunkWithin(FStream& stream, int64_t end);
  int32_t readBankChunkWithin(FStream& stream, int64_t end);
  // True when the chunk was read whole and the plug-in took it (answered 1).
  bool takeChunk(FStream& stream, int32_t size, bool program);
  int32_t fileOperation(bool saving, bool bank);
  // One save or load at a chosen path; a failure is told to the user.
  int32_t saveFile(FNPath& path, bool bank);
  int32_t loadFile(FNPath& path, bool bank);

  FLibrary* library_ = nullptr;
  KzoEffectRecord* record_ = nullptr;
  int32_t foundIndex_ = -1;
  int32_t position_ = -1;
  KzoPlugEditorWind* editorWindow_ = nullptr;
  HWND__* editorChild_ = nullptr;
  char name_[256] = {};
  bool idleWanted_ = false;
  bool switchedOff_ = true;
};
