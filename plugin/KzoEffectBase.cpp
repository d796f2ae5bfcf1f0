/*
 * Connects the host's record of plain function pointers to the virtual methods of an effect
 * object, and carries the effect's own requests back to the host. The constructor fills the
 * record; the entries find the object again through its pluginObject field and keep exceptions
 * from reaching the host. Opcodes arrive in dispatch, where KzoEffectBaseX answers its own range
 * and leaves the rest to KzoEffectBase, and editor opcodes go on to the attached editor. Requests
 * to the host take the opposite path through callHost, which may hold them, and sendToHost, which
 * passes the gate that stopHostCalls closes. By default a close runs onClose, stops host calls and
 * then deletes the object.
 */
#include "plugin/KzoEffectBase.h"

#include "plugin/KzoEditorBase.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// No exception may leave an entry: the host is not C++ code of ours. What throws is
// treated as not handled (answer 0, outputs as far as they were written).
intptr_t KZO_CALL dispatchEntry(KzoEffectRecord* record, int32_t opcode, int32_t index, intptr_t value,
                                void* ptr, float opt) {
  // Null for a null record or one without an object; the opcode is then answered with 0, a close
  // included.
  KzoEffectBase* effect = KzoEffectBase::fromRecord(record);
  if (!effect) return 0;
  if (opcode == kzo::op::Close) {
    // The host forgets the instance whatever its closing did.
    try {
      effect->dispatch(opcode, index, value, ptr, opt);
    } catch (...) {
    }
    // A try of its own, so that an exception from the closing dispatch above doesn't skip the
    // destruction. The default destroy deletes the object, so effect must not be touched after
    // this call.
    try {
      effect->destroy();
    } catch (...) {
    }
    return 1;
  }
  try {
    return effect->dispatch(opcode, index, value, ptr, opt);
  } catch (...) {
    return 0;
  }
}

// Goes to runEngine, whose default does nothing, while processEntry goes to renderBlock, which a
// subclass has to supply.
void KZO_CALL processAddEntry(KzoEffectRecord* record, float** inputs, float** outputs, int32_t frames) {
  try {
    if (KzoEffectBase* effect = KzoEffectBase::fromRecord(record)) effect->runEngine(inputs, outputs, frames);
  } catch (...) {
  }
}

void KZO_CALL processEntry(KzoEffectRecord* record, float** inputs, float** outputs, int32_t frames) {
  try {
    if (KzoEffectBase* effect = KzoEffectBase::fromRecord(record)) effect->renderBlock(inputs, outputs, frames);
  } catch (...) {
  }
}

void KZO_CALL processDoubleEntry(KzoEffectRecord* record, double** inputs, double** outputs,
                                 int32_t frames) {
  try {
    if (KzoEffectBase* effect = KzoEffectBase::fromRecord(record))
      effect->renderBlockDouble(inputs, outputs, frames);
  } catch (...) {
  }
}

void KZO_CALL setParameterEntry(KzoEffectRecord* record, int32_t index, float value) {
  try {
    if (KzoEffectBase* effect = KzoEffectBase::fromRecord(record)) effect->setParameterValue(index, value);
  } catch (...) {
  }
}

// Answers 0 both when there is no object and when the getter throws, so the host can't tell these
// from a parameter that is really 0.
float KZO_CALL getParameterEntry(KzoEffectRecord* record, int32_t index) {
  try {
    KzoEffectBase* effect = KzoEffectBase::fromRecord(record);
    return effect ? effect->getParameterValue(index) : 0.0f;
  } catch (...) {
    return 0.0f;
  }
}

// Packs the three loose dispatcher arguments into one key record: index is the character, the low
// byte of value the virtual key, and opt, cut to an integer, the modifiers. A value of 0x141 gives
// virtual key 0x41, and an opt of 3.0 gives modifiers 3.
KzoKeyPress makeKeyPress(int32_t index, intptr_t value, float opt) {
  KzoKeyPress key{};
  key.character = index;
  key.virtualKey = static_cast<unsigned char>(value & 0xFF);
  key.modifiers = static_cast<unsigned char>(static_cast<int32_t>(opt) & 0xFF);
  return key;
}

}  // namespace

