// PinSlot and the slot bindings: one callback member function serving several numbered
// input pins of a module, each pin bound to its own slot (module, index).
#pragma once

#include "engine/kernel/Binding.h"

#include <cstdint>

template <class M>
struct PinSlot {
  M* module = nullptr;
  int index = 0;
};

// Method: int32_t (M::*)(int index, const float* buffer, int frames, int32_t tag, bool silent)
template <auto Method, class M>
MonoBinding monoSlotBinding(PinSlot<M>* slot) {
  return {slot, [](void* t, const float* buffer, int frames, int32_t tag, bool silent) -> int32_t {
            auto* s = static_cast<PinSlot<M>*>(t);
            return (s->module->*Method)(s->index, buffer, frames, tag, silent);
          }};
}

// Method: int32_t (M::*)(int index, const float* left, const float* right, int frames,
//                        int32_t tag, bool silent)
template <auto Method, class M>
StereoBinding stereoSlotBinding(PinSlot<M>* slot) {
  return {slot, [](void* t, const float* left, const float* right, int frames, int32_t tag,
                   bool silent) -> int32_t {
            auto* s = static_cast<PinSlot<M>*>(t);
            return (s->module->*Method)(s->index, left, right, frames, tag, silent);
          }};
}
