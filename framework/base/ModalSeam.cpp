/*
 * Routes alerts, modal dialogs, help, file selection and pop-up menus through one replaceable
 * object, and looks up translated texts. instance() yields the installed seam or a fallback, whose
 * default methods call function pointers that other layers set, or the system directly. The hooks
 * are process-wide atomics, while the file request in progress is kept per thread. selectFiles()
 * publishes its request there, so that runSystemSelector(), reached through the default
 * chooseFile() or chooseFolder(), can answer it whole.
 */
#include "framework/base/ModalSeam.h"

#include <windows.h>

#include <atomic>
#include <cctype>
#include <cstring>

#include "framework/base/Text.h"

namespace {
// FModalSeam's destructor is protected, so a static object needs a derived class, even an empty
// one.
class FallbackSeam : public FModalSeam {};
FallbackSeam gFallback;
std::atomic<FModalSeam*> gSeam{nullptr};
std::atomic<FTranslator> gTranslator{nullptr};
std::atomic<FModalSeam::SystemSelector> gSystemSelector{nullptr};
std::atomic<FModalSeam::HelpShower> gHelpShower{nullptr};

// The request of the default selectFiles while it asks chooseFile or chooseFolder: when those
// are not overridden, the system selector answers the whole request (several paths, types).
struct PendingRequest {
  FFileSelectorRequest* request = nullptr;
  bool answered = false;
};
thread_local PendingRequest* tPending = nullptr;
std::atomic<FModalSeam::ModalRunner> gModalRunner{nullptr};
std::atomic<FModalSeam::AlertRunner> gAlertRunner{nullptr};

// The system box closest to the buttons: OK, OK/Cancel or Yes/No/Cancel, answered by position.
// (The box's flags and answers as numbers: the portable build's stand-in header lacks them.)
int systemAlert(const char* message, const char* button2, const char* button3) {
  constexpr uint32_t kOkOnly = 0, kOkCancel = 1, kYesNoCancel = 3, kExclamation = 0x30;
  constexpr int kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7;
  // Yes/No/Cancel map by position: Yes gives 1, No 2 and Cancel 3. With OK/Cancel, Cancel gives 2.
  // The caller's button labels are not shown.
  const int buttons = button3 ? 3 : button2 ? 2 : 1;
  const uint32_t style = buttons == 3 ? kYesNoCancel : buttons == 2 ? kOkCancel : kOkOnly;
  const int answer = MessageBoxA(nullptr, message ? message : "", "", style | kExclamation);
  if (answer == kIdOk || answer == kIdYes) return 1;
  if (answer == kIdNo) return 2;
  if (answer == kIdCancel) return buttons == 1 ? 0 : buttons;
  return 0;
}
}  // namespace

int FModalSeam::askAlert(const char* message, const char* button1, const char* button2,
                         const char* button3, bool* checked) {
  // Loaded once into a local, so the pointer tested is the one called even if another thread
  // replaces the runner in between.
  AlertRunner runner = gAlertRunner.load();
  if (runner) return runner(message, button1, button2, button3, checked);
  // The system box has no check box, so the state is reported as unchecked.
  if (checked) *checked = false;
  return systemAlert(message, button2, button3);
}
void FModalSeam::setAlertRunner(AlertRunner runner) { gAlertRunner.store(runner); }

int showAlert(const char* message, const char* button1, const char* button2, const char* button3,
              bool* checked) {
  return FModalSeam::instance().askAlert(message, button1, button2, button3, checked);
}
int askAlert(const char* message, const char* button1, const char* button2, const char* button3,
             bool* checked) {
  return FModalSeam::instance().askAlert(message, button1, button2, button3, checked);
}

int FModalSeam::alert(const char* text, const char* caption, uint32_t style) {
  return MessageBoxA(nullptr, text, caption, style);
}
int FModalSeam::runModal(CmObject* dialog) {
  ModalRunner runner = gModalRunner.load();
  return runner ? runner(dialog) : kCancel;
}
void FModalSeam::setModalRunner(ModalRunner runner) { gModalRunner.store(runner); }
FModalSeam::ModalRunner FModalSeam::getModalRunner() { return gModalRunner.load(); }
bool FModalSeam::showHelp(const char* topic) {
  HelpShower shower = gHelpShower.load();
  return shower && shower(topic);
}
bool FModalSeam::chooseFile(bool saving, const char* filter, CmTextBase& path) {
  return runSystemSelector(saving ? FFileSelectorRequest::kSave : FFileSelectorRequest::kOpen,
                           filter, path);
}
bool FModalSeam::chooseFolder(bool existing, const char* title, CmTextBase& path) {
  return runSystemSelector(
      existing ? FFileSelectorRequest::kExistingFolder : FFileSelectorRequest::kFolder, title,
      path);
}

void FModalSeam::setSystemSelector(SystemSelector selector) { gSystemSelector.store(selector); }
void FModalSeam::setHelpShower(HelpShower shower) { gHelpShower.store(shower); }

