// FModalSeam: the one way framework code shows alerts, runs modal dialogs, opens help and asks
// for files. The dialogs layer installs the real boxes; tests install answers.
// Without an installed seam, alerts go to MessageBoxA and everything else answers "cancelled".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CmObject;
class CmTextBase;

// One offered file type: its description and extensions (without the dot).
struct FFileSelectorType {
  std::string description;
  std::string extension;       // the DOS extension; may be empty
  std::string otherExtension;  // a second (Unix) extension; empty when none or the same
};

// What the file selector is asked to show.
struct FFileSelectorRequest {
  enum Kind : int32_t { kOpen = 0, kOpenSeveral = 1, kSave = 2, kExistingFolder = 3, kFolder = 4 };
  int32_t kind = kOpen;
  const char* title = "";
  const char* filter = "";  // one "*.ext" per file type, separated by ';'
  std::vector<FFileSelectorType> types;  // the offered types, in order; the filter's source
  int32_t typeIndex = 0;  // in: the entry shown first (-1: all types); out: the one chosen
  const char* initialPath = "";
  void* ownerWindow = nullptr;
  void* addedWindow = nullptr;
  int32_t addedWindowValue = 0;
  std::vector<std::string> chosen;  // the answer, in the order chosen
};

class FModalSeam {
 public:
  // Alert results follow the system's button ids.
  static constexpr int kOk = 1;
  static constexpr int kCancel = 2;
  // style: the system's message-box flags (buttons, icon, top-most).
  virtual int alert(const char* text, const char* caption, uint32_t style);
  // The program's own alert: the message, one to three buttons (button1 null: "OK"; button2 and
  // button3 null: none) and, with checked, a "Do not show this message again" box whose state
  // is written there. The pressed button's number (1 to 3), 0 when closed without one. By
  // default the alert runner (the dialogs layer installs it), else a system box.
  virtual int askAlert(const char* message, const char* button1, const char* button2,
                       const char* button3, bool* checked);
  // A modal run of a dialog object; its result, or kCancel.
  virtual int runModal(CmObject* dialog);
  virtual bool showHelp(const char* topic);
  // A file to open or save; false when the user cancelled.
  virtual bool chooseFile(bool saving, const char* filter, CmTextBase& path);
  // A folder (existing: only one that exists may be chosen); false when the user cancelled.
  virtual bool chooseFolder(bool existing, const char* title, CmTextBase& path);
  // The file selector: true when the user confirmed at least one path. By default answered
  // through chooseFile or chooseFolder with one path.
  virtual bool selectFiles(FFileSelectorRequest& request);
  // A pop-up menu tracked at a screen point (the system's TrackPopupMenu flags); the chosen
  // command id, 0 for none.
  virtual int trackPopupMenu(void* menu, int x, int y, uint32_t flags, void* owner);

  static FModalSeam& instance();  // the installed one, else the fallback
  static void install(FModalSeam* seam);  // null restores the fallback

  // The system's dialogs behind the default chooseFile and chooseFolder (the Windows side of
  // the file system installs them); without one they answer "cancelled". Reached from the
  // default selectFiles, they answer the whole request (several paths, the types).
  using SystemSelector = bool (*)(FFileSelectorRequest& request);
  static void setSystemSelector(SystemSelector selector);
  // The fallback's answer to askAlert; null: a system box.
  using AlertRunner = int (*)(const char* message, const char* button1, const char* button2,
                              const char* button3, bool* checked);
  static void setAlertRunner(AlertRunner runner);
  // The fallback's answer to runModal (the dialogs layer installs it); null: cancel.
  using ModalRunner = int (*)(CmObject* dialog);
  static void setModalRunner(ModalRunner runner);
  static ModalRunner getModalRunner();
  // The online help behind the default showHelp; without one it answers false.
  using HelpShower = bool (*)(const char* topic);
  static void setHelpShower(HelpShower shower);

 protected:
  ~FModalSeam() = default;

 private:
  bool runSystemSelector(int32_t kind, const char* text, CmTextBase& path);
};

// The alerts callers show, through the installed seam's askAlert (same arguments and answer).
int showAlert(const char* message, const char* button1 = nullptr, const char* button2 = nullptr,
              const char* button3 = nullptr, bool* checked = nullptr);
int askAlert(const char* message, const char* button1 = nullptr, const char* button2 = nullptr,
             const char* button3 = nullptr, bool* checked = nullptr);

// The translation tables' lookup; texts pass unchanged until a translator is installed.
using FTranslator = const char* (*)(const char* text);
const char* translateText(const char* text);
void setTranslator(FTranslator translator);
// The translation of a printf format, taken only when its conversions (with their '*'
// arguments and length modifiers) equal the English text's, in order; the English text else.
const char* translateFormatText(const char* format);
