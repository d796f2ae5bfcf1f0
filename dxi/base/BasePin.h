// Pins: CBasePin (IPin: connection, media-type agreement, segments), CBaseInputPin
// (IMemInputPin: allocator, receive checks, end of stream, flush) and CBaseOutputPin
// (allocator choice, delivery buffers, Deliver...).
#pragma once

#include "dxi/base/ComBase.h"
#include "dxi/base/MediaType.h"

#include <strmif.h>

class CBaseFilter;

// The part shared by both directions. Derived classes must supply CheckMediaType and can hook into
// a connection through CheckConnect, SetMediaType and CompleteConnect, which run in that order,
// with BreakConnect undoing them. References and interface queries follow two routes: AddRef and
// Release go to the filter, while QueryInterface goes through the owner to
// NonDelegatingQueryInterface of the pin itself.
class CBasePin : public CUnknown, public IPin {
 public:
  CBasePin(const wchar_t* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* result, const wchar_t* pinName,
           PIN_DIRECTION direction);
  ~CBasePin() override;

  // A pin lives as long as its filter: its references are the filter's.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override { return GetOwner()->QueryInterface(iid, out); }
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;

  // IPin
  HRESULT STDMETHODCALLTYPE Connect(IPin* receiver, const AM_MEDIA_TYPE* type) override;
  HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
  HRESULT STDMETHODCALLTYPE Disconnect() override;
  HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pin) override;
  HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* type) override;
  HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) override;
  HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* direction) override;
  HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* id) override;
  HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* type) override;
  HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** types) override;
  HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin** pins, ULONG* count) override;
  // Does nothing here; CBaseInputPin records the event and CBaseOutputPin refuses it.
  HRESULT STDMETHODCALLTYPE EndOfStream() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  // The pin's own operations.
  virtual HRESULT CheckMediaType(const CMediaType* type) = 0;
  // Called once CheckMediaType has returned S_OK and connected_ is set. An override should still
  // call this one, or CurrentMediaType will not show the agreed type.
  virtual HRESULT SetMediaType(const CMediaType* type);
  // Runs before the type is checked and can run many times in one Connect, once for each type
  // tried.
  virtual HRESULT CheckConnect(IPin* pin);
  virtual HRESULT CompleteConnect(IPin* /*receiver*/) { return S_OK; }
  // Must cope with a connection that was only half made, since it is also called after a failed
  // CheckConnect or a refused type.
  virtual HRESULT BreakConnect() { return S_OK; }
  // The pin's preferred types by position; VFW_S_NO_MORE_ITEMS past the last.
  virtual HRESULT GetMediaType(int position, CMediaType* type);
  virtual LONG GetMediaTypeVersion() { return 1; }
  // Active, Inactive and Run are called by the filter on connected pins only, with the filter's
  // lock held.
  virtual HRESULT Active() { return S_OK; }
  virtual HRESULT Inactive() { return S_OK; }
  virtual HRESULT Run(REFERENCE_TIME /*start*/) { return S_OK; }

  bool IsConnected() const { return connected_ != nullptr; }
  IPin* GetConnected() const { return connected_; }
  const CMediaType& CurrentMediaType() const { return mt_; }
  // Can be null, when no name was given or memory for it ran out.
  const wchar_t* Name() const { return pinName_; }
  // Asks the filter, as a pin keeps no state of its own.
  bool IsStopped() const;
  REFERENCE_TIME CurrentStartTime() const { return segmentStart_; }
  REFERENCE_TIME CurrentStopTime() const { return segmentStop_; }
  double CurrentRate() const { return segmentRate_; }

 protected:
  HRESULT AgreeMediaType(IPin* receiver, const CMediaType* type);
  HRESULT TryConnect(IPin* receiver, const CMediaType* type);
  HRESULT TryTypes(IPin* receiver, const CMediaType* partial, IEnumMediaTypes* types);

  // An owned copy, freed in the destructor.
  wchar_t* pinName_ = nullptr;
  // A counted reference to the peer; null means not connected.
  IPin* connected_ = nullptr;
  PIN_DIRECTION direction_;
  // Supplied by the creator and not owned, so it has to outlive the pin.
  CCritSec* lock_;
  // Not referenced: the filter must outlive its pins.
  CBaseFilter* filter_;
  // The type of the last SetMediaType. It is not cleared on disconnect, so it means something only
  // while connected_ is set.
  CMediaType mt_;
  REFERENCE_TIME segmentStart_ = 0;
  // The largest value a REFERENCE_TIME can hold, so until NewSegment is called the segment has no
  // practical end.
  REFERENCE_TIME segmentStop_ = 0x7FFFFFFFFFFFFFFFLL;
  double segmentRate_ = 1.0;
};

