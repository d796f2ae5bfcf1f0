// Randomised robustness run of outside drops and clipboard texts: from a fixed seed, file lists
// (DROPFILES blocks with narrow or wide names) are made and mutated — bad file-list offsets,
// a flipped wide flag, zeros taken out, blocks cut short, random bytes, many names — then read
// where the block ends right at a guard page, and dropped through a window's drop target on a
// view that takes everything. Random texts, with and without zeros, are put on the clipboard as
// another program would and read back. It fails when a name breaks the reader's promises, when
// the drop's package differs from the names read, or when a text read back is not a prefix of
// what was put; a read past a block faults. Text blocks are also read at a guard page.
//   fw_editing_drop_robustness [iterations [seed]]
//   fw_editing_drop_robustness --replay <file>   (the file's bytes seed one round)
#include <windows.h>
#include <ole2.h>
#include <shlobj.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/base/String.h"
#include "framework/controls/tests/GuardedBytes.h"
#include "framework/controls/tests/RobustnessRun.h"
#include "framework/editing/Clipboard.h"
#include "framework/editing/DesktopService.h"
#include "framework/editing/DocWindow.h"
#include "framework/editing/DropTarget.h"
#include "framework/editing/Registration.h"
#include "framework/editing/TextItems.h"
#include "framework/editing/tests/OutsideData.h"
#include "framework/io/Path.h"
#include "framework/views/Controller.h"

namespace {

using controls_test_support::GuardedBytes;
using robustness_support::RobustnessCase;
using robustness_support::robustnessFailure;

std::string randomName(std::mt19937& random) {
  std::uniform_int_distribution<int> length(0, 12), letter('a', 'z'), kind(0, 19);
  std::string name = "C:\\kits\\";
  for (int n = length(random); n > 0; --n) name.push_back(char(letter(random)));
  switch (kind(random)) {
    case 0: name.append(size_t(std::uniform_int_distribution<int>(240, 280)(random)), 'l'); break;
    case 1: name += ".lnk"; break;
    case 2: name.clear(); break;
    default: name += ".rxk";
  }
  return name;
}

std::string randomDropFiles(std::mt19937& random) {
  const bool wide = std::uniform_int_distribution<int>(0, 3)(random) == 0;
  const int count = std::uniform_int_distribution<int>(0, 6)(random);
  std::string bytes(sizeof(DROPFILES), '\0');
  DROPFILES record{};
  record.pFiles = sizeof(DROPFILES);
  record.fWide = wide;
  std::memcpy(&bytes[0], &record, sizeof record);
  for (int i = 0; i < count; ++i) {
    const std::string name = randomName(random);
    for (char c : name) {
      bytes.push_back(c);
      if (wide) bytes.push_back('\0');
    }
    bytes.append(wide ? 2 : 1, '\0');
  }
  bytes.append(wide ? 2 : 1, '\0');
  return bytes;
}

void setOffset(std::string& bytes, uint32_t offset) {
  if (bytes.size() >= 4) std::memcpy(&bytes[0], &offset, 4);
}

void mutate(std::mt19937& random, std::string& bytes) {
  std::uniform_int_distribution<int> count(0, 6), what(0, 9), byte(0, 255);
  for (int n = count(random); n > 0; --n) {
    const size_t size = bytes.size();
    std::uniform_int_distribution<size_t> at(0, size ? size - 1 : 0);
    switch (what(random)) {
      case 0: {  // a bad file-list offset
        const uint32_t offsets[] = {0, 4, 19, 20, uint32_t(size), uint32_t(size - 1), 0x7FFFFFFF,
                                    0xFFFFFFF0, uint32_t(byte(random))};
        setOffset(bytes, offsets[std::uniform_int_distribution<int>(0, 8)(random)]);
        break;
      }
      case 1:  // the wide flag flipped
        if (size >= 20) bytes[16] = char(bytes[16] ^ 1);
        break;
      case 2:  // zeros taken out
        for (char& c : bytes)
          if (c == 0 && byte(random) < 128) c = 'z';
        break;
      case 3:  // cut short
        bytes.resize(at(random));
        break;
      case 4:  // many short names
        for (int i = std::uniform_int_distribution<int>(100, 20000)(random); i > 0; --i)
          bytes.append("n\0", 2);
        bytes.push_back('\0');
        break;
      case 5:
        if (size) bytes.erase(at(random), 1);
        break;
      default:
        if (size) bytes[at(random)] = char(byte(random));
    }
  }
}

GuardedBytes& guard() {
  static GuardedBytes bytes(512 * 1024);
  return bytes;
}

void checkNames(const std::vector<std::string>& names, size_t size, int iteration) {
  if (names.size() > size / 2)
    robustnessFailure("iteration %d: %u names from %u bytes", iteration, unsigned(names.size()),
                      unsigned(size));
  for (const std::string& name : names) {
    if (name.empty() || name.size() >= size_t(FPath::kMaxPath) ||
        name.find('\0') != std::string::npos)
      robustnessFailure("iteration %d: a name of %u bytes breaks the reader's promise", iteration,
                        unsigned(name.size()));
  }
}

void readGuardedLists(std::mt19937& random, int iteration) {
  std::string bytes = randomDropFiles(random);
  mutate(random, bytes);
  if (bytes.size() > guard().capacity()) bytes.resize(guard().capacity());
  const char* placed = guard().place(bytes.data(), bytes.size(), false);
  checkNames(readDropFileNames(placed, bytes.size()), bytes.size(), iteration);
}
RobustnessCase guardedLists("file lists read at a guard page", &readGuardedLists);

// A view that takes every drop and keeps what the package held.
class Catcher : public UView {
 public:
  Catcher() : UView(URect(0, 0, 200, 200), "catcher") {}
  bool acceptDrag(const UPoint&, CmObject*) override { return true; }
  int drop(const UPoint&, CmObject* package) override {
    auto* items = static_cast<UDataPackage*>(package);
    paths = texts = 0;
    for (int32_t i = 0; i < items->getCount(); ++i) {
      if (items->getItem(i, "FNPath")) ++paths;
      if (items->getItem(i, "CmString")) ++texts;
    }
    count = items->getCount();
    return 2;
  }
  int count = -1, paths = 0, texts = 0;
};

struct Stage {
  std::unique_ptr<UController> controller;
  UDocWindow* window = nullptr;
  Catcher* catcher = nullptr;
  IDropTarget* target = nullptr;
  HWND owner = nullptr;
  Stage() {
    OleInitialize(nullptr);
    registerFrameworkEditing();
    UController::setApplicationName("RxDropRobustness");
    controller.reset(new UController(UController::kSingleFrame, nullptr));
    registerDesktopService();
    window = new UDocWindow(URect(100, 100, 400, 400), UWindow::kCaption, "drops");
    window->open();
    catcher = new Catcher;
    window->addSubView(catcher);
    target = reinterpret_cast<IDropTarget*>(createDropTarget(window));
    owner = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                            GetModuleHandleA(nullptr), nullptr);
  }
  ~Stage() {
    target->Release();
    window->close();
    window->release();
    DestroyWindow(owner);
    controller.reset();
    OleUninitialize();
  }
  POINTL over() const {
    UPoint p(20, 20);
    catcher->localToScreen(p);
    return POINTL{p.x, p.y};
  }
};

