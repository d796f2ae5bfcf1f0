// UOnlineHelp: the help map ("Help\help map.txt" beside the program) and the compiled HTML help
// files and PDF manuals it leads to. UHelpButton: a text button that shows its topic, or its
// window's, when pressed. HTML help and the shell are reached through replaceable calls.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/base/Text.h"
#include "framework/controls/DialogControl.h"

class CmHashDictionary;

// The system calls behind the online help; tests put recorders in.
struct UHelpCalls {
  // HtmlHelpA: owner window, file text (may be null), command, data; its answer.
  intptr_t (*htmlHelp)(void* owner, const char* file, uint32_t command, uintptr_t data) = nullptr;
  // ShellExecuteA: verb, file, working folder, show command; above 32 means done.
  intptr_t (*shellExecute)(const char* verb, const char* file, const char* folder, int show) = nullptr;
};

class UOnlineHelp : public CmObject {
  CM_CLASS(UOnlineHelp, CmObject)
 public:
  // HTML help commands used here.
  static constexpr uint32_t kDisplayTopic = 0, kDisplayToc = 1, kDisplayIndex = 2,
                            kCloseAll = 18, kInitialize = 28, kUninitialize = 29;

  UOnlineHelp() = default;
  // Closes every HTML help window and uninitialises HTML help when loadHelpMap started it.
  ~UOnlineHelp() override;
  CmObject* clone() const override { return nullptr; }

  // Makes the process-wide object (HTML help initialised) when there is none, then reads the help map afresh. False
  // when the map cannot be read or a value held a second ':' (the lines before it are kept).
  static bool loadHelpMap();
  // Shows a topic ("toc" and "index" for file 0's contents and index when not mapped). False
  // when there is no help file or the topic is unknown.
  static bool showTopic(const char* topic);
  // The process-wide object (lent), null before loadHelpMap.
  static UOnlineHelp* get();
  // Releases the process-wide object (the exit hook's work).
  static void releaseInstance();

  // Copied; null restores the system's.
  static void setCalls(const UHelpCalls* calls);
  // The folder holding "Help" and "documentation"; null or empty: the program's folder.
  static void setRootFolder(const char* folder);
  // The root folder in use, with a trailing separator (empty when unknown).
  static void getRootFolder(CmTextBase& out);

  const CmText& getHelpFolder() const { return helpFolder_; }
  int32_t getFileCount() const { return int32_t(helpFiles_.size()); }
  const char* getFileName(int32_t index) const;
  // The stored text of a topic ("[n]page", or the bare page), null when not mapped.
  const char* findTopic(const char* topic) const;

 private:
  bool readMap(const char* path);
  void applyLanguage();
  bool show(const char* topic);

  CmText helpFolder_;  // with a trailing separator
  CmHashDictionary* topicMap_ = nullptr;
  std::vector<CmText> helpFiles_;  // without extension, in declaration order
  uint32_t htmlHelpCookie_ = 0;
  bool htmlHelpStarted_ = false;
};

// Opens the PDF manual "documentation\<name>[_<language>].pdf" beside the program with the
// shell; false (after an alert) when it is missing or the shell refused.
bool openDocumentation(const char* name);

class UHelpButton : public UTextButton {
  CM_CLASS(UHelpButton, UTextButton)
 public:
  UHelpButton();
  // value: the command value (null: one is made); title null: the translated "Help". The button
  // becomes its value's target instead of a dependant.
  UHelpButton(const URect& frame, UValue* value, const char* title, const char* topic);
  UHelpButton(const UHelpButton& other);  // takes the value's target over
  ~UHelpButton() override;
  CmObject* clone() const override { return new UHelpButton(*this); }

  void update(CmObject* sender, int32_t hint) override;
  using UTextButton::update;
  bool attachedToWindow(UView* parent) override;

  void setTopic(const char* topic);
  const CmText& getTopic() const { return topic_; }

 private:
  void takeTarget();

  CmText topic_;
};

// What help buttons and switches share: the control becomes its value's target (tag 0) instead
// of a dependant, lets go of it when it goes, and a press is a change of that value to nonzero
// once the online help exists.
void takeHelpValueTarget(UControl* control);
void dropHelpValueTarget(UControl* control);
bool isHelpPress(UControl* control, CmObject* sender, int32_t hint);

// Registers the help button as the scheme's standard control 1, the F1 service and the modal
// seam's default help, and the start-up and exit hooks of the online help.
void registerOnlineHelp();