void copyText(char* buffer, size_t size, const char* text) {
  // A size of 0 has to leave here, because size - 1 below would wrap round to a huge count.
  if (!buffer || size == 0) return;
  if (!text) text = "";
  size_t n = std::strlen(text);
  // Leaves room for the NUL: with a size of 8 and a text of 10 characters, 7 are copied and the
  // NUL goes to buffer[7].
  if (n >= size) n = size - 1;
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
}

KzoEffectBase::KzoEffectBase(KzoHostCallback host, int32_t programCount, int32_t parameterCount)
    : host_(host), programCount_(programCount), parameterCount_(parameterCount) {
  // Clears the whole record first, so that fields not set below, such as the latency, start at 0
  // for the host.
  std::memset(&record_, 0, sizeof(record_));
  record_.signature = kzo::kMagic;
  record_.dispatchEntry = dispatchEntry;
  record_.processAddEntry = processAddEntry;
  record_.setParameterEntry = setParameterEntry;
  record_.getParameterEntry = getParameterEntry;
  record_.processEntry = processEntry;
  record_.processDoubleEntry = processDoubleEntry;
  record_.programCount = programCount;
  record_.parameterCount = parameterCount;
  record_.inputCount = 1;
  record_.outputCount = 2;
  record_.capabilityFlags = kzo::flag::Replacing;
  record_.speedRatio = 1.0f;
  // Stored as a KzoEffectBase pointer, the type fromRecord casts back to. Storing a pointer to
  // another class here would make that cast invalid.
  record_.pluginObject = this;
  record_.pluginId = kzo::kNoEffectId;
  record_.pluginVersion = 1;
}

// The subclass parts are already destroyed at this point. An editor that uses them while closing
// needs an earlier deleteEditor from the subclass.
KzoEffectBase::~KzoEffectBase() { deleteEditor(); }

void KzoEffectBase::deleteEditor() {
  KzoEditorBase* editor = editor_;
  // Cleared before the delete, so the detachEditor call from the editor's destructor finds no
  // match and returns, and getEditor no longer hands out an object that is being destroyed.
  editor_ = nullptr;
  delete editor;
}

void KzoEffectBase::attachEditor(KzoEditorBase* editor) {
  editor_ = editor;
  setFlag(kzo::flag::HasEditor, editor != nullptr);
}

void KzoEffectBase::detachEditor(KzoEditorBase* editor) {
  // Only the editor attached now may detach; a late call from a replaced one leaves its successor
  // and the flag alone.
  if (editor_ != editor) return;
  editor_ = nullptr;
  setFlag(kzo::flag::HasEditor, false);
}

void KzoEffectBase::setFlag(int32_t bit, bool on) {
  if (on)
    record_.capabilityFlags |= bit;
  else
    record_.capabilityFlags &= ~bit;
}

intptr_t KzoEffectBase::callHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  // Tested before the hold, so that nothing more is kept for later once the host's callback is
  // gone.
  if (!host_.load(std::memory_order_acquire)) return 0;
  namespace h = kzo::host;
  // Only these four notifications can be held. A held one answers 1, which callers testing for
  // non-zero read as success although the host hasn't seen it yet.
  if ((opcode == h::Automate || opcode == h::BeginEdit || opcode == h::EndEdit || opcode == h::UpdateDisplay) &&
      holdHostCallback(opcode, index, opt))
    return 1;
  return sendToHost(opcode, index, value, ptr, opt);
}

intptr_t KzoEffectBase::sendToHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  // The gate object lives until the function returns, so it spans the host call itself;
  // stopHostCalls relies on this to wait for calls still running.
  const HostCallGate::Call call(hostGate_);
  if (!call) return 0;
  // Loaded again inside the gate, since a close on another thread may have cleared the pointer
  // after the test in callHost.
  const KzoHostCallback host = host_.load(std::memory_order_acquire);
  return host ? host(&record_, opcode, index, value, ptr, opt) : 0;
}