Stage& stage() {
  static Stage s;
  return s;
}

void dropLists(std::mt19937& random, int iteration) {
  Stage& s = stage();
  drop_test_support::OutsideData data;
  data.hasText = true;
  data.hasFiles = std::uniform_int_distribution<int>(0, 7)(random) != 0;
  data.files = randomDropFiles(random);
  mutate(random, data.files);
  data.hasFiles = data.hasFiles && !data.files.empty();  // no empty blocks to hand out
  data.text = randomName(random);
  s.catcher->count = -1;
  DWORD effect = 0;
  s.target->DragEnter(&data, MK_LBUTTON, s.over(), &effect);
  s.target->DragOver(MK_LBUTTON, s.over(), &effect);
  s.target->Drop(&data, 0, s.over(), &effect);
  if (UDragPack::getCurrent())
    robustnessFailure("iteration %d: the outside package outlived its drop", iteration);
  // An empty text block holds no text.
  const size_t expected = data.hasFiles
                              ? readDropFileNames(data.files.data(), data.files.size()).size()
                              : data.text.empty() ? 0 : 1;
  if (s.catcher->count != int(expected) ||
      (data.hasFiles ? s.catcher->paths : s.catcher->texts) != s.catcher->count)
    robustnessFailure("iteration %d: %d items (%d paths) dropped, %u names", iteration,
                      s.catcher->count, s.catcher->paths, unsigned(expected));
}
RobustnessCase droppedLists("file lists dropped through the drop target", &dropLists);

