/*
 * Connects pins, settles the media type and allocator between them, and passes samples downstream.
 * Connect on one pin goes through AgreeMediaType, TryTypes and TryConnect, which calls
 * ReceiveConnection on the other. An output pin gets the peer's IMemInputPin in CheckConnect,
 * picks an allocator in CompleteConnect and gives both up in BreakConnect. Samples then travel
 * from Deliver to the peer's Receive, while end of stream, flush and segment calls go through
 * IPin. Connecting and disconnecting need a stopped filter, and the filter's state also decides
 * whether an input pin takes samples.
 */
#include "dxi/base/BasePin.h"

#include "dxi/base/Allocator.h"
#include "dxi/base/BaseFilter.h"
#include "dxi/base/Enumerators.h"

#include <cstring>
#include <cwchar>
#include <new>

namespace {

// Taking the pointer by reference leaves it null afterwards, so a second call on the same member
// does nothing.
template <class T>
void releaseAndClear(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

}  // namespace

// The filter is stored without a reference. A pin reference is itself a filter reference, so
// holding one here would keep the filter alive forever.
CBasePin::CBasePin(const wchar_t* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* /*result*/,
                   const wchar_t* pinName, PIN_DIRECTION direction)
    : CUnknown(objectName, nullptr), direction_(direction), lock_(lock), filter_(filter) {
  if (pinName) {
    size_t n = std::wcslen(pinName) + 1;
    // If this allocation fails the pin simply has no name; QueryId then gives an empty string and
    // FindPin passes it over.
    pinName_ = new (std::nothrow) wchar_t[n];
    if (pinName_) std::wmemcpy(pinName_, pinName, n);
  }
}

CBasePin::~CBasePin() {
  releaseAndClear(connected_);
  delete[] pinName_;
}

// Counting on the filter keeps the pin's owner alive for as long as someone holds the pin.
ULONG STDMETHODCALLTYPE CBasePin::AddRef() { return filter_->AddRef(); }
ULONG STDMETHODCALLTYPE CBasePin::Release() { return filter_->Release(); }

HRESULT STDMETHODCALLTYPE CBasePin::NonDelegatingQueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  // IUnknown is answered here with the IPin pointer, whose AddRef and Release go to the filter.
  // The base class would hand out the non-delegating one, which counts on the pin itself and
  // deletes it at zero.
  if (IsEqualIID(iid, IID_IPin) || IsEqualIID(iid, IID_IUnknown)) return GetInterface(static_cast<IPin*>(this), out);
  return CUnknown::NonDelegatingQueryInterface(iid, out);
}

bool CBasePin::IsStopped() const { return filter_->IsStopped(); }

// The type may be null (anything goes), partial (a filter on the candidates) or complete. The lock
// is held through the whole negotiation, including the calls into the receiver.
HRESULT STDMETHODCALLTYPE CBasePin::Connect(IPin* receiver, const AM_MEDIA_TYPE* type) {
  if (!receiver) return E_POINTER;
  CAutoLock lock(lock_);
  if (connected_) return VFW_E_ALREADY_CONNECTED;
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  CMediaType partial;
  if (type) partial = *type;
  return AgreeMediaType(receiver, type ? &partial : nullptr);
}

// A type with major type, subtype and format type all set skips enumeration. Otherwise the first
// candidate that connects wins. A more telling error replaces VFW_E_NO_ACCEPTABLE_TYPES, so if our
// types fail with a specific error and the receiver offers none, the caller still sees the
// specific one.
HRESULT CBasePin::AgreeMediaType(IPin* receiver, const CMediaType* type) {
  // A complete type is tried alone.
  if (type && !IsEqualGUID(type->majortype, GUID_NULL) && !IsEqualGUID(type->subtype, GUID_NULL) &&
      !IsEqualGUID(type->formattype, GUID_NULL))
    return TryConnect(receiver, type);
  HRESULT last = VFW_E_NO_ACCEPTABLE_TYPES;
  // Our own preferred types first, then the receiver's.
  for (int round = 0; round < 2; ++round) {
    IEnumMediaTypes* types = nullptr;
    HRESULT result = round == 0 ? EnumMediaTypes(&types) : receiver->EnumMediaTypes(&types);
    // A side that cannot enumerate its types is no reason to give up, as the other side may still
    // offer one.
    if (FAILED(result) || !types) continue;
    result = TryTypes(receiver, type, types);
    types->Release();
    if (SUCCEEDED(result)) return result;
    if (result != VFW_E_NO_ACCEPTABLE_TYPES) last = result;
  }
  return last;
}

