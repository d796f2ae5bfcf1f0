// GDocument: the root object of a document file (an object-table archive). GRecentDocumentPaths:
// the one list of recently used document paths, kept in the defaults store. GOpenDocumentOptions:
// the start-up dialog that opens a recent, another or a new document.
#pragma once

#include <cstdint>

#include "framework/base/Lists.h"
#include "framework/base/Object.h"
#include "framework/base/Ref.h"
#include "framework/base/Text.h"
#include "framework/controls/ModalDialog.h"

class FNPath;
class GApplication;
class UControl;
class UStringList;

class GDocument : public CmObject {
  CM_CLASS(GDocument, CmObject)
 public:
  GDocument() = default;
  GDocument(const GDocument&) = delete;
  GDocument& operator=(const GDocument&) = delete;
  ~GDocument() override;

  virtual bool isModified() const { return modified_; }
  virtual void setSaved() { modified_ = false; }
  void setModified() { modified_ = true; }
  virtual void show(int32_t /*flag*/) {}
  // Keeps a reference of its own; null forgets the path.
  virtual void setPath(FNPath* path);
  // Lent; null when the document has no file yet.
  virtual FNPath* getPath() const { return path_; }
  // Fills path with a proposed file name ("Untitled" in the current folder).
  virtual void getDefaultName(FNPath& path);
  // Leaves the application's list of open documents (which releases it).
  virtual void close();
  // Asked after reading: false deletes the document again.
  virtual bool opened() { return true; }

 private:
  FNPath* path_ = nullptr;
  bool modified_ = false;
};

class GRecentDocumentPaths : public CmObject {
  CM_CLASS(GRecentDocumentPaths, CmObject)
 public:
  GRecentDocumentPaths();
  GRecentDocumentPaths(const GRecentDocumentPaths&) = delete;
  GRecentDocumentPaths& operator=(const GRecentDocumentPaths&) = delete;
  ~GRecentDocumentPaths() override;

  // The program's one list (made on first use, lives for the run).
  static GRecentDocumentPaths& instance();

  // Drops the oldest entries while maximum - 1 or more are kept, then moves an equal entry to
  // the front or puts a copy of path there. Null is ignored.
  void add(const FNPath* path);
  // Drops entries from the end until fewer than n remain.
  void setMaximum(int32_t n);
  int32_t getMaximum() const { return maximum_; }
  int32_t getCount() const { return paths_.getCount(); }
  // Lent; null for a bad index.
  FNPath* getPath(int32_t index) const;
  void clear();
  // Entries a stored list may hold at most.
  static constexpr int32_t kMaxStoredPaths = 1024;

  // "MenuSelect" with "Tag" opens that entry through the application; "MenuCanSelect": enabled.
  int notify(FMessage& message) override;
  // The list of FNPath under "Paths"; restoring drops entries whose file is missing.
  bool storeState(FAttributeStore& attributes) override;
  bool restoreState(FAttributeStore& attributes) override;
  // int32 count, then the path records; reading bounds the count and drops missing files.
  bool readBinary(FObjectArchive& archive) override;
  bool writeBinary(FObjectArchive& archive) override;

  // Not referenced; set by the application's constructor, cleared by its destructor.
  void setApplication(GApplication* application) { application_ = application; }
  GApplication* getApplication() const { return application_; }

 private:
  // Kept only when its file exists and room is left.
  void appendExisting(CmRef<FNPath> path);

  CmLinkedList paths_;  // owning FNPath, most recent first
  int32_t maximum_ = 10;
  GApplication* application_ = nullptr;
};

// The recent menu's text of entry index (0-based): "%d %s" with index + 1 and the full path;
// a path text longer than 95 characters shows its first 46, "..." and its last 46.
void formatRecentItemText(int32_t index, const FNPath& path, CmTextBase& out);

class GOpenDocumentOptions : public UModalDialog {
  CM_CLASS(GOpenDocumentOptions, UModalDialog)
 public:
  static constexpr int32_t kOpenSelection = 1, kOpenOther = 101, kNewProject = 100, kQuit = -1;

  GOpenDocumentOptions();
  ~GOpenDocumentOptions() override;

  // Shown at most once at a time; runs through the modal seam.
  static void present();
  static bool isShowing() { return showing_ != nullptr; }
  static GOpenDocumentOptions* current() { return showing_; }

  void update(CmObject* sender, int32_t hint) override;
  bool onKeyDown(const UKeyCode& key) override;
  // A button's action: posts "StartupAction" and closes (tag 1 needs a selection).
  void press(int32_t tag);
  // The list row chosen (-1: none).
  void select(int32_t row);
  int32_t getSelection() const { return selection_; }
  // The list's texts: names, or full paths when two recent entries share a name.
  int32_t getRowCount() const { return int32_t(rows_.getCount()); }
  const char* getRowText(int32_t row) const;
  bool showsFullPaths() const { return fullPaths_; }
  // The button of a tag, or null.
  UControl* getButton(int32_t tag) const;

 private:
  void buildRows();
  void buildContent();

  CmLinkedList rows_;  // owning CmString texts
  bool fullPaths_ = false;
  int32_t selection_ = -1;
  bool pressed_ = false;
  static GOpenDocumentOptions* showing_;
};