std::string randomText(std::mt19937& random) {
  std::uniform_int_distribution<int> length(0, 6000), byte(0, 255), zeros(0, 3);
  std::string bytes(size_t(length(random)), 'a');
  const bool withZeros = zeros(random) == 0;
  for (char& c : bytes) {
    c = char(byte(random));
    if (!withZeros && c == 0) c = '0';
  }
  return bytes;
}

// Text blocks, as the clipboard and outside drops hand them out, read at a guard page (the
// system's clipboard under Wine ends every block it hands out with a zero).
void guardedTexts(std::mt19937& random, int iteration) {
  const std::string bytes = randomText(random);
  const char* placed = guard().place(bytes.data(), bytes.size(), false);
  CmString* text = readItemText(placed, bytes.size());
  const std::string read(text->text() ? text->text() : "");
  text->release();
  if (read.size() > bytes.size() || bytes.compare(0, read.size(), read) != 0)
    robustnessFailure("iteration %d: %u bytes read from a block of %u", iteration,
                      unsigned(read.size()), unsigned(bytes.size()));
}
RobustnessCase guardedTextBlocks("text blocks read at a guard page", &guardedTexts);

constexpr DWORD kClipboardWaitMs = 60000;

// Opens the system clipboard for the owner once no other window holds it. Under Wine its
// clipboard manager holds it while it reads the display's selection, for seconds on a busy
// machine: that is the machine's, waited for up to a minute, and a failure says for what.
bool openClipboardWaiting(HWND owner, int iteration, const char* purpose) {
  const DWORD start = GetTickCount();
  while (!UClipboard::openSystemClipboard(owner)) {
    if (GetTickCount() - start > kClipboardWaitMs) {
      robustnessFailure("iteration %d: the system clipboard stayed held by window %p for %u s (waited for it %s)",
                        iteration, static_cast<void*>(GetOpenClipboardWindow()), unsigned(kClipboardWaitMs / 1000),
                        purpose);
      return false;
    }
    Sleep(10);
  }
  return true;
}

void clipboardTexts(std::mt19937& random, int iteration) {
  if (iteration % 8 != 0) return;
  Stage& s = stage();
  const std::string bytes = randomText(random);
  const int32_t type = std::uniform_int_distribution<int>(0, 1)(random);
  // The text is put and read back on a clipboard no other window changes meanwhile: the test
  // owns its world, so a change between is a fault to report, not a round to put again.
  {
    if (!openClipboardWaiting(s.owner, iteration, "to put a text")) return;
    EmptyClipboard();
    bool put = false;
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size())) {
      if (!bytes.empty()) {
        std::memcpy(GlobalLock(memory), bytes.data(), bytes.size());
        GlobalUnlock(memory);
      }
      put = SetClipboardData(UClipboard::systemFormat(type), memory) != nullptr;
      if (!put) GlobalFree(memory);
    }
    CloseClipboard();
    const DWORD sequence = GetClipboardSequenceNumber();
    std::string read[2];
    bool got[2] = {};
    for (int32_t asked : {0, 1}) {
      // Read once no other window holds the clipboard: an open it did not get is not a read.
      if (!openClipboardWaiting(s.owner, iteration, "to read a text back")) return;
      CloseClipboard();
      if (CmString* text = UClipboard::getText(asked)) {
        got[asked] = true;
        read[asked] = text->text() ? text->text() : "";
        text->release();
      }
    }
    if (GetClipboardSequenceNumber() != sequence) {
      robustnessFailure("iteration %d: another window changed the clipboard between the put and the read", iteration);
      return;
    }
    // A block of no bytes holds no text to read.
    if (put && !bytes.empty() && !got[type])
      robustnessFailure("iteration %d: %u bytes put and none read back", iteration, unsigned(bytes.size()));
    const std::string& text = read[type];
    if (got[type] && (text.size() > bytes.size() || bytes.compare(0, text.size(), text) != 0))
      robustnessFailure("iteration %d: %u bytes read back from %u put", iteration, unsigned(text.size()),
                        unsigned(bytes.size()));
  }
}
RobustnessCase clipboard("random clipboard texts", &clipboardTexts);

}  // namespace

int main(int argc, char** argv) {
  const int result = robustness_support::runRobustnessCases(argc, argv, 1000, 12144u);
  return result;
}
