// The system file selector, driven without a user: a thread timer finds the dialog inside its
// own modal loop, reads what it shows, types a name and presses a button.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <dlgs.h>

#include <functional>
#include <string>
#include <vector>

#include "TempSettingsFolders.h"
#include "framework/base/Arrays.h"
#include "framework/base/ModalSeam.h"
#include "framework/io/FileSelector.h"
#include "framework/io/FileSystem.h"
#include "framework/io/FileType.h"

namespace file_selector_tests {

// Callback for EnumThreadWindows: TRUE goes on to the next window, FALSE stops at the first match.
// "#32770" is the window class Windows gives its dialogs. Hidden ones are passed over, so a dialog
// counts only once it is on screen.
BOOL CALLBACK takeDialog(HWND window, LPARAM data) {
  char name[16] = {};
  GetClassNameA(window, name, sizeof name);
  if (!IsWindowVisible(window) || std::string(name) != "#32770") return TRUE;
  *reinterpret_cast<HWND*>(data) = window;
  return FALSE;
}

// Looks only at windows of the calling thread, so dialogs of other programs or threads are not
// picked up. Null when there is none yet.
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
    // A timer callback gets no user pointer, so the running driver is kept in a static. Only one
    // driver may therefore exist at a time; the tests use blocks to end one before the next
    // begins.
    current_ = this;
    // Without a window the timer belongs to the thread, and its callback runs from whichever
    // message loop is active. That is the dialog's own modal loop while the call under test is
    // blocked in it.
    timer_ = SetTimer(nullptr, 0, 50, &tick);
  }
  ~DialogDriver() {
    KillTimer(nullptr, timer_);
    current_ = nullptr;
  }
  bool acted = false;

 private:
  // Ticks are counted only while a dialog is visible, so a slow start does not use up the waiting
  // time. With 50 ms a tick, the action runs at the third tick at the earliest, about 150 ms after
  // the dialog was first seen.
  static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
    DialogDriver* self = current_;
    HWND dialog = findDialog();
    if (!self || !dialog) return;
    ++self->ticks_;
    if (!self->acted && self->ticks_ >= 3 && (!self->ready_ || self->ready_(dialog))) {
      // Set before the action runs: the action sends messages to the dialog, and if a timer tick
      // came in meanwhile, it would otherwise start the action a second time.
      self->acted = true;
      self->act_(dialog);
    } else if (self->ticks_ > self->giveUp_) {
      // Also reached after the action has run, so a dialog that stays open in spite of it ends as
      // well. The default of 1200 ticks is 60 s.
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

// Posted, not sent: the timer callback returns first, and the dialog then handles the button in
// its own loop instead of closing underneath the callback.
void press(HWND dialog, int button) {
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), LPARAM(GetDlgItem(dialog, button)));
}

// The name field is a plain edit control in some dialog styles and a combo box in others, so the
// second is tried when the first is missing.
void typeName(HWND dialog, const std::string& name) {
  HWND field = GetDlgItem(dialog, edt1);
  if (!field) field = GetDlgItem(dialog, cmb13);
  SetWindowTextA(field, name.c_str());
}

struct Shown {
  std::string title, folder;
  std::vector<std::string> filters;
  int selected = -1;
};

