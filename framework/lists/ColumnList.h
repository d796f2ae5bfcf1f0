// UColumn: one column of a grid (width, minimum, title, tip, stable number, flags).
// UColumnList: the ordered columns of a grid with the sorting column and the list flags.
// UColumnAutoWidth: what the header asks for a column's automatic width.
#pragma once

#include <cstdint>

#include "framework/base/Lists.h"
#include "framework/base/Text.h"

class CmBitSet;

class UColumn : public CmObject {
  CM_CLASS(UColumn, CmObject)
 public:
  enum Flags : uint32_t {
    kMovable = 0x1,
    kVisible = 0x2,
    kSortable = 0x4,
    kHideable = 0x8,
    kUntranslated = 0x10,
    kFixedWidth = 0x20,
  };
  // Widths read from outside data are kept within 1..kMaxWidth.
  static constexpr int32_t kMaxWidth = 100000;

  UColumn() = default;
  // minWidth -1: the width. Flags 0x3 when translated, else 0x13.
  UColumn(int32_t width, const char* title, int32_t minWidth = -1, bool translate = true,
          const char* tip = nullptr);
  UColumn(const UColumn& other);
  CmObject* clone() const override { return new UColumn(*this); }

  int32_t getWidth() const { return width_; }
  // Raw setters: UColumnList checks and notifies.
  void setWidth(int32_t width) { width_ = width; }
  int32_t getMinWidth() const { return minWidth_; }
  void setMinWidth(int32_t minWidth) { minWidth_ = minWidth; }
  const CmText& getTitle() const { return title_; }
  const CmText& getDisplayTitle() const { return displayTitle_; }
  const CmText& getTip() const { return tip_; }
  int32_t getNumber() const { return number_; }
  void setNumber(int32_t number) { number_ = number; }
  uint32_t getFlags() const { return flags_; }
  void setFlags(uint32_t flags) { flags_ = flags; }
  bool hasFlag(uint32_t bit) const { return (flags_ & bit) != 0; }
  void setFlag(uint32_t bit, bool on) { flags_ = on ? (flags_ | bit) : (flags_ & ~bit); }
  bool isVisible() const { return hasFlag(kVisible); }

  // Attributes "Width", "MinWidth", "Number", "Flags", "Name", "Tip".
  bool storeState(FAttributeStore& attributes) override;
  bool restoreState(FAttributeStore& attributes) override;
  // width, minWidth, title, number, flags (uint32; a bool for 0x1 in class version 0).
  bool writeBinary(FObjectArchive& archive) override;
  bool readBinary(FObjectArchive& archive) override;

 private:
  void updateDisplayTitle();
  // After reading outside data: widths within bounds, a column that cannot hide is visible.
  void normalize();

  int32_t width_ = 0;
  int32_t minWidth_ = 0;
  CmText title_;
  CmText displayTitle_;
  CmText tip_;
  int32_t number_ = 0;
  uint32_t flags_ = kMovable | kVisible | kUntranslated;
};

class UColumnAutoWidth {
 public:
  virtual int32_t getAutoWidth(int32_t columnNumber) = 0;

 protected:
  ~UColumnAutoWidth() = default;
};

class UColumnList : public CmObject {
  CM_CLASS(UColumnList, CmObject)
 public:
  enum Flags : uint16_t {
    kMovable = 0x1,
    kMouse = 0x2,
    kTranslate = 0x4,
    kSortable = 0x8,
    kHideable = 0x10,
    kSortDirection = 0x20,
    kSortChanging = 0x40,     // only during a sorting notification
    kSortToggled = 0x80,      // only during a notification of a pure direction toggle
    kVisibilityChanging = 0x100,
  };
  // The flags argument of addColumn and the inserts.
  enum AddFlags : int32_t {
    kAddNotMovable = 0x1,
    kAddFixedWidth = 0x2,
    kAddUntranslated = 0x4,
    kAddNotSortable = 0x8,
    kAddNotHideable = 0x10,
  };
  static constexpr int32_t kHintChanged = 1;
  // Column numbers at or above this are never put into a bit set.
  static constexpr int32_t kMaxNumber = 0x10000;

