// A host whose helper library (DetachCloser) holds a Rhyvex instance when the host ends: it
// prints the tick count as it ends, so that its caller sees how long the end took.
//   DetachHost CLOSER.dll RHYVEX.dll
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  HMODULE closer = LoadLibraryA(argv[1]);
  if (!closer) return 3;
  using Open = bool (*)(const char*);
  auto open = reinterpret_cast<Open>(reinterpret_cast<void*>(GetProcAddress(closer, "openRhyvex")));
  if (!open || !open(argv[2])) return 4;
  std::printf("ending at %llu\n", static_cast<unsigned long long>(GetTickCount64()));
  std::fflush(stdout);
  return 0;  // the closer closes the instance in its detach
}
