// Started by the DirectMusic tests: makes the DirectMusic device through COM as a program does
// and answers 100 x its output sockets + its input sockets as the exit code (255: none made).
#include <windows.h>

#include <cstdio>

#include "framework/devices/DirectMusicDevice.h"

int main() {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(PDirectMusicDevice::createDirectMusic())) return 255;
  PDirectMusicDevice* device = PDirectMusicDevice::make();
  const int code = 100 * device->countInputs() + device->countOutputs();
  for (int32_t i = 0; i < device->countOutputs(); ++i) std::printf("in: %s\n", device->getOutput(i)->getName().text());
  for (int32_t i = 0; i < device->countInputs(); ++i) std::printf("out: %s\n", device->getInput(i)->getName().text());
  device->release();
  if (SUCCEEDED(com)) CoUninitialize();
  return code;
}
