// The process's first window call registers the system's own window classes, once. Under Wine
// a thread whose first window call meets another thread's first class registration inside
// LoadLibrary (loader lock held: a library that imports the common controls) can deadlock
// there. A program makes its first window call on its main thread before it starts a thread
// that touches windows.
#pragma once

#include <windows.h>

namespace window_threads {

// On the main thread, before the first thread that touches windows starts.
inline void makeFirstWindowCall() { GetDesktopWindow(); }

}  // namespace window_threads
