// Timing figures (not a test): laying out a 10 KB text at 300 pixels through the shared
// measuring port, re-arranging a row of 1,000 views after a resize, and switching one value
// bound to 100 controls off and on. Prints milliseconds per run.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "framework/base/Dependencies.h"
#include "framework/controls/Control.h"
#include "framework/controls/RowColumn.h"
#include "framework/controls/TextMeasure.h"
#include "framework/views/values/ValueKinds.h"
#include "framework/base/tests/TimingClock.h"

namespace {

double now() { return timingSeconds() * 1e3; }

template <typename Run>
void time(const char* what, int rounds, Run run) {
  run();  // warm-up
  const double start = now();
  for (int i = 0; i < rounds; ++i) run();
  std::printf("%-52s %10.4f ms\n", what, (now() - start) / rounds);
}
}  // namespace

int main() {
  FDependencies::instance();  // the dependants registry, as the application installs it
  std::string text;
  const char* words[] = {"kick ", "snare ", "hi-hat ", "ride\t", "crash\r\n", "tom "};
  for (int i = 0; text.size() < 10240; ++i) text += words[i % 6];
  UFont font(1, 12, 0, 0, 1.0f);
  time("layout of a 10 KB text at 300 px", 20, [&] {
    UTextLayout layout(text.c_str(), URect(0, 0, 300, 10), font);
    (void)layout.getHeight();
  });

  // A flowing row: a narrower width moves the views into further lines.
  auto* row = new URowColumn(URect(0, 0, 8000, 600), URowColumnLayout::kWordWrap);
  row->getLayout().suspended = true;
  for (int i = 0; i < 1000; ++i) row->addSubView(new UView(URect(0, 0, 16, 20), "cell"));
  row->getLayout().suspended = false;
  row->relayout();
  bool wide = false;
  time("row of 1,000 views re-arranged after a resize", 50, [&] {
    wide = !wide;
    row->setFrameRect(URect(0, 0, wide ? 4000 : 8000, 600), false);
  });
  row->release();

  auto* value = new UIntValue(0, 100);
  value->setImmediate(true);
  std::vector<UControl*> controls;
  for (int i = 0; i < 100; ++i) controls.push_back(new UControl(URect(0, 0, 10, 10), "c", value));
  time("one value bound to 100 controls switched off and on", 2000, [&] {
    value->setEnabled(false);
    value->setEnabled(true);
  });
  value->setEnabled(false);
  std::printf("(a bound control %s)\n", controls[99]->isEnabled() ? "missed the change" : "followed");
  for (UControl* control : controls) control->release();
  value->release();
  return 0;
}
