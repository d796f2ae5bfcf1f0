// FLibrary: a shared library loaded at run time, with symbol lookup.
#pragma once

struct HINSTANCE__;

class FLibrary {
 public:
  static constexpr int kNameBufferSize = 2048;

  // appendExtension: ".dll" is added when the name does not end with it (case ignored). A name
  // that does not fit the buffer is not loaded.
  FLibrary(const char* name, bool appendExtension);
  FLibrary(const FLibrary&) = delete;
  FLibrary& operator=(const FLibrary&) = delete;

  bool isLoaded() const { return loaded_; }
  // Null when not loaded or not found.
  void* getSymbol(const char* name) const;
  // Frees the library once; later calls do nothing.
  void unload();

 private:
  bool loaded_ = false;
  HINSTANCE__* handle_ = nullptr;
};
