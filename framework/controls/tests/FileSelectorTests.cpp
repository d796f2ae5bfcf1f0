// The system file selector, driven without a user: a thread timer finds the dialog inside its
// own modal loop, reads what it shows, types a name and presses a button.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <dlgs.h>
#include <shlobj.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/io/tests/TempSettingsFolders.h"
#include "framework/base/Arrays.h"
#include "framework/base/ModalSeam.h"
#include "framework/controls/FileSelector.h"
#include "framework/io/FileSystem.h"
#include "framework/io/FileType.h"
#include "framework/io/Defaults.h"
#include "framework/io/Message.h"
#include "framework/views/View.h"

namespace file_selector_tests {

// Called for each top-level window of the thread. TRUE carries on the enumeration; FALSE ends it
// at the first visible window of class "#32770", the class Windows gives its dialogs. The handle
// behind data is written only on a match, so the caller's null survives when nothing fits.
BOOL CALLBACK takeDialog(HWND window, LPARAM data) {
  // A longer class name is cut to 15 characters, which still cannot equal the 6 characters of
  // "#32770".
  char name[16] = {};
  GetClassNameA(window, name, sizeof name);
  if (!IsWindowVisible(window) || std::string(name) != "#32770") return TRUE;
  *reinterpret_cast<HWND*>(data) = window;
  return FALSE;
}

// Looks only at windows of the calling thread. That is enough because the timer procedures below
// run inside the dialog's own modal loop, on the thread that opened it. The answer is read from
// found, as EnumThreadWindows also returns FALSE when the callback stops early.
HWND findDialog() {
  HWND found = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), &takeDialog, LPARAM(&found));
  return found;
}

// Acts once on the next dialog of this thread; a dialog left open is cancelled after giveUp
// ticks of 50 ms (a loaded machine can take over 10 s to fill the folder browser).
class DialogDriver {
 public:
  // act runs once the dialog is up and filled, and ready (when given) says so.
  explicit DialogDriver(std::function<void(HWND)> act, std::function<bool(HWND)> ready = nullptr,
                        int giveUp = 1200)
      : act_(std::move(act)), ready_(std::move(ready)), giveUp_(giveUp) {
    // A timer procedure gets no user pointer, so tick reaches the driver through this static. Only
    // one DialogDriver may live at a time: a second would take over the ticks, and whichever is
    // destroyed first clears the pointer for both. Tests that need two put the first in its own
    // block.
    current_ = this;
    // Without a window the system picks the timer's id, which must be kept for KillTimer. Ticks
    // arrive only while the thread dispatches messages, which the modal dialog does.
    timer_ = SetTimer(nullptr, 0, 50, &tick);
  }
  // KillTimer does not take back a WM_TIMER already in the queue. Clearing current_ makes such a
  // late tick return without touching the destroyed driver.
  ~DialogDriver() {
    KillTimer(nullptr, timer_);
    current_ = nullptr;
  }
  bool acted = false;

 private:
  // Counts only ticks that find a dialog, so the time before it shows up is not held against the
  // limit. With the default giveUp of 1200, cancelling starts at tick 1201, about 60 seconds of
  // dialog time; with 800 it is about 40 seconds.
  static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
    DialogDriver* self = current_;
    HWND dialog = findDialog();
    if (!self || !dialog) return;
    ++self->ticks_;
    // The third tick, roughly 150 ms after the dialog is first seen, is the earliest to act, which
    // lets the dialog fill its controls. Once acted is set this branch is closed, so a dialog that
    // stays open in spite of act_ falls through to the limit below.
    if (!self->acted && self->ticks_ >= 3 && (!self->ready_ || self->ready_(dialog))) {
      // Set before the call: if act_ pumps messages, a nested tick must not act a second time.
      self->acted = true;
      self->act_(dialog);
    } else if (self->ticks_ > self->giveUp_) {
      // Posted, not sent, so the timer procedure returns before the dialog starts to close.
      PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    }
  }
  static DialogDriver* current_;
  std::function<void(HWND)> act_;
  std::function<bool(HWND)> ready_;
  int giveUp_;
  UINT_PTR timer_ = 0;
  int ticks_ = 0;
};
DialogDriver* DialogDriver::current_ = nullptr;

// Imitates the notification a clicked button sends to its dialog. Posting queues it behind the
// running timer procedure, so text set earlier in the same act is in place when the button is
// handled.
void press(HWND dialog, int button) {
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), LPARAM(GetDlgItem(dialog, button)));
}

// The name field is the edit control edt1 in some dialog styles and the combo box cmb13 in others,
// so the second is tried when the first is absent. The text is set at once, before a press posted
// afterwards is handled.
void typeName(HWND dialog, const std::string& name) {
  HWND field = GetDlgItem(dialog, edt1);
  if (!field) field = GetDlgItem(dialog, cmb13);
  SetWindowTextA(field, name.c_str());
}

// Gives the label of the selected tree item, such as "kits", not its path. It is empty while there
// is no tree, no selection or no answer to the query, so it can be polled as a readiness check
// while the browser is still filling. Only direct children of the browser are searched for the
// tree.
std::string selectedFolder(HWND browser) {
  HWND tree = FindWindowExA(browser, nullptr, WC_TREEVIEWA, nullptr);
  HTREEITEM selected = tree ? TreeView_GetSelection(tree) : nullptr;
  char text[MAX_PATH] = {};
  TVITEMA item{};
  item.mask = TVIF_TEXT;
  item.hItem = selected;
  item.pszText = text;
  item.cchTextMax = sizeof text;
  return selected && SendMessageA(tree, TVM_GETITEMA, 0, LPARAM(&item)) ? text : "";
}

struct Shown {
  std::string title, folder;
  std::vector<std::string> filters;
  // Stays -1 until a dialog is read; CB_GETCURSEL also gives -1 when no entry is selected.
  int selected = -1;
};

