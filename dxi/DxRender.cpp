// DxPluginFilter's buses and pins, media types, and the road of one block.
#include "dxi/DxPluginFilter.h"

#include "plugin/KzoEffectBase.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace {

// Bounds the pins, the sample descriptors of one block and the channel pointers handed to the
// plug-in. A bus takes at least one channel, so the same number covers all three.
constexpr int kMaxOutputChannels = 64;
constexpr int kMaxInputChannels = 2;
constexpr int32_t kCapacityWithoutAllocator = 65535;

// Null when the format block is too short to be read as a WAVEFORMATEX, so a caller must test the
// result unless acceptableAudio has already passed the type.
const WAVEFORMATEX* waveOf(const AM_MEDIA_TYPE& type) {
  return type.pbFormat && type.cbFormat >= sizeof(WAVEFORMATEX) ? reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat)
                                                                 : nullptr;
}

std::wstring wide(const char* text) {
  std::wstring out;
  // The cast to unsigned char keeps bytes from 128 up from being sign-extended: 0xE9 becomes
  // U+00E9, not 0xFFE9. Longer text is cut at 255 characters.
  for (const char* c = text; *c && out.size() < 255; ++c) out.push_back(static_cast<unsigned char>(*c));
  return out;
}

}  // namespace

// Keeps bus number and pin position in step: pin i is added just before adapter i, and
// addOutputPin names it after bus i. A failure returns at once and leaves what was built so far in
// the members.
HRESULT DxPluginFilter::buildBuses() {
  HRESULT result = S_OK;
  inputPin_ = new (std::nothrow) DxInputPin(this, &lock_, &result);
  if (!inputPin_) return E_OUTOFMEMORY;
  if (FAILED(result)) return result;
  const int32_t inputs = host_->record()->inputCount;
  if (inputs == 1)
    inputAdapter_.reset(new (std::nothrow) DxMonoBusAdapter(0));
  else
    inputAdapter_.reset(new (std::nothrow) DxStereoBusAdapter(0));
  if (!inputAdapter_) return E_OUTOFMEMORY;

  const int32_t buses = std::min(host_->outputBusCount(), kMaxOutputChannels);
  int32_t channel = 0;
  for (int32_t bus = 0; bus < buses; ++bus) {
    const bool stereo = host_->isBusStereo(bus);
    // Channels past the array get no bus and no pin.
    if (channel + (stereo ? 2 : 1) > kMaxOutputChannels) break;
    result = addOutputPin(nullptr);
    if (FAILED(result)) return result;
    if (stereo)
      outputAdapters_[bus].reset(new (std::nothrow) DxStereoBusAdapter(channel));
    else
      outputAdapters_[bus].reset(new (std::nothrow) DxMonoBusAdapter(channel));
    if (!outputAdapters_[bus]) return E_OUTOFMEMORY;
    // The running sum gives each bus its first plug-in channel: buses of stereo, mono, stereo
    // start at channels 0, 2 and 3.
    channel += stereo ? 2 : 1;
    // Raised only once both pin and adapter exist, so loops up to busCount_ meet no null adapter
    // even after a build that stopped halfway.
    busCount_ = bus + 1;
  }
  return S_OK;
}

// A null name takes the label of the bus whose number equals the current pin count, so the pins
// must be added in bus order.
HRESULT DxPluginFilter::addOutputPin(const char* name) {
  CAutoLock lock(&lock_);
  if (outputPinCount_ >= kMaxOutputChannels) return E_UNEXPECTED;
  HRESULT result = pinsWillChange(outputPinCount_ + 1);
  if (FAILED(result)) return result;
  char label[kzo::kPinLabelSize] = {};
  if (name)
    std::strncpy(label, name, sizeof(label) - 1);
  else
    host_->busName(outputPinCount_, label);
  result = S_OK;
  auto* pin = new (std::nothrow) DxOutputPin(this, &lock_, &result, wide(label).c_str(), nextPinIndex_);
  if (!pin) return E_OUTOFMEMORY;
  // The pin's constructor reports its failure through result, so a non-null pin may still be
  // unusable; it is deleted before it enters the array or uses up an index.
  if (FAILED(result)) {
    delete pin;
    return result;
  }
  ++nextPinIndex_;
  outputPins_[outputPinCount_++] = pin;
  // The version tells pin enumerators already handed out that their list is out of date.
  IncrementPinVersion();
  return pinsChanged(outputPinCount_);
}

