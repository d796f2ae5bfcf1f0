// Sondrel: the standalone player. The program file's name names the plug-in it loads.
#include <windows.h>

#include "framework/base/CrashReporter.h"
#include "framework/views/Controller.h"
#include "player/SondrelApp.h"

int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, LPSTR commandLine, int /*show*/) {
  installCrashReporter();
  // The framework takes the instance from the module itself.
  UController::setCommandLine(commandLine);
  const int result = sondrelMain();
  uninstallCrashReporter();
  return result;
}