// Copies everything out while the dialog is open, since its controls are gone by the time the
// tests compare the values.
Shown readDialog(HWND dialog) {
  Shown shown;
  char text[MAX_PATH] = {};
  GetWindowTextA(dialog, text, sizeof text);
  shown.title = text;
  // The message answers with a length, or a negative value on failure; folder then stays empty
  // instead of taking the caption still held in text.
  if (SendMessageA(dialog, CDM_GETFOLDERPATH, sizeof text, LPARAM(text)) > 0) shown.folder = text;
  HWND types = GetDlgItem(dialog, cmb1);
  for (LRESULT i = 0, n = SendMessageA(types, CB_GETCOUNT, 0, 0); i < n; ++i) {
    // CB_GETLBTEXT takes no buffer size, so this must be larger than the longest filter entry the
    // tests produce.
    char entry[256] = {};
    SendMessageA(types, CB_GETLBTEXT, WPARAM(i), LPARAM(entry));
    shown.filters.push_back(entry);
  }
  shown.selected = int(SendMessageA(types, CB_GETCURSEL, 0, 0));
  return shown;
}

// A seam that answers no file questions itself (they reach the system dialogs) and answers the
// replace question as told.
class SystemDialogs : public ::testing::Test, public test_files::TempSettingsFolders {
 public:
  SystemDialogs() : TempSettingsFolders("rxsel") {
    installFileSelector();
    // Earlier tests of this program may leave messages (a quit among them) that would end the
    // dialogs' loops at once.
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
    // The folder has to exist first, as CreateFile makes no missing parent folders.
    CreateDirectoryA((user + "kits").c_str(), nullptr);
    for (const char* name : {"kits\\a.wav", "kits\\b.wav", "kits\\c.aif"}) touch(user + name);
    // wav and aif are members of the fixture, so the array must not own them. They are declared
    // before it and therefore outlive it. The order of adding fixes the type indexes used
    // throughout: 0 is Wave, 1 is AIFF.
    types.setOwnership(CmContainer::kNone);
    types.add(&wav);
    types.add(&aif);
  }
  // Leaves an empty file; one that exists is emptied. The dialogs only need the name to be there.
  static void touch(const std::string& path) {
    CloseHandle(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  }
  // Stands in for the message box: it keeps the text and style for the test to check and returns
  // the prepared answer at once, so no second dialog appears for the driver to find.
  int alert(const char* text, const char*, uint32_t style) override {
    questions.push_back(text);
    lastStyle = style;
    return replace;
  }
  // A null path gives an empty string, which lets a cancelled dialog be compared like any other
  // result. The path is only read; releasing it stays with the caller.
  static std::string pathOf(FPath* path) {
    CmText text;
    if (path) path->getFullPath(text);
    return text.text();
  }

  FFileType wav{"Wave", "WAVE", "wav", "wave"};
  FFileType aif{"AIFF", "AIFF", "aif", nullptr};
  CmArray types;
  std::vector<std::string> questions;
  uint32_t lastStyle = 0;
  // No is the default, so a test has to ask for a replacement explicitly.
  int replace = IDNO;
};

TEST_F(SystemDialogs, TheOpenDialogShowsTheTypesAnswersTheNameAndStartsInTheRememberedFolder) {
  FNFileSystem& files = FNFileSystem::instance();
  Shown shown;
  FNPath* chosen;
  {
    // The driver must exist before the dialog is opened, because openDialog does not return until
    // the dialog is closed. The block ends this driver before the next one is made.
    DialogDriver driver([&](HWND dialog) {
      shown = readDialog(dialog);
      typeName(dialog, user + "kits\\a.wav");
      press(dialog, IDOK);
    });
    chosen = files.openDialog("Load Kit", &types, 1, nullptr);
    EXPECT_TRUE(driver.acted);
  }
  // rfind with position 0 can match only at the start, so this is a prefix test: 0 means the
  // caption begins with the text.
  EXPECT_EQ(shown.title.rfind("Load Kit - [", 0), 0u) << "the folder in the caption";
  EXPECT_EQ(shown.title.back(), ']') << shown.title;
  // One entry for each type with its extensions, then one joining all of them, then one for any
  // file. With two types these are the entries 0 to 3.
  const std::vector<std::string> filters{"Wave (.wav,.wave)", "AIFF (.aif)",
                                         "All Types: (*.wav;*.wave;*.aif)", "Any Type (*.*)"};
  EXPECT_EQ(shown.filters, filters);
  EXPECT_EQ(shown.selected, 1) << "the type index";
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(pathOf(chosen), user + "kits\\a.wav");
  chosen->release();

  // No initial path: the folder remembered for ".aif" (type index 1); cancelled gives null.
  {
    // This driver types nothing, so the folder read here is the one the dialog chose to start in.
    // The first dialog was opened with the same type index and ended in kits.
    DialogDriver driver([&](HWND dialog) {
      shown = readDialog(dialog);
      press(dialog, IDCANCEL);
    });
    EXPECT_EQ(files.openDialog("", &types, 1, nullptr), nullptr);
    EXPECT_TRUE(driver.acted);
  }
  EXPECT_EQ(shown.title.rfind("Select - [", 0), 0u) << shown.title;
  // Compared without regard to case, as Windows treats file names, and without the trailing
  // backslash, which the dialog does not report.
  EXPECT_EQ(lstrcmpiA(shown.folder.c_str(), (user + "kits").c_str()), 0) << shown.folder;
}

TEST_F(SystemDialogs, SeveralFilesComeBackSortedWithTheirFolder) {
  FNFileSystem& files = FNFileSystem::instance();
  FNPath start((user + "kits\\").c_str(), FPath::kFolder);
  CmArray result;
  DialogDriver driver([&](HWND dialog) {
    // Quoted names separated by spaces are how the name field takes several files, here relative
    // to the start folder. They are typed in reverse order so that the sorting shows in the
    // result.
    typeName(dialog, "\"c.aif\" \"a.wav\"");
    press(dialog, IDOK);
  });
  ASSERT_EQ(files.openMultipleDialog("Load", &types, result, 0, &start), 2);
  EXPECT_EQ(pathOf(static_cast<FPath*>(result.at(0))), user + "kits\\a.wav");
  EXPECT_EQ(pathOf(static_cast<FPath*>(result.at(1))), user + "kits\\c.aif");
  result.removeAll();
}

TEST_F(SystemDialogs, TheSaveDialogAddsTheTypesExtensionAndAsksBeforeReplacing) {
  FNFileSystem& files = FNFileSystem::instance();
  // Runs one whole save dialog and returns the chosen path as text, empty when cancelled. Each
  // call makes its own driver and lets it go before the next. The text is copied out before the
  // path is released.
  auto save = [&](const std::string& name, Shown* shown = nullptr) {
    FNPath start((user + "kits\\").c_str(), FPath::kFolder);
    DialogDriver driver([&](HWND dialog) {
      if (shown) *shown = readDialog(dialog);
      typeName(dialog, name);
      press(dialog, IDOK);
    });
    FNPath* chosen = files.saveDialog("", &types, 1, &start);
    std::string text = pathOf(chosen);
    if (chosen) chosen->release();
    return text;
  };
  Shown shown;
  EXPECT_EQ(save("song", &shown), user + "kits\\song.aif");
  // The empty title is replaced by "Save" here, where the open dialog above showed "Select".
  EXPECT_EQ(shown.title, "Save - [" + user + "kits]");
  const std::vector<std::string> filters{"Wave (.wav)", "AIFF (.aif)"};
  EXPECT_EQ(shown.filters, filters) << "no all-types or any-type entry";
  // The extension is recognised whatever its case and kept as typed, so the result is neither
  // "take.AIF.aif" nor "take.aif".
  EXPECT_EQ(save("take.AIF"), user + "kits\\take.AIF") << "the extension is there already";
  EXPECT_TRUE(questions.empty());

  // Type index 1 turns "c" into "c.aif", which the fixture created. The question is therefore
  // about the completed name, not the typed one.
  EXPECT_EQ(save("c"), "") << "c.aif exists and the answer is No";
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], "Do you want to replace c.aif?");
  EXPECT_EQ(lastStyle, uint32_t(MB_YESNO | MB_ICONEXCLAMATION));
  replace = IDYES;
  // With Yes the path comes back although the file exists. The dialog only chooses a name; nothing
  // is written to it here.
  EXPECT_EQ(save("c"), user + "kits\\c.aif");
}

