// Holds one reference to a framework object (null allowed) and releases it when it goes.
// Move-only: the reference changes hands with the holder, so it can be returned and stored.
#pragma once

#include <cstddef>
#include <type_traits>

template <class T>
class CmRef {
 public:
  CmRef() = default;
  CmRef(std::nullptr_t) {}

  // Takes over the caller's reference (from create…, new… or clone…).
  static CmRef adopt(T* object) { return CmRef(object); }
  // Adds a reference of its own; the caller keeps what it had.
  static CmRef retain(T* object) {
    if (object) object->addRef();
    return CmRef(object);
  }

  CmRef(CmRef&& other) noexcept : object_(other.detach()) {}
  // A holder of a derived class moves into a holder of its base.
  template <class U, class = std::enable_if_t<std::is_convertible<U*, T*>::value>>
  CmRef(CmRef<U>&& other) noexcept : object_(other.detach()) {}

  // Detach first, then release: moving a holder into itself keeps its reference.
  CmRef& operator=(CmRef&& other) noexcept {
    adoptInPlace(other.detach());
    return *this;
  }
  template <class U, class = std::enable_if_t<std::is_convertible<U*, T*>::value>>
  CmRef& operator=(CmRef<U>&& other) noexcept {
    adoptInPlace(other.detach());
    return *this;
  }
  CmRef& operator=(std::nullptr_t) noexcept {
    reset();
    return *this;
  }

  CmRef(const CmRef&) = delete;
  CmRef& operator=(const CmRef&) = delete;

  ~CmRef() {
    if (object_) object_->release();
  }

  // Lends the object; the holder keeps its reference.
  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }

  // Hands the reference to the caller, who releases it; the holder is left null.
  T* detach() {
    T* object = object_;
    object_ = nullptr;
    return object;
  }
  // Releases the reference now; the holder is left null.
  void reset() { adoptInPlace(nullptr); }

 private:
  explicit CmRef(T* object) : object_(object) {}
  void adoptInPlace(T* object) {
    T* old = object_;
    object_ = object;
    if (old) old->release();  // last, so a release that reaches back sees the new state
  }

  T* object_ = nullptr;
};
