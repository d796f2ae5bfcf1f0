// window-pilot: drives a running program's windows from outside, one step after another.
#include <windows.h>

#include <iostream>
#include <string>
#include <vector>

#include "tools/CommandWords.h"
#include "tools/kzohost/KzoHost.h"
#include "tools/window-pilot/WindowPilot.h"

namespace {

const char* const kUsage =
    "usage: window-pilot STEP...\n"
    "Runs the steps in order. The first window found names the program: later steps look at\n"
    "its windows only.\n"
    "  window CLASS TITLE SECONDS  wait for a visible window, top-level or inside one, of that\n"
    "                              class (\"*\": any) whose title starts with TITLE (\"*\": any)\n"
    "  shot FILE.png               once the program waits for input, the screen area of its\n"
    "                              visible windows as a PNG\n"
    "  move CLASS TITLE X Y        move the top-level window holding such a window (as found by\n"
    "                              \"window\") so that its top-left corner is at X,Y on the screen\n"
    "  menu ITEM SECONDS           pick an item of the first menu of the program's menu bar with\n"
    "                              the keyboard (Alt, Down, Enter); ITEM counts selectable items\n"
    "                              from 0, negative from the end (-1: the last)\n"
    "  press TEXT SECONDS          wait for a push button with that text and click it\n"
    "  click CLASS TITLE X Y MS    a left click by the system's input at the client point X,Y of\n"
    "                              such a window, held MS milliseconds; prints the time it went\n"
    "                              down in microseconds of the performance counter\n"
    "  pause MS                    wait MS milliseconds\n"
    "  list                        print the program's visible windows and push buttons\n"
    "Exit codes: 0 every step done, 1 usage, 2 a step failed (the program's windows are listed).\n";

// Each step takes its own arguments from the word list with word() and number(), so the step's
// name decides how many words belong to it and the next turn of run() starts right after them.
class Pilot : CommandReader {
 public:
  explicit Pilot(std::vector<std::string> words) : CommandReader(std::move(words)) {}

  // Steps are carried out as they are read, not checked beforehand: in "pause 100 bogus" the pause
  // takes place before the usage text and exit code 1.
  int run() {
    std::string step;
    while (word(step)) {
      std::string failure;
      if (!runStep(step, failure)) {
        if (failure.empty()) {
          std::cerr << kUsage;
          return 1;
        }
        std::cerr << "window-pilot: " << step << ": " << failure << "\n"
                  << window_pilot::describeWindows(process_);
        return 2;
      }
    }
    return 0;
  }

 private:
  // False with an empty failure for a malformed step.
  bool runStep(const std::string& step, std::string& failure) {
    std::string text, className;
    double seconds = 0, item = 0;
    if (step == "window") {
      if (!word(className) || !word(text) || !number(seconds)) return false;
      // The lambda reads process_ on every poll; it is 0 until a first window has been found.
      return waitFor(seconds, "window " + className + " \"" + text + "\"", failure,
                     [&] { return window_pilot::findWindow(process_, className, text); });
    }
    if (step == "shot") {
      if (!word(text)) return false;
      return shoot(text, failure);
    }
    if (step == "move") {
      double x = 0, y = 0;
      if (!word(className) || !word(text) || !number(x) || !number(y)) return false;
      // Looks once and does not wait, unlike the window step, so a window that may still be
      // opening needs a window step before this one. A window found here does not set process_
      // either.
      HWND window = window_pilot::findWindow(process_, className, text);
      if (!window) {
        failure = "no window " + className + " \"" + text + "\"";
        return false;
      }
      if (!window_pilot::moveWindow(window, int(x), int(y), 5000, failure)) return false;
      std::cout << "window-pilot: window " << className << " \"" << text << "\" moved to " << int(x) << ","
                << int(y) << "\n";
      return true;
    }
    if (step == "menu") {
      if (!number(item) || !number(seconds)) return false;
      return pickMenu(int(item), seconds, failure);
    }
    if (step == "press") {
      if (!word(text) || !number(seconds)) return false;
      HWND button = nullptr;
      // waitFor reports only success or failure, so the lambda also keeps the handle it found in
      // button.
      if (!waitFor(seconds, "button \"" + text + "\"", failure, [&] {
            return button = window_pilot::findButton(process_, text);
          }))
        return false;
      if (window_pilot::pressButton(button)) return true;
      failure = "the button could not be clicked";
      return false;
    }
    if (step == "click") {
      double x = 0, y = 0, hold = 0;
      if (!word(className) || !word(text) || !number(x) || !number(y) || !number(hold)) return false;
      HWND window = window_pilot::findWindow(process_, className, text);
      if (!window) {
        failure = "no window " + className + " \"" + text + "\"";
        return false;
      }
      // X,Y are relative to the window's client area, while clickAt takes a screen point;
      // ClientToScreen converts the point in place.
      POINT at{int(x), int(y)};
      ClientToScreen(window, &at);
      const int64_t downAt = window_pilot::clickAt(at, DWORD(hold));
      // A negative time is clickAt's sign that no click was made.
      if (downAt < 0) {
        failure = "the system refused the input";
        return false;
      }
      std::cout << "window-pilot: click " << downAt << "\n";
      return true;
    }
    if (step == "pause") {
      // The variable is called seconds but holds milliseconds here: "pause 250" sleeps a quarter
      // of a second.
      if (!number(seconds)) return false;
      Sleep(DWORD(seconds));
      return true;
    }
    if (step == "list") {
      std::cout << window_pilot::describeWindows(process_);
      return true;
    }
    return false;
  }