TEST_F(SystemDialogs, TheFolderBrowserStartsAtTheGivenFolderAndAnswersIt) {
  FNFileSystem& files = FNFileSystem::instance();
  FNPath start((user + "kits\\").c_str(), FPath::kFolder);
  {
    // The browser selects its start folder once its tree is filled.
    auto onKits = [](HWND dialog) {
      // The tree shows the last part of the path, so the label is compared and not the full
      // folder.
      return lstrcmpiA(selectedFolder(dialog).c_str(), "kits") == 0;
    };
    // OK must wait for the selection: pressed earlier, it would answer whatever folder the browser
    // had selected by then. If kits is never selected, the driver cancels after 800 ticks and the
    // null result fails the assertion below.
    DialogDriver driver([](HWND dialog) { press(dialog, IDOK); }, onKits, 800);
    FPath* chosen = files.selectExistingFolder("Pick the kits", &start);
    ASSERT_NE(chosen, nullptr) << "the browser never showed its start folder";
    EXPECT_EQ(lstrcmpiA(pathOf(chosen).c_str(), (user + "kits").c_str()), 0) << pathOf(chosen);
    chosen->release();
  }
  // Cancelling does not depend on the selected folder, so no readiness check is needed.
  DialogDriver driver([](HWND dialog) { press(dialog, IDCANCEL); });
  EXPECT_EQ(files.selectFolder("Pick", &start), nullptr);
  EXPECT_TRUE(driver.acted);
}

// Refuses the first start selection this thread's folder browser is given, as Wine's browser
// now and then drops it: the browser is subclassed as it is made (a CBT hook), and its first
// BFFM_SETSELECTION message is answered without reaching it.
class FirstSelectionDropper {
 public:
  // The pointer is set before the hook, which may be called as soon as it is installed. Naming the
  // current thread keeps the hook off other threads' windows and needs no module handle.
  FirstSelectionDropper() {
    current_ = this;
    hook_ = SetWindowsHookExA(WH_CBT, &onCbt, nullptr, GetCurrentThreadId());
  }
  // The hook goes first, so no further window can be caught. The old procedure is put back only if
  // the browser still exists, because its handle outlives the window; current_ is cleared last, as
  // browserProc depends on it.
  ~FirstSelectionDropper() {
    UnhookWindowsHookEx(hook_);
    if (browser_ && IsWindow(browser_))
      SetWindowLongPtrW(browser_, GWLP_WNDPROC, LONG_PTR(original_));
    current_ = nullptr;
  }
  bool hooked() const { return hook_ != nullptr; }
  int dropped = 0;  // selections refused
  int passed = 0;   // selections let through

