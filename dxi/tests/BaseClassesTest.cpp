// The base classes through the test host and the pass-through filter.
#include "dxi/DxInterfaces.h"
#include "dxi/base/PersistStream.h"
#include "dxi/base/Register.h"
#include "dxi/tests/PassThroughFilter.h"
#include "tools/dxihost/DxiHost.h"

#include <gtest/gtest.h>

#include <evcode.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace base_classes_test {

// The value rises by 0.25 per sample, not per frame, through the interleaved data: ramp(100, 2,
// -3.0f) gives 200 values from -3.0 to 46.75. Quarters are exact in a float, so the tests can
// compare what arrives with plain equality.
std::vector<float> ramp(int frames, int channels, float first) {
  std::vector<float> data(static_cast<size_t>(frames * channels));
  for (size_t i = 0; i < data.size(); ++i) data[i] = first + static_cast<float>(i) * 0.25f;
  return data;
}

// The filter sits between the host's source and one sink. filter_ is a borrowed pointer: after
// SetUp the host's reference keeps the filter alive, so a test must not use filter_ once the host
// has let go of it.
class PassThroughRig : public ::testing::Test {
 protected:
  void SetUp() override {
    filter_ = new passthrough::Filter();
    // A new object starts with a reference count of zero. This reference holds it through
    // adoptFilter, where a passing AddRef and Release pair would otherwise destroy it.
    filter_->NonDelegatingAddRef();
    ASSERT_EQ(host_.adoptFilter(filter_), S_OK);
    filter_->NonDelegatingRelease();
  }
  // Both sides are connected while the filter is stopped. The block size of 256 frames is fixed
  // here, and tests rely on it for their sample counts and times. One sink is expected because the
  // filter has one output pin.
  void connect(int channels = 2, int rate = 48000) {
    ASSERT_EQ(host_.connectSource(channels, rate, 256, false), S_OK);
    int connected = 0;
    ASSERT_EQ(host_.connectSinks(&connected), S_OK);
    ASSERT_EQ(connected, 1);
  }
  DxiHost host_;
  passthrough::Filter* filter_ = nullptr;
};

TEST_F(PassThroughRig, AgreesTheSourceTypeOnBothSides) {
  connect(1, 22050);
  AM_MEDIA_TYPE agreed{};
  ASSERT_EQ(host_.sink(0)->pin().ConnectionMediaType(&agreed), S_OK);
  EXPECT_TRUE(CMediaType(agreed) == floatAudioType(1, 22050));
  // ConnectionMediaType hands the caller a format block to free.
  FreeMediaType(agreed);
  EXPECT_TRUE(filter_->input().IsConnected());
  EXPECT_EQ(host_.sink(0)->channels(), 1);
  // A second connection of a connected pin is refused.
  EXPECT_EQ(filter_->output().Connect(&host_.sink(0)->pin(), nullptr), VFW_E_ALREADY_CONNECTED);
}

TEST_F(PassThroughRig, RefusesTheWrongDirectionAndOtherMedia) {
  // This source's pin is an output pin too, so the connection tries output to output.
  auto* other = new HostSourceFilter(2, 44100, 64, false);
  other->NonDelegatingAddRef();
  EXPECT_EQ(filter_->output().Connect(&other->pin(), nullptr), VFW_E_INVALID_DIRECTION);
  EXPECT_FALSE(filter_->output().IsConnected());
  other->NonDelegatingRelease();
  CMediaType video;
  video.majortype = MEDIATYPE_Video;
  // S_FALSE is the refusal that QueryAccept defines. It counts as a success to SUCCEEDED, so the
  // exact value is compared.
  EXPECT_EQ(filter_->input().QueryAccept(&video), S_FALSE);
}

