// CmStringWithId: a string with a 32-bit id. UStringListDef: the definition a string list makes
// for itself. UStringList: a one-column matrix view over strings it owns, with the selected row
// as a value. UStringListWithTranslation: rows shown translated, each remembering its key.
#pragma once

#include <cstdint>

#include "framework/base/Arrays.h"
#include "framework/base/String.h"
#include "framework/controls/Form.h"
#include "framework/lists/MatrixDef.h"
#include "framework/lists/MatrixView.h"

class UIntValue;
class UScheme;

// The scheme lists measure and draw with: the current one, else the application's (lent).
UScheme* listScheme();
// A list row's height: the scheme's metric 7 (16 without a scheme).
int32_t listRowHeight();

class CmStringWithId : public CmString {
  CM_CLASS(CmStringWithId, CmString)
 public:
  CmStringWithId() = default;
  CmStringWithId(const char* text, int32_t id) : CmString(text), id_(id) {}
  CmStringWithId(const CmStringWithId& other) : CmString(other), id_(other.id_) {}
  CmObject* clone() const override { return new CmStringWithId(*this); }
  int32_t getId() const { return id_; }

 private:
  int32_t id_ = 0;
};

class UStringList;

class UStringListDef : public UMatrixDef {
  CM_CLASS(UStringListDef, UMatrixDef)
 public:
  UStringListDef() = default;
  // Both lent by the list that owns them and this definition.
  UStringListDef(CmArray* strings, UFont* font, bool translate)
      : strings_(strings), font_(font), translate_(translate) {}
  UStringListDef(const UStringListDef&) = delete;
  UStringListDef& operator=(const UStringListDef&) = delete;
  CmObject* clone() const override { return nullptr; }

  // An edit's text value writes its text into the selected row.
  void update(CmObject* sender, int32_t hint) override;
  bool drawCell(UDrawPort& port, const URect& cellRect, int column, int row) override;
  // The in-place edit; byKeyboard: the cell was chosen from the keyboard, which opens no edit on
  // a list that asks before editing.
  bool cellClicked(const URect& cellRect, int column, int row, int byKeyboard) override;
  const char* getRowText(int row) override;
  // The row's text, "" for an empty one, null for a row that does not exist.
  const char* getCellText(int row) const;

 private:
  UStringList* list() const;

  CmArray* strings_ = nullptr;
  UFont* font_ = nullptr;
  bool translate_ = false;
};

class UStringList : public UMatrixView, public UStringListStyle {
  CM_CLASS(UStringList, UMatrixView)
 public:
  enum Options : uint32_t { kEditOnQuery = 0x1, kEditable = 0x2, kTranslate = 0x4 };
  static constexpr const char* kSeparator = "~-~";
  static constexpr int32_t kTextInset = 3;     // text starts this far into the cell
  static constexpr int32_t kWidthMargin = 6;   // added to a text's width when widening
  static constexpr int32_t kBorder = 16;       // the matrix view's bar size

  // The class registry's instance: the form layouter's style, no title.
  UStringList();
  // A title gives the list a header with one 100-pixel column carrying it.
  UStringList(const URect& rect, uint32_t viewFlags, uint32_t viewStyle, uint32_t options,
              const char* title);
  ~UStringList() override;

  void addString(const char* text);
  bool insertString(int32_t row, const char* text);
  void addStringSorted(const char* text);
  bool setString(int32_t row, const char* text);
  // Takes the container's strings: copies with a title column, else the elements themselves.
  void setStrings(const CmContainer& container);
  // A shared empty text for a row that does not exist.
  const char* getString(int32_t row) const;
  bool removeString(int32_t row);
  virtual void removeAll();
  int32_t getCount() const { return strings_.getCount(); }
  int32_t getSelectedRow() const;
  void setSelectedRow(int32_t row);
  // Not owned: the target hears selection changes.
  void setSelectionTarget(CmObject* target, int32_t tag);
  UIntValue* getSelectedRowValue() const { return selected_; }  // lent
  int32_t getHighlightedRow() const { return highlighted_; }
  void setHighlightedRow(int32_t row);
  uint32_t getOptions() const { return options_; }
  UFont& getListFont() { return font_; }
  // Lent; the list owns its strings.
  const CmArray& getStrings() const { return strings_; }

  // Selection overrides: the matrix view's operation, then the selected row value.
  void selectRow(int row) override;
  void deselectAll() override;

  // The view flags as the constructor takes them (a title adds the header; selection by the
  // definition and drops are left out); the height is cut to whole rows again.
  void setStringListStyle(uint32_t style) override;
  uint32_t getStringListStyle() const { return style_; }

 protected:
  // Inserts (owned) at row and brings the value's maximum, the row count and the title column up
  // to date.
  void insertOwned(int32_t row, CmString* string);
  // Where text goes among the sorted rows (by the shown text).
  int32_t sortedPosition(const char* shownText) const;
  // The text shown for a stored string.
  const char* shownText(const CmString& string) const;
  void rowsChanged();
  void widenFor(const char* text);
  // Cuts the height down to whole rows and scrolls by one row.
  void fitWholeRows();

  CmArray strings_;

 private:
  int32_t highlighted_ = -1;
  uint32_t options_ = 0;
  UIntValue* selected_ = nullptr;  // owned
  UFont font_;
  uint32_t style_ = UFormLayouter::kStringListStyle;
  bool selecting_ = false;
  bool titled_ = false;
};

class UStringListWithTranslation : public UStringList {
  CM_CLASS(UStringListWithTranslation, UStringList)
 public:
  UStringListWithTranslation();
  UStringListWithTranslation(const URect& rect, uint32_t viewFlags, const char* title);

  using UStringList::addString;
  // Sorted among the rows; translate: the row shows the translation and the key is the text.
  void addString(const char* text, bool translate, const char* key);
  // shown: the row's text; else its key. Null for a row that does not exist.
  const char* getText(int32_t row, bool shown) const;
  void removeAll() override;

 private:
  CmArray keys_;
};