 private:
  // HCBT_CREATEWND comes before the new window gets its first message, so the replaced procedure
  // sees everything sent to the browser. Only the first window of the dialog class is taken;
  // browser_ being set shuts out later ones.
  static LRESULT CALLBACK onCbt(int code, WPARAM wParam, LPARAM lParam) {
    FirstSelectionDropper* self = current_;
    if (code == HCBT_CREATEWND && self && !self->browser_) {
      HWND window = HWND(wParam);
      char name[16] = {};
      GetClassNameA(window, name, sizeof name);
      if (std::string(name) == "#32770") {
        self->browser_ = window;
        self->original_ =
            WNDPROC(SetWindowLongPtrW(window, GWLP_WNDPROC, LONG_PTR(&browserProc)));
      }
    }
    // Passed on in every case: a nonzero answer to HCBT_CREATEWND would stop the window from being
    // created.
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }
  static LRESULT CALLBACK browserProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    FirstSelectionDropper* self = current_;
    // The message exists in an ANSI and a wide form; either one counts as a selection.
    if (message == BFFM_SETSELECTIONA || message == BFFM_SETSELECTIONW) {
      if (self->dropped == 0) {
        ++self->dropped;
        // Answered here without calling the original procedure, so the browser never learns of the
        // selection.
        return 0;
      }
      ++self->passed;
    }
    // The value returned by SetWindowLongPtr may be a handle and not a plain address, so it has to
    // go through CallWindowProc, in the wide form to match the call that replaced it.
    return CallWindowProcW(self->original_, window, message, wParam, lParam);
  }
  static FirstSelectionDropper* current_;
  HHOOK hook_ = nullptr;
  HWND browser_ = nullptr;
  WNDPROC original_ = nullptr;
};
FirstSelectionDropper* FirstSelectionDropper::current_ = nullptr;

TEST_F(SystemDialogs, TheFolderBrowserGivesItsStartFolderAgainWhenTheFirstSelectionIsDropped) {
  FNFileSystem& files = FNFileSystem::instance();
  FNPath start((user + "kits\\").c_str(), FPath::kFolder);
  FirstSelectionDropper dropper;
  ASSERT_TRUE(dropper.hooked());
  auto onKits = [](HWND dialog) {
    return lstrcmpiA(selectedFolder(dialog).c_str(), "kits") == 0;
  };
  // The driver presses OK only when kits is selected, which can now come about only through a
  // selection given after the refused one.
  DialogDriver driver([](HWND dialog) { press(dialog, IDOK); }, onKits, 800);
  FPath* chosen = files.selectExistingFolder("Pick the kits", &start);
  // Both counts are checked before the path, so a failure tells whether the selection was never
  // given or never repeated.
  EXPECT_EQ(dropper.dropped, 1) << "the first selection was given and refused";
  EXPECT_GE(dropper.passed, 1) << "given again";
  ASSERT_NE(chosen, nullptr) << "the browser never showed its start folder";
  EXPECT_EQ(lstrcmpiA(pathOf(chosen).c_str(), (user + "kits").c_str()), 0) << pathOf(chosen);
  chosen->release();
}

// Which seams reach the system selector, and with what.
struct Asked {
  int32_t kind;
  std::string title, initialPath;
  size_t types;
};
struct Recorded {
  std::vector<Asked> asked;
  std::vector<std::string> answer;
};
// The selector is installed as a plain function pointer and cannot capture anything, so it finds
// its record here. It must be set for as long as recordingSelector is installed.
Recorded* gRecorded = nullptr;

// Copies out the request's fields, since the request belongs to the caller, then fills in the
// prepared paths. It returns false for an empty answer, as a cancelled dialog would.
bool recordingSelector(FFileSelectorRequest& request) {
  gRecorded->asked.push_back(
      {request.kind, request.title, request.initialPath, request.types.size()});
  request.chosen = gRecorded->answer;
  return !gRecorded->answer.empty();
}

// Overrides nothing, so each question takes the default route.
class Plain : public FModalSeam {};
class AnswersFiles : public FModalSeam {
 public:
  // Only the single-file question is answered here; the others keep their default route.
  bool chooseFile(bool, const char*, CmTextBase& path) override {
    path.assign("C:\\own.wav");
    return true;
  }
};

TEST(SystemSelectorRouting, OnlyFileQuestionsNoSeamAnswersReachTheSystemSelector) {
  Recorded recorded;
  gRecorded = &recorded;
  FModalSeam::setSystemSelector(&recordingSelector);
  recorded.answer = {"C:\\a.wav", "C:\\b.wav"};

  Plain plain;
  FFileSelectorRequest several;
  several.kind = FFileSelectorRequest::kOpenSeveral;
  several.types.push_back({"Wave", "wav", ""});
  EXPECT_TRUE(plain.selectFiles(several));
  EXPECT_EQ(several.chosen, recorded.answer) << "the whole request, every path";
  ASSERT_EQ(recorded.asked.size(), 1u);
  EXPECT_EQ(recorded.asked[0].kind, FFileSelectorRequest::kOpenSeveral);
  EXPECT_EQ(recorded.asked[0].types, 1u);

  // The text is used both ways: it goes in as the initial path and is overwritten with the answer.
  // Of the two prepared paths only the first is returned, as there is room for one.
  CmText path("C:\\start\\");
  EXPECT_TRUE(plain.chooseFolder(true, "Where", path)) << "asked directly";
  EXPECT_STREQ(path.text(), "C:\\a.wav");
  EXPECT_EQ(recorded.asked[1].kind, FFileSelectorRequest::kExistingFolder);
  EXPECT_EQ(recorded.asked[1].title, "Where");
  EXPECT_EQ(recorded.asked[1].initialPath, "C:\\start\\");

  AnswersFiles own;
  FFileSelectorRequest save;
  save.kind = FFileSelectorRequest::kSave;
  // selectFiles ends up in this seam's own chooseFile, and the single path is put into the
  // request's list. The count below stays at 2, which shows the system selector was not asked.
  EXPECT_TRUE(own.selectFiles(save));
  EXPECT_EQ(save.chosen, std::vector<std::string>{"C:\\own.wav"});
  EXPECT_EQ(recorded.asked.size(), 2u) << "a seam's own answer";

  recorded.answer.clear();
  FFileSelectorRequest cancelled;
  EXPECT_FALSE(plain.selectFiles(cancelled));
  EXPECT_TRUE(cancelled.chosen.empty());
  // The real selector is put back before the record is dropped; in the other order a request in
  // between would reach recordingSelector with a null pointer.
  installFileSelector();
  gRecorded = nullptr;
}


