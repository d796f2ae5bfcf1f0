// UPathSelectorView: a row of an optional label, a text field and an optional browse button
// bound to a path. UPathController: a path offered to skin controls as "pathString" and
// "browse". UPathListController: an editable list of folder paths ("addPath", "removePath",
// "pathList"). Existence checks go to the native file system, browsing to the modal seam's
// file selector.
#pragma once

#include <cstdint>

#include "framework/base/Lists.h"
#include "framework/views/View.h"
#include "framework/views/values/ControllerBase.h"
#include "framework/views/values/ValueList.h"

class CmContainer;
class FFileType;
class FPath;
class UStringValue;
class UValue;

class UPathSelectorView : public UView {
  CM_CLASS(UPathSelectorView, UView)
 public:
  enum Option : uint32_t {
    kLabelAbove = 0x1,
    kMustExist = 0x4,
    kSelectorOption = 0x8,
    kKindMask = 0xF0,
    kFileKind = 0x10,
  };
  static constexpr int32_t kBrowseTag = 101;

  UPathSelectorView();
  // path: retained, used only without a text value (null: a new empty path of the options'
  // kind). label, buttonTitle: null or empty for none. textValue: retained; given, the path is
  // made from its text.
  UPathSelectorView(const URect& rect, uint32_t options, FPath* path, const char* label,
                    const char* buttonTitle, UStringValue* textValue);
  ~UPathSelectorView() override;
  UPathSelectorView(const UPathSelectorView&) = delete;
  UPathSelectorView& operator=(const UPathSelectorView&) = delete;
  CmObject* clone() const override { return nullptr; }

  // Retains the path, releases the previous one and shows it.
  void setPath(FPath* path);
  FPath* getFPath() const { return path_; }  // borrowed
  bool isFilePath() const { return (options_ & kKindMask) == kFileKind; }
  uint32_t getOptions() const { return options_; }
  // The selector is offered a copy of the type.
  void addFileType(const FFileType& type);
  void setEnabled(bool on) override;
  bool isEnabled() const;
  bool hasPath() const;
  // The path's text into the field.
  void updateText();
  // The field's text as the path; refused (the field shows the path again) when it must exist
  // and does not. True when taken.
  bool applyText();
  // The selector's type: 0 open, 2 save, 3 existing folder, 4 folder.
  int32_t getSelectorKind() const;

  UStringValue* getTextValue() const { return textValue_; }  // borrowed
  UView* getBrowseButton() const { return button_; }         // borrowed
  UView* getLabel() const { return label_; }                 // borrowed
  UView* getTextField() const { return field_; }             // borrowed

  void update(CmObject* sender, int32_t hint) override;
  void fitToSubViews(int32_t rightMargin, int32_t bottomMargin) override;

 private:
  void layOut(const char* label, const char* buttonTitle);
  void browse();
  void enableButton(bool on);

  uint32_t options_ = 0;
  FPath* path_ = nullptr;
  UStringValue* textValue_ = nullptr;
  UValue* buttonValue_ = nullptr;  // the browse button's switch, tag 101, aimed at the view
  UView* button_ = nullptr;         // a sub-view
  UView* label_ = nullptr;          // a sub-view
  UView* field_ = nullptr;          // a sub-view
  CmLinkedList fileTypes_;
};

class UPathController : public FController {
  CM_CLASS(UPathController, FController)
 public:
  enum Tag : int32_t { kPathString = 100, kBrowse = 101 };
  enum Option : uint32_t { kMustExist = 0x1 };

  // A new empty folder path.
  UPathController();
  // path: retained (null: a new empty folder path).
  explicit UPathController(FPath* path);
  // A new empty path of the kind (FPath::kFile or kFolder).
  explicit UPathController(int16_t kind);
  ~UPathController() override;
  UPathController(const UPathController&) = delete;
  UPathController& operator=(const UPathController&) = delete;
  CmObject* clone() const override { return nullptr; }

  UValue* findValue(const char* name) override { return values_.findValue(name); }
  void update(CmObject* sender, int32_t hint) override;

  // Retains the path, releases the previous one and shows it.
  void setPath(FPath* path);
  FPath* getPath() const { return path_; }  // borrowed
  bool isFolder() const { return folder_; }
  uint32_t getOptions() const { return options_; }
  void setOptions(uint32_t options) { options_ = options; }
  void updateText();
  // "pathString" as the path; true when taken.
  bool applyText();
  bool accepts(FPath* path) const;

 private:
  void browse();

  UValueList values_;
  FPath* path_ = nullptr;
  bool folder_ = true;
  uint32_t options_ = 0;
};

class UPathListController : public FController {
  CM_CLASS(UPathListController, FController)
 public:
  enum Tag : int32_t { kAddPath = 0, kRemovePath = 1, kPathList = 2 };

  UPathListController();
  ~UPathListController() override;
  UPathListController(const UPathListController&) = delete;
  UPathListController& operator=(const UPathListController&) = delete;
  CmObject* clone() const override { return nullptr; }

  UValue* findValue(const char* name) override { return values_.findValue(name); }
  void update(CmObject* sender, int32_t hint) override;

  // Retains the list (items that are FPath objects are paths) and fills "pathList" from it.
  // A folder added to a list that holds no references stays with the controller until it is
  // removed here or the controller goes.
  void setPathList(CmContainer* list);
  CmContainer* getPathList() const { return list_; }  // borrowed
  bool containsPath(const FPath* path) const;

 private:
  void addChosenFolder();
  void removeSelected();

  UValueList values_;
  CmContainer* list_ = nullptr;
  // Folders this controller added to a list that holds no references: kept until removed from
  // the list or until the controller goes.
  CmLinkedList added_;
};
