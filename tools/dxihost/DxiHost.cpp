/*
 * Hosts a single filter: filter_ is made or adopted first, since pins, state, transport and the
 * property page are all reached through it. connectSource() and connectSinks() then put the host's
 * own filters around it, push() feeds interleaved samples in at the source, and renderToWav()
 * reads back what the sinks kept. The instrument calls share one pattern: query an interface, make
 * one call, release it. Teardown runs against the build order, with the page, source and sinks
 * going before the filter and the filter before its library.
 */
#include "tools/dxihost/DxiHost.h"

#include <commctrl.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <new>

namespace {

using GetClassObjectEntry = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using CanUnloadEntry = HRESULT(STDAPICALLTYPE*)();

// Takes the pointer by reference, so the caller's own variable becomes null and a second call does
// nothing.
template <class T>
void releaseAndClear(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

}  // namespace

// CoInitialize also succeeds with S_FALSE when the thread already has COM, and that call needs its
// CoUninitialize too. It fails when the thread has another threading model, and then the
// destructor must not balance it.
DxiHost::DxiHost() { comInitialised_ = SUCCEEDED(CoInitialize(nullptr)); }

// The order matters: the filter's code lies in the library, so its last Release has to run before
// FreeLibrary, and both come before COM is closed.
DxiHost::~DxiHost() {
  releaseFilter();
  unload();
  if (comInitialised_) CoUninitialize();
}

// The error text is written only on failure; on success the caller's string keeps what it held.
bool DxiHost::load(const std::string& path, std::string& error) {
  library_ = LoadLibraryA(path.c_str());
  if (!library_) {
    error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  return true;
}

// Needs load() first and answers E_UNEXPECTED without a library. The registry is not consulted:
// the class factory is asked for directly at the library's exported entry point.
HRESULT DxiHost::createFilter(REFCLSID clsid) {
  if (!library_) return E_UNEXPECTED;
  auto entry = reinterpret_cast<GetClassObjectEntry>(reinterpret_cast<void*>(GetProcAddress(library_, "DllGetClassObject")));
  if (!entry) return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
  IClassFactory* factory = nullptr;
  HRESULT result = entry(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(result)) return result;
  IBaseFilter* filter = nullptr;
  result = factory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter));
  factory->Release();
  if (FAILED(result)) return result;
  result = adoptFilter(filter);
  // Drops the reference CreateInstance gave. After a successful adoptFilter() the host's own
  // reference remains; after a failed one this lets the filter go.
  filter->Release();
  return result;
}

HRESULT DxiHost::createRegistered(REFCLSID clsid) {
  IBaseFilter* filter = nullptr;
  HRESULT result = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&filter));
  if (FAILED(result)) return result;
  result = adoptFilter(filter);
  filter->Release();
  return result;
}

// Takes one filter at a time: a second is refused with E_UNEXPECTED until releaseFilter() has
// cleared the first. filter_ is set only once the graph has accepted the filter, so a failure
// leaves the host without one. The caller keeps its own reference and still has to release it.
HRESULT DxiHost::adoptFilter(IBaseFilter* filter) {
  if (!filter) return E_POINTER;
  if (filter_) return E_UNEXPECTED;
  HRESULT result = graph_.AddFilter(filter, L"Instrument");
  if (FAILED(result)) return result;
  filter_ = filter;
  filter_->AddRef();
  return S_OK;
}

// Without a filter, or when enumeration fails, the list is empty and no error is reported. The
// order is that of the filter's enumerator, which gives outputLatency() its pin index and
// connectSource() its first input.
std::vector<IPin*> DxiHost::pins(PIN_DIRECTION direction) const {
  std::vector<IPin*> found;
  IEnumPins* all = nullptr;
  if (!filter_ || FAILED(filter_->EnumPins(&all))) return found;
  IPin* pin = nullptr;
  ULONG fetched = 0;
  while (all->Next(1, &pin, &fetched) == S_OK && fetched == 1) {
    PIN_DIRECTION d;
    // Next() hands over a reference with each pin. A matching pin keeps it for the caller; a pin
    // of the other direction, or one that won't tell its direction, is released here.
    if (SUCCEEDED(pin->QueryDirection(&d)) && d == direction)
      found.push_back(pin);
    else
      pin->Release();
  }
  all->Release();
  return found;
}