// ---- The selector itself -----------------------------------------------------------------------

// Steps acted on in turn, each once its dialog is up and it is ready; what is left after the
// limit (in 50 ms ticks, about three minutes unless given) is cancelled.
class ScriptDriver {
 public:
  struct Step {
    // May be left empty; the step then waits only for the dialog to settle.
    std::function<bool(HWND)> ready;
    std::function<void(HWND)> act;
  };
  // At 50 ms a tick the default 3600 makes 180 seconds, counted over the whole script and not for
  // each step.
  explicit ScriptDriver(std::vector<Step> steps, int limit = 3600)
      : steps_(std::move(steps)), limit_(limit) {
    current_ = this;
    timer_ = SetTimer(nullptr, 0, 50, &tick);
  }
  ~ScriptDriver() {
    KillTimer(nullptr, timer_);
    current_ = nullptr;
  }
  // Both the number of steps acted on and the index of the next one, so a test can tell how far
  // the script came.
  size_t done = 0;

 private:
  // Acts on at most one step a tick, and only at the third tick or later since the dialog appeared
  // or the last step ran. Ticks without a dialog count towards nothing.
  static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
    ScriptDriver* self = current_;
    HWND dialog = findDialog();
    if (!self || !dialog) return;
    if (dialog != self->lastDialog_) self->ticks_ = 0;  // a new dialog settles first
    self->lastDialog_ = dialog;
    ++self->ticks_;
    if (self->done < self->steps_.size() && self->ticks_ >= 3 &&
        (!self->steps_[self->done].ready || self->steps_[self->done].ready(dialog))) {
      // The next step waits its own three ticks, even when it acts on the same dialog.
      self->ticks_ = 0;
      // done is raised before act runs. If act pumps messages, a nested tick sees the following
      // step and cannot repeat this one.
      self->steps_[self->done++].act(dialog);
    } else if (++self->total_ > self->limit_) {
      PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    }
  }
  static ScriptDriver* current_;
  std::vector<Step> steps_;
  HWND lastDialog_ = nullptr;
  int limit_;
  UINT_PTR timer_ = 0;
  int ticks_ = 0, total_ = 0;
};
ScriptDriver* ScriptDriver::current_ = nullptr;

// The added view: records the selector's messages ("Type", and '+' when a path came along).
class RecordingView : public UView {
 public:
  RecordingView() : UView(URect(0, 0, 200, 40), "Preview") {}
  // Other messages are ignored. A selection with a path is kept as "OkClicked+", one without as
  // "OkClicked", and a message without a type as "?".
  int notify(FMessage& message) override {
    if (std::string(message.getName()) == "FileSelector") {
      const char* type = message.getString("Type");
      events.push_back(std::string(type ? type : "?") +
                       (message.getObject("SelectedPath") ? "+" : ""));
    }
    return 0;
  }
  std::vector<std::string> events;
};

// CB_SETCURSEL changes the entry without notifying the parent, so the notification a user's choice
// would cause is sent by hand. Both are sent, not posted, so the dialog has dealt with the new
// type before the caller goes on.
void chooseFilterEntry(HWND dialog, int entry) {
  HWND types = GetDlgItem(dialog, cmb1);
  SendMessageA(types, CB_SETCURSEL, WPARAM(entry), 0);
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELENDOK), LPARAM(types));
}

class Selector : public SystemDialogs {
 public:
  // The selector keeps its dialog position and the default paths in the global pool. Clearing both
  // groups keeps one test's leftovers from moving or redirecting the next one's dialog.
  Selector() {
    FDefaultPool::global().removeGroup("UFileSelector", 0);
    FDefaultPool::global().removeGroup(FNPath::kDefaultPathsGroup, 0);
  }
  std::string kits() const { return user + "kits\\"; }
  // Points the fixture's own path object at kits and hands out its address; callers must not
  // release it.
  FNPath* kitsFolder() {
    folder_.setPath(kits().c_str());
    return &folder_;
  }
  static std::string pathAt(UFileSelector& selector, int i) { return pathOf(selector.getPath(i)); }

 private:
  FNPath folder_{FPath::kFolder};
};

