// The filter's stored state with the recording test plug-in: the image's size and
// round trip in both bank forms, the program it reopens on, the dirty flag, foreign
// banks, chunks that are missing, huge or cut short, damaged streams, parameter records
// of other sizes, and blocks that go on while a save or a load is under way.
#include "dxi/DxInterfaces.h"
#include "dxi/tests/TestPluginFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace state_dll_test {

using Bytes = std::vector<uint8_t>;

constexpr size_t kVersionBytes = 24;
constexpr size_t kChunkSizeAt = kVersionBytes + 156;
constexpr size_t kFirstRecordAt = kVersionBytes + 156;  // parameter form
constexpr size_t kRecordHeader = 56;                     // up to the first value
// After the bank: the patch flags' length and the flags, then 'Prog' and the program.
constexpr size_t kPatchFlagsTail = 4 + 128;
constexpr size_t kStateTail = kPatchFlagsTail + 8;

uint32_t readBig(const Bytes& bytes, size_t at) {
  return (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) | (uint32_t{bytes[at + 2]} << 8) |
         uint32_t{bytes[at + 3]};
}
void writeBig(Bytes& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// A host's stream over bytes; with hold, its first read past the version text waits (at
// most five seconds) until the test lets it go: a host that is slow to give its project's
// bytes.
class HeldStream : public IStream {
 public:
  HeldStream(const Bytes& bytes, bool hold) : holdDone_(hold ? 0 : 1) {
    CreateStreamOnHGlobal(nullptr, TRUE, &inner_);
    inner_->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
    LARGE_INTEGER zero{};
    inner_->Seek(zero, STREAM_SEEK_SET, nullptr);
  }
  ~HeldStream() {
    release();
    inner_->Release();
    CloseHandle(entered_);
    CloseHandle(released_);
  }
  HeldStream(const HeldStream&) = delete;
  HeldStream& operator=(const HeldStream&) = delete;

  // True once a read waits, within ms milliseconds; and while it still does.
  bool held(DWORD ms) {
    return WaitForSingleObject(entered_, ms) == WAIT_OBJECT_0 && InterlockedCompareExchange(&waiting_, 0, 0) != 0;
  }
  void release() { SetEvent(released_); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IStream) || IsEqualIID(iid, IID_ISequentialStream)) {
      *out = static_cast<IStream*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The test owns the stream.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE Read(void* bytes, ULONG count, ULONG* done) override {
    LARGE_INTEGER zero{};
    ULARGE_INTEGER at{};
    inner_->Seek(zero, STREAM_SEEK_CUR, &at);
    if (at.QuadPart >= kVersionBytes && !InterlockedExchange(&holdDone_, 1)) {
      InterlockedExchange(&waiting_, 1);
      SetEvent(entered_);
      WaitForSingleObject(released_, 5000);
      InterlockedExchange(&waiting_, 0);
    }
    return inner_->Read(bytes, count, done);
  }
  HRESULT STDMETHODCALLTYPE Write(const void* bytes, ULONG count, ULONG* done) override {
    return inner_->Write(bytes, count, done);
  }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* now) override {
    return inner_->Seek(move, origin, now);
  }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override { return inner_->SetSize(size); }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream* to, ULARGE_INTEGER count, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override {
    return inner_->CopyTo(to, count, read, written);
  }
  HRESULT STDMETHODCALLTYPE Commit(DWORD flags) override { return inner_->Commit(flags); }
  HRESULT STDMETHODCALLTYPE Revert() override { return inner_->Revert(); }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD flags) override { return inner_->Stat(stat, flags); }
  HRESULT STDMETHODCALLTYPE Clone(IStream** out) override {
    *out = nullptr;
    return E_NOTIMPL;
  }

 private:
  IStream* inner_ = nullptr;
  HANDLE entered_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE released_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  volatile LONG holdDone_;
  volatile LONG waiting_ = 0;
};