// An index past the last output gives VFW_E_NOT_FOUND, and a pin without IAMLatency gives the
// error of its QueryInterface; latency is left alone in both cases. All pins are released at the
// end, not just the one asked.
HRESULT DxiHost::outputLatency(size_t pin, REFERENCE_TIME& latency) const {
  std::vector<IPin*> outputs = pins(PINDIR_OUTPUT);
  HRESULT result = VFW_E_NOT_FOUND;
  if (pin < outputs.size()) {
    IAMLatency* reporter = nullptr;
    result = outputs[pin]->QueryInterface(IID_IAMLatency, reinterpret_cast<void**>(&reporter));
    if (SUCCEEDED(result)) {
      result = reporter->GetLatency(&latency);
      reporter->Release();
    }
  }
  for (IPin* p : outputs) p->Release();
  return result;
}

HRESULT DxiHost::connectSource(int channels, int rate, int blockFrames, bool sampleExtension) {
  if (source_) return E_UNEXPECTED;
  std::vector<IPin*> inputs = pins(PINDIR_INPUT);
  if (inputs.empty()) return VFW_E_NOT_FOUND;
  // The host's frames are its stream's.
  context_.sampleRate = rate;
  auto* source = new (std::nothrow) HostSourceFilter(channels, rate, blockFrames, sampleExtension);
  HRESULT result = E_OUTOFMEMORY;
  if (source) {
    // Objects of the DirectShow base classes start with a reference count of zero, so this takes
    // the host's own reference. Without it, the first paired AddRef and Release elsewhere would
    // delete the source.
    source->NonDelegatingAddRef();
    // Stored before the graph calls, so that releaseFilter() also cleans up a source that failed
    // to join or connect. Until then another connectSource() answers E_UNEXPECTED.
    source_ = source;
    result = graph_.AddFilter(source_, L"Source");
    if (SUCCEEDED(result)) result = graph_.ConnectDirect(&source_->pin(), inputs[0], nullptr);
  }
  for (IPin* pin : inputs) pin->Release();
  return result;
}

// Stops at the first failure and keeps the sinks made so far. With three outputs where the second
// fails to connect, connected is 1 while sinks_ holds 2, the failed one included, for
// releaseFilter() to remove. A filter without outputs gives S_OK and 0.
HRESULT DxiHost::connectSinks(int* connected) {
  std::vector<IPin*> outputs = pins(PINDIR_OUTPUT);
  HRESULT result = S_OK;
  int done = 0;
  for (IPin* out : outputs) {
    auto* sink = new (std::nothrow) HostSinkFilter();
    if (!sink) {
      result = E_OUTOFMEMORY;
      break;
    }
    sink->NonDelegatingAddRef();
    sinks_.push_back(sink);
    wchar_t name[32];
    // The size is read after the push_back, so names count from 1: "Sink 1", "Sink 2".
    std::swprintf(name, 32, L"Sink %d", static_cast<int>(sinks_.size()));
    result = graph_.AddFilter(sink, name);
    if (SUCCEEDED(result)) result = graph_.ConnectDirect(out, &sink->pin(), nullptr);
    if (FAILED(result)) break;
    ++done;
  }
  for (IPin* pin : outputs) pin->Release();
  if (connected) *connected = done;
  return result;
}