// Adds the receiving side. IsFlushing and the end-of-stream mark, together with the filter's
// state, decide in CheckStreaming whether a sample gets through. A derived class extends Receive
// and reads the sample's details from sampleProps_.
class CBaseInputPin : public CBasePin, public IMemInputPin {
 public:
  CBaseInputPin(const wchar_t* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* result, const wchar_t* pinName);
  ~CBaseInputPin() override;

  // IPin and IMemInputPin each bring their own IUnknown methods. These overrides settle both, so
  // either pointer reaches the same query and the filter's count.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override { return CBasePin::QueryInterface(iid, out); }
  ULONG STDMETHODCALLTYPE AddRef() override { return CBasePin::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return CBasePin::Release(); }
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;

  // IPin
  HRESULT STDMETHODCALLTYPE BeginFlush() override;
  HRESULT STDMETHODCALLTYPE EndFlush() override;
  HRESULT STDMETHODCALLTYPE EndOfStream() override;
  // IMemInputPin
  HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** allocator) override;
  HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
  HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override;
  HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
  HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) override;
  // S_OK means that Receive may block, so an upstream filter should be ready for its thread to
  // wait there.
  HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override { return S_OK; }

  // An override must call this as well, or the allocator stays committed and referenced after the
  // connection ends.
  HRESULT BreakConnect() override;
  HRESULT Inactive() override;
  // S_OK when samples may arrive now: running or paused, not flushing, before end of stream.
  virtual HRESULT CheckStreaming();

  bool IsFlushing() const { return flushing_; }
  bool IsReadOnly() const { return readOnly_; }
  IMemAllocator* allocator() const { return allocator_; }

 protected:
  // A counted reference, either created by GetAllocator or set by NotifyAllocator; null before
  // that and after BreakConnect.
  IMemAllocator* allocator_ = nullptr;
  // As given by the upstream pin in NotifyAllocator; when true, the samples must not be changed in
  // place.
  bool readOnly_ = false;
  bool flushing_ = false;
  bool atEndOfStream_ = false;
  // Describes the last sample accepted by Receive and is overwritten by the next. Its buffer
  // pointer belongs to that sample and must not be used after the sample is released.
  AM_SAMPLE2_PROPERTIES sampleProps_{};
};

// Adds the sending side. A derived class supplies DecideBufferSize, then gets empty samples from
// GetDeliveryBuffer, fills them and passes them to Deliver.
class CBaseOutputPin : public CBasePin {
 public:
  CBaseOutputPin(const wchar_t* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* result, const wchar_t* pinName);
  ~CBaseOutputPin() override;

  // An output pin receives no flush or end of stream from downstream.
  HRESULT STDMETHODCALLTYPE BeginFlush() override { return E_UNEXPECTED; }
  HRESULT STDMETHODCALLTYPE EndFlush() override { return E_UNEXPECTED; }
  HRESULT STDMETHODCALLTYPE EndOfStream() override { return E_UNEXPECTED; }

  HRESULT CheckConnect(IPin* pin) override;
  HRESULT CompleteConnect(IPin* receiver) override;
  HRESULT BreakConnect() override;
  HRESULT Active() override;
  HRESULT Inactive() override;

  // Allocator choice: the downstream pin's allocator first, else one of our own.
  virtual HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator);
  // Override this to offer a different kind of allocator; the caller takes over one reference.
  virtual HRESULT InitAllocator(IMemAllocator** allocator);
  // Can be called twice for one connection, once for each allocator tried. The request holds the
  // input pin's wishes, with zeros where it stated none.
  virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;
  virtual HRESULT GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop, DWORD flags);
  virtual HRESULT Deliver(IMediaSample* sample);
  virtual HRESULT DeliverEndOfStream();
  virtual HRESULT DeliverBeginFlush();
  virtual HRESULT DeliverEndFlush();
  virtual HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

  IMemAllocator* allocator() const { return allocator_; }

 protected:
  // Set by CompleteConnect and committed from Active to Inactive.
  IMemAllocator* allocator_ = nullptr;
  // The peer's sample interface, counted separately from connected_; set in CheckConnect and
  // dropped in BreakConnect.
  IMemInputPin* input_ = nullptr;
};