class StateTest : public dxi_test::TestPluginFixture {
 protected:
  void create() {
    host_.releaseFilter();
    ASSERT_EQ(host_.createFilter(CLSID_DxInstrumentFilter), S_OK);
    ASSERT_EQ(host_.filter()->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist_)), S_OK);
    persist_->Release();  // the filter holds it
    newLog();
  }
  Bytes save(BOOL clearDirty = TRUE) {
    IStream* stream = nullptr;
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    EXPECT_EQ(persist_->Save(stream, clearDirty), S_OK);
    STATSTG stat{};
    stream->Stat(&stat, STATFLAG_NONAME);
    Bytes bytes(static_cast<size_t>(stat.cbSize.QuadPart));
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    ULONG got = 0;
    stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &got);
    stream->Release();
    return bytes;
  }
  HRESULT load(const Bytes& bytes) {
    IStream* stream = nullptr;
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    const HRESULT result = persist_->Load(stream);
    stream->Release();
    return result;
  }
  // A saved image with other gains and patch flag 5 set; the filter is back on defaults.
  Bytes savedChangedState() {
    create();
    state("setGains");
    state("setPatchFlag5");
    Bytes saved = save();
    create();
    return saved;
  }
  bool pluginUntouched() { return state("gain0") == 500 && state("gain1") == 250 && state("patchFlag5") == 0; }

  IPersistStream* persist_ = nullptr;
};

TEST_F(StateTest, SaveThenLoadRestoresPluginAndPatchFlagsInBothForms) {
  for (int paramForm : {0, 1}) {
    SCOPED_TRACE(paramForm ? "parameter form" : "chunk form");
    api_.configure("paramForm", paramForm);
    create();
    ULARGE_INTEGER size{};
    ASSERT_EQ(persist_->GetSizeMax(&size), S_OK);
    const Bytes defaults = save();
    EXPECT_EQ(size.QuadPart, defaults.size());
    EXPECT_EQ(readBig(defaults, kVersionBytes), static_cast<uint32_t>(kzo::fourCC("CcnK")));
    EXPECT_EQ(readBig(defaults, kVersionBytes + 8), static_cast<uint32_t>(kzo::fourCC(paramForm ? "FxBk" : "FBCh")));
    EXPECT_EQ(readBig(defaults, defaults.size() - kStateTail), 128u);

    const Bytes saved = savedChangedState();
    ASSERT_TRUE(pluginUntouched());
    EXPECT_EQ(load(saved), S_OK);
    EXPECT_EQ(state("gain0"), 750);
    EXPECT_EQ(state("gain1"), 125);
    EXPECT_EQ(state("patchFlag5"), 1);
    EXPECT_EQ(save(), saved);
  }
}

TEST_F(StateTest, AStateReopensOnItsProgramAndAStateWithoutOneOnProgramZero) {
  for (int paramForm : {0, 1}) {
    SCOPED_TRACE(paramForm ? "parameter form" : "chunk form");
    api_.configure("paramForm", paramForm);
    create();
    ASSERT_EQ(state("selectProgram2"), 0);
    state("setPatchFlag5");
    const Bytes saved = save();
    EXPECT_EQ(readBig(saved, saved.size() - 8), static_cast<uint32_t>(kzo::fourCC("Prog")));
    EXPECT_EQ(readBig(saved, saved.size() - 4), 2u);
    ULARGE_INTEGER size{};
    ASSERT_EQ(persist_->GetSizeMax(&size), S_OK);
    EXPECT_EQ(size.QuadPart, saved.size());

    create();
    ASSERT_EQ(state("program"), 0);
    EXPECT_EQ(load(saved), S_OK);
    EXPECT_EQ(state("program"), 2);
    EXPECT_EQ(save(), saved);

    // The layout before the program: it ends with the patch flags.
    const Bytes old(saved.begin(), saved.end() - 8);
    create();
    EXPECT_EQ(load(old), S_OK);
    EXPECT_EQ(state("program"), 0);
    EXPECT_EQ(state("patchFlag5"), 1);
  }
}