HRESULT CBasePin::TryTypes(IPin* receiver, const CMediaType* partial, IEnumMediaTypes* types) {
  HRESULT last = VFW_E_NO_ACCEPTABLE_TYPES;
  AM_MEDIA_TYPE* next = nullptr;
  ULONG fetched = 0;
  while (types->Next(1, &next, &fetched) == S_OK && fetched == 1) {
    // The candidate is made before the enumerated type is freed, because Next hands over memory
    // that the caller must release.
    CMediaType candidate(*next);
    DeleteMediaType(next);
    // Candidates outside the requested partial type are skipped without touching last, so they
    // never count as a failed attempt.
    if (partial && !candidate.MatchesPartial(*partial)) continue;
    HRESULT result = TryConnect(receiver, &candidate);
    if (SUCCEEDED(result)) return result;
    last = result;
  }
  return last;
}

// Makes one full attempt with one type, and success means both ends are connected. Any failure
// undoes our side completely, so that TryTypes can go on with the next candidate from a clean
// start.
HRESULT CBasePin::TryConnect(IPin* receiver, const CMediaType* type) {
  HRESULT result = CheckConnect(receiver);
  if (SUCCEEDED(result)) result = CheckMediaType(type);
  // Only S_OK accepts the type. S_FALSE is a success code too, but it means no and becomes
  // VFW_E_TYPE_NOT_ACCEPTED below.
  if (result == S_OK) {
    // The peer is recorded before ReceiveConnection, so this pin already reports it if the
    // receiver asks during that call.
    connected_ = receiver;
    connected_->AddRef();
    result = SetMediaType(type);
    if (SUCCEEDED(result)) result = receiver->ReceiveConnection(this, type);
    if (SUCCEEDED(result)) {
      result = CompleteConnect(receiver);
      if (SUCCEEDED(result)) return S_OK;
      // The receiver has already accepted at this point and must be told to let go; in the earlier
      // failures it never became connected.
      receiver->Disconnect();
    }
  } else if (SUCCEEDED(result)) {
    result = VFW_E_TYPE_NOT_ACCEPTED;
  }
  // Needed even when only the type was refused, since CheckConnect may have taken resources, as
  // the output pin does with input_.
  BreakConnect();
  releaseAndClear(connected_);
  return FAILED(result) ? result : VFW_E_TYPE_NOT_ACCEPTED;
}

// The accepting half of TryConnect: it makes the same checks in the same order but does not call
// back to connect the other pin. The type is fixed by the connector, so this pin can only take it
// or refuse it.
HRESULT STDMETHODCALLTYPE CBasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
  if (!connector || !type) return E_POINTER;
  CAutoLock lock(lock_);
  if (connected_) return VFW_E_ALREADY_CONNECTED;
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  CMediaType agreed(*type);
  HRESULT result = CheckConnect(connector);
  if (SUCCEEDED(result)) {
    result = CheckMediaType(&agreed);
    if (result == S_OK) {
      connected_ = connector;
      connected_->AddRef();
      result = SetMediaType(&agreed);
      if (SUCCEEDED(result)) result = CompleteConnect(connector);
      if (SUCCEEDED(result)) return S_OK;
      releaseAndClear(connected_);
    } else if (SUCCEEDED(result)) {
      result = VFW_E_TYPE_NOT_ACCEPTED;
    }
  }
  // Here connected_ is already null, unlike in TryConnect after a late failure or in Disconnect,
  // so a BreakConnect override must not count on it.
  BreakConnect();
  return result;
}

