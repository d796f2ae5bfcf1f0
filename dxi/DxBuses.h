// Audio buses of the filter: DxSampleDescriptor (one media sample in a block),
// DxBusAdapter with DxMonoBusAdapter and DxStereoBusAdapter (samples to the plug-in's
// channel buffers and back), and the pins DxInputPin and DxOutputPin.
#pragma once

#include "dxi/DxInterfaces.h"
#include "dxi/base/BasePin.h"

#include <cstdint>
#include <memory>

class DxPluginFilter;

struct DxSampleDescriptor {
  int32_t frames = 0;
  int32_t offset = 0;  // bytes of the current stretch
  int32_t bus = -1;
  IMediaSample* sample = nullptr;
  bool firstUse = false;
  bool extension = false;  // the host's sample extension: it clears its samples itself
};

// The host's sample extension of a sample, referenced, or null.
IDxSampleExtension* dxSampleExtension(IMediaSample* sample);

class DxBusAdapter {
 public:
  explicit DxBusAdapter(int32_t firstChannel) : firstChannel_(firstChannel) {}
  virtual ~DxBusAdapter() = default;
  // Points the channels (an array of size entries) at this bus's buffers for frames.
  virtual void prepare(DxSampleDescriptor* sample, float** channels, int size, int32_t frames, bool replacing) = 0;
  virtual void writeBack(DxSampleDescriptor& /*sample*/, int32_t /*frames*/) {}
  virtual bool resize(int32_t frames) = 0;
  virtual bool needsWriteBack() const { return false; }
  virtual bool stereo() const = 0;
  int32_t firstChannel() const { return firstChannel_; }

 protected:
  void place(float** channels, int size, int index, float* buffer) const {
    if (firstChannel_ + index < size) channels[firstChannel_ + index] = buffer;
  }
  int32_t firstChannel_;
  int32_t capacity_ = 0;
};

// Renders in the sample's own memory.
class DxMonoBusAdapter : public DxBusAdapter {
 public:
  using DxBusAdapter::DxBusAdapter;
  void prepare(DxSampleDescriptor* sample, float** channels, int size, int32_t frames, bool replacing) override;
  bool resize(int32_t frames) override;
  bool stereo() const override { return false; }

 private:
  std::unique_ptr<float[]> buffer_;
};

// Left and right of its own, split from and interleaved into the sample.
class DxStereoBusAdapter : public DxBusAdapter {
 public:
  using DxBusAdapter::DxBusAdapter;
  void prepare(DxSampleDescriptor* sample, float** channels, int size, int32_t frames, bool replacing) override;
  void writeBack(DxSampleDescriptor& sample, int32_t frames) override;
  bool resize(int32_t frames) override;
  bool needsWriteBack() const override { return true; }
  bool stereo() const override { return true; }

 private:
  std::unique_ptr<float[]> left_;
  std::unique_ptr<float[]> right_;
};

class DxInputPin : public CBaseInputPin {
 public:
  DxInputPin(DxPluginFilter* filter, CCritSec* lock, HRESULT* result);
  HRESULT CheckMediaType(const CMediaType* type) override;
  HRESULT SetMediaType(const CMediaType* type) override;
  HRESULT CompleteConnect(IPin* receiver) override;
  HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
  HRESULT STDMETHODCALLTYPE EndOfStream() override;
  HRESULT STDMETHODCALLTYPE BeginFlush() override;
  HRESULT STDMETHODCALLTYPE EndFlush() override;
  HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

 private:
  DxPluginFilter* owner_;
  bool checking_ = false;
};

class DxOutputPin : public CBaseOutputPin, public IAMLatency {
 public:
  DxOutputPin(DxPluginFilter* filter, CCritSec* lock, HRESULT* result, const wchar_t* name, int32_t number);
  ~DxOutputPin() override;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override { return CBasePin::QueryInterface(iid, out); }
  ULONG STDMETHODCALLTYPE AddRef() override { return CBasePin::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return CBasePin::Release(); }
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;
  // IAMLatency: how long after its time the pin's audio sounds, in 100 ns units.
  HRESULT STDMETHODCALLTYPE GetLatency(REFERENCE_TIME* latency) override;
  HRESULT CheckMediaType(const CMediaType* type) override;
  HRESULT SetMediaType(const CMediaType* type) override;
  HRESULT GetMediaType(int position, CMediaType* type) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  int32_t number() const { return number_; }
  int32_t blockAlign() const;

 private:
  DxPluginFilter* owner_;
  int32_t number_;
  bool checking_ = false;
  IUnknown* seeking_ = nullptr;
};