TEST(SelectorFilter, TheFilterBytesFollowTheTypes) {
  FFileType program("Program", "FxPr", "fxp", nullptr), bank("Bank", "FxBk", "fxb", nullptr),
      wave("Wave", "WAVE", "wav", "wave"), same("Same", "SAME", "wav", "wav"),
      bare("Bare", "BARE", nullptr, nullptr);
  // index goes in and indexAfter is what it must be afterwards. saveTypes maps each entry of the
  // save filter to its type index.
  struct Case {
    const char* name;
    std::vector<FFileType*> types;
    int32_t index, indexAfter;
    std::string open, save;
    std::vector<int32_t> saveTypes;
  };
  using namespace std::string_literals;
  // Each filter is a run of label and pattern pairs, every string ended by a zero byte, with one
  // more at the end. The s suffix keeps those inner zeros, which a plain C string would lose after
  // the first. An index of -1 becomes the "All Types" entry, 2 after two types, but stays -1 when
  // all types share one extension and that entry is left out.
  const Case cases[] = {
      {"none", {}, -1, -1, "Any Type (*.*)\0*.*\0\0"s, "\0"s, {}},
      {"two types", {&program, &bank}, -1, 2,
       "Program (.fxp)\0*.fxp\0Bank (.fxb)\0*.fxb\0All Types: (*.fxp;*.fxb)\0*.fxp;*.fxb\0"
       "Any Type (*.*)\0*.*\0\0"s,
       "Program (.fxp)\0*.fxp\0Bank (.fxb)\0*.fxb\0\0"s, {0, 1}},
      {"shared extension", {&wave, &same}, -1, 2,
       "Wave (.wav,.wave)\0*.wav;*.wave\0Same (.wav)\0*.wav\0All Types: (*.wav;*.wave)\0"
       "*.wav;*.wave\0Any Type (*.*)\0*.*\0\0"s,
       "Wave (.wav)\0*.wav\0Same (.wav)\0*.wav\0\0"s, {0, 1}},
      {"one extension", {&same, &same}, -1, -1,
       "Same (.wav)\0*.wav\0Same (.wav)\0*.wav\0Any Type (*.*)\0*.*\0\0"s,
       "Same (.wav)\0*.wav\0Same (.wav)\0*.wav\0\0"s, {0, 1}},
      {"save skips a type", {&bare, &bank}, 1, 1,
       "Bare (.)\0*.\0Bank (.fxb)\0*.fxb\0All Types: (*.;*.fxb)\0*.;*.fxb\0"
       "Any Type (*.*)\0*.*\0\0"s,
       "Bank (.fxb)\0*.fxb\0\0"s, {1}},
  };
  for (const Case& c : cases) {
    CmArray types;
    types.setOwnership(CmContainer::kNone);
    for (FFileType* type : c.types) types.add(type);
    UFileSelector selector(UFileSelector::kOpen, "", &types, 0, nullptr);
    int32_t index = c.index;
    EXPECT_EQ(selector.buildOpenFilter(index), c.open) << c.name;
    EXPECT_EQ(index, c.indexAfter) << c.name;
    std::vector<int32_t> entries;
    // A type without an extension gets no save entry, so entry numbers and type indexes drift
    // apart: with Bare and Bank the only entry, 0, stands for type 1.
    EXPECT_EQ(selector.buildSaveFilter(entries), c.save) << c.name;
    EXPECT_EQ(entries, c.saveTypes) << c.name;
  }
}

TEST_F(Selector, TheEntryEndedOnGivesTheTypeIndex) {
  struct Case {
    int entry;
    int32_t index;
    bool typed;
  };
  // The dialog starts at index 1, so every case moves to another entry. Of the two entries behind
  // the types, 2 ("All Types") comes back as -1, while 3 ("Any Type") keeps its number; neither
  // gives a file type.
  for (Case c : {Case{0, 0, true}, Case{2, -1, false}, Case{3, 3, false}}) {
    UFileSelector selector(UFileSelector::kOpen, "", &types, 1, kitsFolder());
    DialogDriver driver([&](HWND dialog) {
      chooseFilterEntry(dialog, c.entry);
      typeName(dialog, kits() + "b.wav");
      press(dialog, IDOK);
    });
    ASSERT_EQ(selector.run(), 1) << c.entry;
    EXPECT_EQ(pathAt(selector, 0), kits() + "b.wav");
    EXPECT_EQ(selector.getDefaultTypeIndex(), c.index) << "\"All Types\" -1, \"Any Type\" 3";
    EXPECT_EQ(selector.getCurrentFileType(), c.typed ? &wav : nullptr) << c.entry;
  }
}

TEST_F(Selector, SeveralFilesAndTheAddedViewsEvents) {
  struct Case {
    std::string typed;
    std::vector<std::string> paths;
    std::string ok;
  };
  const Case cases[] = {
      {"b.wav", {"b.wav"}, "OkClicked+"},
      {"\"c.aif\" \"b.wav\" \"a.wav\"", {"a.wav", "b.wav", "c.aif"}, "OkClicked"},
  };
  for (const Case& c : cases) {
    auto* view = new RecordingView;
    UFileSelector selector(UFileSelector::kOpenSeveral, "", &types, 0, kitsFolder());
    selector.setAddedView(view);
    bool hadWindow = false;
    DialogDriver driver([&](HWND dialog) {
      // Has to be looked at while the dialog is open, because the window is gone once run returns.
      hadWindow = selector.getAddedWindow() && selector.getAddedWindow()->getNativeWindow();
      // The dialog starts at entry 0, so choosing 1 is a real change and brings the NewFileType
      // event.
      chooseFilterEntry(dialog, 1);
      typeName(dialog, c.typed);
      press(dialog, IDOK);
    });
    ASSERT_EQ(selector.run(), int(c.paths.size())) << c.typed;
    for (size_t i = 0; i < c.paths.size(); ++i)
      EXPECT_EQ(pathAt(selector, int(i)), kits() + c.paths[i]);
    EXPECT_TRUE(hadWindow) << "the view sits in a window of the dialog";
    EXPECT_EQ(selector.getAddedWindow(), nullptr) << "closed with the dialog";
    ASSERT_FALSE(view->events.empty());
    std::vector<std::string> kinds;
    // Neighbouring repeats are folded into one, so the check is on the order of the events and not
    // on how often the dialog reports the same one.
    for (const std::string& event : view->events)
      if (kinds.empty() || kinds.back() != event) kinds.push_back(event);
    const std::vector<std::string> expected{"NewSelectedPath+", "NewFileType", c.ok};
    EXPECT_EQ(kinds, expected) << "the folder, the type entry, the answer";
    view->release();
  }
}

// Answers every dialog of this thread that shows up, each once.
class EveryDialogDriver {
 public:
  // Unlike the other drivers it has no limit: a dialog that stays open after its one answer is not
  // cancelled.
  explicit EveryDialogDriver(std::function<void(HWND)> act) : act_(std::move(act)) {
    current_ = this;
    timer_ = SetTimer(nullptr, 0, 50, &tick);
  }
  ~EveryDialogDriver() {
    KillTimer(nullptr, timer_);
    current_ = nullptr;
  }
  int answered = 0;

