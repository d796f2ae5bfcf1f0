// Program slots and program presets filled from the engine, program and bank chunks
// (preset text blocks) with the version check, the host parameter order of chunks
// written by the old parameter layout, and the host's chunk calls on any thread: an audio
// thread's reads kept for a worker, saves.
//
// Chunks come back from hosts and are outside input: every read stays inside the size
// the host gives, counts inside the data never carry a read past it, and a chunk that
// does not read whole is refused before anything changes.
#include "engine/Platform.h"
#include "engine/graph/CompoundModule.h"
#include "engine/kernel/Param.h"
#include "engine/kernel/ParamKinds.h"
#include "engine/presets/StringParam.h"
#include "plugin/HostParam.h"
#include "plugin/Rhyvex.h"
#include "samplers/MidiFilePlayer.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <thread>
#include <unordered_map>

namespace {

// The last version of the old host parameter layout.
constexpr int32_t kOldLayoutVersion = 0x0300000F;
// The preset reader takes nothing from a block this short.
constexpr int32_t kShortestBlock = 10;
// The old layout's reorder moves host indices up to 624 and the last seven.
constexpr int kReorderMinParams = 626;
// A bank's current program: a numeric entry of its first block, written when the current
// program is not 0. No parameter bears the name, so readers that set entries by parameter
// name pass over it, and a bank without it opens on program 0.
constexpr const char* kCurrentProgramEntry = "Current Program";

// Threads that saved and ended, by number (threadNumber), the last kEndedKept of them, for
// every instance of the library: their places among the savers and their save buffers are
// free again.
constexpr uint32_t kEndedKept = 256;
std::atomic<uint32_t> threadsEnded{0};
std::atomic<uintptr_t> endedNumbers[kEndedKept];

void saverEnded(void* number) noexcept {
  const uint32_t at = threadsEnded.fetch_add(1, std::memory_order_acq_rel);
  endedNumbers[at % kEndedKept].store(reinterpret_cast<uintptr_t>(number), std::memory_order_release);
}

// A saving thread's number while it lives, told to saverEnded as it ends. Made by the first
// instance's load (a worker), before any audio thread saves.
platform::ThreadSlot& saverSlot() noexcept {
  static platform::ThreadSlot slot(&saverEnded);
  return slot;
}

bool endedRecently(uintptr_t number) noexcept {
  for (const std::atomic<uintptr_t>& ended : endedNumbers)
    if (ended.load(std::memory_order_acquire) == number) return true;
  return false;
}

// A saver's place while its ended thread's pins are given back: no thread has this number.
constexpr uintptr_t kFreeingSaver = ~uintptr_t{0};

bool contains(const std::vector<int>& list, int value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Normalised by a host parameter's range; 0 for an empty range.
float normalizedFor(const Param& param, float value) {
  const float range = param.getMax() - param.getMin();
  if (range == 0.0f) return 0.0f;
  return std::clamp((value - param.getMin()) / range, 0.0f, 1.0f);
}

// Host indices of every host parameter by name.
std::unordered_map<std::string, std::vector<int32_t>> indicesByName(
    const std::map<int32_t, Param*>& params) {
  std::unordered_map<std::string, std::vector<int32_t>> byName;
  for (const auto& entry : params) byName[entry.second->getName()].push_back(entry.first);
  return byName;
}

}  // namespace

bool Rhyvex::loadPrograms() {
  if (!engine_) return false;
  icons_.clear();
  clearParams();

  // Host order: the graph's order, with "MIDI Type" moved to the end.
  std::vector<ADspParam*> list = engine_->collectParams(true);
  auto midiType = std::find_if(list.begin(), list.end(),
                               [](const ADspParam* p) { return p->getName() == "MIDI Type"; });
  if (midiType != list.end()) std::rotate(midiType, midiType + 1, list.end());
  // A program slot keeps 1024 values; parameters beyond them get no host index.
  if (list.size() > static_cast<size_t>(MyPlugProgram::kValueCount)) list.resize(MyPlugProgram::kValueCount);
  const int32_t count = static_cast<int32_t>(list.size());
  for (int32_t i = 0; i < count; ++i) params_[i] = new VtlParam(this, i, engine_, list[static_cast<size_t>(i)]);
  setParameterCountField(count);
  hostParamsByCompound_.clear();
  hostParams_.clear();
  for (const auto& entry : params_) {
    auto* host = dynamic_cast<VtlParam*>(entry.second);
    if (!host) continue;
    hostParams_.push_back(host);
    if (dynamic_cast<ControlParam*>(host->getEngineParam())) icons_.push_back(host);
    hostParamsByCompound_[compoundOf(host->getEngineParam())].push_back(host);
  }

  // Each program as selecting it applies it: the engine's state at load with the content
  // program's values (by host index) over it, under the program's name. A bank holds every
  // program so, whether it was ever selected or not.
  const CmPreset captured = engine_->capturePreset();
  // Every preset below is a copy of captured: its entries of a name, by place.
  std::unordered_map<std::string, std::vector<size_t>> entriesByName;
  for (size_t k = 0; k < captured.getParamEntries().size(); ++k)
    entriesByName[captured.getParamEntries()[k].getName()].push_back(k);
  const std::vector<CmPreset*> presets = engine_->getPresetList();
  deliveredPrograms_.assign(kProgramSlots, MyPlugProgram());
  deliveredPresets_.assign(kProgramSlots, captured);
  programPresets_.clear();
  for (int a = 0; a < kProgramSlots; ++a) {
    MyPlugProgram& slot = deliveredPrograms_[static_cast<size_t>(a)];
    CmPreset& preset = deliveredPresets_[static_cast<size_t>(a)];
    char name[MyPlugProgram::kNameSize];
    std::snprintf(name, sizeof(name), "Memory %d", a + 1);
    slot.setName(name);
    for (int32_t i = 0; i < count; ++i) slot.values[i] = params_[i]->getHostValue();
    // Presets beyond the slots and entries beyond the host parameters are left out.
    if (a < static_cast<int>(presets.size())) {
      const CmPreset& content = *presets[static_cast<size_t>(a)];
      slot.setName(content.getName().c_str());
      const auto& entries = content.getParamEntries();
      for (size_t j = 0; j < entries.size() && j < static_cast<size_t>(count); ++j) {
        const Param& param = *params_[static_cast<int32_t>(j)];
        slot.values[j] = normalizedFor(param, entries[j].getValue());
        if (const auto named = entriesByName.find(param.getName()); named != entriesByName.end())
          for (const size_t k : named->second) preset.getParamEntries()[k].setValue(entries[j].getValue());
      }
    }
    preset.setName(slot.name);
    programs_[a] = slot;
    programPresets_.push_back(std::make_unique<CmPreset>(preset));
  }
  publishProgramNames();

  // What a chunk captures of the engine's values: every numeric parameter, in the order of
  // capturePreset's entries.
  valueParams_.clear();
  valueIndexByName_.clear();
  for (ADspParam* param : engine_->collectParams(true)) {
    if (dynamic_cast<StringParam*>(param)) continue;
    valueIndexByName_[param->getName()] = valueParams_.size();
    valueParams_.push_back(param);
  }
  valueCopy_.assign(valueParams_.size(), 0.0f);
  // Their modules count every write of them (a value, a bound, a signal's block).
  valueOwners_.clear();
  for (const ADspParam* param : valueParams_)
    if (const ADspModule* owner = param->getOwner())
      if (std::find(valueOwners_.begin(), valueOwners_.end(), owner) == valueOwners_.end())
        valueOwners_.push_back(owner);
  saverSlot();
  noteStateChange();
  noteLeftCopy_.assign(valueParams_.size(), 0.0f);
  noteLastCopy_.assign(valueParams_.size(), 0.0f);
  noteLeft_ = std::make_unique<std::atomic<float>[]>(valueParams_.size());
  noteLast_ = std::make_unique<std::atomic<float>[]>(valueParams_.size());
  findNotePlainValues();
  lastWriteCounts_.clear();
  // What each icon moves, through icons under it (a few levels at most).
  iconValues_.assign(icons_.size(), {});
  for (size_t k = 0; k < icons_.size(); ++k) {
    std::vector<const ADspParam*> open{icons_[k]->getEngineParam()};
    for (size_t depth = 0; depth < 4 && !open.empty(); ++depth) {
      std::vector<const ADspParam*> next;
      for (const ADspParam* param : open) {
        const auto* icon = dynamic_cast<const ControlParam*>(param);
        if (!icon) continue;
        for (const ADspParam* target : icon->getControlled()) {
          const auto found = valueIndexByName_.find(target->getName());
          if (found != valueIndexByName_.end())
            iconValues_[k].push_back(static_cast<uint32_t>(found->second));
          next.push_back(target);
        }
      }
      open.swap(next);
    }
  }

  // A style player's memory note selects a program on its own compound.
  for (CompoundModule* compound : observedCompounds_) compound->removeObserver(this);
  observedCompounds_.clear();
  std::vector<CompoundModule*> compounds;
  engine_->collectCompoundModules(compounds);
  for (CompoundModule* compound : compounds) {
    if (compound == engine_) continue;  // observed since its creation
    compound->addObserver(this);
    observedCompounds_.push_back(compound);
  }

  // What the engine changes itself and what carries sample file names.
  for (StringParam* param : engine_->collectUserSampleParams()) {
    param->addObserver(this);
    observedParams_.push_back(param);
  }
  for (ADspParam* param : engine_->collectParams(true)) {
    if (auto* control = dynamic_cast<ControlParam*>(param)) {
      control->addObserver(this);
      for (ADspParam* controlled : control->getControlled()) controlled->addObserver(this);
      observedControlParams_.push_back(control);
      continue;
    }
    ADspModule* module = param->getOwner();
    CompoundModule* compound = module ? module->getOwner() : nullptr;
    if (compound && compound->getParamTweakMode(param) == 7) {
      param->addObserver(this);
      observedParams_.push_back(param);
    }
  }
  return true;
}

void Rhyvex::captureEngineValues(CmPreset& preset, const float* values) {
  if (valueParams_.empty()) {
    if (engine_) engine_->captureValues(preset);
    return;
  }
  if (!values) {
    copyEngineValues();
    values = valueCopy_.data();
  }
  for (CmPresetParam& entry : preset.getParamEntries()) {
    const auto found = valueIndexByName_.find(entry.getName());
    if (found != valueIndexByName_.end()) entry.setValue(values[found->second]);
  }
}

int32_t Rhyvex::buildChunk(std::vector<char>& bytes, bool programOnly) {
  bytes.clear();
  if (!engine_) return 0;
  settleMemoryNotes();  // a memory note before the save has chosen its program
  engine_->addVersionTrace(getVersionNumber());

  if (programOnly) {
    CmPreset current = engine_->capturePreset();
    // Its entries stand in the order of valueParams_.
    auto& entries = current.getParamEntries();
    if (entries.size() == valueParams_.size()) {
      copyEngineValues();
      for (size_t i = 0; i < entries.size(); ++i) entries[i].setValue(valueCopy_[i]);
    }
    bytes = engine_->writePreset(current, true);
    keepChunkRoom(bytes.size());
    return static_cast<int32_t>(bytes.size());
  }

  refreshCurrentPreset();
  // The state the published chunks hold from now on (keepBuiltChunksCurrent).
  builtValues_ = valueCopy_;
  builtPrograms_.assign(programs_, programs_ + kProgramSlots);
  builtProgram_ = currentProgram_;
  for (size_t i = 0; i < programPresets_.size(); ++i) {
    std::vector<char> block;
    if (i == 0 && currentProgram_ > 0 && currentProgram_ < kProgramSlots) {
      CmPreset first = *programPresets_[i];
      first.addParamEntry(kCurrentProgramEntry, static_cast<float>(currentProgram_), CmPresetParam::kNoController,
                          true);
      block = engine_->writePreset(first, false);
    } else {
      block = engine_->writePreset(*programPresets_[i], false);
    }
    bytes.insert(bytes.end(), block.begin(), block.end());
  }
  const auto total = static_cast<int32_t>(bytes.size());
  bytes.push_back('\0');
  keepChunkRoom(bytes.size());
  return total;
}

int32_t Rhyvex::checkChunk(const char* data, int32_t size, bool programOnly, int& newest) {
  if (!engine_ || !data || size < kShortestBlock) return 0;
  if (programOnly) return CompoundModule::checkPresetChunk(data, size, 1, true, newest) ? 1 : 0;
  if (deliveredPresets_.size() != static_cast<size_t>(kProgramSlots) ||
      programPresets_.size() != static_cast<size_t>(kProgramSlots))
    return 0;
  if (!CompoundModule::checkPresetChunk(data, size, kProgramSlots, false, newest)) return 0;
  return newest > getVersionNumber() ? -1 : 1;
}

void Rhyvex::refuseNewerBank(int newest) {
  addMessage("Loading Error",
             "You are using version " + getVersionText() +
                 " of Rhyvex.\nThe version of Rhyvex used in this project is " + versionNumberToText(newest) +
                 ".\nPlease update your version before you continue to work with this project.\nThe "
                 "instrument's settings stored in this project were not loaded: it keeps the ones it had.");
  if (engine_) engine_->clearVersionTrace();
}

int32_t Rhyvex::readChunk(void* data, int32_t size, bool programOnly) {
  if (!engine_ || !data || size <= 0) return 0;
  const auto* bytes = static_cast<const char*>(data);
  const WorkScope work(*this);
  if (!work.held()) {
    // Answered as the read will answer; only a chunk it takes is kept (a newer bank's
    // refusal is told by a worker).
    int newest = std::numeric_limits<int>::min();
    const int32_t answer = checkChunk(bytes, size, programOnly, newest);
    if (answer > 0) return queueChunkRead(bytes, size, programOnly);
    if (answer < 0) {
      HostCall call;
      call.kind = HostCall::NewerBank;
      call.index = newest;
      askWorker(call);
    }
    return answer;
  }
  keepChunkRoom(static_cast<size_t>(size));
  settleMemoryNotes();  // the chunk comes after a memory note before it
  return readChunkNow(bytes, size, programOnly);
}

int32_t Rhyvex::readChunkNow(const char* data, int32_t size, bool programOnly) {
  // The host says what it stored; a small graph makes banks of any size.
  return programOnly ? readProgramChunk(data, size) : readBankChunk(data, size);
}

int32_t Rhyvex::readProgramChunk(const char* data, int32_t size) {
  // A chunk that does not read whole is refused before anything changes.
  int newest = std::numeric_limits<int>::min();
  if (checkChunk(data, size, true, newest) <= 0) return 0;
  std::vector<CompoundModule::ChunkBlock> read;
  int editorValue = engine_->getEditorValue();
  if (!CompoundModule::readPresetChunk(data, size, 1, true, read, editorValue)) return 0;
  const CmPreset& preset = read.front().preset;
  const std::vector<int>& blockTrace = read.front().trace;
  engine_->setEditorValue(editorValue);
  // Only a chunk of the old layout moves the host indices; the host's automation of a
  // project saved by this version keeps its indices.
  const bool oldLayout = contains(blockTrace, kOldLayoutVersion);
  if (oldLayout) reorderForOldChunk();

  // The chunk is the state the host wants now: a program change still waiting (asked for
  // inside an apply) must not apply older values over it.
  programChangePending_ = false;
  noteStateChange();
  engine_->applyPresetCopy(preset);  // one value set
  takeEngineValues(false);
  if (oldLayout) engine_->addVersionTrace(kOldLayoutVersion);
  programApplied_ = true;
  // The chunk carries its program's name (what the root selects, as a copy does): the slot
  // takes it, so that it holds one name.
  const std::string& root = engine_->getName();
  for (const CmPresetStrParam& entry : preset.getStringEntries()) {
    MyPlugProgram* program = getProgram(currentProgram_);
    if (entry.getName() != root || !program || currentProgram_ >= static_cast<int32_t>(programPresets_.size()))
      continue;
    program->setName(entry.getText().c_str());
    programPresets_[static_cast<size_t>(currentProgram_)]->setName(program->name);
    publishProgramNames();
  }
  // Its kits and styles load now: the next block plays the chunk's program.
  runEngineIdle();
  askDisplayUpdate();
  return 1;
}

int32_t Rhyvex::readBankChunk(const char* data, int32_t size) {
  // Every block is read whole before anything changes: a bank that does not is refused, and
  // so is one of a newer version (with a message).
  int newest = std::numeric_limits<int>::min();
  const int32_t answer = checkChunk(data, size, false, newest);
  if (answer < 0) refuseNewerBank(newest);
  if (answer <= 0) return answer;
  std::vector<CompoundModule::ChunkBlock> blocks;
  int editorValue = 0;
  if (!CompoundModule::readPresetChunk(data, size, kProgramSlots, false, blocks, editorValue)) return 0;

  bool oldLayout = false;
  for (const CompoundModule::ChunkBlock& block : blocks) {
    engine_->addVersionTraces(block.trace);
    oldLayout = oldLayout || contains(block.trace, kOldLayoutVersion);
  }
  if (oldLayout) reorderForOldChunk();

  // The program that was current when the bank was saved; 0 for a bank without the entry.
  int32_t current = 0;
  for (const CmPresetParam& entry : blocks.front().preset.getParamEntries()) {
    const float value = entry.getValue();
    if (entry.getName() == kCurrentProgramEntry && value >= 0.0f && value < static_cast<float>(kProgramSlots) &&
        value == static_cast<float>(static_cast<int32_t>(value)))
      current = static_cast<int32_t>(value);
  }

  // Each program is the bank's entries over the program as the content delivers it:
  // entries a bank lacks keep the delivered values, nothing of earlier chunks stays.
  noteStateChange();
  const auto byName = indicesByName(params_);
  for (size_t i = 0; i < blocks.size(); ++i) {
    const CmPreset& read = blocks[i].preset;
    MyPlugProgram slot = deliveredPrograms_[i];
    CmPreset program = deliveredPresets_[i];
    slot.setName(read.getName().c_str());
    program.setName(read.getName());
    for (const CmPresetParam& entry : read.getParamEntries()) {
      if (i == 0 && entry.getName() == kCurrentProgramEntry) continue;
      program.setParamValue(entry.getName(), entry.getValue());
      auto found = byName.find(entry.getName());
      if (found == byName.end()) continue;
      for (int32_t index : found->second)
        if (index < MyPlugProgram::kValueCount) slot.values[index] = normalizedFor(*params_.at(index), entry.getValue());
    }
    for (const CmPresetStrParam& entry : read.getStringEntries()) {
      bool named = false;
      for (CmPresetStrParam& own : program.getStringEntries()) {
        if (own.getName() != entry.getName()) continue;
        own.setValue(entry.getText());
        named = true;
      }
      if (!named) program.setStringValue(entry.getName(), entry.getText());
    }
    programs_[i] = slot;
    *programPresets_[i] = std::move(program);
  }
  publishProgramNames();

  engine_->applyStringEntries(*programPresets_[static_cast<size_t>(current)]);
  // The engine still holds the program that was current: nothing of it goes into the
  // presets just read. The values are the host's own state, not edits to tell it of.
  requestProgram(current, false);
  applyRequestedPrograms();
  askDisplayUpdate();
  return 1;
}

void Rhyvex::reorderForOldChunk() {
  if (paramsReordered_) return;
  const int n = static_cast<int>(params_.size());
  // The old layout's table needs every index it names, and the map must be 0..n-1.
  if (n < kReorderMinParams || params_.begin()->first != 0 || params_.rbegin()->first != n - 1) return;

  std::vector<Param*> m;
  m.reserve(static_cast<size_t>(n));
  for (const auto& entry : params_) m.push_back(entry.second);
  auto at = [&](int i) { return m[static_cast<size_t>(i)]; };

  std::vector<Param*> moved(static_cast<size_t>(n), nullptr);
  for (int i = 0; i <= 20; ++i) moved[static_cast<size_t>(i)] = at(i);
  moved[21] = at(n - 1);
  for (int i = 22; i <= 187; ++i) moved[static_cast<size_t>(i)] = at(i + 1);
  for (int i = 188; i <= 263; ++i) moved[static_cast<size_t>(i)] = at(i + 3);
  for (int i = 264; i <= 349; ++i) moved[static_cast<size_t>(i)] = at(i + 4);
  for (int i = 350; i <= 618; ++i) moved[static_cast<size_t>(i)] = at(i + 5);
  for (int i = 619; i <= n - 8; ++i) moved[static_cast<size_t>(i)] = at(i + 6);
  const int tail[] = {21, 22, 189, 190, 267, 354, 624};
  for (int k = 0; k < 7; ++k) moved[static_cast<size_t>(n - 7 + k)] = at(tail[k]);

  // The program slots' values follow their parameters to the new indices.
  std::unordered_map<const Param*, int> oldIndex;
  for (int i = 0; i < n; ++i) oldIndex[at(i)] = i;
  auto follow = [&](MyPlugProgram& slot) {
    std::vector<float> values(slot.values, slot.values + std::min(n, MyPlugProgram::kValueCount));
    for (int i = 0; i < n && i < MyPlugProgram::kValueCount; ++i) {
      const int from = oldIndex[moved[static_cast<size_t>(i)]];
      if (from < MyPlugProgram::kValueCount) slot.values[i] = values[static_cast<size_t>(from)];
    }
  };
  for (MyPlugProgram& slot : programs_) follow(slot);
  for (MyPlugProgram& slot : deliveredPrograms_) follow(slot);

  // The seven the old layout lacks (the lower compound's icons) keep their values. The
  // map's entries stay where they are (another thread may be walking them): each takes
  // its new parameter.
  for (auto& [i, param] : params_) {
    param = moved[static_cast<size_t>(i)];
    if (auto* host = dynamic_cast<VtlParam*>(param)) host->setHostIndex(i);
  }
  paramsReordered_ = true;
  lastWriteCounts_.clear();
  noteStateChange();
}

// ---- an audio thread's reads, kept for a worker ----

int32_t Rhyvex::queueChunkRead(const char* data, int32_t size, bool programOnly) {
  const auto bytes = static_cast<size_t>(size);
  const uint32_t asked = callsAsked_.load(std::memory_order_acquire);
  const unsigned notes = memoryNotesReceived_.load(std::memory_order_acquire);
  // The newest bank read waiting: it replaces every chunk read before it.
  uint32_t newestBank = 0;
  for (const ChunkSlot& slot : chunkSlots_)
    if (slot.state.load(std::memory_order_acquire) == kSlotWaiting && !slot.programOnly.load(std::memory_order_relaxed))
      newestBank = std::max(newestBank, slot.asked.load(std::memory_order_relaxed));
  // A free slot with room; else a waiting one whose read comes to nothing: replaced by a later
  // bank read, by this bank read, or the program chunk read asked just before this one.
  auto take = [&](ChunkSlot& slot, int from) {
    int state = from;
    if (!slot.state.compare_exchange_strong(state, kSlotBusy, std::memory_order_acquire)) return false;
    const uint32_t slotAsked = slot.asked.load(std::memory_order_relaxed);
    const bool replaced = from == kSlotFree || !programOnly || slotAsked < newestBank ||
                          (slot.programOnly.load(std::memory_order_relaxed) && slotAsked == asked &&
                           slot.notes.load(std::memory_order_relaxed) == notes);
    if (slot.bytes.capacity() >= bytes && replaced) return true;
    slot.state.store(from, std::memory_order_release);
    return false;
  };
  int k = -1;
  for (int from : {static_cast<int>(kSlotFree), static_cast<int>(kSlotWaiting)})
    for (int i = 0; i < kChunkSlots && k < 0; ++i)
      if (take(chunkSlots_[i], from)) k = i;
  if (k < 0) return 0;
  ChunkSlot& slot = chunkSlots_[k];
  slot.bytes.assign(data, data + size);  // within its room: nothing allocated
  HostCall call;
  call.kind = HostCall::Chunk;
  call.programOnly = programOnly;
  call.size = size;
  call.index = k;
  call.filling = slot.filling.fetch_add(1, std::memory_order_acq_rel) + 1;
  // The program the bank leaves current, as readBankChunk takes it.
  float current = 0.0f;
  if (!programOnly && CompoundModule::firstBlockValue(data, size, false, kCurrentProgramEntry, current) &&
      current >= 0.0f && current < static_cast<float>(kProgramSlots) &&
      current == static_cast<float>(static_cast<int32_t>(current)))
    call.program = static_cast<int32_t>(current);
  if (!askWorker(call)) {
    slot.state.store(kSlotFree, std::memory_order_release);
    return 0;
  }
  slot.programOnly.store(programOnly, std::memory_order_relaxed);
  slot.asked.store(call.asked, std::memory_order_relaxed);
  slot.notes.store(call.notes, std::memory_order_relaxed);
  slot.state.store(kSlotWaiting, std::memory_order_release);
  return 1;
}

bool Rhyvex::takeChunkSlot(const HostCall& call) {
  ChunkSlot& slot = chunkSlots_[call.index];
  // An audio thread fills it meanwhile: its bytes are ready once it is waiting again. Free:
  // a read that took it over could not be queued.
  for (;;) {
    int state = kSlotWaiting;
    if (slot.state.compare_exchange_weak(state, kSlotBusy, std::memory_order_acquire)) break;
    if (state == kSlotFree) return false;
    std::this_thread::yield();
  }
  if (slot.filling.load(std::memory_order_acquire) == call.filling) return true;
  slot.state.store(kSlotWaiting, std::memory_order_release);
  return false;
}

void Rhyvex::keepChunkRoom(size_t bytes) {
  const size_t room = bytes + bytes / 4;
  for (ChunkSlot& slot : chunkSlots_) {
    if (slot.bytes.capacity() >= room) continue;
    int state = kSlotFree;
    if (!slot.state.compare_exchange_strong(state, kSlotBusy, std::memory_order_acquire)) continue;
    slot.bytes.reserve(room);
    slot.state.store(kSlotFree, std::memory_order_release);
  }
}

// ---- saves ----

int32_t Rhyvex::writeChunk(void** data, bool programOnly) {
  if (!data) return 0;
  *data = nullptr;
  const WorkScope work(*this);
  if (!work.held()) return lastBuiltChunk(data, programOnly);
  // This thread's buffer: the bytes stay until its next save of the kind.
  const uintptr_t me = CallRole::threadNumber();
  SaveBuffer* buffer = nullptr;
  for (SaveBuffer& b : saveBuffers_)
    if (b.thread == me) buffer = &b;
  if (!buffer) {
    if (!saverSlot().get()) saverSlot().set(reinterpret_cast<void*>(me));  // its end frees its buffer
    for (SaveBuffer& b : saveBuffers_)
      if (!buffer && endedRecently(b.thread)) buffer = &b;
    if (!buffer) buffer = &saveBuffers_.emplace_back();
    buffer->thread = me;
  }
  std::vector<char>& bytes = buffer->bytes[programOnly ? 1 : 0];
  const int32_t size = buildChunk(bytes, programOnly);
  if (size <= 0) return 0;
  publishBuiltChunk(bytes, size, programOnly);
  *data = bytes.data();
  return size;
}

void Rhyvex::publishBuiltChunk(const std::vector<char>& bytes, int32_t size, bool programOnly) {
  const int kind = programOnly ? 1 : 0;
  const int published = builtPublished_[kind].load(std::memory_order_seq_cst);
  // One no saver pins: there always is (each pins one at most).
  int target = -1;
  for (int k = 0; k < kBuiltChunks && target < 0; ++k)
    if (k != published && builtChunks_[kind][k].pins.load(std::memory_order_seq_cst) == 0) target = k;
  if (target < 0) return;
  BuiltChunk& chunk = builtChunks_[kind][target];
  chunk.bytes.assign(bytes.begin(), bytes.end());
  chunk.size = size;
  builtPublished_[kind].store(target, std::memory_order_seq_cst);
}

Rhyvex::AudioSaver& Rhyvex::audioSaver() noexcept {
  const uintptr_t me = CallRole::threadNumber();
  for (AudioSaver& saver : audioSavers_)
    if (saver.thread.load(std::memory_order_acquire) == me) return saver;
  if (!saverSlot().get()) saverSlot().set(reinterpret_cast<void*>(me));  // its end frees its place
  for (AudioSaver& saver : audioSavers_) {
    uintptr_t free = 0;
    if (saver.thread.compare_exchange_strong(free, me, std::memory_order_acq_rel)) return saver;
  }
  // Every place taken: one whose thread ended (no worker freed it yet), else another's.
  for (AudioSaver& saver : audioSavers_) {
    const uintptr_t owner = saver.thread.load(std::memory_order_acquire);
    if (owner != 0 && owner != kFreeingSaver && endedRecently(owner) && takeEndedSaver(saver, owner, me)) return saver;
  }
  for (;;) {
    AudioSaver& taken = audioSavers_[nextAudioSaver_.fetch_add(1, std::memory_order_relaxed) % kAudioSavers];
    uintptr_t owner = taken.thread.load(std::memory_order_acquire);
    if (owner != kFreeingSaver && taken.thread.compare_exchange_strong(owner, me, std::memory_order_acq_rel))
      return taken;
  }
}

bool Rhyvex::takeEndedSaver(AudioSaver& saver, uintptr_t ended, uintptr_t to) noexcept {
  if (!saver.thread.compare_exchange_strong(ended, kFreeingSaver, std::memory_order_acq_rel)) return false;
  for (const int kind : {0, 1}) {
    const int was = saver.pinned[kind].exchange(-1, std::memory_order_acq_rel);
    if (was >= 0) builtChunks_[kind][was].pins.fetch_sub(1, std::memory_order_seq_cst);
  }
  saver.thread.store(to, std::memory_order_release);
  return true;
}

void Rhyvex::freeEndedSavers() {
  const uint32_t ended = threadsEnded.load(std::memory_order_acquire);
  if (ended == endedSeen_) return;
  endedSeen_ = ended;
  for (AudioSaver& saver : audioSavers_) {
    const uintptr_t owner = saver.thread.load(std::memory_order_acquire);
    if (owner != 0 && owner != kFreeingSaver && endedRecently(owner)) takeEndedSaver(saver, owner, 0);
  }
}

int32_t Rhyvex::lastBuiltChunk(void** data, bool programOnly) noexcept {
  const int kind = programOnly ? 1 : 0;
  AudioSaver& saver = audioSaver();
  // This thread's next save of the kind: the bytes its last one answered are given back
  // (kept past its other requests, more than a host may count on).
  const int was = saver.pinned[kind].exchange(-1, std::memory_order_acq_rel);
  if (was >= 0) builtChunks_[kind][was].pins.fetch_sub(1, std::memory_order_seq_cst);
  // The published chunk, pinned; a publish in between makes it look again.
  int table = -1;
  for (;;) {
    table = builtPublished_[kind].load(std::memory_order_seq_cst);
    if (table < 0) return 0;
    builtChunks_[kind][table].pins.fetch_add(1, std::memory_order_seq_cst);
    if (builtPublished_[kind].load(std::memory_order_seq_cst) == table) break;
    builtChunks_[kind][table].pins.fetch_sub(1, std::memory_order_seq_cst);
  }
  // A save that took this place meanwhile left its pin here: given back.
  const int left = saver.pinned[kind].exchange(table, std::memory_order_acq_rel);
  if (left >= 0) builtChunks_[kind][left].pins.fetch_sub(1, std::memory_order_seq_cst);
  const BuiltChunk& chunk = builtChunks_[kind][table];
  const int32_t size = chunk.size;
  *data = size > 0 ? const_cast<char*>(chunk.bytes.data()) : nullptr;
  return size;
}

uint32_t Rhyvex::engineValueWrites() const noexcept {
  uint32_t writes = 0;
  for (const ADspModule* owner : valueOwners_) writes += owner->getParamWriteCount();
  return writes;
}

void Rhyvex::keepBuiltChunksCurrent() {
  freeEndedSavers();
  if (!engine_ || shutDown_ || !programTransferAllowed_ || inEngineIdle_ || valueParams_.empty() ||
      programPresets_.size() != static_cast<size_t>(kProgramSlots))
    return;
  const unsigned received = memoryNotesReceived_.load(std::memory_order_acquire);
  if (!stylePlayers_.empty() && stylePlayers_.front()->memoryNotesPlayed() < received) return;
  // Counted before the comparison: a change after it is seen by the next turn.
  const uint32_t changes = stateChanges_.load(std::memory_order_acquire);
  const uint32_t now = GetTickCount();
  const auto quarter = static_cast<uint32_t>(kTimerPeriodMs / 4);
  if (!builtValues_.empty()) {
    if (now - builtAt_ < quarter) return;
    const bool counted = changes != comparedChanges_ || currentProgram_ != builtProgram_;
    if (!counted && now - comparedAt_ < static_cast<uint32_t>(kTimerPeriodMs)) {
      // The engine's own writes (a player's switch, a memory note, a controller, a signal)
      // are looked at once a quarter of a timer period; what no count sees is compared once
      // a period.
      if (now - writesLookedAt_ < quarter) return;
      writesLookedAt_ = now;
      if (engineValueWrites() == comparedWrites_) return;
    }
  }
  const uint32_t writes = engineValueWrites();
  comparedChanges_ = changes;
  comparedWrites_ = writes;
  comparedAt_ = now;
  // The turn holds the audio threads' writes (leaveWork sets them after this): the chunks
  // hold the state between two of them, never half of one that moves several values.
  copyEngineValues();
  const bool same = builtProgram_ == currentProgram_ && builtValues_ == valueCopy_ &&
                    builtPrograms_.size() == static_cast<size_t>(kProgramSlots) &&
                    std::equal(builtPrograms_.begin(), builtPrograms_.end(), programs_,
                               [](const MyPlugProgram& a, const MyPlugProgram& b) {
                                 return std::memcmp(&a, &b, sizeof(MyPlugProgram)) == 0;
                               });
  if (same) return;
  std::vector<char> bytes;
  for (const bool programOnly : {false, true}) {
    const int32_t size = buildChunk(bytes, programOnly);
    if (size > 0) publishBuiltChunk(bytes, size, programOnly);
  }
  builtAt_ = GetTickCount();
}

void Rhyvex::copyEngineValues() {
  // Audio threads' writes wait while a worker works; a memory note's values, which the audio
  // thread writes at the note, are copied whole unless notes come without a pause.
  constexpr int kCopyTries = 64;
  writes_.readWithin(
      kCopyTries,
      [this] {
        for (size_t i = 0; i < valueParams_.size(); ++i) valueCopy_[i] = valueParams_[i]->valueAt(0);
      },
      [] { std::this_thread::yield(); });
}