  explicit UColumnList(int32_t flags = kMovable | kMouse);
  UColumnList(const UColumnList& other);
  UColumnList& operator=(const UColumnList&) = delete;
  CmObject* clone() const override { return new UColumnList(*this); }
  // Flags and sorting column copied, columns cloned, the auto-width source taken.
  void copyFrom(const UColumnList& other);

  // The column made (lent; the list owns it), or null for a width of 0 or less. A negative
  // width with a title: the title's width in the scheme's font 11 plus 11.
  UColumn* addColumn(int32_t width, const char* title, int32_t minWidth = -1, int32_t flags = 0,
                     const char* tip = nullptr);
  UColumn* insertColumnFirst(int32_t width, const char* title, int32_t minWidth = -1,
                             int32_t flags = 0, const char* tip = nullptr);
  // The new column takes the number `position`; every number from there up counts up by one.
  UColumn* insertColumnAt(int32_t position, int32_t width, const char* title,
                          int32_t minWidth = -1, int32_t flags = 0, const char* tip = nullptr);
  bool removeColumn(UColumn* column);
  bool removeVisibleColumn(int32_t position);
  void removeAllColumns();

  int32_t getColumnCount() const { return columns_.getCount(); }
  int32_t getVisibleColumnCount() const;
  int32_t getTotalVisibleWidth() const;
  UColumn* getColumn(int32_t position) const;  // over all columns, lent
  UColumn* findColumn(int32_t number) const;
  UColumn* findColumnByTitle(const char* title) const;
  UColumn* getVisibleColumn(int32_t position) const;
  int32_t getVisiblePosition(int32_t number) const;
  int32_t getVisibleColumnNumber(int32_t position) const;
  int32_t getPosition(const UColumn* column) const;  // over all columns, -1 when absent
  bool getColumnRange(int32_t position, int32_t& left, int32_t& right) const;
  bool getColumnRangeByNumber(int32_t number, int32_t& left, int32_t& right) const;
  int32_t getVisiblePositionAt(int32_t x) const;
  int32_t getColumnNumberAt(int32_t x) const;

  bool setWidth(int32_t number, int32_t width);
  bool setMinWidth(int32_t number, int32_t minWidth);
  bool setColumnVisible(int32_t number, bool visible);
  bool setVisibleColumns(const CmBitSet& numbers);
  bool getVisibleColumns(CmBitSet& numbers) const;
  bool moveColumn(int32_t from, int32_t to);

  int32_t getSortingColumn() const { return sortingColumn_; }
  void setSortingColumn(int32_t number) { sortingColumn_ = int16_t(number); }
  // Not owned: the source must outlive the list's use of it.
  void setAutoWidthProvider(UColumnAutoWidth* provider) { autoWidth_ = provider; }
  UColumnAutoWidth* getAutoWidthProvider() const { return autoWidth_; }
  uint16_t getFlags() const { return flags_; }
  bool hasFlag(uint16_t bit) const { return (flags_ & bit) != 0; }
  void setFlag(uint16_t bit, bool on) { flags_ = uint16_t(on ? (flags_ | bit) : (flags_ & ~bit)); }

  // Called by the header: the press on a sortable column (new sorting column or a toggle).
  void clickSortColumn(int32_t number);
  // The whole list in display order (for the stored layout; the list stays the owner).
  CmLinkedList& getColumns() { return columns_; }

  bool storeState(FAttributeStore& attributes) override;
  bool restoreState(FAttributeStore& attributes) override;
  bool writeBinary(FObjectArchive& archive) override;
  bool readBinary(FObjectArchive& archive) override;

 private:
  // Flags from addColumn's argument and the list's defaults; the column is not yet added.
  UColumn* makeColumn(int32_t width, const char* title, int32_t minWidth, int32_t flags,
                      const char* tip) const;
  // Step 3 of a visibility change; true when the column changed.
  bool applyVisible(UColumn& column, bool visible);
  // Sets the transient flags for the one notification and clears them after.
  void notifyWith(uint16_t transient);

  CmLinkedList columns_;
  uint16_t flags_;
  int16_t sortingColumn_ = 0;
  UColumnAutoWidth* autoWidth_ = nullptr;
};