// Downstream filters change state before upstream ones, as a graph does.
HRESULT DxiHost::pause() {
  HRESULT result = S_OK;
  for (HostSinkFilter* sink : sinks_)
    if (FAILED(result = sink->Pause())) return result;
  if (filter_ && FAILED(result = filter_->Pause())) return result;
  return source_ ? source_->Pause() : S_OK;
}

HRESULT DxiHost::run(REFERENCE_TIME start) {
  HRESULT result = S_OK;
  for (HostSinkFilter* sink : sinks_)
    if (FAILED(result = sink->Run(start))) return result;
  if (filter_ && FAILED(result = filter_->Run(start))) return result;
  return source_ ? source_->Run(start) : S_OK;
}

// Goes from the source down to the sinks, opposite to pause() and run(). An error ends it at once,
// and the stream time returns to zero only when everything has stopped.
HRESULT DxiHost::stop() {
  HRESULT result = S_OK;
  if (source_ && FAILED(result = source_->Stop())) return result;
  if (filter_ && FAILED(result = filter_->Stop())) return result;
  for (HostSinkFilter* sink : sinks_)
    if (FAILED(result = sink->Stop())) return result;
  streamTime_ = 0;
  return S_OK;
}

FILTER_STATE DxiHost::state() const {
  FILTER_STATE state = State_Stopped;
  // A timeout of 0 asks for the state without waiting for a pending change to finish.
  if (filter_) filter_->GetState(0, &state);
  return state;
}

// The stream time moves on whether or not this push is timed and whether or not it succeeds, so a
// later timed push starts after everything pushed since the last stop().
HRESULT DxiHost::push(const std::vector<float>& interleaved, bool timed) {
  if (!source_) return E_UNEXPECTED;
  REFERENCE_TIME start = streamTime_;
  HRESULT result = source_->push(interleaved, timed ? &start : nullptr);
  const size_t frames = interleaved.size() / static_cast<size_t>(source_->channels());
  // Multiplies before dividing to keep the precision in integers. For example, 882 floats in
  // stereo are 441 frames, and at 44100 Hz 441 * 10000000 / 44100 adds 100000 units, which is 10
  // ms.
  streamTime_ += static_cast<REFERENCE_TIME>(frames) * 10000000 / source_->rate();
  return result;
}

HRESULT DxiHost::pushSilence(int frames, bool timed) {
  if (!source_) return E_UNEXPECTED;
  return push(std::vector<float>(static_cast<size_t>(frames) * source_->channels(), 0.0f), timed);
}

HRESULT DxiHost::endOfStream() { return source_ ? source_->endOfStream() : E_UNEXPECTED; }
HRESULT DxiHost::flush() { return source_ ? source_->flush() : E_UNEXPECTED; }

HRESULT DxiHost::saveState(const std::string& path) {
  IPersistStream* persist = nullptr;
  HRESULT result = query(IID_IPersistStream, &persist);
  if (FAILED(result)) return result;
  IStream* stream = nullptr;
  // TRUE makes the stream own its memory and free it on the last Release, so the stream must
  // outlive the file write below.
  result = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
  if (SUCCEEDED(result)) result = persist->Save(stream, TRUE);
  persist->Release();
  if (SUCCEEDED(result)) {
    HGLOBAL memory = nullptr;
    GetHGlobalFromStream(stream, &memory);
    STATSTG stat{};
    // The length comes from the stream and not from the memory block, because the block can be
    // larger than what was saved.
    stream->Stat(&stat, STATFLAG_NONAME);
    const void* bytes = GlobalLock(memory);
    // The file is opened only after Save() has succeeded, so a filter that fails to save leaves an
    // existing file as it was.
    std::ofstream file(path, std::ios::binary);
    file.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(stat.cbSize.QuadPart));
    GlobalUnlock(memory);
    if (!file) result = STG_E_WRITEFAULT;
  }
  if (stream) stream->Release();
  return result;
}

