#include "editor/toolkit/KgTooltip.h"

#include "plugin/ThreadKeeper.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr UINT_PTR kTimerId = 1;
// How often a tooltip shown looks whether the pointer is still over its frame.
constexpr int32_t kWatchMs = 200;

// Running timers, for stopAll; freed at the library's free (freeAtUnload).
struct RunningTimers {
  SlimLock lock;
  std::vector<KgGuiTimer*> timers;
};
LibraryObject<RunningTimers> runningTimers;

const char* timerClassName() {
  static char name[48];
  static const bool made = std::snprintf(name, sizeof(name), "KgTimer%p", static_cast<void*>(libraryInstance())) > 0;
  (void)made;
  return name;
}

// The pointer is over the frame's window (or a window in it) and no menu, move or other
// window's capture holds it.
bool pointerOverFrame(HWND frame) {
  POINT p;
  if (!frame || !GetCursorPos(&p)) return false;
  HWND under = WindowFromPoint(p);
  if (under != frame && !IsChild(frame, under)) return false;
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(frame, nullptr), &info)) return true;
  if (info.flags & (GUI_INMENUMODE | GUI_POPUPMENUMODE | GUI_INMOVESIZE)) return false;
  return !info.hwndCapture || info.hwndCapture == frame;
}

}  // namespace

KgGuiTimer::KgGuiTimer(int32_t fireTime, KgBaseObject* listener, std::shared_ptr<SystemEntries> entries)
    : fireTime_(fireTime), listener_(listener), entry_(std::make_unique<WindowEntry>()) {
  entry_->entries = std::move(entries);
  entry_->target = this;
}

KgGuiTimer::~KgGuiTimer() {
  stop();
  if (!window_) return;
  WindowEntry* entry = entry_.release();
  entry->target = nullptr;
  const bool fenced = entry->entries && entry->entries->finishing();
  ThreadKeeper::instance().endWindow(window_, timerClassName(), fenced, [entry] { delete entry; });
}

bool KgGuiTimer::start() {
  if (running_) return true;
  if (!window_) {
    if (!ThreadKeeper::instance().useClass(timerClassName(), &KgGuiTimer::windowProc)) return false;
    window_ = CreateWindowExA(0, timerClassName(), "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, libraryInstance(), nullptr);
    if (!window_) {
      ThreadKeeper::instance().releaseClass(timerClassName());
      return false;
    }
    SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(entry_.get()));
  }
  if (!SetTimer(window_, kTimerId, static_cast<UINT>(fireTime_), nullptr)) return false;
  running_ = true;
  RunningTimers& running = runningTimers.get();
  const std::lock_guard<SlimLock> guard(running.lock);
  running.timers.push_back(this);
  return true;
}

bool KgGuiTimer::stop() {
  if (!running_) return false;
  KillTimer(window_, kTimerId);  // any thread of the process
  running_ = false;
  RunningTimers& running = runningTimers.get();
  const std::lock_guard<SlimLock> guard(running.lock);
  auto it = std::find(running.timers.begin(), running.timers.end(), this);
  if (it != running.timers.end()) running.timers.erase(it);
  return true;
}

bool KgGuiTimer::setFireTime(int32_t ms) {
  if (ms == fireTime_) return false;
  const bool wasRunning = stop();
  fireTime_ = ms;
  return wasRunning ? start() : true;
}

void KgGuiTimer::stopAll() {
  RunningTimers* made = runningTimers.made();
  if (!made) return;
  RunningTimers& running = *made;
  const std::lock_guard<SlimLock> guard(running.lock);
  for (KgGuiTimer* timer : running.timers) {
    KillTimer(timer->window_, kTimerId);
    SetWindowLongPtrA(timer->window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DefWindowProcA));
    timer->running_ = false;
  }
  running.timers.clear();
}

void KgGuiTimer::freeAtUnload() { runningTimers.free(); }

LRESULT CALLBACK KgGuiTimer::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_TIMER || wParam != kTimerId) return DefWindowProcA(window, message, wParam, lParam);
  auto* entry = reinterpret_cast<WindowEntry*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (!entry) return 0;
  const SystemEntries::Scope in(entry->entries);
  auto* timer = static_cast<KgGuiTimer*>(entry->target);
  if (in && timer && timer->running_ && timer->listener_) timer->listener_->notify(timer, kMsgTimerFired);
  return 0;
}