TEST_F(PassThroughRig, DeliversWhatItReceivesWithItsTimes) {
  connect();
  ASSERT_EQ(host_.pause(), S_OK);
  ASSERT_EQ(host_.run(), S_OK);
  // The second block is shorter than the 256 frames of a full one, so the test also sees that the
  // delivered length follows the data and not the buffer size.
  const std::vector<float> first = ramp(256, 2, 1.0f), second = ramp(100, 2, -3.0f);
  ASSERT_EQ(host_.push(first, true), S_OK);
  ASSERT_EQ(host_.push(second, true), S_OK);
  std::vector<ReceivedSample> got = host_.sink(0)->samples();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].data, first);
  EXPECT_EQ(got[1].data, second);
  ASSERT_TRUE(got[1].hasTime);
  // Times are in units of 100 ns. The second block starts after the 256 frames of the first:
  // 2560000000 / 48000 is 53333 after integer division.
  EXPECT_EQ(got[1].start, 256LL * 10000000 / 48000);
}

TEST_F(PassThroughRig, EndOfStreamAndFlushReachTheSink) {
  connect();
  ASSERT_EQ(host_.run(), S_OK);
  ASSERT_EQ(host_.endOfStream(), S_OK);
  EXPECT_EQ(host_.sink(0)->endOfStreamCount(), 1);
  EXPECT_EQ(host_.graph().countEvents(EC_COMPLETE), 1);
  // After end of stream samples are refused until a flush.
  EXPECT_EQ(host_.push(ramp(8, 2, 0.0f), false), S_FALSE);
  ASSERT_EQ(host_.flush(), S_OK);
  EXPECT_EQ(host_.sink(0)->flushCount(), 1);
  EXPECT_EQ(host_.push(ramp(8, 2, 0.0f), false), S_OK);
  // Only the block pushed after the flush is there; the one refused after end of stream left
  // nothing behind.
  EXPECT_EQ(host_.sink(0)->samples().size(), 1u);
}

// A push is tried before the first pause and again after the stop, so both the commit and the
// decommit of the allocators are seen.
TEST_F(PassThroughRig, StateGoesStoppedPausedRunningAndBack) {
  connect();
  EXPECT_EQ(host_.state(), State_Stopped);
  // Nothing streams while stopped: the allocators are not committed.
  EXPECT_EQ(host_.push(ramp(8, 2, 0.0f), false), VFW_E_NOT_COMMITTED);
  ASSERT_EQ(host_.pause(), S_OK);
  EXPECT_EQ(host_.state(), State_Paused);
  ASSERT_EQ(host_.run(), S_OK);
  EXPECT_EQ(host_.state(), State_Running);
  ASSERT_EQ(host_.pause(), S_OK);
  EXPECT_EQ(host_.state(), State_Paused);
  ASSERT_EQ(host_.stop(), S_OK);
  EXPECT_EQ(host_.state(), State_Stopped);
  EXPECT_EQ(host_.push(ramp(8, 2, 0.0f), false), VFW_E_NOT_COMMITTED);
  // Connections change only while stopped.
  ASSERT_EQ(host_.pause(), S_OK);
  EXPECT_EQ(filter_->input().Disconnect(), VFW_E_NOT_STOPPED);
  ASSERT_EQ(host_.stop(), S_OK);
}

TEST_F(PassThroughRig, EnumeratesPinsAndFindsThemByName) {
  std::vector<IPin*> inputs = host_.pins(PINDIR_INPUT);
  EXPECT_EQ(inputs.size(), 1u);
  // The host returns each pin with a reference that the caller gives back.
  for (IPin* p : inputs) p->Release();
  IPin* pin = nullptr;
  ASSERT_EQ(filter_->FindPin(L"Out", &pin), S_OK);
  EXPECT_EQ(pin, static_cast<IPin*>(&filter_->output()));
  pin->Release();
  EXPECT_EQ(filter_->FindPin(L"Nope", &pin), VFW_E_NOT_FOUND);
  IEnumPins* pins = nullptr;
  ASSERT_EQ(filter_->EnumPins(&pins), S_OK);
  // Raising the version makes the open enumerator stale: Next fails until Reset takes up the new
  // version. Skip(2) then passes both pins, In and Out, so the last Next finds nothing and leaves
  // no pin to release.
  filter_->IncrementPinVersion();
  ULONG fetched = 0;
  EXPECT_EQ(pins->Next(1, &pin, &fetched), VFW_E_ENUM_OUT_OF_SYNC);
  pins->Reset();
  EXPECT_EQ(pins->Skip(2), S_OK);
  EXPECT_EQ(pins->Next(1, &pin, &fetched), S_FALSE);
  pins->Release();
}