void KzoEffectBase::stopHostCalls() {
  // The pointer goes first, so new requests turn back early; closing the gate then waits up to
  // kHostCallWaitMs for the calls that other threads are still in.
  host_.store(nullptr, std::memory_order_release);
  hostGate_.close(kHostCallWaitMs);
}

// Answers the basic opcodes. Those that pass a buffer do nothing when ptr is null, and unknown
// opcodes answer 0.
intptr_t KzoEffectBase::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  namespace op = kzo::op;
  switch (opcode) {
    case op::Open: onOpen(); return 0;
    case op::Close: onClose(); return 0;
    case op::SetProgram:
      // Negative indices are ignored like those past the last program.
      if (value >= 0 && value < programCount_) selectProgram(static_cast<int32_t>(value));
      return 0;
    case op::GetProgram: return getCurrentProgram();
    case op::SetProgramName:
      if (ptr) renameProgram(static_cast<const char*>(ptr));
      return 0;
    case op::GetProgramName:
      if (ptr) getCurrentProgramName(static_cast<char*>(ptr));
      return 0;
    case op::GetParamUnit:
      if (ptr) getParameterUnit(index, static_cast<char*>(ptr));
      return 0;
    case op::GetParamText:
      if (ptr) getParameterText(index, static_cast<char*>(ptr));
      return 0;
    case op::GetParamTitle:
      if (ptr) getParameterTitle(index, static_cast<char*>(ptr));
      return 0;
    // Scales the level to an integer with the fraction cut: 0.5 gives 16383.5 and so 16383.
    case op::GetLevel: return static_cast<intptr_t>(static_cast<double>(getLevel()) * 32767.0);
    case op::SetSampleRate: setSampleRate(opt); return 0;
    case op::SetBlockSize: setBlockSize(static_cast<int32_t>(value)); return 0;
    case op::Switch:
      if (value == 0)
        switchOff();
      else
        switchOn();
      return 0;
    case op::EditorGetRect:
      // Without an editor, or without a place for the rectangle's address, the answer is 0;
      // otherwise the editor's bool becomes 1 or 0.
      return editor_ && ptr ? editor_->getBounds(static_cast<KzoEditorRect**>(ptr)) : 0;
    case op::EditorOpen: return editor_ ? editor_->openView(ptr) : 0;
    case op::EditorClose:
      if (editor_) editor_->closeView();
      return 0;
    case op::EditorIdle:
      if (editor_) editor_->idleTurn();
      return 0;
    case op::Identify: return kzo::kIdentifyAnswer;
    case op::GetChunk:
      // Here ptr is where the buffer's address goes and the answer is its size, while SetChunk
      // passes the data itself in ptr and its size in value. A non-zero index means the current
      // program only, in both.
      return ptr ? writeChunk(static_cast<void**>(ptr), index != 0) : 0;
    case op::SetChunk:
      return ptr && value >= 0 ? readChunk(ptr, static_cast<int32_t>(value), index != 0) : 0;
    default: return 0;
  }
}

void KzoEffectBase::setParameterAndNotify(int32_t index, float value) {
  // The value is set before the host is told, so a host that reads the parameter back during the
  // notification gets the new one.
  setParameterValue(index, value);
  callHost(kzo::host::Automate, index, 0, nullptr, value);
}

void KzoEffectBase::getCurrentProgramName(char* name) { copyText(name, kzo::kProgramNameSize, ""); }
void KzoEffectBase::getParameterUnit(int32_t, char* text) { copyText(text, kzo::kParamTextSize, ""); }
void KzoEffectBase::getParameterText(int32_t, char* text) { copyText(text, kzo::kParamTextSize, ""); }
void KzoEffectBase::getParameterTitle(int32_t, char* text) { copyText(text, kzo::kParamTextSize, ""); }

// The default has no state to save: it clears the pointer and answers size 0. It writes through
// data unchecked; dispatch has already turned a null away.
int32_t KzoEffectBase::writeChunk(void** data, bool) {
  *data = nullptr;
  return 0;
}

