/*
 * Finds and opens help: a topic name is looked up in a map read from disk, which leads to a page
 * in a compiled help file, while PDF manuals go straight to the shell. One process-wide object
 * holds the map and the file list; the start-up hook fills it and the exit hook releases it. A
 * button press arrives as a change of the button's value, passes through update to showTopic and
 * ends in show, which makes the HTML help call. System calls go through gCalls, so a replacement
 * meant to see the initialise call must be set before loadHelpMap.
 */
#include "framework/controls/OnlineHelp.h"

#include <windows.h>

#include <cstdio>
#include <memory>

#include "framework/base/Dictionary.h"
#include "framework/base/Hooks.h"
#include "framework/base/Language.h"
#include "framework/base/ModalSeam.h"
#include "framework/base/ProcAddress.h"
#include "framework/base/String.h"
#include "framework/io/HelpMap.h"
#include "framework/views/Controller.h"
#include "framework/views/Scheme.h"
#include "framework/views/Window.h"
#include "framework/views/values/Value.h"

namespace {

using HtmlHelpFunction = HWND(WINAPI*)(HWND, LPCSTR, UINT, DWORD_PTR);

intptr_t systemHtmlHelp(void* owner, const char* file, uint32_t command, uintptr_t data) {
  // The lookup runs once, on the first call, and a failure is remembered too: later calls then
  // return 0 without trying to load the module again.
  static HtmlHelpFunction entry = [] {
    HMODULE module = LoadLibraryA("hhctrl.ocx");  // kept for the process
    return module ? procAddress<HtmlHelpFunction>(module, "HtmlHelpA") : nullptr;
  }();
  if (!entry) return 0;
  return reinterpret_cast<intptr_t>(entry(static_cast<HWND>(owner), file, command, data));
}

intptr_t systemShellExecute(const char* verb, const char* file, const char* folder, int show) {
  return reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, verb, file, nullptr, folder, show));
}

UHelpCalls gCalls{&systemHtmlHelp, &systemShellExecute};
UOnlineHelp* gHelp = nullptr;
// Starts at -1, which equals no file index, so the first show sends a close-all before it opens
// anything.
int32_t gLastOpened = -1;  // the help file opened last
CmText gRootFolder;

const char kMissingManual[] = "Could not find the manual !\n";

// A directory of that name counts as missing, like a path whose attributes cannot be read.
bool fileExists(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The language suffix of file names ("_de"), empty for U.S. English or no language.
void languageSuffix(CmTextBase& out) {
  // Code "de" gives "_de"; "us", an empty code or null leaves the text empty, and callers take
  // empty to mean that no localized name needs trying.
  out.assign("");
  const char* code = getLanguageCode(getLanguageIndex());
  if (code && *code && std::strcmp(code, "us") != 0) out.assign("_").append(code);
}

void alertText(const char* text) { showAlert(text); }

void* frameWindow() {
  UController* controller = UController::get();
  return controller ? controller->getFrameWindow() : nullptr;
}

// The whole file, when it can be read and is no larger than the help map's limit.
bool readSmallFile(const char* path, std::vector<char>& out) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  // The size is checked before the buffer is made, so an oversized file is refused without
  // allocating for it.
  bool ok = GetFileSizeEx(file, &size) && size.QuadPart >= 0 &&
            uint64_t(size.QuadPart) <= UHelpMapLimits::kMaxBytes;
  if (ok) {
    out.resize(size_t(size.QuadPart));
    DWORD read = 0;
    // An empty file succeeds without a read, and a read that returns fewer bytes than the size
    // counts as failure.
    ok = out.empty() || (ReadFile(file, out.data(), DWORD(out.size()), &read, nullptr) &&
                         read == out.size());
  }
  CloseHandle(file);
  return ok;
}

