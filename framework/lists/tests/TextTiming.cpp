// Timing figures of the text stream viewer and the text editor under Wine (not a test; run by
// hand): indexing a 50 MB stream (goal: under 2 s) and setting and reading 64 KB in the rich
// edit control (goal: under 0.5 s). Fails loudly when the rich edit control cannot be made.
#include <windows.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "framework/base/tests/TimingClock.h"
#include "framework/io/MemoryStream.h"
#include "framework/lists/Registration.h"
#include "framework/lists/TextEditor.h"
#include "framework/lists/TextStreamViewer.h"
#include "framework/views/Controller.h"
#include "framework/views/Scheme.h"
#include "framework/views/WindowKinds.h"

namespace text_timing {

double seconds() { return timingSeconds(); }

// The same size and seed give the same text, so runs can be compared. Lines of 0 to 119 characters
// end in one of four ways; after an empty line a CR and an LF can meet and read as one end.
std::string sampleText(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  const char* const ends[] = {"\r\n", "\n", "\r", "\n\r"};
  std::string text;
  // The last round starts below the size and adds at most 119 + 2 bytes, so the 128 spare bytes
  // avoid a reallocation.
  text.reserve(size + 128);
  while (text.size() < size) {
    const int length = int(random() % 120);
    for (int i = 0; i < length; ++i) text += char(random() % 8 == 0 ? ' ' : 'a' + random() % 26);
    text += ends[random() % 4];
  }
  // Cuts the overrun of the last round, possibly in the middle of a line or of a paired end.
  text.resize(size);
  return text;
}

int indexing() {
  const std::string text = sampleText(size_t(50) << 20, 50);
  auto* stream = new FMemoryStream;
  stream->write(text.data(), int64_t(text.size()));
  stream->rewind();
  double best = 1e9;
  int64_t lines = 0;
  for (int run = 0; run < 3; ++run) {
    // Each run gets a fresh index, made before the clock starts; the fastest of the three is
    // reported.
    UTextLineIndex index;
    const double start = seconds();
    index.build(stream);
    best = std::min(best, seconds() - start);
    lines = index.getLineCount();
  }
  stream->release();
  printf("index 50 MB stream: %.3f s for %lld lines (goal: under 2 s)\n", best, (long long)lines);
  // The goal is only printed, so a slow run does not fail.
  return 0;
}

int richEdit() {
  UController::setApplicationName("RxTextTiming");
  UController controller(UController::kSingleFrame);
  auto* scheme = new UScheme;
  UScheme::setCurrent(scheme);
  auto* panel = new UPanel(URect(100, 100, 700, 500), UWindow::kCaption, "timing");
  auto* editor = new UTextEditorView(URect(0, 0, 600, 400), static_cast<UTextEditorBuffer*>(nullptr), 0);
  panel->addSubView(editor);
  panel->open();
  int result = 0;
  // Without this check the figures of the plain multi-line control could pass for those of rich
  // edit.
  if (!editor->getNativeControl() || !editor->isRichEdit()) {
    fprintf(stderr, "the rich edit control could not be made\n");
    result = 1;
  } else {
    const std::string text = sampleText(64 * 1024, 64);
    double best = 1e9;
    int32_t length = 0;
    // Each run times setting and reading together, and the fastest of five counts. The length
    // comes from the last run and is printed, not compared with the 65,536 characters set.
    for (int run = 0; run < 5; ++run) {
      const double start = seconds();
      editor->setText(text.c_str());
      CmText back;
      editor->getText(back, true);
      best = std::min(best, seconds() - start);
      length = back.length();
    }
    printf("set and read 64 KB in rich edit: %.3f s, %d characters back (goal: under 0.5 s)\n", best,
           int(length));
  }
  panel->close();
  panel->release();
  // The scheme is released only after the panel is gone and it is no longer current; the failure
  // path comes through here too.
  UScheme::setCurrent(nullptr);
  scheme->release();
  return result;
}

}  // namespace text_timing

int main() {
  registerFrameworkLists();
  const int indexed = text_timing::indexing();
  const int edited = text_timing::richEdit();
  // Both parts have run by now, so a failure of one does not hide the figures of the other.
  return indexed || edited;
}
