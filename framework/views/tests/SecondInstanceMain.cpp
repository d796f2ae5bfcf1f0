// The second program instance of the hand-over test: with the first instance's application name
// (RX_FIRST_INSTANCE) its command line goes to the first instance; it ends with 0 when it made
// no frame and quits.
#include <windows.h>

#include <cstring>

#include "framework/views/Controller.h"

int main(int argc, char** argv) {
  char name[MAX_PATH] = "RxViewsTests";
  GetEnvironmentVariableA("RX_FIRST_INSTANCE", name, sizeof name);
  UController::setApplicationName(name);
  UController::setCommandLine(argc > 1 ? argv[1] : "");
  UController controller(UController::kSingleFrame);
  return controller.getFrameWindow() == nullptr && controller.isQuitting() ? 0 : 1;
}