// Answers the request selectFiles() left for this thread or, when called directly, one built from
// kind and text. Without a selector it returns before touching the pending request, so
// selectFiles() sees an unanswered, unconfirmed choice.
bool FModalSeam::runSystemSelector(int32_t kind, const char* text, CmTextBase& path) {
  SystemSelector selector = gSystemSelector.load();
  if (!selector) return false;
  PendingRequest* pending = tPending;
  tPending = nullptr;  // a nested selector builds its own request
  FFileSelectorRequest own;
  FFileSelectorRequest& request = pending ? *pending->request : own;
  if (!pending) {
    bool folder = kind == FFileSelectorRequest::kExistingFolder ||
                  kind == FFileSelectorRequest::kFolder;
    request.kind = kind;
    // text is the title for folders and the filter for files. The request keeps only pointers,
    // which must stay valid while the selector runs.
    request.title = folder && text ? text : "";
    request.filter = !folder && text ? text : "";
    request.initialPath = path.text();
  }
  // Drops paths left from earlier use, so that the test below counts only what this selector call
  // chose.
  request.chosen.clear();
  bool confirmed = selector(request) && !request.chosen.empty();
  // Set on cancel too: it tells selectFiles() that the selector has dealt with the request, not
  // that a path was chosen.
  if (pending) pending->answered = true;
  if (confirmed) path.assign(request.chosen.front().c_str());
  return confirmed;
}

bool FModalSeam::selectFiles(FFileSelectorRequest& request) {
  PendingRequest pending{&request};
  PendingRequest* outer = tPending;
  // An overridden chooseFile() or chooseFolder() that never reaches runSystemSelector() leaves
  // answered false, and its single path is then added to the request below.
  tPending = &pending;
  CmText path(request.initialPath);
  bool folder = request.kind == FFileSelectorRequest::kExistingFolder ||
                request.kind == FFileSelectorRequest::kFolder;
  bool confirmed =
      folder ? chooseFolder(request.kind == FFileSelectorRequest::kExistingFolder, request.title,
                            path)
             : chooseFile(request.kind == FFileSelectorRequest::kSave, request.filter, path);
  // Restores the enclosing request, if any, because selectFiles() can run nested on one thread; it
  // also drops the pointer to the local pending before that goes out of scope.
  tPending = outer;
  // Adding path here would list the first chosen file twice, since runSystemSelector() copied it
  // from request.chosen.
  if (pending.answered) return confirmed;  // the system selector filled the request
  if (!confirmed || path.isEmpty()) return false;
  request.chosen.emplace_back(path.text());
  return true;
}

int FModalSeam::trackPopupMenu(void* menu, int x, int y, uint32_t flags, void* owner) {
  // TPM_RETURNCMD makes the call return the chosen command id; without it the result would only
  // tell success or failure.
  return int(TrackPopupMenu(static_cast<HMENU>(menu), flags | TPM_RETURNCMD, x, y, 0,
                            static_cast<HWND>(owner), nullptr));
}

FModalSeam& FModalSeam::instance() {
  FModalSeam* seam = gSeam.load();
  return seam ? *seam : gFallback;
}
// Only the pointer is kept, so the seam must outlive its installation.
void FModalSeam::install(FModalSeam* seam) { gSeam.store(seam); }

const char* translateText(const char* text) {
  FTranslator translator = gTranslator.load();
  const char* translated = translator ? translator(text) : nullptr;
  return translated ? translated : text;
}
void setTranslator(FTranslator translator) { gTranslator.store(translator); }

namespace {

// The next conversion of a printf format as the arguments it takes: its '*'s, length modifier
// and type (at most 15 characters); false at the end of the format. No allocation: crash
// boxes translate their formats too.
bool nextConversion(const char*& p, char (&out)[16]) {
  size_t n = 0;
  auto put = [&](char c) {
    // Keeps the last slot for the terminating NUL, hence 15 characters at most.
    if (n + 1 < sizeof out) out[n++] = c;
    else out[0] = '!';  // too long to compare: never equal to a real one
  };
  for (; *p; ++p) {
    if (*p != '%') continue;
    ++p;
    // "%%" prints a percent sign and takes no argument.
    if (*p == '%') continue;
    while (*p && std::strchr("-+ #0'", *p)) ++p;
    while (*p && (std::isdigit(static_cast<unsigned char>(*p)) || *p == '*' || *p == '.' ||
                  *p == '$')) {
      // Flags, digits and dots take no argument and may differ between languages: "%5d" and
      // "%-08d" both give "d". A '*' takes an int, so "%*.2f" gives "*f".
      if (*p == '*' || *p == '$') put(*p);
      ++p;
    }
    while (*p && std::strchr("hlLqjztI0123456789", *p)) put(*p++);
    // A format that ends right after its '%' gives "!", which sameConversions() rejects.
    put(*p ? *p++ : '!');
    out[n] = 0;
    return true;
  }
  return false;
}

bool sameConversions(const char* a, const char* b) {
  for (;;) {
    char x[16], y[16];
    const bool more = nextConversion(a, x);
    // Both formats must run out together. "%s: %d" against "%d: %s" already fails at the first
    // pair, "s" and "d".
    if (more != nextConversion(b, y)) return false;
    if (!more) return true;
    if (std::strcmp(x, y) != 0 || x[0] == '!') return false;
  }
}

}  // namespace

const char* translateFormatText(const char* format) {
  if (!format) return nullptr;
  const char* translated = translateText(format);
  // translateText() returns its argument itself when it has no translation, so equal pointers need
  // no comparison.
  if (translated == format) return format;
  // A translation with other conversions would make printf read its arguments with the wrong types
  // or number, so the original format is used instead.
  return sameConversions(translated, format) ? translated : format;
}