TEST_F(StateTest, EditsAndProgramChangesMakeTheFilterDirtyUntilItIsSaved) {
  const struct {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"host sets a parameter", [this] { EXPECT_EQ(host_.setParam(1, 0.3f), S_OK); }},
      {"plug-in edits a parameter", [this] { api_.callHost(kzo::host::Automate, 0, 0, nullptr, 0.4f); }},
      {"plug-in edits a parameter without automation", [this] { api_.callHost(kzo::host::Automate, 7, 0, nullptr, 0.4f); }},
      {"program changes", [this] { state("selectProgram1"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    create();
    EXPECT_EQ(persist_->IsDirty(), S_FALSE);
    c.change();
    EXPECT_EQ(persist_->IsDirty(), S_OK);
    const Bytes saved = save(FALSE);
    EXPECT_EQ(persist_->IsDirty(), S_OK);
    save(TRUE);
    EXPECT_EQ(persist_->IsDirty(), S_FALSE);
    create();
    EXPECT_EQ(load(saved), S_OK);
    EXPECT_EQ(persist_->IsDirty(), S_FALSE);
  }
}

// A save or a size query whose chunk the plug-in holds back: a block goes through
// meanwhile.
TEST_F(StateTest, ABlockGoesThroughWhileASaveIsUnderWay) {
  for (bool sizeQuery : {false, true}) {
    SCOPED_TRACE(sizeQuery ? "size query" : "save");
    create();
    ASSERT_EQ(host_.connectSource(2, 44100, 512, false), S_OK);
    ASSERT_EQ(host_.connectSinks(), S_OK);
    ASSERT_EQ(host_.pause(), S_OK);
    ASSERT_EQ(host_.run(), S_OK);
    IStream* stream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    api_.holdChunks(1);
    HRESULT result = E_FAIL;
    ULARGE_INTEGER size{};
    std::thread job([&] { result = sizeQuery ? persist_->GetSizeMax(&size) : persist_->Save(stream, TRUE); });
    const int heldBefore = api_.chunkHeld(2000);
    const HRESULT pushed = heldBefore ? host_.pushSilence(512, true) : E_ABORT;
    const int heldAfter = api_.chunkHeld(0);
    api_.holdChunks(0);
    job.join();
    stream->Release();
    ASSERT_EQ(heldBefore, 1);
    EXPECT_EQ(pushed, S_OK);
    EXPECT_EQ(heldAfter, 1) << "the block waited for the save";
    EXPECT_EQ(result, S_OK);
    EXPECT_EQ(host_.sink(0)->samples().size(), 1u);
    ASSERT_EQ(host_.stop(), S_OK);
  }
}

// A load held back while the host's stream gives the bank, or while the plug-in reads its
// chunk: a block goes through meanwhile, and the load then takes the bank.
TEST_F(StateTest, ABlockGoesThroughWhileALoadIsUnderWay) {
  const struct {
    const char* what;
    int paramForm;
    bool holdChunk;  // else the host's stream holds
  } cases[] = {
      {"chunk form, the host's stream held", 0, false},
      {"parameter form, the host's stream held", 1, false},
      {"chunk form, the plug-in's chunk read held", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    api_.configure("paramForm", c.paramForm);
    const Bytes saved = savedChangedState();
    ASSERT_TRUE(pluginUntouched());
    ASSERT_EQ(host_.connectSource(2, 44100, 512, false), S_OK);
    ASSERT_EQ(host_.connectSinks(), S_OK);
    ASSERT_EQ(host_.pause(), S_OK);
    ASSERT_EQ(host_.run(), S_OK);
    HeldStream stream(saved, !c.holdChunk);
    if (c.holdChunk) api_.holdChunks(1);
    HRESULT result = E_FAIL;
    std::thread job([&] { result = persist_->Load(&stream); });
    const auto held = [&](DWORD ms) { return c.holdChunk ? api_.chunkHeld(ms) != 0 : stream.held(ms); };
    const bool heldBefore = held(2000);
    const HRESULT pushed = heldBefore ? host_.pushSilence(512, true) : E_ABORT;
    const bool heldAfter = held(0);
    if (c.holdChunk) api_.holdChunks(0);
    stream.release();
    job.join();
    ASSERT_TRUE(heldBefore);
    EXPECT_EQ(pushed, S_OK);
    EXPECT_TRUE(heldAfter) << "the block waited for the load";
    EXPECT_EQ(host_.sink(0)->samples().size(), 1u);
    EXPECT_EQ(result, S_OK);
    EXPECT_EQ(state("gain0"), 750);
    EXPECT_EQ(state("gain1"), 125);
    EXPECT_EQ(state("patchFlag5"), 1);
    ASSERT_EQ(host_.stop(), S_OK);
  }
}

TEST_F(StateTest, ABankOfAnotherVersionOrIdFailsAndLeavesThePluginUntouched) {
  const Bytes saved = savedChangedState();
  for (const char* key : {"pluginVersion", "pluginId"}) {
    SCOPED_TRACE(key);
    api_.reset();
    seen_ = 0;
    api_.configure(key, 2);
    create();
    EXPECT_EQ(load(saved), E_FAIL);
    EXPECT_TRUE(pluginUntouched());
    EXPECT_EQ(newLog().find("readChunk"), std::string::npos);
  }
}

// A plug-in that gives no chunk has nothing to save. The older layouts wrote it as a chunk
// size of 0: such a bank, followed by nothing, the patch flags, or the flags and the program,
// still loads without the plug-in seeing a chunk.
TEST_F(StateTest, APluginWithoutAChunkFailsToSaveAndAnOlderEmptyBankLoads) {
  Bytes saved = savedChangedState();
  writeBig(saved, saved.size() - 4, 2);
  Bytes bank(saved.begin(), saved.begin() + kChunkSizeAt);
  bank.insert(bank.end(), 4, 0);
  const auto tail = saved.end() - static_cast<std::ptrdiff_t>(kStateTail);
  const struct {
    const char* what;
    size_t tailBytes;
    int patchFlag5;
    int program;
  } cases[] = {{"the bank alone", 0, 0, 1}, {"the patch flags", kPatchFlagsTail, 1, 1}, {"the program", kStateTail, 1, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes empty = bank;
    empty.insert(empty.end(), tail, tail + static_cast<std::ptrdiff_t>(c.tailBytes));
    create();
    ASSERT_EQ(state("selectProgram1"), 0);
    newLog();
    EXPECT_EQ(load(empty), S_OK);
    EXPECT_EQ(newLog().find("readChunk"), std::string::npos);
    EXPECT_EQ(state("gain0"), 500);
    EXPECT_EQ(state("patchFlag5"), c.patchFlag5);
    EXPECT_EQ(state("program"), c.program);
  }

  api_.configure("noChunk", 1);
  create();
  IStream* stream = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
  EXPECT_EQ(persist_->Save(stream, TRUE), E_FAIL);
  stream->Release();
}

// A chunk size beyond what any chunk holds, or beyond what the stream holds (a stream cut
// short): the load fails before the plug-in sees a byte.
TEST_F(StateTest, AHugeChunkOrOneTheStreamDoesNotHoldFailsBeforeThePluginSeesIt) {
  const Bytes saved = savedChangedState();
  const uint32_t chunkSize = readBig(saved, kChunkSizeAt);
  const struct {
    const char* what;
    uint32_t size;
    size_t streamBytes;
  } cases[] = {
      {"huge", 0x7FFFFFFF, saved.size()},
      {"a thousand, the stream ends ten bytes in", 1000, kChunkSizeAt + 4 + 10},
      {"past the stream's end by a few bytes", chunkSize + 200, saved.size()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes damaged(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(c.streamBytes));
    writeBig(damaged, kChunkSizeAt, c.size);
    newLog();
    EXPECT_EQ(load(damaged), E_FAIL);
    EXPECT_TRUE(pluginUntouched());
    EXPECT_EQ(newLog(), "");
  }
}

// Streams damaged in the bank, cut short anywhere, or naming a program the plug-in lacks,
// loaded into a filter on program 1: the load fails and the filter keeps its program, its
// values and its patch flags.
TEST_F(StateTest, ADamagedStateFailsAndLeavesTheFilterAsItWas) {
  const size_t recordBytes = kRecordHeader + 4 * 3;
  const struct {
    const char* what;
    int paramForm;
    std::function<void(Bytes&)> damage;
  } cases[] = {
      {"a chunk the plug-in refuses", 0, [](Bytes& b) { b[kChunkSizeAt + 4] = 'X'; }},
      {"the chunk size zeroed", 0, [](Bytes& b) { writeBig(b, kChunkSizeAt, 0); }},
      {"a chunk size of 0, a byte after the program", 0,
       [](Bytes& b) {
         b.erase(b.begin() + static_cast<std::ptrdiff_t>(kChunkSizeAt + 4), b.end() - static_cast<std::ptrdiff_t>(kStateTail));
         writeBig(b, kChunkSizeAt, 0);
         b.push_back(0);
       }},
      {"cut inside the chunk", 0, [](Bytes& b) { b.resize(kChunkSizeAt + 4 + 5); }},
      {"cut inside the patch flags", 0, [](Bytes& b) { b.resize(b.size() - kStateTail + 4 + 10); }},
      {"cut inside the program", 0, [](Bytes& b) { b.resize(b.size() - 2); }},
      {"a program the plug-in lacks", 0, [](Bytes& b) { writeBig(b, b.size() - 4, 99); }},
      {"the second record's mark changed", 1, [=](Bytes& b) { b[kFirstRecordAt + recordBytes] = 'X'; }},
      {"cut inside the second record", 1, [=](Bytes& b) { b.resize(kFirstRecordAt + recordBytes + 20); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    api_.configure("paramForm", c.paramForm);
    create();
    state("setGains");
    state("setPatchFlag5");
    ASSERT_EQ(state("selectProgram2"), 0);
    Bytes damaged = save();
    c.damage(damaged);
    create();
    ASSERT_EQ(state("selectProgram1"), 0);
    EXPECT_EQ(load(damaged), E_FAIL);
    EXPECT_TRUE(pluginUntouched());
    EXPECT_EQ(state("program"), 1);
  }
}

TEST_F(StateTest, ParameterRecordsSkipExtraValuesAndANegativeCountFails) {
  api_.configure("paramForm", 1);
  const Bytes saved = savedChangedState();
  const uint32_t programs = readBig(saved, kVersionBytes + 24);
  const uint32_t params = readBig(saved, kFirstRecordAt + 24);
  ASSERT_EQ(programs, 3u);
  ASSERT_EQ(params, 3u);
  const size_t recordBytes = kRecordHeader + 4 * params;

  // Each record gains two values the plug-in does not have.
  Bytes wider(saved.begin(), saved.begin() + kFirstRecordAt);
  for (uint32_t p = 0; p < programs; ++p) {
    const auto record = saved.begin() + static_cast<std::ptrdiff_t>(kFirstRecordAt + p * recordBytes);
    Bytes one(record, record + static_cast<std::ptrdiff_t>(recordBytes));
    writeBig(one, 24, params + 2);
    one.insert(one.end(), 8, 0x3F);
    wider.insert(wider.end(), one.begin(), one.end());
  }
  wider.insert(wider.end(), saved.end() - kStateTail, saved.end());
  EXPECT_EQ(load(wider), S_OK);
  EXPECT_EQ(state("gain0"), 750);
  EXPECT_EQ(state("gain1"), 125);
  EXPECT_EQ(state("patchFlag5"), 1);

  create();
  Bytes negative = saved;
  writeBig(negative, kFirstRecordAt + 24, 0xFFFFFFFF);
  EXPECT_EQ(load(negative), E_FAIL);
  EXPECT_TRUE(pluginUntouched());
}

}  // namespace state_dll_test