 private:
  static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
    EveryDialogDriver* self = current_;
    HWND dialog = findDialog();
    if (!self || !dialog) return;
    // A different handle means a new dialog, which starts its own count.
    if (dialog != self->dialog_) {
      self->dialog_ = dialog;
      self->ticks_ = 0;
    }
    // Once filled (a few ticks on), and once only.
    if (++self->ticks_ == 3) {
      ++self->answered;
      self->act_(dialog);
    }
  }
  static EveryDialogDriver* current_;
  std::function<void(HWND)> act_;
  UINT_PTR timer_ = 0;
  HWND dialog_ = nullptr;
  int ticks_ = 0;
};
EveryDialogDriver* EveryDialogDriver::current_ = nullptr;

// 200 names of about 140 bytes: more than the first buffer's 26,000 bytes. The selection is
// asked for again with a buffer that holds it, and comes back whole instead of "cancelled".
TEST_F(Selector, ASelectionLongerThanTheFirstBufferComesBackWhole) {
  std::vector<std::string> names;
  std::string typed;
  for (int i = 0; i < 200; ++i) {
    // Each name has 5 + 4 + 130 + 4 = 143 characters, 146 with quotes and a space, so 200 of them
    // come to 29,200. The numbers 1000 to 1199 have equal length, so the order of creation is also
    // the sorted order the result is compared with.
    names.push_back("long " + std::to_string(1000 + i) + std::string(130, 'n') + ".wav");
    touch(kits() + names.back());
    typed += "\"" + names.back() + "\" ";
  }
  ASSERT_GT(typed.size(), 26000u);
  UFileSelector selector(UFileSelector::kOpenSeveral, "", &types, 0, kitsFolder());
  EveryDialogDriver driver([&](HWND dialog) {
    typeName(dialog, typed);
    press(dialog, IDOK);
  });
  ASSERT_EQ(selector.run(), int(names.size()));
  EXPECT_EQ(driver.answered, 2) << "asked once more, with a buffer that holds the selection";
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(pathAt(selector, int(i)), kits() + names[i]);
  for (const std::string& name : names) DeleteFileA((kits() + name).c_str());
}

TEST_F(Selector, SavingAppendsTheExtensionAndARefusedReplaceCancels) {
  FFileType program("Program", "FxPr", "fxp", nullptr);
  touch(kits() + "old.fxp");
  // Only "old" meets an existing file once ".fxp" is added. The fixture answers No, so that run
  // returns 0 and the view is told "CancelClicked" even though OK was pressed.
  for (const char* name : {"song", "old"}) {
    auto* view = new RecordingView;
    UFileSelector selector(UFileSelector::kSave, "", program, kitsFolder());
    selector.setAddedView(view);
    DialogDriver driver([&](HWND dialog) {
      typeName(dialog, name);
      press(dialog, IDOK);
    });
    const bool exists = std::string(name) == "old";
    ASSERT_EQ(selector.run(), exists ? 0 : 1) << name;
    if (!exists) {
      EXPECT_EQ(pathAt(selector, 0), kits() + "song.fxp");
    }
    ASSERT_FALSE(view->events.empty());
    EXPECT_EQ(view->events.back(), exists ? "CancelClicked" : "OkClicked+");
    view->release();
  }
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], "Do you want to replace old.fxp?");
}

TEST_F(Selector, AnOpenWithoutAPathStartsInTheTypesDefaultPathAndStoresTheNewOne) {
  FFileType program("Program", "FxPr", "fxp", nullptr);
  CreateDirectoryA((user + "progs").c_str(), nullptr);
  touch(user + "progs\\one.fxp");
  FNPath stored((kits()).c_str(), FPath::kFolder);
  // Files kits under the extension, which is where a selector opened without an initial path
  // looks.
  stored.storeDefault("fxp");
  Shown shown;
  {
    UFileSelector selector(UFileSelector::kOpen, "Load", program, nullptr);
    DialogDriver driver([&](HWND dialog) {
      shown = readDialog(dialog);
      // A full path leads out of the start folder, so the folder stored afterwards must differ
      // from the one stored before.
      typeName(dialog, user + "progs\\one.fxp");
      press(dialog, IDOK);
    });
    ASSERT_EQ(selector.run(), 1);
  }
  EXPECT_EQ(lstrcmpiA(shown.folder.c_str(), (user + "kits").c_str()), 0) << shown.folder;
  FNPath after(FPath::kFolder);
  ASSERT_TRUE(after.restoreDefault("fxp"));
  EXPECT_EQ(lstrcmpiA(pathOf(&after).c_str(), (user + "progs").c_str()), 0) << pathOf(&after);
}

TEST_F(Selector, TheDialogGoesToItsStoredLocationOnlyWhenItIsOnScreen) {
  struct Case {
    int x, y;
    bool moved;
  };
  // The first point lies on the screen; the second is too far left and the third too far down, so
  // one bad coordinate is enough for the stored location to be passed over.
  for (Case c : {Case{40, 30, true}, Case{-4000, 30, false}, Case{40, 90000, false}}) {
    FDefaultPool::global()
        .getGroup("UFileSelector", 0, true)
        ->setObject("Location", CmRef<CmObject>::adopt(new UPoint(c.x, c.y)));
    RECT at{};
    UFileSelector selector(UFileSelector::kOpen, "", &types, 0, kitsFolder());
    DialogDriver driver([&](HWND dialog) {
      GetWindowRect(dialog, &at);
      press(dialog, IDCANCEL);
    });
    EXPECT_EQ(selector.run(), 0);
    EXPECT_EQ(at.left == c.x && at.top == c.y, c.moved) << c.x << "," << c.y;
    auto* saved = static_cast<UPoint*>(
        FDefaultPool::global().getGroup("UFileSelector", 0, false)->getObject("Location",
                                                                              "UPoint"));
    ASSERT_NE(saved, nullptr);
    // The dialog was cancelled, so the position is stored whatever the answer. In the two
    // off-screen cases the real position replaces the unusable one.
    EXPECT_EQ(saved->x, at.left) << "the closing position is stored";
  }
}

