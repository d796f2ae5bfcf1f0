/*
 * Wraps a plug-in's effect record in typed calls. Requests go through dispatch, which answers 0
 * when there is no record or no entry, while audio blocks go straight to the record's process
 * entries. The manager supplies the library and the record after construction; the destructor
 * unloads the library, so the plug-in must have been told to close by then. The object also
 * registers with the controller for idle messages and turns them into a dispatcher request when
 * the plug-in wants idle time.
 */
#include "player/KzoPlugin.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "framework/base/ModalSeam.h"
#include "framework/io/Library.h"
#include "framework/io/Message.h"
#include "framework/views/Controller.h"

namespace {

// Only the first width labels are set and the rest are null, so a label index must stay below
// width.
struct Arrangement {
  int32_t width;
  const char* labels[6];
};

// Speaker arrangement types 0 to 15.
const Arrangement kArrangements[] = {
    {1, {"M"}},
    {2, {"L", "R"}},
    {2, {"Ls", "Rs"}},
    {2, {"Lc", "Rc"}},
    {2, {"Sl", "Sr"}},
    {2, {"C", "Lfe"}},
    {3, {"L", "R", "C"}},
    {3, {"L", "R", "S"}},
    {4, {"L", "R", "C", "Lfe"}},
    {4, {"L", "R", "Fle", "S"}},
    {4, {"L", "R", "C", "S"}},
    {4, {"L", "R", "Ls", "Rs"}},
    {5, {"L", "R", "C", "Lfe", "S"}},
    {5, {"L", "R", "Lfe", "Ls", "Rs"}},
    {5, {"L", "R", "C", "Ls", "Rs"}},
    {6, {"L", "R", "C", "Lfe", "Ls", "Rs"}},
};
constexpr int32_t kArrangementCount = int32_t(sizeof(kArrangements) / sizeof(kArrangements[0]));

// Null both when the plug-in gave no arrangement and when its type is outside 0 to 15; callers
// that must tell these apart test the flag themselves.
const Arrangement* arrangementOf(const KzoPinInfo& info) {
  if (!(info.flags & kzo::pin::ArrangementGiven)) return nullptr;
  if (info.arrangementType < 0 || info.arrangementType >= kArrangementCount) return nullptr;
  return &kArrangements[info.arrangementType];
}

}  // namespace

KzoPlugin::KzoPlugin() {
  if (UController* controller = UController::get()) controller->addIdleReceiver(this);
}

KzoPlugin::~KzoPlugin() {
  // Done first, so no idle message can reach the plug-in once its library is gone.
  if (UController* controller = UController::get()) controller->removeIdleReceiver(this);
  if (library_) {
    library_->unload();
    delete library_;
  }
}

int KzoPlugin::notify(FMessage& message) {
  if (!message.isName("Idle")) return 0;
  if (idleWanted_) dispatch(kzo_player::kIdleTurn);
  return 1;
}

intptr_t KzoPlugin::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  if (!record_ || !record_->dispatchEntry) return 0;
  return record_->dispatchEntry(record_, opcode, index, value, ptr, opt);
}

void KzoPlugin::renderBlock(float** inputs, float** outputs, int32_t frames) {
  if (record_ && record_->processEntry) record_->processEntry(record_, inputs, outputs, frames);
}

void KzoPlugin::processAccumulating(float** inputs, float** outputs, int32_t frames) {
  if (record_ && record_->processAddEntry) record_->processAddEntry(record_, inputs, outputs, frames);
}

int32_t KzoPlugin::setProgram(int32_t program) {
  if (program < 0 || program >= numPrograms()) return 0;
  // 1 means the call came back without a fault or an exception, not that the plug-in accepted the
  // program. Without a record numPrograms() is 0, so the range check refuses every index.
  return kzo_player::guardedCall([&] { dispatch(kzo::op::SetProgram, 0, program); }) ? 1 : 0;
}

intptr_t KzoPlugin::setProgramName(int32_t program, const char* name) {
  return dispatch(kzo::op::SetProgramName, program, 0, const_cast<char*>(name));
}