// Undoes this end only; the other pin needs its own Disconnect. Calling it on an unconnected pin
// gives S_FALSE, and if BreakConnect fails the connection is kept.
HRESULT STDMETHODCALLTYPE CBasePin::Disconnect() {
  CAutoLock lock(lock_);
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  if (!connected_) return S_FALSE;
  HRESULT result = BreakConnect();
  if (FAILED(result)) return result;
  releaseAndClear(connected_);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::ConnectedTo(IPin** pin) {
  if (!pin) return E_POINTER;
  CAutoLock lock(lock_);
  *pin = connected_;
  if (!connected_) return VFW_E_NOT_CONNECTED;
  connected_->AddRef();
  return S_OK;
}

// On success the caller owns the copied format block and must free it.
HRESULT STDMETHODCALLTYPE CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  CAutoLock lock(lock_);
  if (!connected_) {
    CMediaType empty;
    *type = empty;
    // The local value ends with this scope, so the caller must not be left with a pointer into it.
    type->pbFormat = nullptr;
    return VFW_E_NOT_CONNECTED;
  }
  return CopyMediaType(type, &mt_);
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryPinInfo(PIN_INFO* info) {
  if (!info) return E_POINTER;
  info->pFilter = filter_;
  // The caller owns this reference and must release pFilter.
  filter_->AddRef();
  copyWide(info->achName, MAX_PIN_NAME, pinName_);
  info->dir = direction_;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryDirection(PIN_DIRECTION* direction) {
  if (!direction) return E_POINTER;
  *direction = direction_;
  return S_OK;
}

// The id is the pin name, which is what FindPin compares against. The caller frees it with
// CoTaskMemFree. With two-byte Windows characters, "In" takes (2 + 1) * 2 = 6 bytes.
HRESULT STDMETHODCALLTYPE CBasePin::QueryId(LPWSTR* id) {
  if (!id) return E_POINTER;
  const wchar_t* name = pinName_ ? pinName_ : L"";
  size_t bytes = (std::wcslen(name) + 1) * sizeof(wchar_t);
  *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (!*id) return E_OUTOFMEMORY;
  std::memcpy(*id, name, bytes);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryAccept(const AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  CMediaType candidate(*type);
  // Anything but S_OK, errors included, is reported as a plain S_FALSE.
  return CheckMediaType(&candidate) == S_OK ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CBasePin::EnumMediaTypes(IEnumMediaTypes** types) {
  if (!types) return E_POINTER;
  auto* enumerator = new (std::nothrow) CEnumMediaTypes(this);
  *types = enumerator;
  if (!enumerator) return E_OUTOFMEMORY;
  enumerator->AddRef();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryInternalConnections(IPin** /*pins*/, ULONG* /*count*/) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE CBasePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  segmentStart_ = start;
  segmentStop_ = stop;
  segmentRate_ = rate;
  return S_OK;
}

HRESULT CBasePin::SetMediaType(const CMediaType* type) { return mt_.Set(*type) ? S_OK : E_OUTOFMEMORY; }

// Data flows from an output to an input, so two pins of the same direction cannot be joined.
HRESULT CBasePin::CheckConnect(IPin* pin) {
  PIN_DIRECTION other;
  HRESULT result = pin->QueryDirection(&other);
  if (FAILED(result)) return result;
  return other == direction_ ? VFW_E_INVALID_DIRECTION : S_OK;
}

// VFW_S_NO_MORE_ITEMS is a success code, so callers have to compare with S_OK rather than use
// SUCCEEDED. A pin that does not override this offers no types of its own.
HRESULT CBasePin::GetMediaType(int /*position*/, CMediaType* /*type*/) { return VFW_S_NO_MORE_ITEMS; }

CBaseInputPin::CBaseInputPin(const wchar_t* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* result,
                             const wchar_t* pinName)
    : CBasePin(objectName, filter, lock, result, pinName, PINDIR_INPUT) {}

CBaseInputPin::~CBaseInputPin() { releaseAndClear(allocator_); }

HRESULT STDMETHODCALLTYPE CBaseInputPin::NonDelegatingQueryInterface(REFIID iid, void** out) {
  // A null out falls through to the base class, which returns E_POINTER.
  if (out && IsEqualIID(iid, IID_IMemInputPin)) return GetInterface(static_cast<IMemInputPin*>(this), out);
  return CBasePin::NonDelegatingQueryInterface(iid, out);
}

// From here until EndFlush, CheckStreaming answers S_FALSE and Receive turns samples away.
HRESULT STDMETHODCALLTYPE CBaseInputPin::BeginFlush() {
  CAutoLock lock(lock_);
  flushing_ = true;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::EndFlush() {
  CAutoLock lock(lock_);
  flushing_ = false;
  // A flush also cancels an end of stream, so that new data, for example after a seek, is accepted
  // again.
  atEndOfStream_ = false;
  return S_OK;
}

// Once noted, further samples get S_FALSE until EndFlush or Inactive clears the mark.
HRESULT STDMETHODCALLTYPE CBaseInputPin::EndOfStream() {
  if (flushing_) return S_FALSE;
  if (IsStopped()) return VFW_E_WRONG_STATE;
  atEndOfStream_ = true;
  return S_OK;
}

// The allocator is created on first request and kept, so later calls return the same one until
// NotifyAllocator or BreakConnect changes it.
HRESULT STDMETHODCALLTYPE CBaseInputPin::GetAllocator(IMemAllocator** allocator) {
  if (!allocator) return E_POINTER;
  CAutoLock lock(lock_);
  if (!allocator_) {
    HRESULT result = S_OK;
    auto* own = new (std::nothrow) CMemAllocator(L"input allocator", nullptr, &result);
    if (!own) return E_OUTOFMEMORY;
    // The query takes the reference that allocator_ holds; the AddRef below is the caller's own.
    own->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(&allocator_));
  }
  *allocator = allocator_;
  allocator_->AddRef();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) {
  if (!allocator) return E_POINTER;
  CAutoLock lock(lock_);
  // The output pin often passes back the very allocator it got from GetAllocator. Taking the new
  // reference first keeps it alive while the old one is dropped.
  allocator->AddRef();
  releaseAndClear(allocator_);
  allocator_ = allocator;
  readOnly_ = readOnly != FALSE;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* /*props*/) { return E_NOTIMPL; }

HRESULT CBaseInputPin::CheckStreaming() {
  if (IsStopped()) return VFW_E_WRONG_STATE;
  if (flushing_ || atEndOfStream_) return S_FALSE;
  return S_OK;
}

// Checks the state and fills sampleProps_, but does not use the data: a derived class calls this
// first and goes on only when it gets S_OK.
HRESULT STDMETHODCALLTYPE CBaseInputPin::Receive(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  HRESULT result = CheckStreaming();
  if (result != S_OK) return result;
  // Keep the sample's properties for the derived class.
  IMediaSample2* extended = nullptr;
  if (SUCCEEDED(sample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&extended)))) {
    result = extended->GetProperties(sizeof(sampleProps_), reinterpret_cast<BYTE*>(&sampleProps_));
    extended->Release();
    if (FAILED(result)) return result;
  } else {
    // Older samples lack IMediaSample2, so the same structure is put together from the basic
    // calls. Clearing it first keeps values of the previous sample from showing through.
    sampleProps_ = AM_SAMPLE2_PROPERTIES{};
    sampleProps_.cbData = sizeof(sampleProps_);
    sampleProps_.lActual = sample->GetActualDataLength();
    sample->GetPointer(&sampleProps_.pbBuffer);
    if (sample->GetTime(&sampleProps_.tStart, &sampleProps_.tStop) == S_OK) sampleProps_.dwSampleFlags |= AM_SAMPLE_TIMEVALID;
  }
  return S_OK;
}

// Stops at the first sample that does not give S_OK. With three samples where the second returns
// S_FALSE, processed is 1 and the result is S_FALSE.
HRESULT STDMETHODCALLTYPE CBaseInputPin::ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) {
  if (!samples || !processed) return E_POINTER;
  *processed = 0;
  HRESULT result = S_OK;
  while (*processed < count) {
    result = Receive(samples[*processed]);
    if (result != S_OK) break;
    ++*processed;
  }
  return result;
}

HRESULT CBaseInputPin::BreakConnect() {
  if (allocator_) {
    allocator_->Decommit();
    releaseAndClear(allocator_);
  }
  return S_OK;
}

// Clearing both marks lets the next start accept samples even if the last run ended in a flush or
// at end of stream.
HRESULT CBaseInputPin::Inactive() {
  atEndOfStream_ = false;
  flushing_ = false;
  return allocator_ ? allocator_->Decommit() : S_OK;
}

CBaseOutputPin::CBaseOutputPin(const wchar_t* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* result,
                               const wchar_t* pinName)
    : CBasePin(objectName, filter, lock, result, pinName, PINDIR_OUTPUT) {}

CBaseOutputPin::~CBaseOutputPin() {
  releaseAndClear(allocator_);
  releaseAndClear(input_);
}

// Besides the direction, the peer must offer IMemInputPin, as that is where Deliver sends samples.
// The interface is kept in input_ for CompleteConnect.
HRESULT CBaseOutputPin::CheckConnect(IPin* pin) {
  HRESULT result = CBasePin::CheckConnect(pin);
  if (FAILED(result)) return result;
  IMemInputPin* input = nullptr;
  result = pin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&input));
  if (FAILED(result)) return result;
  releaseAndClear(input_);
  input_ = input;
  return S_OK;
}