int32_t KzoEffectBase::askHostVersion() {
  intptr_t answer = callHost(kzo::host::Version);
  // An answer of 0, which also stands for no callback, is reported as version 1.
  return answer ? static_cast<int32_t>(answer) : 1;
}

intptr_t KzoEffectBase::askHostCurrentId() { return callHost(kzo::host::CurrentId); }
intptr_t KzoEffectBase::askHostIdle() { return callHost(kzo::host::Idle); }

// The host answers 0 for a connected pin, hence the comparison. Without a callback the pin counts
// as connected too. The last argument selects the side: 0 for inputs, 1 for outputs.
bool KzoEffectBase::askInputConnected(int32_t index) {
  return !host_.load(std::memory_order_acquire) || callHost(kzo::host::PinConnected, index, 0) == 0;
}

bool KzoEffectBase::askOutputConnected(int32_t index) {
  return !host_.load(std::memory_order_acquire) || callHost(kzo::host::PinConnected, index, 1) == 0;
}

// Takes a linear gain: 1 gives "0.000000" and 10 gives "20.00000". Zero and below have no
// logarithm and show as minus infinity.
void KzoEffectBase::decibelsToText(float value, char* text, size_t size) {
  if (value <= 0.0f)
    copyText(text, size, "-oo");
  else
    floatToText(static_cast<float>(20.0 * std::log10(static_cast<double>(value))), text, size);
}

// Treats frames as the length of one period: at 44100, 100 frames give "441.0000". A length of 0
// shows as 0 instead of dividing by it.
void KzoEffectBase::framesToHzText(float frames, char* text, size_t size) {
  floatToText(frames != 0.0f ? sampleRate_ / frames : 0.0f, text, size);
}

// At 44100, 441 frames give "10.00000". A sample rate that isn't positive shows as 0 instead of
// being divided by.
void KzoEffectBase::framesToMsText(float frames, char* text, size_t size) {
  floatToText(sampleRate_ > 0.0f ? frames * 1000.0f / sampleRate_ : 0.0f, text, size);
}

// At most 8 characters: sign, integer digits, a point, fraction digits cut (not rounded).
void KzoEffectBase::floatToText(float value, char* text, size_t size) {
  // Written as a negated range test so that NaN, which fails both comparisons, ends here as well.
  // The conversion to an integer below depends on this bound.
  if (!(value <= 99999999.0f && value >= -9999999.0f)) {
    copyText(text, size, "Huge!");
    return;
  }
  double v = static_cast<double>(value);
  // The sign is written separately because the digits come from the magnitude: -0.5 has the
  // integer part 0, which would lose it.
  std::string s = v < 0.0 ? "-" : "";
  double magnitude = std::fabs(v);
  double whole = std::floor(magnitude);
  s += std::to_string(static_cast<long long>(whole));
  // With 7 characters or more there is no room for a point and a digit, so 1234567 stays whole.
  // Otherwise digits fill the text up to 8: -12.5 starts as "-12" and becomes "-12.5000".
  if (s.size() < 7) {
    s += '.';
    double fraction = magnitude - whole;
    while (s.size() < 8) {
      fraction *= 10.0;
      int digit = static_cast<int>(fraction);
      if (digit > 9) digit = 9;
      s += static_cast<char>('0' + digit);
      fraction -= digit;
    }
  }
  if (s == "-0.000000") s = "0.000000";
  copyText(text, size, s.c_str());
}

void KzoEffectBase::intToText(int32_t value, char* text, size_t size) {
  if (value >= 100000000) {
    copyText(text, size, "Huge!");
    return;
  }
  copyText(text, size, std::to_string(value).c_str());
}

// KzoEffectBaseX