KgTooltipSupport::KgTooltipSupport(HWND frameWindow, int32_t delay, std::shared_ptr<SystemEntries> entries)
    : timer_(new KgGuiTimer(delay, this, entries)), watch_(new KgGuiTimer(kWatchMs, this, entries)),
      entries_(std::move(entries)) {
  if (frameWindow) attach(frameWindow);
}

KgTooltipSupport::~KgTooltipSupport() {
  detach();
  timer_->release();
  watch_->release();
}

void KgTooltipSupport::attach(HWND frameWindow) {
  detach();
  INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
  InitCommonControlsEx(&init);
  tooltip_ = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, frameWindow, nullptr,
                             libraryInstance(), nullptr);
  if (tooltip_) SetWindowPos(tooltip_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  tool_ = TTTOOLINFOA{};
  tool_.cbSize = TTTOOLINFOA_V1_SIZE;
  tool_.uFlags = TTF_SUBCLASS;
  tool_.hwnd = frameWindow;
  tool_.uId = 0;
  tool_.rect = RECT{0, 0, 20, 20};
  tool_.hinst = libraryInstance();
  tool_.lpszText = const_cast<char*>("Test");
  if (tooltip_) SendMessageA(tooltip_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool_));
}

void KgTooltipSupport::detach() {
  timer_->stop();
  watch_->stop();
  current_ = nullptr;
  frame_ = nullptr;
  // Windows may have taken it already with its owner. Another thread's is asked to close at
  // its next message (no message is sent to it: that thread may run none now); its frame
  // window is asked first, so that the tooltip's end finds the hook of it gone.
  if (tooltip_ && IsWindow(tooltip_)) {
    if (onWindowThread(tooltip_))
      SendMessageA(tooltip_, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&tool_));  // unhooks the frame
    ThreadKeeper::instance().endWindow(tooltip_, std::string(), entries_ && entries_->finishing(), nullptr, false);
  }
  tooltip_ = nullptr;
}

void KgTooltipSupport::mouseEnteredView(KgView* view, KgFrame* frame) {
  current_ = view;
  frame_ = frame;
  timer_->start();
}

void KgTooltipSupport::mouseExitedView(KgView*, KgFrame*) {
  timer_->stop();
  current_ = nullptr;
  hide();
}

int KgTooltipSupport::notify(KgBaseObject* sender, const char* message) {
  if (message != kMsgTimerFired) return 0;
  if (sender == watch_) {
    // Gone without a word to the frame (a menu or modal loop holds the pointer).
    if (!pointerOverFrame(tool_.hwnd)) hide();
    return 1;
  }
  show();
  timer_->stop();
  return 1;
}

void KgTooltipSupport::hide() {
  watch_->stop();
  // Another thread's (a close there, a view removed there) is not waited for: that thread may
  // run no messages now, and detach ends the window.
  if (tooltip_ && onWindowThread(tooltip_))
    SendMessageA(tooltip_, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool_));
}

void KgTooltipSupport::show() {
  if (!current_ || !current_->isMouseEnabled() || !tooltip_) return;
  // The pointer went meanwhile (a leave not told yet, a modal loop): nothing is shown.
  if (!pointerOverFrame(tool_.hwnd)) return;
  ViewRect r;
  current_->visibleSize(r);
  ViewPoint q(0, 0);
  current_->toFrame(q);
  int32_t x = 0, y = 0;
  if (frame_) frame_->position(x, y);
  r.offset(q.x + x, q.y + y);
  int32_t size = 0;
  if (!current_->attributeSize(kAttrTooltip, size)) return;
  std::unique_ptr<char[]> text(new char[size + 1]());
  int32_t got = 0;
  if (!current_->attribute(kAttrTooltip, size, text.get(), got)) return;
  text[size] = 0;
  tool_.rect = RECT{r.left, r.top, r.right, r.bottom};
  tool_.lpszText = text.get();
  SendMessageA(tooltip_, TTM_SETTOOLINFOA, 0, reinterpret_cast<LPARAM>(&tool_));
  SendMessageA(tooltip_, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool_));
  // The tooltip window keeps its own copy of the text.
  tool_.lpszText = nullptr;
  watch_->start();
}
