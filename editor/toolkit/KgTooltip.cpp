#include "editor/toolkit/KgTooltip.h"

#include "plugin/PluginEntry.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {
// Running timers in start order; touched only on the GUI thread.
std::vector<KgGuiTimer*>& runningTimers() {
  static std::vector<KgGuiTimer*> timers;
  return timers;
}

HINSTANCE libraryInstance() {
  void* handle = getPluginModuleHandle();
  return handle ? static_cast<HINSTANCE>(handle) : GetModuleHandleA(nullptr);
}
}  // namespace

KgGuiTimer::KgGuiTimer(int32_t fireTime, KgBaseObject* listener) : fireTime_(fireTime), listener_(listener) {}

KgGuiTimer::~KgGuiTimer() { stop(); }

bool KgGuiTimer::start() {
  if (id_ == 0) {
    id_ = SetTimer(nullptr, 0, static_cast<UINT>(fireTime_), timerProc);
    if (id_ != 0) runningTimers().push_back(this);
  }
  return id_ != 0;
}

bool KgGuiTimer::stop() {
  if (id_ == 0) return false;
  KillTimer(nullptr, id_);
  auto& timers = runningTimers();
  auto it = std::find(timers.begin(), timers.end(), this);
  if (it != timers.end()) timers.erase(it);
  id_ = 0;
  return true;
}

bool KgGuiTimer::setFireTime(int32_t ms) {
  if (ms == fireTime_) return false;
  const bool wasRunning = stop();
  fireTime_ = ms;
  return wasRunning ? start() : true;
}

void KgGuiTimer::stopAll() {
  while (!runningTimers().empty()) runningTimers().front()->stop();
}

void CALLBACK KgGuiTimer::timerProc(HWND, UINT, UINT_PTR id, DWORD) {
  for (KgGuiTimer* timer : runningTimers()) {
    if (timer->id_ != id) continue;
    if (timer->listener_) timer->listener_->notify(timer, kMsgTimerFired);
    return;
  }
}

KgTooltipSupport::KgTooltipSupport(HWND frameWindow, int32_t delay) : timer_(new KgGuiTimer(delay, this)) {
  if (frameWindow) attach(frameWindow);
}

KgTooltipSupport::~KgTooltipSupport() {
  detach();
  timer_->release();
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
  current_ = nullptr;
  frame_ = nullptr;
  // Windows may have taken it already with its owner.
  if (tooltip_ && IsWindow(tooltip_)) {
    SendMessageA(tooltip_, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&tool_));  // unhooks the frame
    DestroyWindow(tooltip_);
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
  if (tooltip_) SendMessageA(tooltip_, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool_));
}

int KgTooltipSupport::notify(KgBaseObject*, const char* message) {
  if (message != kMsgTimerFired) return 0;
  show();
  timer_->stop();
  return 1;
}

void KgTooltipSupport::show() {
  if (!current_ || !current_->isMouseEnabled() || !tooltip_) return;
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
}