// Fills the online help's map and file list from the reader's lines.
class MapFiller : public UHelpMapSink {
 public:
  MapFiller(CmHashDictionary& map, std::vector<CmText>& files) : map_(map), files_(files) {}
  void declareFile(const char* name, size_t length) override {
    files_.emplace_back(name, int(length));
  }
  void addTopic(const char* key, size_t keyLength, const char* page, size_t pageLength,
                int32_t fileIndex) override {
    CmText stored;
    // The file index travels inside the stored text: index 2 with page "a.htm" becomes "[2]a.htm",
    // which show later takes apart with splitHelpPage. A negative index stores the bare page. The
    // longest prefix, "[2147483647]", needs 13 bytes with its terminator, so 16 are enough.
    if (fileIndex >= 0) {
      char prefix[16];
      std::snprintf(prefix, sizeof prefix, "[%d]", int(fileIndex));
      stored.assign(prefix);
    }
    stored.append(page, int(pageLength));
    auto* keyObject = new CmString(key, int(keyLength));
    auto* value = new CmString(stored);
    // The map was set to owning in readMap, so a pair it accepts is its to release; a refused pair
    // still belongs to this method.
    if (!map_.addPair(keyObject, value)) {  // a repeated key keeps its first page
      keyObject->release();
      value->release();
    }
  }

 private:
  CmHashDictionary& map_;
  std::vector<CmText>& files_;
};

}  // namespace

// ---- UOnlineHelp ----

CM_REGISTER_CLASS(UOnlineHelp, CmObject, 0);

UOnlineHelp::~UOnlineHelp() {
  delete topicMap_;
  if (!htmlHelpStarted_) return;
  // Windows are closed before HTML help is uninitialised, and the second call must pass back the
  // cookie that initialisation stored.
  gCalls.htmlHelp(nullptr, nullptr, kCloseAll, 0);
  gCalls.htmlHelp(nullptr, nullptr, kUninitialize, htmlHelpCookie_);
}

UOnlineHelp* UOnlineHelp::get() { return gHelp; }

void UOnlineHelp::releaseInstance() {
  UOnlineHelp* help = gHelp;
  // The pointer is cleared before the release, so get() already answers null while the destructor
  // runs.
  gHelp = nullptr;
  gLastOpened = -1;
  if (help) help->release();
}

void UOnlineHelp::setCalls(const UHelpCalls* calls) {
  gCalls = calls ? *calls : UHelpCalls{&systemHtmlHelp, &systemShellExecute};
  // Each missing entry falls back by itself, so a caller may replace one call and leave the other
  // null.
  if (!gCalls.htmlHelp) gCalls.htmlHelp = &systemHtmlHelp;
  if (!gCalls.shellExecute) gCalls.shellExecute = &systemShellExecute;
}

void UOnlineHelp::setRootFolder(const char* folder) { gRootFolder.assign(folder ? folder : ""); }

void UOnlineHelp::getRootFolder(CmTextBase& out) {
  if (!gRootFolder.isEmpty()) {
    out.assign(gRootFolder);
  } else {
    UController* controller = UController::get();
    out.assign(controller ? controller->getProgramFolder() : "");
  }
  const int n = out.length();
  // "C:\App" becomes "C:\App\", while a path already ending in either slash is left alone. An
  // empty path gets no separator, because loadHelpMap tests for empty to detect an unknown root.
  if (n > 0 && out.text()[n - 1] != '\\' && out.text()[n - 1] != '/') out.append("\\");
}

const char* UOnlineHelp::getFileName(int32_t index) const {
  return index >= 0 && index < getFileCount() ? helpFiles_[size_t(index)].text() : nullptr;
}

// The returned text belongs to the map, so it must not be kept across a reload or releaseInstance.
const char* UOnlineHelp::findTopic(const char* topic) const {
  if (!topicMap_ || !topic) return nullptr;
  CmString key(topic);
  CmObject* value = topicMap_->get(&key);
  return value ? static_cast<CmString*>(value)->text() : nullptr;
}

bool UOnlineHelp::loadHelpMap() {
  CmText path;
  getRootFolder(path);
  if (path.isEmpty()) return false;
  path.append("Help\\help map.txt");
  // The object is made before the map is read, so it exists even when the file is missing; its
  // file list is then empty and showTopic reports the missing manual. HTML help writes its cookie
  // into the object's own field, and a later reload reuses both.
  if (!gHelp) {
    gHelp = new UOnlineHelp;
    gCalls.htmlHelp(nullptr, nullptr, kInitialize,
                    reinterpret_cast<uintptr_t>(&gHelp->htmlHelpCookie_));
    gHelp->htmlHelpStarted_ = true;
  }
  return gHelp->readMap(path.text());
}

