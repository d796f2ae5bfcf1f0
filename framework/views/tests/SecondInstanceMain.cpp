// The second program instance of the hand-over test: its command line goes to the first
// instance; it ends with 0 when it made no frame and quits.
#include <windows.h>

#include <cstring>

#include "framework/views/Controller.h"

int main(int argc, char** argv) {
  UController::setApplicationName("RxViewsTests");
  UController::setCommandLine(argc > 1 ? argv[1] : "");
  UController controller(UController::kSingleFrame);
  return controller.getFrameWindow() == nullptr && controller.isQuitting() ? 0 : 1;
}