TEST_F(Selector, AnUnknownKindShowsNothing) {
  UFileSelector selector(7, "", &types, 0, kitsFolder());
  // Only a safeguard: should a dialog open after all, it is cancelled instead of blocking the run,
  // and acted reveals it.
  DialogDriver driver([&](HWND dialog) { press(dialog, IDCANCEL); });
  EXPECT_EQ(selector.run(), 0);
  EXPECT_FALSE(driver.acted);
  EXPECT_EQ(selector.sendEvent(UFileSelector::kOkClicked, nullptr), -1) << "no added window";
}

// The folder browser's "Create" button, its name asked through the injected asker.
std::vector<std::string> gNames;
// Hands out the prepared names one by one, from the front. An empty list answers false, like a
// name prompt that was cancelled.
bool askName(void*, const char*, const char*, CmTextBase& name) {
  if (gNames.empty()) return false;
  name.assign(gNames.front().c_str());
  gNames.erase(gNames.begin());
  return true;
}
// The probe is a plain function pointer too, so the drive type it reports is set through this
// global before the browser opens.
unsigned gDriveType = DRIVE_FIXED;
unsigned probeDrive(const char*) { return gDriveType; }

// The browser has several buttons, so the one wanted is told by its caption. Each search goes on
// after the previous child, and null comes back when none matches.
HWND createButton(HWND browser) {
  for (HWND child = FindWindowExA(browser, nullptr, "BUTTON", nullptr); child;
       child = FindWindowExA(browser, child, "BUTTON", nullptr)) {
    char text[32] = {};
    GetWindowTextA(child, text, sizeof text);
    if (std::string(text) == "Create") return child;
  }
  return nullptr;
}


// Sent straight to the button, so the whole handling, with the name prompt and any alert, is over
// when this returns. Without the button nothing happens.
void clickCreate(HWND browser) {
  if (HWND button = createButton(browser)) SendMessageA(button, WM_LBUTTONUP, 0, 0);
}

TEST_F(Selector, TheCreateButtonMakesAFolderAndReopensOrSaysWhyNot) {
  setFolderNameAsker(&askName);
  setDriveTypeProbe(&probeDrive);
  gDriveType = DRIVE_FIXED;
  CreateDirectoryA((kits() + "taken").c_str(), nullptr);
  RemoveDirectoryA((kits() + "fresh").c_str());  // left by an interrupted run
  // Taken in this order by the three clicks below: a folder that exists, a name with a character
  // Windows forbids, and a good one.
  gNames = {"taken", "bad?name", "fresh"};
  auto on = [](const char* name) {
    return [name](HWND browser) { return lstrcmpiA(selectedFolder(browser).c_str(), name) == 0; };
  };
  bool enabled = false;
  std::string caption;
  HWND first = nullptr;
  RECT firstAt{}, reopenedAt{};
  UFileSelector selector(UFileSelector::kFolder, "Where", kitsFolder());
  {
    ScriptDriver driver({
        {on("kits"),
         [&](HWND browser) {
           // Kept so that the second step can tell the reopened browser from this one, by its
           // handle.
           first = browser;
           GetWindowRect(browser, &firstAt);
           enabled = IsWindowEnabled(createButton(browser)) != FALSE;
           char text[64] = {};
           GetWindowTextA(browser, text, sizeof text);
           caption = text;
           clickCreate(browser);  // "taken" exists
           clickCreate(browser);  // "bad?name" is refused
           clickCreate(browser);  // "fresh" is made; the browser closes and reopens
         }},
        {[&](HWND browser) { return browser != first; },
         [&](HWND browser) {
           GetWindowRect(browser, &reopenedAt);
           press(browser, IDCANCEL);
         }},
    }, 800);
    // The reopened browser is cancelled, so the result is 0 although a folder was made on the way.
    EXPECT_EQ(selector.run(), 0);
    ASSERT_NE(first, nullptr) << "the browser never showed its start folder";
    EXPECT_EQ(driver.done, 2u) << "the browser opened again";
  }
  EXPECT_EQ(reopenedAt.left, firstAt.left) << "at the same place";
  EXPECT_EQ(reopenedAt.top, firstAt.top);
  EXPECT_TRUE(enabled);
  EXPECT_EQ(caption, "Select directory");
  EXPECT_NE(GetFileAttributesA((kits() + "fresh").c_str()), INVALID_FILE_ATTRIBUTES);
  // Two questions for three clicks: the successful one raised none. lastStyle holds only the later
  // alert's style.
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_EQ(questions[0], "The directory:\n" + kits() + "taken\nalready exists!");
  EXPECT_EQ(questions[1], "The selected path:\n" + kits() + "bad?name\nis not valid.");
  EXPECT_EQ(lastStyle, uint32_t(MB_ICONHAND));

  // On a CD-ROM the button stays disabled; without an asker it makes nothing.
  gDriveType = DRIVE_CDROM;
  setFolderNameAsker(nullptr);
  gNames = {"never"};
  // Set to true first, so the false expected below can only come from the step having run.
  enabled = true;
  UFileSelector cd(UFileSelector::kExistingFolder, "", kitsFolder());
  {
    ScriptDriver driver({{on("kits"), [&](HWND browser) {
                            enabled = IsWindowEnabled(createButton(browser)) != FALSE;
                            // Disabling a window blocks the user's input but not a message sent to
                            // it, so the button still receives this click. No folder "never" may
                            // come of it.
                            clickCreate(browser);
                            press(browser, IDCANCEL);
                          }}}, 800);
    EXPECT_EQ(cd.run(), 0);
    ASSERT_EQ(driver.done, 1u) << "the browser never showed its start folder";
  }
  EXPECT_FALSE(enabled);
  EXPECT_EQ(GetFileAttributesA((kits() + "never").c_str()), INVALID_FILE_ATTRIBUTES);
  // The probe is a process-wide setting and would reach later tests; the asker was already taken
  // out above.
  setDriveTypeProbe(nullptr);
}

}  // namespace file_selector_tests