int32_t KzoPlugin::getProgramName(char* text, size_t size) {
  // The plug-in writes into this buffer rather than into text, which may be smaller. With size 8,
  // "Warm Strings" becomes "Warm St" and the answer is 7; with a null text the answer is the full
  // 12.
  char buffer[kzo_player::kProgramNameBuffer] = {};
  if (dispatch(kzo::op::GetProgramName, 0, 0, buffer) < 0) return -1;
  buffer[sizeof(buffer) - 1] = '\0';
  if (!text || size == 0) return int32_t(std::strlen(buffer));
  std::snprintf(text, size, "%s", buffer);
  return int32_t(std::strlen(text));
}

intptr_t KzoPlugin::setSampleRate(float rate) { return dispatch(kzo::op::SetSampleRate, 0, 0, nullptr, rate); }

intptr_t KzoPlugin::setBlockSize(int32_t frames) { return dispatch(kzo::op::SetBlockSize, 0, frames); }

void KzoPlugin::switchOn() {
  // switchedOff_ starts out true, so the first switchOn reaches the plug-in and repeated calls
  // send nothing.
  if (!switchedOff_) return;
  dispatch(kzo::op::Switch, 0, 1);
  switchedOff_ = false;
}

void KzoPlugin::switchOff() {
  if (switchedOff_) return;
  dispatch(kzo::op::Switch, 0, 0);
  switchedOff_ = true;
}

bool KzoPlugin::getOutputProperties(int32_t output, KzoPinInfo& info) {
  // Zeroed first, so a plug-in that fills nothing in leaves flags at 0. The width, stereo and
  // label queries rely on this: they ignore the result and then see a mono output.
  std::memset(&info, 0, sizeof(info));
  const bool filled = dispatch(kzo::op::GetOutputPinInfo, output, 0, &info) != 0;
  info.label[sizeof(info.label) - 1] = '\0';
  return filled;
}

bool KzoPlugin::getOutputName(char* text, size_t size, int32_t output) {
  if (!text || size == 0) return false;
  KzoPinInfo info;
  if (getOutputProperties(output, info) && info.label[0])
    std::snprintf(text, size, "%s", info.label);
  else
    std::snprintf(text, size, "Out %d", int(output));
  return true;
}

bool KzoPlugin::isOutputStereo(int32_t output) {
  KzoPinInfo info;
  getOutputProperties(output, info);
  return (info.flags & kzo::pin::Stereo) != 0;
}

int32_t KzoPlugin::getOutputWidth(int32_t output) {
  KzoPinInfo info;
  getOutputProperties(output, info);
  // Without an arrangement the stereo flag decides. With one the table does: type 15 gives 6,
  // while an unknown type such as 20 counts as 1 channel.
  if (!(info.flags & kzo::pin::ArrangementGiven)) return (info.flags & kzo::pin::Stereo) ? 2 : 1;
  const Arrangement* arrangement = arrangementOf(info);
  return arrangement ? arrangement->width : 1;
}

bool KzoPlugin::getSpeakerLabel(int32_t output, int32_t channel, char* text) {
  if (!text) return false;
  KzoPinInfo info;
  getOutputProperties(output, info);
  if (!(info.flags & kzo::pin::ArrangementGiven)) {
    std::strcpy(text, !(info.flags & kzo::pin::Stereo) ? "M" : channel <= 0 ? "L" : "R");
    return true;
  }
  if (const Arrangement* arrangement = arrangementOf(info)) {
    const int32_t last = arrangement->width - 1;
    // The channel is clamped to the labels that exist: for type 1 (L, R), channel 5 gives "R" and
    // channel -1 gives "L".
    std::strcpy(text, arrangement->labels[channel < 0 ? 0 : channel > last ? last : channel]);
  }
  return true;
}

bool KzoPlugin::queryCapability(const char* text) {
  return dispatch(kzo::op::CanDo, 0, 0, const_cast<char*>(text)) == 1;
}

void KzoPlugin::setName(const char* name) { std::snprintf(name_, sizeof(name_), "%s", name ? name : ""); }
