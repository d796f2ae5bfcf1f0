/*
 * Answers a host's questions about instrument names through two reference-counted COM objects. A
 * channel reads the plug-in's MIDI program, category and key records, fills a new DxNameList and
 * hands it over with its first reference; only the NRPN list is kept and shared. Bank numbers are
 * gathered once in the channel's constructor, and later program lookups depend on whether that
 * found a bank. Once detach() has cleared the host pointer, calls that need the plug-in fail
 * instead of reaching it.
 */
#include "dxi/DxNameLists.h"

#include "dxi/DxPluginHost.h"
#include "plugin/KzoEffectBase.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

constexpr LONG kPatchLimit = 128;
constexpr LONG kParameterLimit = 16383;

// Text cut to size - 1 characters; nothing for a size of 0 or less.
void copyCut(char* text, LONG size, const std::string& value) {
  if (size <= 0) return;
  const size_t n = std::min(value.size(), static_cast<size_t>(size - 1));
  std::memcpy(text, value.data(), n);
  text[n] = '\0';
}

// A size of 0 or less passes for a non-null pointer, because copyCut then writes nothing.
bool badText(char* text, LONG size) { return !text || (size > 0 && IsBadWritePtr(text, static_cast<UINT_PTR>(size))); }

// The length is bounded because a record field filled to its last byte has no terminator.
std::string fieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

}  // namespace

