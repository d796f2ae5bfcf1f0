// GraphInput, GraphOutputRouter, GraphOutputBus: what the root compound needs of the
// graph's audio input module, its output router and the output bus. The module library
// implements them (MultiChannelIn, MultiChannelOut, MCODestinationBus).
#pragma once

class GraphInput {
 public:
  virtual ~GraphInput() = default;
  // true: the root feeds the first stereo input; false: the first mono input (left only).
  virtual bool isStereo() const = 0;
};

class GraphOutputRouter {
 public:
  virtual ~GraphOutputRouter() = default;
  virtual bool isStereo() const = 0;
  // Output channels, two per stereo output pin.
  virtual int getChannelCount() const = 0;
};

class GraphOutputBus {
 public:
  virtual ~GraphOutputBus() = default;
  // Channel i writes into buffers[i] for i below count (count at most the bus's channels).
  virtual void setOutputBuffers(float* const* buffers, int count) noexcept = 0;
  virtual void setWriteOffset(int offset) noexcept = 0;
};