HRESULT CBaseOutputPin::CompleteConnect(IPin* /*receiver*/) { return DecideAllocator(input_, &allocator_); }

HRESULT CBaseOutputPin::BreakConnect() {
  if (allocator_) {
    allocator_->Decommit();
    releaseAndClear(allocator_);
  }
  releaseAndClear(input_);
  return S_OK;
}

// Tries the downstream pin's allocator, then one of our own. An allocator is settled only when
// DecideBufferSize accepts it and the input pin has been notified; otherwise it is released and
// the error of the last attempt is returned.
HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) {
  if (!pin) return VFW_E_NO_ALLOCATOR;
  *allocator = nullptr;
  ALLOCATOR_PROPERTIES request{};
  // The result is ignored because an input pin may return E_NOTIMPL, as CBaseInputPin does; the
  // request then stays zero.
  pin->GetAllocatorRequirements(&request);
  // An alignment of zero means no wish was stated, and 1 places no restriction on the buffers.
  if (request.cbAlign == 0) request.cbAlign = 1;
  HRESULT result = pin->GetAllocator(allocator);
  if (SUCCEEDED(result)) {
    result = DecideBufferSize(*allocator, &request);
    if (SUCCEEDED(result)) result = pin->NotifyAllocator(*allocator, FALSE);
    if (SUCCEEDED(result)) return S_OK;
    releaseAndClear(*allocator);
  }
  result = InitAllocator(allocator);
  if (SUCCEEDED(result)) {
    // The same request is used again, including whatever the first DecideBufferSize call changed
    // in it.
    result = DecideBufferSize(*allocator, &request);
    if (SUCCEEDED(result)) result = pin->NotifyAllocator(*allocator, FALSE);
    if (SUCCEEDED(result)) return S_OK;
    releaseAndClear(*allocator);
  }
  return result;
}

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator** allocator) {
  HRESULT result = S_OK;
  auto* own = new (std::nothrow) CMemAllocator(L"output allocator", nullptr, &result);
  if (!own) return E_OUTOFMEMORY;
  // The query takes the first reference, which passes to the caller.
  return own->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(allocator));
}