bool UOnlineHelp::readMap(const char* path) {
  std::vector<char> bytes;
  // Nothing has been changed yet at this point, so a failed reload keeps the previous map and file
  // list.
  if (!readSmallFile(path, bytes)) return false;
  const char* slash = std::strrchr(path, '\\');
  helpFolder_.assign(path, slash ? int(slash - path) + 1 : 0);
  delete topicMap_;
  topicMap_ = new CmHashDictionary(50);
  topicMap_->setOwnership(CmContainer::kOwning);
  helpFiles_.clear();
  MapFiller filler(*topicMap_, helpFiles_);
  const bool complete = readHelpMap(bytes.data(), bytes.size(), filler);
  // Runs after an incomplete read as well, so the files that were kept still get their localized
  // names.
  applyLanguage();
  return complete;
}

void UOnlineHelp::applyLanguage() {
  CmText suffix;
  languageSuffix(suffix);
  if (suffix.isEmpty()) return;
  // Each file is decided separately: with suffix "_de", "guide" becomes "guide_de" only if
  // guide_de.chm exists in the help folder. Names are replaced in place, so the "[n]" indexes in
  // the map stay valid.
  for (CmText& name : helpFiles_) {
    CmText localized(name);
    localized.append(suffix);
    CmText path(helpFolder_);
    path.append(localized).append(".chm");
    if (fileExists(path.text())) name = localized;
  }
}

bool UOnlineHelp::showTopic(const char* topic) {
  if (!topic) topic = "";
  constexpr int kAllThree = 1 | 2 | 4;  // Shift, Alt, Ctrl
  UController* controller = UController::get();
  // With Shift, Alt and Ctrl all held, the topic name itself is shown instead of its page. This
  // comes before the check for help files, so it works without a map.
  if (controller && (controller->getModifiers() & kAllThree) == kAllThree) {
    alertText(topic);
    return true;
  }
  // show indexes the file list without a check of its own, so an empty list has to be turned away
  // here.
  if (!gHelp || gHelp->helpFiles_.empty()) {
    alertText(translateText(kMissingManual));
    return false;
  }
  return gHelp->show(topic);
}

bool UOnlineHelp::show(const char* topic) {
  const char* stored = findTopic(topic);
  UHelpPageRef ref = splitHelpPage(stored, getFileCount());
  CmText path(helpFolder_);
  path.append(helpFiles_[size_t(ref.fileIndex)]).append(".chm");
  char full[MAX_PATH];
  const DWORD n = GetFullPathNameA(path.text(), sizeof full, full, nullptr);
  // A result of 0 means failure and one not below the buffer size means the path did not fit; in
  // both cases the path stays as built.
  if (n > 0 && n < sizeof full) path.assign(full);
  // Moving to another help file closes the open help windows first; a topic in the same file skips
  // this.
  if (ref.fileIndex != gLastOpened) {
    gCalls.htmlHelp(nullptr, nullptr, kCloseAll, 0);
    gLastOpened = ref.fileIndex;
  }
  if (stored) {
    // HTML help takes file and page as one string joined by "::", as in "guide.chm::a.htm". Mapped
    // topics are tested first, so a map entry named "toc" or "index" overrides the built-in
    // meaning.
    path.append("::").append(ref.page);
    gCalls.htmlHelp(frameWindow(), path.text(), kDisplayTopic, 0);
  } else if (std::strcmp(topic, "toc") == 0) {
    gCalls.htmlHelp(frameWindow(), path.text(), kDisplayToc, 0);
  } else if (std::strcmp(topic, "index") == 0) {
    gCalls.htmlHelp(frameWindow(), path.text(), kDisplayIndex, 0);
  } else {
    return false;
  }
  return true;
}

bool openDocumentation(const char* name) {
  CmText folder;
  UOnlineHelp::getRootFolder(folder);
  folder.append("documentation\\");
  CmText suffix;
  languageSuffix(suffix);
  CmText path(folder);
  path.append(name ? name : "").append(suffix).append(".pdf");
  // For "manual" with suffix "_de", manual_de.pdf is tried first and manual.pdf second; the alert
  // below names the last path tried.
  if (!fileExists(path.text()) && !suffix.isEmpty()) {
    path.assign(folder).append(name ? name : "").append(".pdf");
  }
  if (!fileExists(path.text())) {
    CmText message(translateText(kMissingManual));
    message.append(path);
    alertText(message.text());
    return false;
  }
  char full[MAX_PATH];
  const DWORD n = GetFullPathNameA(path.text(), sizeof full, full, nullptr);
  if (n > 0 && n < sizeof full) path.assign(full);
  const char* slash = std::strrchr(path.text(), '\\');
  CmText workFolder(path.text(), slash ? int(slash - path.text()) : 0);
  return gCalls.shellExecute("open", path.text(), workFolder.text(), SW_SHOWNORMAL) > 32;
}