HRESULT DxPluginFilter::removeOutputPins() {
  CAutoLock lock(&lock_);
  HRESULT result = pinsWillChange(0);
  if (FAILED(result)) return result;
  // Every pin is checked before the first is deleted, so a single connected pin leaves the whole
  // set in place.
  for (int32_t i = 0; i < outputPinCount_; ++i)
    if (outputPins_[i]->IsConnected()) return E_UNEXPECTED;
  for (int32_t i = 0; i < outputPinCount_; ++i) {
    delete outputPins_[i];
    outputPins_[i] = nullptr;
  }
  outputPinCount_ = 0;
  IncrementPinVersion();
  return pinsChanged(0);
}

// Takes 32-bit float with the plain format tag only; an extensible format is refused even if its
// samples are float. Channel count and rate are left to the callers.
HRESULT DxPluginFilter::acceptableAudio(const AM_MEDIA_TYPE& type) {
  const WAVEFORMATEX* wave = type.cbFormat >= 18 ? waveOf(type) : nullptr;
  if (!IsEqualGUID(type.majortype, MEDIATYPE_Audio) || type.bTemporalCompression || !wave ||
      wave->wFormatTag != WAVE_FORMAT_IEEE_FLOAT || wave->wBitsPerSample != 32)
    return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT DxPluginFilter::checkInputType(const AM_MEDIA_TYPE& type) {
  CAutoLock lock(&lock_);
  if (FAILED(acceptableAudio(type))) return VFW_E_TYPE_NOT_ACCEPTED;
  const WAVEFORMATEX* wave = waveOf(type);
  // The filter does not resample, so a connected output fixes the rate that a new input type may
  // have.
  for (int32_t i = 0; i < outputPinCount_; ++i) {
    if (!outputPins_[i]->IsConnected()) continue;
    const WAVEFORMATEX* out = waveOf(outputPins_[i]->CurrentMediaType());
    if (out && out->nSamplesPerSec != wave->nSamplesPerSec) return VFW_E_TYPE_NOT_ACCEPTED;
  }
  // A plug-in without inputs takes stereo; more than two inputs are not passed.
  const int32_t inputs = host_->record()->inputCount;
  // Plug-in input counts of 0, 1, 2 and 6 ask for 2, 1, 2 and 2 channels, the same choice
  // buildBuses makes for the input adapter.
  return wave->nChannels == (inputs == 1 ? 1 : 2) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// The input must be connected first, because its rate decides which output types fit. The bus
// range is tested before the adapter array is indexed.
HRESULT DxPluginFilter::checkOutputType(int32_t bus, const AM_MEDIA_TYPE& type) {
  CAutoLock lock(&lock_);
  if (!inputPin_->IsConnected()) return VFW_E_NOT_CONNECTED;
  if (FAILED(acceptableAudio(type))) return VFW_E_TYPE_NOT_ACCEPTED;
  const WAVEFORMATEX* wave = waveOf(type);
  const WAVEFORMATEX* in = waveOf(inputPin_->CurrentMediaType());
  if (!in || in->nSamplesPerSec != wave->nSamplesPerSec) return VFW_E_TYPE_NOT_ACCEPTED;
  if (bus < 0 || bus >= busCount_) return VFW_E_TYPE_NOT_ACCEPTED;
  return wave->nChannels == (outputAdapters_[bus]->stereo() ? 2 : 1) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// Only an input type changes waveFormat_. An output type is merely checked, but the rate and block
// sizes are worked out again from the stored input format, as the allocator may have changed
// since.
HRESULT DxPluginFilter::setType(PIN_DIRECTION direction, const AM_MEDIA_TYPE& type) {
  CAutoLock lock(&lock_);
  if (FAILED(acceptableAudio(type))) return VFW_E_TYPE_NOT_ACCEPTED;
  const WAVEFORMATEX* wave = waveOf(type);
  if (direction == PINDIR_INPUT) {
    waveFormat_.wFormatTag = wave->wFormatTag;
    waveFormat_.nChannels = wave->nChannels;
    waveFormat_.nSamplesPerSec = wave->nSamplesPerSec;
    waveFormat_.nAvgBytesPerSec = wave->nAvgBytesPerSec;
    waveFormat_.nBlockAlign = wave->nBlockAlign;
    waveFormat_.wBitsPerSample = wave->wBitsPerSample;
    waveFormat_.cbSize = wave->cbSize;
  }
  host_->setSampleRate(static_cast<float>(waveFormat_.nSamplesPerSec));
  if (automation_) automation_->setSampleRate(static_cast<int32_t>(waveFormat_.nSamplesPerSec));
  int32_t capacity = kCapacityWithoutAllocator;
  if (IMemAllocator* allocator = inputPin_->allocator()) {
    ALLOCATOR_PROPERTIES props{};
    allocator->GetProperties(&props);
    // Bytes to frames: a 4096-byte buffer of stereo float, 8 bytes a frame, gives 512. With no
    // usable size yet, the earlier block size and buffers stay while the new rate is already set.
    capacity = waveFormat_.nBlockAlign > 0 ? props.cbBuffer / waveFormat_.nBlockAlign : 0;
    if (capacity <= 0) return S_OK;
  }
  host_->setBlockSize(capacity);
  bool ok = inputAdapter_->resize(capacity);
  // resize stands left of && so that it runs for every bus, even after an earlier one has failed.
  for (int32_t bus = 0; bus < busCount_; ++bus) ok = outputAdapters_[bus]->resize(capacity) && ok;
  scratch_.reset(new (std::nothrow) float[static_cast<size_t>(capacity)]());
  if (automation_) ok = automation_->setBlockCapacity(capacity) && ok;
  if (!ok || !scratch_) {
    // Zero capacity makes renderFrames and a connected renderTail fail, instead of rendering into
    // buffers of differing sizes.
    blockCapacity_ = 0;
    return E_OUTOFMEMORY;
  }
  blockCapacity_ = capacity;
  return S_OK;
}

// Offers a single type, at position 0, and none until the input is connected, since it is derived
// from the input's type.
HRESULT DxPluginFilter::getOutputType(int32_t bus, int position, CMediaType& type) {
  CAutoLock lock(&lock_);
  if (position < 0) return E_INVALIDARG;
  if (position > 0 || !inputPin_->IsConnected()) return VFW_S_NO_MORE_ITEMS;
  const CMediaType& input = inputPin_->CurrentMediaType();
  if (!waveOf(input)) return E_FAIL;
  // Set copies the format block, so the edits below leave the input pin's own type alone.
  if (!type.Set(input)) return E_OUTOFMEMORY;
  // The input's format with the bus's channels.
  auto* wave = reinterpret_cast<WAVEFORMATEX*>(type.pbFormat);
  wave->nChannels = static_cast<WORD>(bus >= 0 && bus < busCount_ && outputAdapters_[bus]->stereo() ? 2 : 1);
  // Four bytes per float sample. The order matters, as each value feeds the next: stereo at 48000
  // Hz gives a block of 8 bytes and 384000 bytes per second.
  wave->nBlockAlign = static_cast<WORD>(wave->nChannels * 4);
  wave->nAvgBytesPerSec = wave->nSamplesPerSec * wave->nBlockAlign;
  type.lSampleSize = wave->nBlockAlign;
  return S_OK;
}

// Starts from the input allocator's sizes so that an output buffer holds at least as many frames
// as an input buffer; receive fails a block whose output buffer is shorter.
HRESULT DxPluginFilter::decideOutputBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  CAutoLock lock(&lock_);
  if (inputPin_->IsConnected() && inputPin_->allocator()) {
    inputPin_->allocator()->GetProperties(request);
    bool anyStereo = false;
    for (int32_t bus = 0; bus < busCount_; ++bus) anyStereo = anyStereo || outputAdapters_[bus]->stereo();
    // A mono buffer of 1024 bytes holds 256 frames, which take 2048 bytes in stereo. One stereo
    // bus is enough to double the request for whichever pin is asking.
    if (waveFormat_.nChannels == 1 && anyStereo) request->cbBuffer *= 2;
  }
  if (request->cBuffers < 1) request->cBuffers = 1;
  if (request->cbAlign < 1) request->cbAlign = 1;
  ALLOCATOR_PROPERTIES actual{};
  HRESULT result = allocator->SetProperties(request, &actual);
  if (FAILED(result)) return result;
  *request = actual;
  return S_OK;
}

// After the input's type changes, say from 44100 to 48000 Hz, connected outputs that no longer
// match are renegotiated by the graph. Outputs that still fit are left alone, and the first
// failure stops the rest.
HRESULT DxPluginFilter::reconnectOutputs() {
  CAutoLock lock(&lock_);
  for (int32_t i = 0; i < outputPinCount_; ++i) {
    DxOutputPin* pin = outputPins_[i];
    if (!pin->IsConnected() || checkOutputType(pin->number(), pin->CurrentMediaType()) == S_OK) continue;
    if (!graph_) return VFW_E_NOT_IN_GRAPH;
    HRESULT result = graph_->Reconnect(pin);
    if (FAILED(result)) return result;
  }
  return S_OK;
}

// On success the descriptor holds the sample's one reference, which deliverOutput or renderTail
// gives back. A null input, as in the tail, leaves the sample without time or flags from here.
HRESULT DxPluginFilter::prepareOutput(DxOutputPin* pin, DxSampleDescriptor& descriptor, IMediaSample* input) {
  REFERENCE_TIME start = 0, stop = 0;
  const bool timed = input && input->GetTime(&start, &stop) != VFW_E_SAMPLE_TIME_NOT_SET;
  IMediaSample* sample = nullptr;
  HRESULT result = pin->GetDeliveryBuffer(&sample, timed ? &start : nullptr, nullptr, 0);
  if (FAILED(result)) return result;
  if (timed) sample->SetTime(&start, nullptr);
  if (input) {
    sample->SetSyncPoint(input->IsSyncPoint() == S_OK);
    sample->SetDiscontinuity(input->IsDiscontinuity() == S_OK);
    sample->SetPreroll(input->IsPreroll() == S_OK);
  }
  const int32_t align = pin->blockAlign();
  descriptor = DxSampleDescriptor{};
  // At this point frames is the room in the buffer, not the length of the block; callers compare
  // it with what they need, and renderStretch then overwrites it.
  descriptor.frames = align > 0 ? sample->GetSize() / align : 0;
  descriptor.bus = pin->number();
  descriptor.sample = sample;
  descriptor.firstUse = true;
  if (IDxSampleExtension* extension = dxSampleExtension(sample)) {
    extension->setUsed(1);
    extension->Release();
    descriptor.extension = true;
  }
  return S_OK;
}

HRESULT DxPluginFilter::deliverOutput(DxOutputPin* pin, DxSampleDescriptor& descriptor, HRESULT result, bool release) {
  HRESULT delivered = S_OK;
  if (descriptor.sample && result == S_OK) {
    BYTE* memory = nullptr;
    const size_t bytes = static_cast<size_t>(descriptor.frames) * 4;
    if (descriptor.firstUse && !descriptor.extension && SUCCEEDED(descriptor.sample->GetPointer(&memory)) &&
        bytes <= static_cast<size_t>(descriptor.sample->GetSize()))
      std::memset(memory, 0, bytes);
    // The length comes from the descriptor's frames, so the caller must first put the whole
    // block's count back: 512 frames of 8 bytes make 4096.
    descriptor.sample->SetActualDataLength(descriptor.frames * pin->blockAlign());
    delivered = pin->Deliver(descriptor.sample);
  } else if (result == S_FALSE) {
    delivered = pin->DeliverEndOfStream();
  }
  // The tail passes false here because it delivers the same sample again on its next pass.
  if (release && descriptor.sample) {
    descriptor.sample->Release();
    descriptor = DxSampleDescriptor{};
  }
  return delivered;
}

// Makes one plug-in call over frames, which must not exceed blockCapacity_, the length of the
// scratch buffer; renderFrames and renderTail both cap it. S_FALSE means there is no input and the
// plug-in wants no sound then, which ends the tail.
HRESULT DxPluginFilter::process(DxSampleDescriptor* input, DxSampleDescriptor* outputs, int32_t count, int32_t frames) {
  if (!input && !host_->soundInStop()) return S_FALSE;
  const bool replacing = host_->canReplace();
  KzoEffectRecord* record = host_->record();
  float* inputs[kMaxInputChannels] = {};
  float* channels[kMaxOutputChannels] = {};
  if (record->inputCount > 0) inputAdapter_->prepare(input, inputs, kMaxInputChannels, frames, false);
  for (int32_t bus = 0; bus < busCount_; ++bus) {
    DxBusAdapter& adapter = *outputAdapters_[bus];
    DxSampleDescriptor* own = nullptr;
    // Only a mono bus is given its sample here: mono data is one unbroken run of floats, like a
    // plug-in channel, while stereo data is interleaved.
    if (!adapter.stereo())
      for (int32_t i = 0; i < count; ++i)
        if (outputs[i].bus == bus) own = &outputs[i];
    adapter.prepare(own, channels, kMaxOutputChannels, frames, replacing);
  }
  // Plug-in channels that no bus takes still need somewhere to go.
  const int32_t outputChannels = std::min<int32_t>(record->outputCount, kMaxOutputChannels);
  for (int32_t c = 0; c < outputChannels; ++c)
    if (!channels[c]) channels[c] = scratch_.get();
  for (int32_t c = 0; c < std::min<int32_t>(record->inputCount, kMaxInputChannels); ++c)
    if (!inputs[c]) inputs[c] = scratch_.get();
  KzoEffectBaseX* plugin = host_->plugin();
  // The outcome is ignored on purpose of flow: after an exception the block still goes through
  // write-back and the transport still advances, so the stream keeps its position.
  DxPluginHost::guarded([&] {
    if (replacing)
      plugin->renderBlock(inputs, channels, frames);
    else
      plugin->runEngine(inputs, channels, frames);
  });
  for (int32_t bus = 0; bus < busCount_; ++bus) {
    DxBusAdapter& adapter = *outputAdapters_[bus];
    if (!adapter.needsWriteBack()) continue;
    for (int32_t i = 0; i < count; ++i)
      if (outputs[i].bus == bus) adapter.writeBack(outputs[i], frames);
  }
  // Moved only after the call, so that the plug-in sees the position of the block's start while it
  // renders.
  transport_.advance(frames);
  return S_OK;
}

HRESULT DxPluginFilter::renderStretch(DxSampleDescriptor* input, DxSampleDescriptor* outputs, int32_t count,
                                      int32_t frames) {
  // A part ends where the host's position jumps or its tempo changes, so that each call of
  // the plug-in plays the positions it read: the next part starts at the jump's target, or
  // at the new tempo, with its own events.
  while (frames > 0) {
    transport_.wrap();  // a loop announced only as its end was reached
    const int32_t part = framesToTempoChange(transport_.framesToJump(frames));
    if (input) input->frames = part;
    // The descriptors now describe the part, not the block, so receive and renderTail restore
    // frames and offset before delivery.
    for (int32_t i = 0; i < count; ++i) outputs[i].frames = part;
    collectDueEvents(part);
    deliverBlockEvents();
    HRESULT result = process(input, outputs, count, part);
    if (result != S_OK) return result;
    eventClock_ += part;
    dropDeliveredEvents();
    // Offsets are in bytes and add up over successive stretches. With a jump 200 frames into a
    // 512-frame stereo stretch, the second part has 312 frames and starts at byte 1600.
    if (input) input->offset += part * waveFormat_.nBlockAlign;
    for (int32_t i = 0; i < count; ++i) outputs[i].offset += part * outputPins_[i]->blockAlign();
    frames -= part;
  }
  return S_OK;
}

// Cuts the block first by capacity, then at automation points. From position 1000 with capacity
// 512, 1200 frames become 512, 512 and 176; points at 1100 and 1300 cut the first piece into 100,
// 200 and 212.
HRESULT DxPluginFilter::renderFrames(DxSampleDescriptor* input, DxSampleDescriptor* outputs, int32_t count,
                                     int32_t frames) {
  HRESULT result = S_OK;
  // A local copy: streamPosition_ itself is moved by receive, and only when the whole block has
  // rendered.
  int64_t at = streamPosition_;
  while (frames > 0) {
    const int32_t n = std::min(frames, blockCapacity_);
    if (n <= 0) return E_FAIL;
    // Each stretch is rendered with the values of the point that ends it.
    int64_t previous = at;
    if (automation_)
      for (int64_t point : automation_->splitPoints(at, at + n)) {
        result = automation_->applyAt(point);
        if (FAILED(result)) return result;
        result = renderStretch(input, outputs, count, static_cast<int32_t>(point - previous));
        if (result != S_OK) return result;
        previous = point;
      }
    // The rest after the last point keeps the values already applied. When a point falls on the
    // end, the length is 0 and renderStretch does nothing.
    result = renderStretch(input, outputs, count, static_cast<int32_t>(at + n - previous));
    if (result != S_OK) return result;
    at += n;
    frames -= n;
  }
  return result;
}

// Prepares a buffer for each connected output, renders into them and delivers them, all under the
// filter's lock. A sample without a time continues at the position the previous block left.
HRESULT DxPluginFilter::receive(IMediaSample* sample) {
  CAutoLock lock(&lock_);
  REFERENCE_TIME start = 0, stop = 0;
  if (sample->GetTime(&start, &stop) != VFW_E_SAMPLE_TIME_NOT_SET) {
    // To the nearest frame: hosts truncate a frame's time to 100 ns.
    const int64_t scaled = start * static_cast<int64_t>(waveFormat_.nSamplesPerSec);
    // At 44100 Hz frame 1 lies at 226.76 units and arrives as 226; 226 * 44100 is 9966600, which
    // plain division would turn into frame 0. Negative times subtract the half because integer
    // division truncates toward zero.
    streamPosition_ = (scaled + (scaled < 0 ? -5000000 : 5000000)) / 10000000;
  }
  if (waveFormat_.nBlockAlign == 0) return E_UNEXPECTED;
  const int32_t frames = sample->GetActualDataLength() / waveFormat_.nBlockAlign;

  DxSampleDescriptor input;
  input.frames = frames;
  input.sample = sample;
  if (IDxSampleExtension* extension = dxSampleExtension(sample)) {
    input.firstUse = extension->isFirstUse() != 0;
    input.extension = true;
    extension->Release();
  }
  // Descriptor i belongs to output pin i; unconnected pins have no sample.
  DxSampleDescriptor outputs[kMaxOutputChannels];
  HRESULT result = S_OK;
  for (int32_t i = 0; i < outputPinCount_ && SUCCEEDED(result); ++i) {
    outputs[i].bus = outputPins_[i]->number();
    if (!outputPins_[i]->IsConnected()) continue;
    result = prepareOutput(outputPins_[i], outputs[i], sample);
    // The short buffer is already in its descriptor, so the delivery loop below still releases it.
    if (SUCCEEDED(result) && outputs[i].frames < frames) result = E_FAIL;
  }
  if (SUCCEEDED(result)) result = renderFrames(&input, outputs, outputPinCount_, frames);
  HRESULT delivered = S_OK;
  // Runs after a failure too: deliverOutput then sends nothing but still releases each buffer
  // obtained. One pin's failed delivery does not keep the others from getting theirs.
  for (int32_t i = 0; i < outputPinCount_; ++i) {
    if (!outputs[i].sample) continue;
    outputs[i].offset = 0;
    outputs[i].frames = frames;
    HRESULT one = deliverOutput(outputPins_[i], outputs[i], SUCCEEDED(result) ? S_OK : result, true);
    if (FAILED(one) && SUCCEEDED(delivered)) delivered = one;
  }
  if (FAILED(result)) return result;
  streamPosition_ += frames;
  dropDeliveredEvents();
  return delivered;
}

// Renders without input, pass after pass into the same buffers, until the plug-in wants no more
// sound, a pin's delivery returns other than S_OK, or rendering fails. It calls renderStretch
// directly, so no automation points are applied.
HRESULT DxPluginFilter::renderTail() {
  CAutoLock lock(&lock_);
  DxSampleDescriptor outputs[kMaxOutputChannels];
  HRESULT result = S_OK;
  int32_t connected = 0;
  for (int32_t i = 0; i < outputPinCount_; ++i) {
    outputs[i].bus = outputPins_[i]->number();
    if (!outputPins_[i]->IsConnected()) continue;
    result = prepareOutput(outputPins_[i], outputs[i], nullptr);
    if (FAILED(result)) break;
    ++connected;
  }
  int32_t pass = 0;
  for (int32_t i = 0; i < outputPinCount_ && SUCCEEDED(result); ++i) {
    if (!outputs[i].sample) continue;
    // The first connected pin's buffer sets the pass length: 256 then 512 frames gives passes of
    // 256, while 512 then 256 fails.
    if (pass == 0) pass = outputs[i].frames;
    if (outputs[i].frames < pass) result = E_FAIL;
  }
  // No pass is longer than what the adapters and the plug-in were given.
  pass = std::min(pass, blockCapacity_);
  if (SUCCEEDED(result) && connected > 0 && pass <= 0) result = E_FAIL;
  HRESULT last = S_OK;
  while (SUCCEEDED(result) && connected > 0) {
    for (int32_t i = 0; i < outputPinCount_; ++i) {
      outputs[i].offset = 0;
      outputs[i].firstUse = outputs[i].sample != nullptr;
    }
    result = renderStretch(nullptr, outputs, outputPinCount_, pass);
    if (result != S_OK) break;
    bool more = true;
    for (int32_t i = 0; i < outputPinCount_; ++i) {
      if (!outputs[i].sample) continue;
      outputs[i].offset = 0;
      outputs[i].frames = pass;
      last = deliverOutput(outputPins_[i], outputs[i], S_OK, false);
      // Downstream that takes no more (S_FALSE) or fails ends the tail.
      if (last != S_OK) more = false;
    }
    streamPosition_ += pass;
    if (!more) break;
  }
  // Reached on failure as well, so each pin that got a buffer is told the stream has ended and its
  // sample is released.
  for (int32_t i = 0; i < outputPinCount_; ++i) {
    if (!outputs[i].sample) continue;
    outputPins_[i]->DeliverEndOfStream();
    outputs[i].sample->Release();
    outputs[i] = DxSampleDescriptor{};
  }
  if (FAILED(result)) return result;
  return last;
}