// Copies everything out while the dialog is up, since its controls are gone once the call returns.
// The title is saved before the buffer is used again for the folder, and the folder stays empty
// when the dialog reports none.
Shown readDialog(HWND dialog) {
  Shown shown;
  char text[MAX_PATH] = {};
  GetWindowTextA(dialog, text, sizeof text);
  shown.title = text;
  if (SendMessageA(dialog, CDM_GETFOLDERPATH, sizeof text, LPARAM(text)) > 0) shown.folder = text;
  HWND types = GetDlgItem(dialog, cmb1);
  for (LRESULT i = 0, n = SendMessageA(types, CB_GETCOUNT, 0, 0); i < n; ++i) {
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
    CreateDirectoryA((user + "kits").c_str(), nullptr);
    for (const char* name : {"kits\\a.wav", "kits\\b.wav", "kits\\c.aif"}) touch(user + name);
    // The types are members of the fixture, so the array only points to them. The order matters:
    // index 0 is Wave and index 1 is AIFF in all the tests below.
    types.setOwnership(CmContainer::kNone);
    types.add(&wav);
    types.add(&aif);
  }
  static void touch(const std::string& path) {
    CloseHandle(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  }
  // Stands in for the message box of the replace question. The answer is No unless a test changes
  // it.
  int alert(const char* text, const char*, uint32_t style) override {
    questions.push_back(text);
    lastStyle = style;
    return replace;
  }
  // A null path gives an empty text, so a cancelled dialog can be compared as a string. The
  // reference stays with the caller.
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
  int replace = IDNO;
};

TEST_F(SystemDialogs, TheOpenDialogShowsTheTypesAnswersTheNameAndStartsInTheRememberedFolder) {
  FNFileSystem& files = FNFileSystem::instance();
  Shown shown;
  FNPath* chosen;
  {
    // This runs inside openDialog, which blocks until the button press has been handled; what it
    // reads is therefore in place when the call returns.
    DialogDriver driver([&](HWND dialog) {
      shown = readDialog(dialog);
      typeName(dialog, user + "kits\\a.wav");
      press(dialog, IDOK);
    });
    // A .wav file is chosen while the type index is 1, so its folder is remembered for AIFF. The
    // second dialog depends on that.
    chosen = files.openDialog("Load Kit", &types, 1, nullptr);
    EXPECT_TRUE(driver.acted);
  }
  EXPECT_EQ(shown.title, "Load Kit");
  const std::vector<std::string> filters{"Wave (.wav,.wave)", "AIFF (.aif)",
                                         "All Types: (*.wav;*.wave;*.aif)", "Any Type (*.*)"};
  EXPECT_EQ(shown.filters, filters);
  EXPECT_EQ(shown.selected, 1) << "the type index";
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(pathOf(chosen), user + "kits\\a.wav");
  chosen->release();

  // No initial path: the folder remembered for ".aif" (type index 1); cancelled gives null.
  {
    DialogDriver driver([&](HWND dialog) {
      shown = readDialog(dialog);
      press(dialog, IDCANCEL);
    });
    EXPECT_EQ(files.openDialog("", &types, 1, nullptr), nullptr);
    EXPECT_TRUE(driver.acted);
  }
  EXPECT_EQ(shown.title, "Select");
  // Compared without regard to case, as Windows treats paths.
  EXPECT_EQ(lstrcmpiA(shown.folder.c_str(), (user + "kits").c_str()), 0) << shown.folder;
}

TEST_F(SystemDialogs, SeveralFilesComeBackSortedWithTheirFolder) {
  FNFileSystem& files = FNFileSystem::instance();
  FNPath start((user + "kits\\").c_str(), FPath::kFolder);
  CmArray result;
  DialogDriver driver([&](HWND dialog) {
    // Several names are typed in quotes, separated by spaces. They go in as c, a and are expected
    // back as a, c, each joined to the start folder.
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
  auto save = [&](const std::string& name, Shown* shown = nullptr) {
    // A new start path for each call, because the dialog rewrites the one it is given.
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
  // "song" has no extension, so the type at index 1 supplies ".aif". "take.AIF" below keeps its
  // own: the comparison ignores case.
  EXPECT_EQ(save("song", &shown), user + "kits\\song.aif");
  EXPECT_EQ(shown.title, "Save");
  const std::vector<std::string> filters{"Wave (.wav)", "AIFF (.aif)"};
  EXPECT_EQ(shown.filters, filters) << "no all-types or any-type entry";
  EXPECT_EQ(save("take.AIF"), user + "kits\\take.AIF") << "the extension is there already";
  EXPECT_TRUE(questions.empty());

  // The extension is added before the check for an existing file: "c" alone does not exist, but
  // c.aif does, so the question comes up.
  EXPECT_EQ(save("c"), "") << "c.aif exists and the answer is No";
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], "Do you want to replace c.aif?");
  EXPECT_EQ(lastStyle, uint32_t(MB_YESNO | MB_ICONEXCLAMATION));
  replace = IDYES;
  EXPECT_EQ(save("c"), user + "kits\\c.aif");
}

TEST_F(SystemDialogs, TheFolderBrowserStartsAtTheGivenFolderAndAnswersIt) {
  FNFileSystem& files = FNFileSystem::instance();
  FNPath start((user + "kits\\").c_str(), FPath::kFolder);
  {
    // The browser selects its start folder once its tree is filled.
    auto onKits = [](HWND dialog) {
      HWND tree = FindWindowExA(dialog, nullptr, WC_TREEVIEWA, nullptr);
      HTREEITEM selected = tree ? TreeView_GetSelection(tree) : nullptr;
      char text[MAX_PATH] = {};
      TVITEMA item{};
      item.mask = TVIF_TEXT;
      item.hItem = selected;
      item.pszText = text;
      item.cchTextMax = sizeof text;
      // A missing selection is tested first, so a tree that is still empty counts as not ready.
      // The OK press thus waits until the start folder is really selected; pressed earlier, it
      // would answer another folder or none.
      return selected && SendMessageA(tree, TVM_GETITEMA, 0, LPARAM(&item)) && lstrcmpiA(text, "kits") == 0;
    };
    // Wine's browser now and then never shows its start selection: cancelled after 40 s, the
    // browser is opened again, up to three times.
    FPath* chosen = nullptr;
    for (int attempt = 0; attempt < 3 && !chosen; ++attempt) {
      // 800 ticks of 50 ms make the 40 s. The driver is local to the loop body, so each attempt
      // starts with a new count.
      DialogDriver driver([](HWND dialog) { press(dialog, IDOK); }, onKits, 800);
      chosen = files.selectExistingFolder("Pick the kits", &start);
    }
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(lstrcmpiA(pathOf(chosen).c_str(), (user + "kits").c_str()), 0) << pathOf(chosen);
    chosen->release();
  }
  DialogDriver driver([](HWND dialog) { press(dialog, IDCANCEL); });
  EXPECT_EQ(files.selectFolder("Pick", &start), nullptr);
  EXPECT_TRUE(driver.acted);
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
// The system selector is a plain function without a context argument, so it finds its record
// through this pointer. It must be set before any request arrives.
Recorded* gRecorded = nullptr;

// Answers like a user would: false with no paths means cancelled.
bool recordingSelector(FFileSelectorRequest& request) {
  gRecorded->asked.push_back(
      {request.kind, request.title, request.initialPath, request.types.size()});
  request.chosen = gRecorded->answer;
  return !gRecorded->answer.empty();
}

// Overrides nothing, so its questions take the base class's route to the system selector. The
// class after it answers single-file questions itself and must keep them from getting there.
class Plain : public FModalSeam {};
class AnswersFiles : public FModalSeam {
 public:
  bool chooseFile(bool, const char*, CmTextBase& path) override {
    path.assign("C:\\own.wav");
    return true;
  }
};

TEST(SystemSelectorRouting, OnlyFileQuestionsNoSeamAnswersReachTheSystemSelector) {
  FNFileSystem::instance();  // installs the system selector first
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

  CmText path("C:\\start\\");
  // A single-path question is turned into a request too: the text of the path becomes the initial
  // path, and of the two answers the first is written back.
  EXPECT_TRUE(plain.chooseFolder(true, "Where", path)) << "asked directly";
  EXPECT_STREQ(path.text(), "C:\\a.wav");
  EXPECT_EQ(recorded.asked[1].kind, FFileSelectorRequest::kExistingFolder);
  EXPECT_EQ(recorded.asked[1].title, "Where");
  EXPECT_EQ(recorded.asked[1].initialPath, "C:\\start\\");

  AnswersFiles own;
  FFileSelectorRequest save;
  save.kind = FFileSelectorRequest::kSave;
  // The request reaches the seam's own chooseFile, and its one path becomes the chosen list. The
  // record still holds two requests afterwards.
  EXPECT_TRUE(own.selectFiles(save));
  EXPECT_EQ(save.chosen, std::vector<std::string>{"C:\\own.wav"});
  EXPECT_EQ(recorded.asked.size(), 2u) << "a seam's own answer";

  recorded.answer.clear();
  FFileSelectorRequest cancelled;
  EXPECT_FALSE(plain.selectFiles(cancelled));
  EXPECT_TRUE(cancelled.chosen.empty());
  // The selector is put back before the record pointer is cleared; the other way round, a request
  // in between would go through a null pointer.
  installSystemFileSelector();
  gRecorded = nullptr;
}

}  // namespace file_selector_tests