// Buffers can be had only from a committed allocator, so this has to come before
// GetDeliveryBuffer. The filter calls it when leaving the stopped state.
HRESULT CBaseOutputPin::Active() { return allocator_ ? allocator_->Commit() : VFW_E_NO_ALLOCATOR; }
HRESULT CBaseOutputPin::Inactive() { return allocator_ ? allocator_->Decommit() : VFW_E_NO_ALLOCATOR; }

// May wait until a buffer is free, unless the flags say otherwise. The caller owns the returned
// sample's reference.
HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                          DWORD flags) {
  if (!allocator_) return VFW_E_NO_ALLOCATOR;
  return allocator_->GetBuffer(sample, start, stop, flags);
}

// The receiver works on the calling thread. A result other than S_OK, such as S_FALSE during a
// flush, tells the caller to stop sending.
HRESULT CBaseOutputPin::Deliver(IMediaSample* sample) {
  if (!input_) return VFW_E_NOT_CONNECTED;
  return input_->Receive(sample);
}

// Stream control goes to the peer's IPin, not to input_, which carries samples only.
HRESULT CBaseOutputPin::DeliverEndOfStream() { return connected_ ? connected_->EndOfStream() : VFW_E_NOT_CONNECTED; }
HRESULT CBaseOutputPin::DeliverBeginFlush() { return connected_ ? connected_->BeginFlush() : VFW_E_NOT_CONNECTED; }
HRESULT CBaseOutputPin::DeliverEndFlush() { return connected_ ? connected_->EndFlush() : VFW_E_NOT_CONNECTED; }

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  return connected_ ? connected_->NewSegment(start, stop, rate) : VFW_E_NOT_CONNECTED;
}
