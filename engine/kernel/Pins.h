// InputPinM, InputPinS, OutputPinM, OutputPinS: the pins through which modules push audio.
#pragma once

#include "engine/kernel/Binding.h"
#include "engine/kernel/Connectable.h"

#include <cstdint>
#include <vector>

class ADspParam;
class OutputPinM;
class OutputPinS;

// Push results are compared as unsigned numbers from this start; a push that stays at
// it (nothing connected, or every input answered this or more) returns -1.
constexpr uint32_t kPushNoResult = 1000000;

class InputPinM : public ADspConnectable {
 public:
  InputPinM(ADspModule* owner, std::string name, MonoBinding callback, bool published);
  ~InputPinM() override;

  // Called by OutputPinM::connect; a pin that is connected elsewhere is moved.
  virtual void connect(OutputPinM* source);
  virtual void disconnect();
  // Feeds the pin directly: the callback with tag 0, not silent.
  virtual int32_t receive(const float* buffer, int frames);

  OutputPinM* getSource() const { return source_; }
  bool isConnected() const { return source_ != nullptr; }
  const MonoBinding& getCallback() const { return callback_; }
  bool isParameter() const { return isParameter_; }

 protected:
  OutputPinM* source_ = nullptr;
  MonoBinding callback_;
  bool isParameter_ = false;  // set by ADspParam
};

class InputPinS : public ADspConnectable {
 public:
  InputPinS(ADspModule* owner, std::string name, StereoBinding callback, bool published);
  ~InputPinS() override;

  virtual void connect(OutputPinS* source);
  virtual void disconnect();
  virtual int32_t receive(const float* left, const float* right, int frames);

  OutputPinS* getSource() const { return source_; }
  bool isConnected() const { return source_ != nullptr; }
  const StereoBinding& getCallback() const { return callback_; }

 private:
  OutputPinS* source_ = nullptr;
  StereoBinding callback_;
};

// Whether a push entering `from` reaches `target`: a module's inputs push through its
// outputs on the same stack, so a connection from `target` into `from` closes a loop.
bool pushReaches(const ADspModule* from, const ADspModule* target);

class OutputPinM : public ADspConnectable {
 public:
  OutputPinM(ADspModule* owner, std::string name, bool published);
  ~OutputPinM() override;

  // A parameter given here is wired as a parameter (connectParam). An input whose module
  // feeds this pin's module is refused (false): a push would go round for ever.
  bool connect(InputPinM* pin);
  void connectParam(ADspParam* param);

  // Calls every connected input in connection order and returns the smallest answer
  // (unsigned), or -1; then feeds the connected parameters with tag 0. Inputs keep no
  // pointer to the block after the call, as with OutputPinS::send.
  int32_t send(const float* buffer, int frames, int32_t tag, bool silent) noexcept {
    if (!single_) return sendToAll(buffer, frames, tag, silent);
    const uint32_t result = static_cast<uint32_t>(single_(buffer, frames, tag, silent));
    return result >= kPushNoResult ? -1 : static_cast<int32_t>(result);
  }
  void propagateFlag(bool muted);

  // Connected inputs followed by connected parameters.
  std::vector<InputPinM*> getConnectedInputs() const;
  // The connected inputs alone: the ones a push runs.
  const std::vector<InputPinM*>& getPushedInputs() const { return connectedInputs_; }
  const std::vector<ADspParam*>& getConnectedParams() const { return connectedParams_; }
  size_t getInputConnectionCount() const { return inputConnections_.size(); }
  size_t getParamConnectionCount() const { return paramConnections_.size(); }

  // Removal of one occurrence; the input's disconnect calls these.
  void removeInput(InputPinM* pin);
  void removeParam(ADspParam* param);

 private:
  void syncSingle() noexcept;
  int32_t sendToAll(const float* buffer, int frames, int32_t tag, bool silent) noexcept;

  // The one connection when there is exactly one input and no parameter: a push calls it
  // without reaching into the lists. Aligned to its size, so that its two halves never
  // straddle a cache line.
  alignas(sizeof(MonoBinding)) MonoBinding single_;
  std::vector<MonoBinding> inputConnections_;
  std::vector<MonoBinding> paramConnections_;
  std::vector<InputPinM*> connectedInputs_;
  std::vector<ADspParam*> connectedParams_;
};

class OutputPinS : public ADspConnectable {
 public:
  OutputPinS(ADspModule* owner, std::string name, bool published);
  ~OutputPinS() override;

  // Refused (false) when the input's module feeds this pin's module.
  bool connect(InputPinS* pin);
  // Calls every connected input in connection order and returns the smallest answer
  // (unsigned), or -1. An input reads the blocks before it returns and keeps no pointer
  // to them: the sender may write them again once the call is over (PushScratch).
  int32_t send(const float* left, const float* right, int frames, int32_t tag,
               bool silent) noexcept {
    if (!single_) return sendToAll(left, right, frames, tag, silent);
    const uint32_t result = static_cast<uint32_t>(single_(left, right, frames, tag, silent));
    return result >= kPushNoResult ? -1 : static_cast<int32_t>(result);
  }
  void propagateFlag(bool muted);

  std::vector<InputPinS*> getConnectedInputs() const { return connectedInputs_; }
  const std::vector<InputPinS*>& getPushedInputs() const { return connectedInputs_; }
  size_t getInputConnectionCount() const { return inputConnections_.size(); }
  // The callback of the one connected input; empty unless exactly one is connected.
  const StereoBinding& getSingleCallback() const { return single_; }
  void removeInput(InputPinS* pin);

 private:
  void syncSingle() noexcept;
  int32_t sendToAll(const float* left, const float* right, int frames, int32_t tag,
                    bool silent) noexcept;

  // The one connection when there is exactly one: a push calls it without reaching into
  // the list. Aligned to its size, so that its two halves never straddle a cache line.
  alignas(sizeof(StereoBinding)) StereoBinding single_;
  std::vector<StereoBinding> inputConnections_;
  std::vector<InputPinS*> connectedInputs_;
};
