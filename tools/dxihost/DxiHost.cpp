#include "tools/dxihost/DxiHost.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <new>

namespace {

using GetClassObjectEntry = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using CanUnloadEntry = HRESULT(STDAPICALLTYPE*)();

template <class T>
void releaseAndClear(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

}  // namespace

DxiHost::DxiHost() { comInitialised_ = SUCCEEDED(CoInitialize(nullptr)); }

DxiHost::~DxiHost() {
  releaseFilter();
  unload();
  if (comInitialised_) CoUninitialize();
}

bool DxiHost::load(const std::string& path, std::string& error) {
  library_ = LoadLibraryA(path.c_str());
  if (!library_) {
    error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  return true;
}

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

HRESULT DxiHost::adoptFilter(IBaseFilter* filter) {
  if (!filter) return E_POINTER;
  if (filter_) return E_UNEXPECTED;
  HRESULT result = graph_.AddFilter(filter, L"Instrument");
  if (FAILED(result)) return result;
  filter_ = filter;
  filter_->AddRef();
  return S_OK;
}

std::vector<IPin*> DxiHost::pins(PIN_DIRECTION direction) const {
  std::vector<IPin*> found;
  IEnumPins* all = nullptr;
  if (!filter_ || FAILED(filter_->EnumPins(&all))) return found;
  IPin* pin = nullptr;
  ULONG fetched = 0;
  while (all->Next(1, &pin, &fetched) == S_OK && fetched == 1) {
    PIN_DIRECTION d;
    if (SUCCEEDED(pin->QueryDirection(&d)) && d == direction)
      found.push_back(pin);
    else
      pin->Release();
  }
  all->Release();
  return found;
}

HRESULT DxiHost::connectSource(int channels, int rate, int blockFrames, bool sampleExtension) {
  if (source_) return E_UNEXPECTED;
  std::vector<IPin*> inputs = pins(PINDIR_INPUT);
  if (inputs.empty()) return VFW_E_NOT_FOUND;
  auto* source = new (std::nothrow) HostSourceFilter(channels, rate, blockFrames, sampleExtension);
  HRESULT result = E_OUTOFMEMORY;
  if (source) {
    source->NonDelegatingAddRef();
    source_ = source;
    result = graph_.AddFilter(source_, L"Source");
    if (SUCCEEDED(result)) result = graph_.ConnectDirect(&source_->pin(), inputs[0], nullptr);
  }
  for (IPin* pin : inputs) pin->Release();
  return result;
}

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
  if (filter_) filter_->GetState(0, &state);
  return state;
}

HRESULT DxiHost::push(const std::vector<float>& interleaved, bool timed) {
  if (!source_) return E_UNEXPECTED;
  REFERENCE_TIME start = streamTime_;
  HRESULT result = source_->push(interleaved, timed ? &start : nullptr);
  const size_t frames = interleaved.size() / static_cast<size_t>(source_->channels());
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
  result = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
  if (SUCCEEDED(result)) result = persist->Save(stream, TRUE);
  persist->Release();
  if (SUCCEEDED(result)) {
    HGLOBAL memory = nullptr;
    GetHGlobalFromStream(stream, &memory);
    STATSTG stat{};
    stream->Stat(&stat, STATFLAG_NONAME);
    const void* bytes = GlobalLock(memory);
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
    if (SUCCEEDED(result)) result = stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    if (SUCCEEDED(result)) result = persist->Load(stream);
    stream->Release();
  }
  persist->Release();
  return result;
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
    if (static_cast<LONG>(end - now) <= 0) return;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, end - now, QS_ALLINPUT);
  }
}

void DxiHost::removeHostFilter(CBaseFilter* filter) {
  for (int i = 0; i < filter->GetPinCount(); ++i)
    if (CBasePin* pin = filter->GetPin(i)) {
      IPin* other = pin->GetConnected();
      if (other) other->Disconnect();
      pin->Disconnect();
    }
  graph_.RemoveFilter(filter);
}

void DxiHost::releaseFilter() {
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

void DxiHost::unload() {
  if (library_) FreeLibrary(library_);
  library_ = nullptr;
}