TEST_F(PassThroughRig, SeekingGoesUpstreamAndAnswersNotImplementedWithoutIt) {
  connect();
  IMediaSeeking* seeking = nullptr;
  // The output pin hands out the interface whether or not anything upstream can seek. The query
  // therefore succeeds, and the missing support shows only in the answer of the call itself.
  ASSERT_EQ(filter_->output().QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking)), S_OK);
  LONGLONG duration = 0;
  // The host's source offers no seeking.
  EXPECT_EQ(seeking->GetDuration(&duration), E_NOTIMPL);
  seeking->Release();
}

TEST_F(PassThroughRig, RendersWhatTheSinkReceivesToAFloatWaveFile) {
  connect(2, 48000);
  ASSERT_EQ(host_.run(), S_OK);
  ASSERT_EQ(host_.renderToWav("passthrough.wav", 600), S_OK);
  std::ifstream file("passthrough.wav", std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // A header of 44 bytes, then 600 frames of 2 channels with 4 bytes per float: 4844 bytes in all.
  ASSERT_EQ(bytes.size(), 44u + 600 * 2 * 4);
  EXPECT_EQ(std::string(bytes.data(), 4), "RIFF");
  uint16_t format = 0, channels = 0;
  // In this header layout the format tag is at byte 20 and the channel count at byte 22. Tag 3
  // means IEEE float.
  std::memcpy(&format, &bytes[20], 2);
  std::memcpy(&channels, &bytes[22], 2);
  EXPECT_EQ(format, 3);
  EXPECT_EQ(channels, 2);
  // 600 frames in blocks of 256.
  EXPECT_EQ(host_.sink(0)->samples().size(), 3u);
}

// Source and sink are joined directly, with no filter between them. The last constructor argument,
// true here and false in the other tests of this file, makes the source's samples offer the
// extension.
TEST(HostSource, SamplesOfferTheExtensionInTheirFirstUseOnly) {
  auto* source = new HostSourceFilter(1, 44100, 64, true);
  source->NonDelegatingAddRef();
  auto* sink = new HostSinkFilter();
  sink->NonDelegatingAddRef();
  ASSERT_EQ(source->pin().Connect(&sink->pin(), nullptr), S_OK);
  // The sink is paused before the source, so the receiving end is ready first. Without the pause
  // the allocator would not be committed and GetDeliveryBuffer would have no buffer to give.
  ASSERT_EQ(sink->Pause(), S_OK);
  ASSERT_EQ(source->Pause(), S_OK);
  for (int round = 0; round < 2; ++round) {
    IMediaSample* sample = nullptr;
    ASSERT_EQ(source->pin().GetDeliveryBuffer(&sample, nullptr, nullptr, 0), S_OK);
    IDxSampleExtension* extension = nullptr;
    // The extension is an interface of the sample and holds a reference to it. Both references
    // must be released before the sample returns to the allocator.
    ASSERT_EQ(sample->QueryInterface(IID_IDxSampleExtension, reinterpret_cast<void**>(&extension)), S_OK);
    EXPECT_EQ(extension->isFirstUse(), 1);
    extension->setUsed(1);
    EXPECT_EQ(extension->isFirstUse(), 0);
    extension->Release();
    sample->Release();  // back to the allocator: first use again next time
  }
  source->Stop();
  sink->Stop();
  // Disconnect clears only the side it is called on, so each pin is disconnected, and only after
  // both filters have stopped.
  source->pin().Disconnect();
  sink->pin().Disconnect();
  source->NonDelegatingRelease();
  sink->NonDelegatingRelease();
}

const AMOVIESETUP_MEDIATYPE kAudio[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_IEEE_FLOAT}};
// The four flags are rendered, output, zero and many; the second one marks Out as the output pin.
// The casts are there because the structure takes the names as non-const strings.
const AMOVIESETUP_PIN kSetupPins[] = {
    {const_cast<LPWSTR>(L"In"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kAudio},
    {const_cast<LPWSTR>(L"Out"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kAudio}};
// This merit keeps the filter out of automatic graph building while it is registered.
const AMOVIESETUP_FILTER kSetup = {&passthrough::kClass, L"PassThrough", MERIT_DO_NOT_USE, 2, kSetupPins};
const CFactoryTemplate kRegisteredTemplates[] = {
    {L"PassThrough", &passthrough::kClass, passthrough::Filter::create, nullptr, &kSetup}};

std::wstring classKey() {
  // The text of a class id in braces has 38 characters, plus the terminator.
  wchar_t id[39];
  clsidText(passthrough::kClass, id);
  return std::wstring(L"CLSID\\") + id + L"\\InprocServer32";
}

TEST(Registration, RegistersAndRemovesEveryClassOfTheTable) {
  setFactoryTemplates(kRegisteredTemplates, 1);
  ASSERT_EQ(AMovieDllRegisterServer2(TRUE), S_OK);
  wchar_t path[MAX_PATH] = {};
  // RegQueryValueW takes the size in bytes, not characters.
  LONG size = sizeof(path);
  ASSERT_EQ(RegQueryValueW(HKEY_CLASSES_ROOT, classKey().c_str(), path, &size), ERROR_SUCCESS);
  // The class is linked into the test program, so the module path that registration writes is that
  // of the executable.
  EXPECT_NE(std::wstring(path).find(L"dxi_base_tests.exe"), std::wstring::npos);
  ASSERT_EQ(AMovieDllRegisterServer2(FALSE), S_OK);
  HKEY key = nullptr;
  // The key itself must be gone, not just its value.
  EXPECT_NE(RegOpenKeyExW(HKEY_CLASSES_ROOT, classKey().c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  setFactoryTemplates(nullptr, 0);
}

// The controlling object of an aggregation. It answers IUnknown itself and passes other interfaces
// to inner once that is set. It lives on the test's stack, so Release only counts and never
// deletes. The IUnknown answer adds no reference, which is why the test does not release
// viaFilter.
class Outer : public IUnknown {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    ++queries;
    if (IsEqualIID(iid, IID_IUnknown)) {
      *out = this;
      return S_OK;
    }
    return inner ? inner->QueryInterface(iid, out) : E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  IUnknown* inner = nullptr;
  int queries = 0;
  ULONG refs = 1;
};

// There is no setup data here because the factory tests register nothing.
const CFactoryTemplate kTemplates[] = {{L"PassThrough", &passthrough::kClass, passthrough::Filter::create, nullptr, nullptr}};

TEST(ClassFactory, UnloadFollowsObjectAndLockCounts) {
  setFactoryTemplates(kTemplates, 1);
  ASSERT_EQ(canUnloadNow(), S_OK);
  IClassFactory* factory = nullptr;
  ASSERT_EQ(getClassObject(passthrough::kClass, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  EXPECT_EQ(canUnloadNow(), S_OK);  // a factory alone holds nothing
  factory->LockServer(TRUE);
  EXPECT_EQ(canUnloadNow(), S_FALSE);
  IBaseFilter* filter = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter)), S_OK);
  // With the lock and the factory gone, the filter alone must keep the module loaded; its last
  // Release then allows the unload.
  factory->LockServer(FALSE);
  factory->Release();
  EXPECT_EQ(canUnloadNow(), S_FALSE);
  filter->Release();
  EXPECT_EQ(canUnloadNow(), S_OK);
  IID unknownClass = passthrough::kClass;
  // One flipped bit gives an id that the table does not hold.
  unknownClass.Data1 ^= 1;
  EXPECT_EQ(getClassObject(unknownClass, IID_IClassFactory, reinterpret_cast<void**>(&factory)), CLASS_E_CLASSNOTAVAILABLE);
}

TEST(ClassFactory, AggregatedObjectHandsItsQueriesToTheOuterOne) {
  setFactoryTemplates(kTemplates, 1);
  IClassFactory* factory = nullptr;
  ASSERT_EQ(getClassObject(passthrough::kClass, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  Outer outer;
  IUnknown* inner = nullptr;
  // Under aggregation the creator may ask only for IUnknown, because it needs the object's own,
  // non-delegating one to control its lifetime.
  EXPECT_EQ(factory->CreateInstance(&outer, IID_IBaseFilter, reinterpret_cast<void**>(&inner)), E_NOINTERFACE);
  ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&inner)), S_OK);
  factory->Release();
  outer.inner = inner;
  IBaseFilter* filter = nullptr;
  // Asking inner directly does not pass through the outer object, so queries is still 0 here. The
  // filter interface it returns counts its references on the outer object, so refsBefore is read
  // after this call.
  ASSERT_EQ(inner->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter)), S_OK);
  const ULONG refsBefore = outer.refs;
  // The filter's own IUnknown methods reach the outer object.
  IUnknown* viaFilter = nullptr;
  ASSERT_EQ(filter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&viaFilter)), S_OK);
  EXPECT_EQ(viaFilter, static_cast<IUnknown*>(&outer));
  EXPECT_EQ(outer.queries, 1);
  filter->AddRef();
  EXPECT_EQ(outer.refs, refsBefore + 1);
  filter->Release();
  // The first Release matches the AddRef above, the second the query on inner. Both reach the
  // outer count; only the release of inner destroys the filter, which the unload check confirms.
  filter->Release();
  inner->Release();
  EXPECT_EQ(canUnloadNow(), S_OK);
}

