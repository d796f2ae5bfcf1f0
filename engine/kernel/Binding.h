// MonoBinding, StereoBinding: a processing callback bound to one member function of
// one object, as a plain function pointer plus target (no allocation, comparable).
#pragma once

#include <cstdint>

// (buffer, frames, tag, silent) -> result of the pushes the callback made.
using MonoCallbackFn = int32_t (*)(void* target, const float* buffer, int frames, int32_t tag,
                                   bool silent);
// (left, right, frames, tag, silent) -> result of the pushes the callback made.
using StereoCallbackFn = int32_t (*)(void* target, const float* left, const float* right,
                                     int frames, int32_t tag, bool silent);

struct MonoBinding {
  void* target = nullptr;
  MonoCallbackFn fn = nullptr;

  // MonoBinding::of<&Volume::processMono>(this)
  template <auto Method, class T>
  static MonoBinding of(T* object) {
    return {object, [](void* t, const float* buffer, int frames, int32_t tag, bool silent) {
              return static_cast<int32_t>((static_cast<T*>(t)->*Method)(buffer, frames, tag, silent));
            }};
  }

  int32_t operator()(const float* buffer, int frames, int32_t tag, bool silent) const {
    return fn(target, buffer, frames, tag, silent);
  }
  explicit operator bool() const { return fn != nullptr; }
  friend bool operator==(const MonoBinding& a, const MonoBinding& b) {
    return a.target == b.target && a.fn == b.fn;
  }
};

struct StereoBinding {
  void* target = nullptr;
  StereoCallbackFn fn = nullptr;

  template <auto Method, class T>
  static StereoBinding of(T* object) {
    return {object, [](void* t, const float* left, const float* right, int frames, int32_t tag,
                       bool silent) {
              return static_cast<int32_t>(
                  (static_cast<T*>(t)->*Method)(left, right, frames, tag, silent));
            }};
  }

  int32_t operator()(const float* left, const float* right, int frames, int32_t tag,
                     bool silent) const {
    return fn(target, left, right, frames, tag, silent);
  }
  explicit operator bool() const { return fn != nullptr; }
  friend bool operator==(const StereoBinding& a, const StereoBinding& b) {
    return a.target == b.target && a.fn == b.fn;
  }
};
