// UFileSelector: asks for files or a folder through the system's open, save and folder dialogs,
// with a caller's view embedded below the standard controls (UAddedWindow) and kept informed
// through "FileSelector" messages. installFileSelector puts it behind the modal seam.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/base/Arrays.h"
#include "framework/base/Text.h"
#include "framework/views/Window.h"

class FFileType;
class FNPath;
class FPath;
struct FFileSelectorRequest;

// The window that holds the caller's view inside a file dialog.
class UAddedWindow : public UWindow {
  CM_CLASS(UAddedWindow, UWindow)
 public:
  // Retains the view (attached on all four sides); the window releases it.
  explicit UAddedWindow(UView* view = nullptr);
  ~UAddedWindow() override;

  // A visible child window of the dialog, as wide as the dialog's parent's client area.
  bool createNative(void* dialog);
  // The content view hears a message first; 1 from it ends the message.
  int notify(FMessage& message) override;
  bool open() override;
  UScheme* getScheme() const override;
  UView* getContentView() const { return content_; }

 private:
  UView* content_ = nullptr;
};

class UFileSelector : public CmObject {
  CM_CLASS(UFileSelector, CmObject)
 public:
  enum Kind : int32_t { kOpen = 0, kOpenSeveral = 1, kSave = 2, kExistingFolder = 3, kFolder = 4 };
  enum Event : int32_t {
    kNewSelectedPath = 0,
    kNewSelectedFolder = 1,
    kNewFileType = 2,
    kOkClicked = 3,
    kCancelClicked = 4,
  };

  // fileTypes: retained (null: an empty owning list). initialPath: borrowed.
  UFileSelector(int32_t kind, const char* title, CmContainer* fileTypes, int16_t defaultTypeIndex,
                FPath* initialPath);
  explicit UFileSelector(int32_t kind = kOpen, const char* title = "",
                         FPath* initialPath = nullptr);
  // The list holds a copy of the type.
  UFileSelector(int32_t kind, const char* title, const FFileType& fileType, FPath* initialPath);
  ~UFileSelector() override;
  UFileSelector(const UFileSelector&) = delete;
  UFileSelector& operator=(const UFileSelector&) = delete;

  void setOwnerWindow(UWindow* window) { ownerWindow_ = window; }  // borrowed
  void setOwnerNative(void* window) { ownerNative_ = window; }     // borrowed
  void setAddedView(UView* view);                                   // retained

  // Shows the kind's dialog; the number of selected paths (0 when cancelled).
  int run();
  FNPath* getPath(int i) const;  // borrowed; null out of range
  int getPathCount() const { return selectedPaths_.getCount(); }
  FFileType* getFileType(int i) const;  // borrowed; null out of range
  int getFileTypeCount() const { return fileTypes_->getCount(); }
  FFileType* findFileTypeByMacType(int32_t code) const;
  int32_t getDefaultTypeIndex() const { return defaultTypeIndex_; }
  void setDefaultTypeIndex(int32_t index) { defaultTypeIndex_ = index; }
  FFileType* getCurrentFileType() const { return currentFileType_; }
  int32_t getKind() const { return kind_; }
  UAddedWindow* getAddedWindow() const { return addedWindow_; }

  // One "FileSelector" message to the added window; its answer, -1 without one or for an
  // unknown event. object is borrowed.
  int sendEvent(int event, CmObject* object);

  // The dialogs' filters as passed to the system (entries NUL-separated, ended by one more
  // NUL). The open filter turns an index of -1 into the "All Types" entry's index when there
  // is one; the save filter lists the type index of each of its entries.
  std::string buildOpenFilter(int32_t& typeIndex) const;
  std::string buildSaveFilter(std::vector<int32_t>& entryTypes) const;

  // The dialog hooks' shared state (one dialog at a time).
  struct Dialog;

 private:
  void runOpen();
  void runSave();
  void runFolderBrowser();
  void finishDialog(bool pending);
  void* ownerHandle() const;

  FFileType* currentFileType_ = nullptr;
  int32_t defaultTypeIndex_ = 0;
  int32_t kind_ = kOpen;
  CmText title_;
  FPath* initialPath_ = nullptr;
  CmContainer* fileTypes_ = nullptr;
  CmArray selectedPaths_;
  UWindow* ownerWindow_ = nullptr;
  void* ownerNative_ = nullptr;
  UAddedWindow* addedWindow_ = nullptr;
  UView* addedView_ = nullptr;
  std::vector<int32_t> saveEntryTypes_;

  friend struct Dialog;
};

// Asks for a new folder's name (owner window, caption, prompt); false when cancelled.
using UFolderNameAsker = bool (*)(void* owner, const char* caption, const char* prompt,
                                  CmTextBase& name);
// Answers the asker replaced; null: the "Create" button makes nothing.
UFolderNameAsker setFolderNameAsker(UFolderNameAsker asker);
// The drive type of a root text ("C:\\"), GetDriveTypeA's by default; null restores it.
using UDriveTypeProbe = unsigned (*)(const char* root);
void setDriveTypeProbe(UDriveTypeProbe probe);

// Answers a file-selector request with a UFileSelector built from it: its types, initial path,
// owner and added view (a UView); the paths and the type index come back in the request.
bool runFileSelectorRequest(FFileSelectorRequest& request);
// Puts runFileSelectorRequest behind the modal seam's file questions.
void installFileSelector();