// ---- UHelpButton ----

CM_REGISTER_CLASS(UHelpButton, UTextButton, 0);

void takeHelpValueTarget(UControl* control) {
  UValue* value = control->getValue();
  if (!value) return;
  // The target link is made before the dependant link is dropped, so the control is never without
  // a connection to its value.
  value->setTarget(control, 0, false);
  value->removeDependent(control);
}

void dropHelpValueTarget(UControl* control) {
  UValue* value = control->getValue();
  // A copied button takes the target over from the original, so the original must not clear a link
  // that is no longer its own.
  if (value && value->getTargetObject() == control) value->setTarget(nullptr, 0, false);
}

// The change back to zero is not a press, so a value that goes to 1 and returns to 0 asks for help
// once.
bool isHelpPress(UControl* control, CmObject* sender, int32_t hint) {
  UValue* value = control->getValue();
  return sender == value && hint == UValue::kHintChanged && UOnlineHelp::get() &&
         value->getValue() != 0;
}

UHelpButton::UHelpButton() { takeTarget(); }

UHelpButton::UHelpButton(const URect& frame, UValue* value, const char* title, const char* topic)
    : UTextButton(frame, 0, value, title ? title : translateText("Help")), topic_(topic ? topic : "") {
  takeTarget();
}

UHelpButton::UHelpButton(const UHelpButton& other) : UTextButton(other), topic_(other.topic_) {
  takeTarget();
}

UHelpButton::~UHelpButton() { dropHelpValueTarget(this); }

void UHelpButton::takeTarget() { takeHelpValueTarget(this); }

void UHelpButton::update(CmObject* sender, int32_t hint) {
  UTextButton::update(sender, hint);
  if (!isHelpPress(this, sender, hint)) return;
  const char* topic = topic_.text();
  UWindow* window = getWindow();
  // The button's own topic wins, and the window's is used only when the button has none. If both
  // are empty, nothing is shown.
  if (topic_.isEmpty() && window) topic = window->getHelpTopic().text();
  if (topic && *topic) UOnlineHelp::showTopic(topic);
}

bool UHelpButton::attachedToWindow(UView* parent) {
  UWindow* window = getWindow();
  // Hands the button's topic to the window; an empty one is held back here so that it does not
  // replace a topic the window already has.
  if (!topic_.isEmpty() && window) window->setHelpTopic(topic_.text());
  return UTextButton::attachedToWindow(parent);
}

void UHelpButton::setTopic(const char* topic) {
  topic_.assign(topic ? topic : "");
  if (UWindow* window = getWindow()) window->setHelpTopic(topic_.text());
}

// ---- registration ----

namespace {

UView* createHelpButton(int, const URect& rect, int, CmObject* value, const char* title) {
  // An object that is not a UValue is treated as no value. The topic is passed as null, so such a
  // button relies on its window's topic until setTopic is called.
  UValue* bound = value && value->isKindOf("UValue") ? static_cast<UValue*>(value) : nullptr;
  return new UHelpButton(rect, bound, title, nullptr);
}

bool showHelpThroughSeam(const char* topic) { return FModalSeam::instance().showHelp(topic); }

bool startOnlineHelp() {
  UOnlineHelp::loadHelpMap();  // a missing map leaves the help empty; the start goes on
  return true;
}

bool endOnlineHelp() {
  UOnlineHelp::releaseInstance();
  return true;
}

}  // namespace

void registerOnlineHelp() {
  UScheme::setStandardControlCreator(kHelpButtonControl, &createHelpButton);
  // The current services are read, one entry is changed and the whole set is written back, which
  // keeps the others.
  UWindowServices services = UWindow::getServices();
  services.showHelp = &showHelpThroughSeam;
  UWindow::setServices(services);
  FModalSeam::setHelpShower(&UOnlineHelp::showTopic);
  // Being static, the two hooks are set up once even if this function is called again.
  static FInitializer helpMapStart(&startOnlineHelp, "UOnlineHelp");
  static FTerminator helpEnd(&endOnlineHelp, "UOnlineHelp");
}