HRESULT STDMETHODCALLTYPE DxNameList::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDxNameList) || IsEqualIID(iid, IID_IDxNameList2)) {
    *out = static_cast<IDxNameList*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE DxNameList::Release() {
  const ULONG left = --references_;
  // The count starts at 1 for the creator, so the object goes when that reference and those added
  // later are released.
  if (left == 0) delete this;
  return left;
}

HRESULT STDMETHODCALLTYPE DxNameList::getTitle(char* text, LONG size) {
  if (!text) return E_POINTER;
  copyCut(text, size, title_);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE DxNameList::getLimit(LONG* limit) {
  if (!limit) return E_POINTER;
  *limit = limit_;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE DxNameList::getName(LONG number, char* text, LONG size) {
  if (badText(text, size)) return E_POINTER;
  if (number < 0 || number >= limit_) return E_INVALIDARG;
  auto it = names_.find(number);
  // A number in range without a name gives empty text and S_OK; getNameIfAny is the call that
  // tells the two cases apart.
  copyCut(text, size, it == names_.end() ? std::string() : it->second);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE DxNameList::getCount(LONG* count) {
  if (!count) return E_POINTER;
  *count = static_cast<LONG>(names_.size());
  return S_OK;
}

// A position is the entry's rank + 1; 0 is the end.
HRESULT STDMETHODCALLTYPE DxNameList::getFirst(void** position) {
  if (!position) return E_POINTER;
  *position = reinterpret_cast<void*>(static_cast<intptr_t>(names_.empty() ? 0 : 1));
  return S_OK;
}

// With three entries the position runs 1, 2, 3 and then 0, and a call with 0 returns S_FALSE.
// Positions are ranks, not iterators, so adding a lower number during a walk shifts the entries
// behind it.
HRESULT STDMETHODCALLTYPE DxNameList::getNext(void** position, LONG* number, char* text, LONG size) {
  if (!position || badText(text, size)) return E_POINTER;
  const intptr_t rank = reinterpret_cast<intptr_t>(*position);
  if (rank <= 0 || rank > static_cast<intptr_t>(names_.size())) return S_FALSE;
  // A map has no random access, so this steps from the beginning on each call.
  auto it = std::next(names_.begin(), rank - 1);
  if (number) *number = it->first;
  copyCut(text, size, it->second);
  *position = reinterpret_cast<void*>(rank < static_cast<intptr_t>(names_.size()) ? rank + 1 : 0);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE DxNameList::getNameIfAny(LONG number, char* text, LONG size) {
  if (badText(text, size)) return E_POINTER;
  auto it = names_.find(number);
  // S_FALSE leaves the caller's text untouched.
  if (it == names_.end()) return S_FALSE;
  copyCut(text, size, it->second);
  return S_OK;
}

// MSB 1 with LSB 2 gives 1 * 128 + 2 = 130, MSB 2 alone gives 256, and LSB 5 alone gives 5. The
// masks keep a result within 0 to 16383, so -1 stays free to mean no bank.
LONG DxInstrumentChannel::bankNumber(int8_t msb, int8_t lsb) {
  if (msb == -1) return lsb == -1 ? -1 : (lsb & 0x7F);
  return (msb & 0x7F) * 128 + (lsb == -1 ? 0 : (lsb & 0x7F));
}

DxInstrumentChannel::DxInstrumentChannel(DxPluginHost* host, int32_t channel) : host_(host), channel_(channel) {
  DxPluginHost::guarded([&] {
    KzoMidiProgramName record{};
    // The return value is the program count; the record filled here is discarded.
    const int32_t count = host_->plugin()->getMidiProgramName(channel_, &record);
    for (int32_t i = 0; i < count; ++i) {
      // The record is cleared for each program so that fields the plug-in leaves alone don't carry
      // over from the previous one.
      record = KzoMidiProgramName{};
      record.programIndex = i;
      host_->plugin()->getMidiProgramName(channel_, &record);
      const LONG bank = bankNumber(record.bankMsb, record.bankLsb);
      // banks_ and categories_ grow together and share an index. The first program seen in a bank
      // decides its category.
      if (bank != -1 && std::find(banks_.begin(), banks_.end(), bank) == banks_.end()) {
        banks_.push_back(bank);
        categories_.push_back(record.parentCategory);
      }
    }
  });
  // False when no program reports a bank; findProgram then ignores the bank asked for, and
  // getBankNumbers reports only bank 0.
  hasProgramNames_ = !banks_.empty();
}

DxInstrumentChannel::~DxInstrumentChannel() {
  // Drops the channel's own reference; a host that still holds the NRPN list keeps it alive.
  if (nrpns_) nrpns_->Release();
}

HRESULT STDMETHODCALLTYPE DxInstrumentChannel::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDxInstrument)) {
    *out = static_cast<IDxInstrument*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE DxInstrumentChannel::Release() {
  const ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

std::string DxInstrumentChannel::effectName() {
  // The extra zeroed byte leaves room for a terminator after a name of full length.
  char name[kzo::kNameTextSize + 1] = {};
  DxPluginHost::guarded([&] { host_->plugin()->getPluginName(name); });
  return fieldText(name, kzo::kNameTextSize);
}

// Walks the programs in index order and stops at the first match. found is written only on a
// match, so callers can pass a cleared record and test the returned index.
int32_t DxInstrumentChannel::findProgram(LONG bank, LONG patch, KzoMidiProgramName* found) {
  int32_t match = -1;
  DxPluginHost::guarded([&] {
    KzoMidiProgramName record{};
    const int32_t count = host_->plugin()->getMidiProgramName(channel_, &record);
    for (int32_t i = 0; i < count && match < 0; ++i) {
      record = KzoMidiProgramName{};
      record.programIndex = i;
      host_->plugin()->getMidiProgramName(channel_, &record);
      if (record.midiProgram != patch) continue;
      if (hasProgramNames_ && bankNumber(record.bankMsb, record.bankLsb) != bank) continue;
      match = i;
      if (found) *found = record;
    }
  });
  return match;
}

// Passes the list's initial reference to the caller, so no AddRef is needed. A null list means the
// allocation failed.
HRESULT DxInstrumentChannel::hand(DxNameList* list, IDxNameList** out) {
  if (!list) return E_OUTOFMEMORY;
  *out = list;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE DxInstrumentChannel::getName(char* text, LONG size) {
  if (!text) return E_POINTER;
  if (!host_) return E_UNEXPECTED;
  // Channels count from 0 inside and from 1 in the text: channel 0 ends in "(1)".
  copyCut(text, size, effectName() + " (" + std::to_string(channel_ + 1) + ")");
  return S_OK;
}

HRESULT STDMETHODCALLTYPE DxInstrumentChannel::getBankNumbers(LONG** banks, LONG* count) {
  if (!banks || !count) return E_POINTER;
  // The list has at least one entry either way. The copy is allocated with CoTaskMemAlloc, so the
  // caller frees it with CoTaskMemFree.
  const std::vector<LONG> list = hasProgramNames_ ? banks_ : std::vector<LONG>{0};
  *banks = static_cast<LONG*>(CoTaskMemAlloc(list.size() * sizeof(LONG)));
  if (!*banks) return E_OUTOFMEMORY;
  std::copy(list.begin(), list.end(), *banks);
  *count = static_cast<LONG>(list.size());
  return S_OK;
}

HRESULT STDMETHODCALLTYPE DxInstrumentChannel::isDrum(LONG bank, LONG patch) {
  if (bank < -1 || bank > kParameterLimit || patch < -1 || patch > 127) return E_INVALIDARG;
  if (!host_) return E_UNEXPECTED;
  KzoMidiProgramName program{};
  // A program without a parent category has a negative index there and can't be a drum program.
  if (findProgram(bank, patch, &program) < 0 || program.parentCategory < 0) return S_FALSE;
  KzoMidiProgramCategory category{};
  category.categoryIndex = program.parentCategory;
  int32_t categories = 0;
  DxPluginHost::guarded([&] { categories = host_->plugin()->getMidiProgramCategory(channel_, &category); });
  // The call returns the number of categories, so an index at or beyond it names no category and
  // the record isn't used.
  if (program.parentCategory >= categories) return S_FALSE;
  // The comparison ignores case. S_FALSE is also a success code, so callers must compare with
  // S_OK.
  return lstrcmpiA(fieldText(category.name, sizeof(category.name)).c_str(), "drums") == 0 ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE DxInstrumentChannel::hasNoteNames(LONG bank, LONG patch) {
  if (bank < -1 || bank > kParameterLimit || patch < -1 || patch > 127) return E_INVALIDARG;
  if (!host_) return E_UNEXPECTED;
  const uint8_t* flags = host_->patchFlags();
  // Tested before findProgram, so an unflagged patch costs no walk over the programs; it also
  // keeps a patch of -1 from indexing the flags.
  if (patch < 0 || !flags || flags[patch] == 0) return 0;
  const int32_t program = findProgram(bank, patch);
  if (program < 0) return 0;
  int32_t any = 0;
  DxPluginHost::guarded([&] {
    for (int32_t key = 0; key < 128 && !any; ++key) {
      KzoMidiKeyName name{};
      name.programIndex = program;
      name.keyNumber = key;
      any = host_->plugin()->getMidiKeyName(channel_, &name);
    }
  });
  return any ? 1 : 0;
}

HRESULT STDMETHODCALLTYPE DxInstrumentChannel::getPatchNames(LONG bank, IDxNameList** list) {
  if (bank < -1 || bank > kParameterLimit) return E_INVALIDARG;
  if (!list) return E_POINTER;
  if (!host_) return E_UNEXPECTED;
  std::string title = effectName() + " Patches";
  if (hasProgramNames_) {
    auto at = std::find(banks_.begin(), banks_.end(), bank);
    KzoMidiProgramCategory category{};
    // An unknown bank falls back to the first bank's category. Entry 0 exists because
    // hasProgramNames_ means banks_ isn't empty.
    category.categoryIndex = categories_[at == banks_.end() ? 0 : static_cast<size_t>(at - banks_.begin())];
    DxPluginHost::guarded([&] { host_->plugin()->getMidiProgramCategory(channel_, &category); });
    const std::string name = fieldText(category.name, sizeof(category.name));
    if (!name.empty()) title = name;
  }
  auto* names = new (std::nothrow) DxNameList(title, kPatchLimit);
  if (names) {
    for (LONG patch = 0; patch < 128; ++patch) {
      KzoMidiProgramName program{};
      // Only patches with a program are added, so the list can have gaps. Each patch walks the
      // programs anew, which makes this call up to 128 walks.
      if (findProgram(bank, patch, &program) >= 0) names->add(patch, fieldText(program.name, sizeof(program.name)));
    }
  }
  return hand(names, list);
}

HRESULT STDMETHODCALLTYPE DxInstrumentChannel::getNoteNames(LONG bank, LONG patch, IDxNameList** list) {
  if (bank < -1 || bank > kParameterLimit) return E_INVALIDARG;
  if (!list) return E_POINTER;
  if (!host_) return E_UNEXPECTED;
  auto* names = new (std::nothrow) DxNameList(effectName() + " Notes", kPatchLimit);
  const int32_t program = findProgram(bank, patch);
  // Without a matching program the caller still gets a list, with a title and no names.
  if (names && program >= 0) {
    DxPluginHost::guarded([&] {
      for (int32_t key = 0; key < 128; ++key) {
        KzoMidiKeyName name{};
        name.programIndex = program;
        name.keyNumber = key;
        if (host_->plugin()->getMidiKeyName(channel_, &name)) names->add(key, fieldText(name.name, sizeof(name.name)));
      }
    });
  }
  return hand(names, list);
}

HRESULT STDMETHODCALLTYPE DxInstrumentChannel::getControllerNames(IDxNameList** list) {
  if (!list) return E_POINTER;
  if (!host_) return E_UNEXPECTED;
  // No names are added: the host gets an empty list with a title.
  return hand(new (std::nothrow) DxNameList(effectName() + " Controller", kPatchLimit), list);
}

HRESULT STDMETHODCALLTYPE DxInstrumentChannel::getRpnNames(IDxNameList** list) {
  if (!list) return E_POINTER;
  if (!host_) return E_UNEXPECTED;
  return hand(new (std::nothrow) DxNameList(effectName() + " RPNs", kParameterLimit), list);
}

HRESULT STDMETHODCALLTYPE DxInstrumentChannel::getNrpnNames(IDxNameList** list) {
  if (!list) return E_POINTER;
  if (!host_) return E_UNEXPECTED;
  // Created on the first request and reused, so later calls return the same object.
  if (!nrpns_) nrpns_ = new (std::nothrow) DxNameList(effectName() + " NRPNs", kParameterLimit);
  if (!nrpns_) return E_OUTOFMEMORY;
  // The channel keeps the reference from construction and the caller gets this one; without it the
  // caller's Release would destroy the list nrpns_ still points to.
  nrpns_->AddRef();
  *list = nrpns_;
  return S_OK;
}