// The smallest object that can be saved: one 4-byte value and a fixed software version. The test
// keeps its objects on the stack and takes no references, so no Release may try to delete them.
class Persisted : public CUnknown, public CPersistStream {
 public:
  Persisted() : CUnknown(L"Persisted", nullptr), CPersistStream(nullptr, nullptr) {}
  DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override {
    *clsid = passthrough::kClass;
    return S_OK;
  }
  HRESULT WriteToStream(IStream* stream) override { return stream->Write(&value, sizeof(value), nullptr); }
  HRESULT ReadFromStream(IStream* stream) override { return stream->Read(&value, sizeof(value), nullptr); }
  int SizeMax() override { return sizeof(value); }
  DWORD GetSoftwareVersion() override { return 42; }
  int32_t value = 0;
};

TEST(PersistStream, WritesTheVersionTextThenTheDataAndClearsDirty) {
  Persisted object;
  object.value = 0x01020304;
  object.SetDirty(TRUE);
  IStream* stream = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
  ASSERT_EQ(object.Save(stream, TRUE), S_OK);
  EXPECT_EQ(object.IsDirty(), S_FALSE);
  IStream* scratch = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &scratch), S_OK);
  ASSERT_EQ(object.Save(scratch, FALSE), S_OK);  // a save that keeps the flag sets it
  EXPECT_EQ(object.IsDirty(), S_OK);
  scratch->Release();
  ULARGE_INTEGER size{};
  object.GetSizeMax(&size);
  // The version text takes 12 characters of 2 bytes and the value 4 bytes: 24 + 4 = 28.
  EXPECT_EQ(size.QuadPart, 28u);
  LARGE_INTEGER zero{};
  // Save leaves the position behind the data, so the stream is rewound before each reading.
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  // The text is 11 digits and a space, without a terminator; the thirteenth, zeroed character
  // supplies it.
  wchar_t version[13] = {};
  stream->Read(version, 24, nullptr);
  EXPECT_EQ(std::wstring(version), L"00000000042 ");
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  Persisted other;
  // The flag is set first so that Load can be seen to clear it.
  other.SetDirty(TRUE);
  ASSERT_EQ(other.Load(stream), S_OK);
  EXPECT_EQ(other.value, 0x01020304);
  EXPECT_EQ(other.loadedVersion(), 42u);
  EXPECT_EQ(other.IsDirty(), S_FALSE);
  stream->Release();
}

}  // namespace base_classes_test