intptr_t KzoEffectBaseX::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  namespace op = kzo::op;
  // Opcodes on either side of this class's range go to the base class, which answers the basic
  // ones and gives 0 for those past the end.
  if (opcode < op::ProcessEvents || opcode > op::Last)
    return KzoEffectBase::dispatch(opcode, index, value, ptr, opt);
  switch (opcode) {
    case op::ProcessEvents: return ptr ? receiveEvents(static_cast<KzoEventList*>(ptr)) : 0;
    case op::CanBeAutomated: return allowsAutomation(index) ? 1 : 0;
    case op::ParseParamText: return ptr && parseParameterText(index, static_cast<const char*>(ptr)) ? 1 : 0;
    case op::Reserved28: return 1;
    case op::GetProgramNameAt:
      // The arguments cross over here: the dispatcher's value is the category and its index the
      // program within it.
      return ptr && getProgramNameAt(static_cast<int32_t>(value), index, static_cast<char*>(ptr)) ? 1 : 0;
    case op::CopyProgram: return copyCurrentProgramTo(index) ? 1 : 0;
    case op::Reserved31:
    case op::Reserved32: return 1;
    case op::GetInputPinInfo: return ptr && getInputPinInfo(index, static_cast<KzoPinInfo*>(ptr)) ? 1 : 0;
    case op::GetOutputPinInfo: return ptr && getOutputPinInfo(index, static_cast<KzoPinInfo*>(ptr)) ? 1 : 0;
    case op::GetCategory: return getCategory();
    case op::SetBlockSizeAndRate: setBlockSizeAndRate(static_cast<int32_t>(value), opt); return 1;
    case op::GetPluginName: return ptr && getPluginName(static_cast<char*>(ptr)) ? 1 : 0;
    case op::GetMakerText: return ptr && getMakerText(static_cast<char*>(ptr)) ? 1 : 0;
    case op::GetProductText: return ptr && getProductText(static_cast<char*>(ptr)) ? 1 : 0;
    case op::GetVersion: return getVersionNumber();
    case op::VendorRequest: return vendorRequest(index, value, ptr, opt);
    // Passed on unchanged, unlike the yes or no answers around it, since -1 and 0 mean different
    // things to the host.
    case op::CanDo: return ptr ? queryCapability(static_cast<const char*>(ptr)) : 0;
    case op::GetParamDetails: return ptr && getParameterDetails(index, ptr) ? 1 : 0;
    case op::Reserved57: return 1;  // its operation answers no; the dispatcher turns that into 1
    case op::GetStandardVersion: return getStandardVersion();
    case op::EditorKeyDown:
      return editor_ && editor_->keyPressed(makeKeyPress(index, value, opt)) ? 1 : 0;
    case op::EditorKeyUp:
      return editor_ && editor_->keyReleased(makeKeyPress(index, value, opt)) ? 1 : 0;
    case op::SetKnobStyle:
      return editor_ && editor_->setKnobStyle(static_cast<int32_t>(value)) ? 1 : 0;
    case op::Reserved63: return -1;
    case op::ClearArrangements:
      // Both value and ptr carry addresses of pointers here; each one given is set to null, and
      // the answer 0 reports no arrangement.
      if (value) *reinterpret_cast<void**>(value) = nullptr;
      if (ptr) *static_cast<void**>(ptr) = nullptr;
      return 0;
    case op::EchoValue: return value;
    default: return 0;  // the remaining reserved opcodes do nothing
  }
}

void KzoEffectBaseX::switchOn() {
  // Events are asked for only by an instrument or by an effect that answers exactly 1 for this
  // capability; -1 and 0 both count as no. An override of switchOn that still wants events has to
  // call this one or ask itself.
  if (!(record_.capabilityFlags & kzo::flag::Instrument) && queryCapability("receiveKzoMidiEvent") != 1) return;
  askHostForEvents(1);
}

int32_t KzoEffectBaseX::getCategory() { return (record_.capabilityFlags & kzo::flag::Instrument) ? 2 : 0; }

bool KzoEffectBaseX::announceEditStart(int32_t index) { return callHost(kzo::host::BeginEdit, index) != 0; }
bool KzoEffectBaseX::announceEditEnd(int32_t index) { return callHost(kzo::host::EndEdit, index) != 0; }

// Stores the answer directly, not through setSampleRate, so a subclass's override doesn't run.
// Without a positive answer the stored rate stays and is returned, cut to a whole number.
intptr_t KzoEffectBaseX::askHostSampleRate() {
  intptr_t answer = callHost(kzo::host::GetSampleRate);
  if (answer > 0) sampleRate_ = static_cast<float>(answer);
  return static_cast<intptr_t>(sampleRate_);
}