  // Polls find about every 50 ms. It looks before it checks the time, so a limit of 0 seconds
  // still gets one look.
  template <class Find>
  bool waitFor(double seconds, const std::string& what, std::string& failure, Find find) {
    const DWORD start = GetTickCount();
    const DWORD limit = DWORD(seconds * 1000.0);
    for (;;) {
      if (HWND found = find()) {
        // Only the first hit sets the process; later finds leave it alone, so one run never
        // changes from one program to another.
        if (!process_) GetWindowThreadProcessId(found, &process_);
        std::cout << "window-pilot: " << what << " after " << double(GetTickCount() - start) / 1000.0
                  << " s\n";
        return true;
      }
      // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to
      // 0x00000100 it gives 512 ms.
      if (GetTickCount() - start > limit) {
        failure = what + " not there within " + std::to_string(int(seconds)) + " s";
        return false;
      }
      Sleep(50);
    }
  }

  bool shoot(const std::string& path, std::string& failure) {
    // Only the steps that go through waitFor, window and press, set process_, so one of them must
    // have succeeded before a shot.
    if (!process_) {
      failure = "no program yet (find one of its windows first)";
      return false;
    }
    // Drawn and flushed to the screen: the program waits for input, a little later.
    if (HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, process_)) {
      // The result is not needed: if the program stays busy for 5 seconds the shot is taken
      // anyway. The call waits only for a program's first idle moment and returns at once later
      // on, so after other steps it is the fixed pause below that gives the drawing time to
      // appear.
      WaitForInputIdle(process, 5000);
      CloseHandle(process);
    }
    Sleep(500);
    RECT area;
    std::vector<unsigned char> rgba;
    if (!window_pilot::windowsArea(process_, area) || !window_pilot::grabScreen(area, rgba)) {
      failure = "the program's windows could not be read from the screen";
      return false;
    }
    // The right and bottom edges of a RECT lie just outside it, so the plain difference is the
    // size: 60 to 420 is 360 pixels.
    const int width = area.right - area.left, height = area.bottom - area.top;
    if (!writePngFile(path, rgba, width, height)) {
      failure = "cannot write " + path;
      return false;
    }
    std::cout << "window-pilot: " << path << " (" << width << "x" << height << ")\n";
    return true;
  }

  // Uses the first visible top-level window that has a menu. With no program chosen yet, bar stays
  // null and the step fails with the same message as for a program without a menu bar.
  bool pickMenu(int item, double seconds, std::string& failure) {
    HWND bar = nullptr;
    if (process_)
      for (const window_pilot::WindowInfo& info : window_pilot::visibleTopWindows(process_))
        if (info.className != "#32768" && GetMenu(info.handle)) {
          // "#32768" is the system's class for open popup menus; leaving it out above keeps such a
          // popup from being taken for the window with the bar.
          bar = info.handle;
          break;
        }
    if (!bar) {
      failure = "no window of the program has a menu bar";
      return false;
    }
    if (!window_pilot::pickMenuItem(bar, item, DWORD(seconds * 1000.0), failure)) return false;
    std::cout << "window-pilot: menu item " << item << " picked\n";
    return true;
  }

  // The program's process id, 0 until waitFor finds a first window; every later lookup is limited
  // to it.
  DWORD process_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  if (words.empty() || words[0] == "--help" || words[0] == "-h") {
    std::cout << kUsage;
    // Help that was asked for is a success, while a call without steps is a usage error. Both
    // print to standard output; a malformed step prints to standard error.
    return words.empty() ? 1 : 0;
  }
  return Pilot(std::move(words)).run();
}