HRESULT DxiHost::loadState(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return STG_E_FILENOTFOUND;
  std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  IPersistStream* persist = nullptr;
  HRESULT result = query(IID_IPersistStream, &persist);
  if (FAILED(result)) return result;
  IStream* stream = nullptr;
  result = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
  if (SUCCEEDED(result)) {
    ULONG written = 0;
    result = stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    LARGE_INTEGER zero{};
    // Writing left the position at the end of the stream; without going back, Load() would find
    // nothing to read.
    if (SUCCEEDED(result)) result = stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    if (SUCCEEDED(result)) result = persist->Load(stream);
    stream->Release();
  }
  persist->Release();
  return result;
}

// Holds the interface only for the length of the call. If the query fails, call never runs and the
// query's error is returned, which is E_UNEXPECTED when there is no filter.
template <class I, class F>
HRESULT DxiHost::withInterface(REFIID iid, F call) {
  I* object = nullptr;
  HRESULT result = query(iid, &object);
  if (FAILED(result)) return result;
  result = call(object);
  object->Release();
  return result;
}

template <class F>
HRESULT DxiHost::withSynth(F call) {
  return withInterface<IDxSynth>(IID_IDxSynth, call);
}

template <class F>
HRESULT DxiHost::withParams(F call) {
  return withInterface<IMediaParams>(IID_IMediaParams, call);
}

HRESULT DxiHost::connectHost() {
  return withSynth([&](IDxSynth* synth) {
    // The filter releases the context it is given.
    context_.AddRef();
    return synth->connect(static_cast<IDxTimeBase*>(&context_));
  });
}

HRESULT DxiHost::disconnectHost() {
  return withSynth([](IDxSynth* synth) { return synth->disconnect(); });
}

HRESULT DxiHost::startTransport(LONG ticks) {
  return withSynth([&](IDxSynth* synth) { return synth->start(ticks); });
}

HRESULT DxiHost::loopTransport(LONG restartTicks, LONG endTicks) {
  return withSynth([&](IDxSynth* synth) { return synth->loop(restartTicks, endTicks); });
}

HRESULT DxiHost::stopTransport(LONG ticks) {
  return withSynth([&](IDxSynth* synth) { return synth->stop(ticks); });
}

// The collection is a local of this method, so the synth has to take what it needs from the events
// before receiveMidi() returns. The same holds for sendLive().
HRESULT DxiHost::sendSequenced(const std::vector<DxHostSequencedEvent>& events, LONG source) {
  HostEventCollection collection;
  for (const DxHostSequencedEvent& e : events) collection.addSequenced(e);
  return withSynth([&](IDxSynth* synth) { return synth->receiveMidi(0, 0, source, &collection); });
}

HRESULT DxiHost::sendLive(const std::vector<DxHostLiveEvent>& events, void* sender) {
  HostEventCollection collection;
  for (const DxHostLiveEvent& e : events) collection.addLive(e);
  return withSynth([&](IDxSynth* synth) { return synth->receiveInput(sender, &collection); });
}

HRESULT DxiHost::setParam(DWORD index, float value) {
  return withParams([&](IMediaParams* params) { return params->SetParam(index, value); });
}

HRESULT DxiHost::getParam(DWORD index, float& value) {
  return withParams([&](IMediaParams* params) { return params->GetParam(index, &value); });
}

HRESULT DxiHost::addEnvelope(DWORD index, const std::vector<MP_ENVELOPE_SEGMENT>& segments) {
  // AddEnvelope() takes a pointer to non-const segments, so it gets a copy and the caller's list
  // can't change. An empty list is passed as a count of 0 with a null pointer.
  std::vector<MP_ENVELOPE_SEGMENT> copy = segments;
  return withParams([&](IMediaParams* params) {
    return params->AddEnvelope(index, static_cast<DWORD>(copy.size()), copy.empty() ? nullptr : copy.data());
  });
}

