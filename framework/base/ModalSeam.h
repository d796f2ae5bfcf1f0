// FModalSeam: the one way framework code shows alerts, runs modal dialogs and progress, opens
// help and asks for files. The dialogs layer installs the real boxes; tests install answers.
// Without an installed seam, alerts go to MessageBoxA and everything else answers "cancelled".
#pragma once

#include <cstdint>

class CmObject;
class CmTextBase;

class FModalSeam {
 public:
  // Alert results follow the system's button ids.
  static constexpr int kOk = 1;
  static constexpr int kCancel = 2;
  // style: the system's message-box flags (buttons, icon, top-most).
  virtual int alert(const char* text, const char* caption, uint32_t style);
  // A modal run of a dialog object; its result, or kCancel.
  virtual int runModal(CmObject* dialog);
  // Progress of a long task, 0 to 1; false when the user asked to stop.
  virtual bool progress(const char* title, double fraction);
  virtual bool showHelp(const char* topic);
  // A file to open or save; false when the user cancelled.
  virtual bool chooseFile(bool saving, const char* filter, CmTextBase& path);
  // A folder (existing: only one that exists may be chosen); false when the user cancelled.
  virtual bool chooseFolder(bool existing, const char* title, CmTextBase& path);

  static FModalSeam& instance();  // the installed one, else the fallback
  static void install(FModalSeam* seam);  // null restores the fallback

 protected:
  ~FModalSeam() = default;
};

// The translation tables' lookup; texts pass unchanged until a translator is installed.
using FTranslator = const char* (*)(const char* text);
const char* translateText(const char* text);
void setTranslator(FTranslator translator);