// Like askHostSampleRate, this bypasses the virtual setter, so buffers sized in an override of
// setBlockSize are not adjusted.
intptr_t KzoEffectBaseX::askHostBlockSize() {
  intptr_t answer = callHost(kzo::host::GetBlockSize);
  if (answer > 0) blockSize_ = static_cast<int32_t>(answer);
  return blockSize_;
}

// The host's answer is itself the address of the time record, so it is null when the host answers
// 0 or can't be called. Check it before use.
const KzoTimeInfo* KzoEffectBaseX::askHostTime(int32_t mask) {
  return reinterpret_cast<const KzoTimeInfo*>(callHost(kzo::host::GetTime, 0, mask));
}

bool KzoEffectBaseX::askHostVendorText(char* text) {
  return text && callHost(kzo::host::VendorText, 0, 0, text) != 0;
}

bool KzoEffectBaseX::askHostProductText(char* text) {
  return text && callHost(kzo::host::ProductText, 0, 0, text) != 0;
}

intptr_t KzoEffectBaseX::askHostVendorVersion() { return callHost(kzo::host::VendorVersion); }

intptr_t KzoEffectBaseX::askHostVendorRequest(int32_t index, intptr_t value, void* ptr, float opt) {
  return callHost(kzo::host::VendorRequest, index, value, ptr, opt);
}

// Hosts answer 1 (can), -1 (cannot) or 0 (don't know).
bool KzoEffectBaseX::askHostCapability(const char* text) {
  // The cast only fits the untyped request argument. Testing for more than 0 turns both "cannot"
  // and "don't know" into false.
  return text && callHost(kzo::host::CanDo, 0, 0, const_cast<char*>(text)) > 0;
}

const char* KzoEffectBaseX::askHostFolder() {
  return reinterpret_cast<const char*>(callHost(kzo::host::Folder));
}

bool KzoEffectBaseX::askHostRedraw() { return callHost(kzo::host::UpdateDisplay) != 0; }

// The width travels as the index and the height as the value of the request.
bool KzoEffectBaseX::askHostResize(int32_t width, int32_t height) {
  return callHost(kzo::host::SizeWindow, width, height) != 0;
}

bool KzoEffectBaseX::askHostOpenFileDialog(void* description) {
  return description && callHost(kzo::host::OpenFileDialog, 0, 0, description) != 0;
}

bool KzoEffectBaseX::askHostCloseFileDialog(void* description) {
  return description && callHost(kzo::host::CloseFileDialog, 0, 0, description) != 0;
}

intptr_t KzoEffectBaseX::askHostForEvents(intptr_t filter) { return callHost(kzo::host::WantEvents, 0, filter); }

bool KzoEffectBaseX::sendEventsToHost(KzoEventList* events) {
  // Only an answer of exactly 1 counts as accepted, while most requests here take any non-zero
  // answer.
  return events && callHost(kzo::host::SendEvents, 0, 0, events) == 1;
}

bool KzoEffectBaseX::askHostForIdle() { return callHost(kzo::host::NeedIdle) != 0; }

intptr_t KzoEffectBaseX::askHostOpenWindow(void* description) {
  return callHost(kzo::host::OpenWindow, 0, 0, description);
}

bool KzoEffectBaseX::askHostCloseWindow(void* description) {
  return callHost(kzo::host::CloseWindow, 0, 0, description) != 0;
}

// As opcodes 10 and 11 in turn: a subclass's buffers, bounds and messages apply alike.
void KzoEffectBaseX::setBlockSizeAndRate(int32_t frames, float rate) {
  // The rate goes first, so with the base setter the new rate is already in place when
  // setBlockSize runs.
  setSampleRate(rate);
  setBlockSize(frames);
}

bool KzoEffectBaseX::askHostFilePath(char* path) {
  return path && callHost(kzo::host::FilePath, 0, 0, path) != 0;
}