HRESULT DxiHost::flushEnvelope(DWORD index, REFERENCE_TIME start, REFERENCE_TIME end) {
  return withParams([&](IMediaParams* params) { return params->FlushEnvelope(index, start, end); });
}

namespace {

// The one site object is static and outlives every page, so it isn't counted: AddRef() and
// Release() answer fixed numbers, and QueryInterface() hands out the pointer without adding a
// reference.
class PageSite : public IPropertyPageSite {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IPropertyPageSite)) {
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE OnStatusChange(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetLocaleID(LCID* locale) override {
    if (!locale) return E_POINTER;
    *locale = GetUserDefaultLCID();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPageContainer(IUnknown** container) override {
    if (container) *container = nullptr;
    return E_NOTIMPL;
  }
  // S_FALSE tells the page that the site did not handle the key.
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG*) override { return S_FALSE; }
};

PageSite pageSite;

LRESULT CALLBACK pageWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

// Registers the class on the first call and remembers the atom. A failed registration leaves it 0,
// so the next call tries again.
const wchar_t* pageWindowClass() {
  static ATOM atom = 0;
  if (!atom) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = pageWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"DxiHostPage";
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    atom = RegisterClassW(&wc);
  }
  return L"DxiHostPage";
}

}  // namespace

// Shows only the first page the filter lists, and answers S_FALSE if a page is already held. The
// page object is made before the windows because its size decides theirs; from then on each
// failure goes through closePropertyPage().
HRESULT DxiHost::showPropertyPage() {
  if (page_) return S_FALSE;
  ISpecifyPropertyPages* specify = nullptr;
  HRESULT result = query(IID_ISpecifyPropertyPages, &specify);
  if (FAILED(result)) return result;
  CAUUID ids{};
  result = specify->GetPages(&ids);
  specify->Release();
  if (FAILED(result)) return result;
  if (ids.cElems == 0) {
    CoTaskMemFree(ids.pElems);
    return E_FAIL;
  }
  const CLSID pageClass = ids.pElems[0];
  CoTaskMemFree(ids.pElems);
  // The page comes from the library that made the filter, else from the registry.
  auto entry = library_ ? reinterpret_cast<GetClassObjectEntry>(
                              reinterpret_cast<void*>(GetProcAddress(library_, "DllGetClassObject")))
                        : nullptr;
  // If the library has the entry point, its answer is final: a failure there does not fall back to
  // the registry.
  if (entry) {
    IClassFactory* factory = nullptr;
    result = entry(pageClass, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (SUCCEEDED(result)) {
      result = factory->CreateInstance(nullptr, IID_IPropertyPage, reinterpret_cast<void**>(&page_));
      factory->Release();
    }
  } else {
    result = CoCreateInstance(pageClass, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, reinterpret_cast<void**>(&page_));
  }
  if (FAILED(result)) {
    page_ = nullptr;
    return result;
  }
  PROPPAGEINFO info{};
  info.cb = sizeof(info);
  page_->GetPageInfo(&info);
  // GetPageInfo() allocates these strings for its caller. The structure started zeroed, and
  // CoTaskMemFree ignores null, so strings that were not set do no harm.
  CoTaskMemFree(info.pszTitle);
  CoTaskMemFree(info.pszDocString);
  CoTaskMemFree(info.pszHelpFile);
  // A frame of the host's own: a tab control filling the window, the page in its
  // display area.
  INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_TAB_CLASSES};
  InitCommonControlsEx(&controls);
  // The page's own size is used where it is positive, else 400 by 300. This is the client area;
  // AdjustWindowRect then widens it by the frame, which can make left and top negative, so the
  // window size is taken as differences.
  RECT area = {0, 0, info.size.cx > 0 ? info.size.cx : 400, info.size.cy > 0 ? info.size.cy : 300};
  AdjustWindowRect(&area, WS_OVERLAPPEDWINDOW, FALSE);
  pageWindow_ = CreateWindowW(pageWindowClass(), L"dxihost", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
                              CW_USEDEFAULT, area.right - area.left, area.bottom - area.top, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  RECT client{};
  if (pageWindow_) {
    GetClientRect(pageWindow_, &client);
    tabControl_ = CreateWindowW(WC_TABCONTROLW, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, client.right,
                                client.bottom, pageWindow_, nullptr, GetModuleHandleW(nullptr), nullptr);
  }
  if (!pageWindow_ || !tabControl_) {
    // Read before closePropertyPage(), whose own window calls could overwrite the error.
    const DWORD error = GetLastError();
    closePropertyPage();
    return HRESULT_FROM_WIN32(error);
  }
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = const_cast<wchar_t*>(L"Editor");
  SendMessageW(tabControl_, TCM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  RECT display = client;
  // FALSE turns the control's rectangle into the area left under its tabs. The tab has to be
  // inserted first, as its height is part of the result.
  SendMessageW(tabControl_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
  // The page gets its site first, then its objects, and only then is it activated: it needs to
  // know what it edits before it builds its window.
  page_->SetPageSite(&pageSite);
  IUnknown* object = filter_;
  result = page_->SetObjects(1, &object);
  if (SUCCEEDED(result)) result = page_->Activate(pageWindow_, &display, FALSE);
  if (SUCCEEDED(result)) result = page_->Show(SW_SHOW);
  if (FAILED(result)) {
    closePropertyPage();
    return result;
  }
  ShowWindow(pageWindow_, SW_SHOW);
  return S_OK;
}

HWND DxiHost::pageChild() const {
  // The page's window: the child of the frame that is not the tab control.
  for (HWND w = pageWindow_ ? GetWindow(pageWindow_, GW_CHILD) : nullptr; w; w = GetWindow(w, GW_HWNDNEXT))
    if (w != tabControl_) return w;
  return nullptr;
}

// Also serves a page that was only partly set up, since each part is checked or cleared on its
// own. The page is deactivated before the frame is destroyed, because its window is a child of the
// frame, and SetObjects(0) makes it let go of the filter.
void DxiHost::closePropertyPage() {
  if (page_) {
    page_->Show(SW_HIDE);
    page_->Deactivate();
    page_->SetObjects(0, nullptr);
    page_->SetPageSite(nullptr);
    page_->Release();
    page_ = nullptr;
  }
  if (pageWindow_) DestroyWindow(pageWindow_);
  pageWindow_ = nullptr;
  tabControl_ = nullptr;
}

HRESULT DxiHost::renderToWav(const std::string& path, int frames) {
  if (!source_ || sinks_.empty() || frames <= 0) return E_UNEXPECTED;
  // Drops what the sinks received earlier, so that the file holds only this rendering.
  for (HostSinkFilter* sink : sinks_) sink->clear();
  for (int done = 0; done < frames;) {
    // The last block is cut to what remains: 1000 frames in blocks of 512 are pushed as 512 and
    // 488.
    const int block = frames - done < source_->blockFrames() ? frames - done : source_->blockFrames();
    HRESULT result = pushSilence(block, true);
    if (FAILED(result)) return result;
    done += block;
  }
  // Each sink's received samples, deinterleaved.
  std::vector<std::vector<float>> channels;
  // Ends up as the shortest channel, and at most the frames asked for, so that the write loop can
  // index every channel up to it.
  size_t length = static_cast<size_t>(frames);
  for (HostSinkFilter* sink : sinks_) {
    const int count = sink->channels();
    if (count <= 0) continue;
    std::vector<std::vector<float>> own(static_cast<size_t>(count));
    // Assumes each received buffer starts at channel 0. In stereo, a buffer of a, b, c, d adds a
    // and c to the first channel, b and d to the second.
    for (const ReceivedSample& sample : sink->samples())
      for (size_t i = 0; i < sample.data.size(); ++i) own[i % count].push_back(sample.data[i]);
    for (auto& c : own) {
      if (c.size() < length) length = c.size();
      channels.push_back(std::move(c));
    }
  }
  if (channels.empty()) return E_FAIL;
  std::ofstream file(path, std::ios::binary);
  auto put32 = [&](uint32_t v) { file.write(reinterpret_cast<const char*>(&v), 4); };
  auto put16 = [&](uint16_t v) { file.write(reinterpret_cast<const char*>(&v), 2); };
  const uint32_t channelCount = static_cast<uint32_t>(channels.size());
  // Four bytes per float: two stereo sinks and 1000 frames give 4 channels and 16000 data bytes.
  const uint32_t dataBytes = static_cast<uint32_t>(length * channelCount * 4);
  file.write("RIFF", 4);
  // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the format chunk and 8 for the
  // data header make 36, so 16000 data bytes give 16036.
  put32(36 + dataBytes);
  file.write("WAVEfmt ", 8);
  put32(16);
  put16(3);  // IEEE float
  put16(static_cast<uint16_t>(channelCount));
  put32(static_cast<uint32_t>(source_->rate()));
  put32(static_cast<uint32_t>(source_->rate()) * channelCount * 4);
  put16(static_cast<uint16_t>(channelCount * 4));
  put16(32);
  file.write("data", 4);
  put32(dataBytes);
  for (size_t i = 0; i < length; ++i)
    for (const auto& c : channels) file.write(reinterpret_cast<const char*>(&c[i]), 4);
  // One check is enough, because a failed open or write leaves the stream in its failed state.
  return file ? S_OK : STG_E_WRITEFAULT;
}

void DxiHost::pumpMessages(DWORD ms) {
  const DWORD end = GetTickCount() + ms;
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    const DWORD now = GetTickCount();
    // The signed difference stays right when the tick count wraps. With now at 0xFFFFFFF0 and ms
    // 32, end is 0x10 and end - now is still 32. With ms 0 the difference is not positive, so the
    // queue is emptied once and the call returns.
    if (static_cast<LONG>(end - now) <= 0) return;
    // Sleeps until a message arrives or the time is up, whichever comes first, instead of polling
    // the queue.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, end - now, QS_ALLINPUT);
  }
}

// A connection is held by both pins, so both are told to disconnect. The other pin goes first,
// because this pin's Disconnect() releases the reference it holds on it.
void DxiHost::removeHostFilter(CBaseFilter* filter) {
  for (int i = 0; i < filter->GetPinCount(); ++i)
    if (CBasePin* pin = filter->GetPin(i)) {
      IPin* other = pin->GetConnected();
      if (other) other->Disconnect();
      pin->Disconnect();
    }
  graph_.RemoveFilter(filter);
}

// The page goes first because it refers to the filter. The result of stop() is ignored, so
// teardown continues after a failed stop. Afterwards the host can take another filter, and calling
// this twice does no harm.
void DxiHost::releaseFilter() {
  closePropertyPage();
  if (filter_ || source_ || !sinks_.empty()) stop();
  if (source_) {
    removeHostFilter(source_);
    releaseAndClear(source_);
  }
  for (HostSinkFilter*& sink : sinks_) {
    removeHostFilter(sink);
    releaseAndClear(sink);
  }
  sinks_.clear();
  if (filter_) {
    graph_.RemoveFilter(filter_);
    releaseAndClear(filter_);
  }
}

HRESULT DxiHost::canUnloadNow() const {
  if (!library_) return E_FAIL;
  auto entry = reinterpret_cast<CanUnloadEntry>(reinterpret_cast<void*>(GetProcAddress(library_, "DllCanUnloadNow")));
  return entry ? entry() : E_FAIL;
}

// Call releaseFilter() first: objects made by the library must be gone before its code is
// unmapped.
void DxiHost::unload() {
  if (library_) FreeLibrary(library_);
  library_ = nullptr;
}
