// IPlugMatrixSource: what a component answers about its table's cells.
// IPlugMatrix: the host's matrix interface a component drives its table through.
// UPlugColDef: one column of a component table. UPlugMatrixDef: the matrix definition that draws
// and edits cells through the data source. UMatrixValue: the host value components create by
// class id and a skin "matrix" element shows.
#pragma once

#include <cstdint>

#include "framework/base/Arrays.h"
#include "framework/base/Text.h"
#include "framework/base/Uid.h"
#include "framework/lists/MatrixDef.h"
#include "framework/views/values/Value.h"

class UBitmap;
class UColumnList;
class UMatrixValue;

// Component side; every call answers 0 on success, anything else counts as no data.
class IPlugMatrixSource : public FUnknown {
 public:
  // *text stays the component's (valid until its next call).
  virtual int32_t FW_COMCALL getText(int32_t row, const char* column, const char** text) = 0;
  virtual int32_t FW_COMCALL setText(int32_t row, const char* column, const char* text) = 0;
  virtual int32_t FW_COMCALL getFlag(int32_t row, const char* column, uint8_t* flag) = 0;
  virtual int32_t FW_COMCALL setFlag(int32_t row, const char* column, uint8_t flag) = 0;

 protected:
  ~IPlugMatrixSource() = default;
};

// Host side. Every operation that needs the view does nothing while none is attached.
class IPlugMatrix : public FUnknown {
 public:
  static const FUID kIid;
  // Releases the old source and takes its own reference to the new one (null allowed).
  virtual FResult FW_COMCALL setDataSource(IPlugMatrixSource* source) = 0;
  // The current count redraws the whole view; another count is stored and given to the view.
  virtual FResult FW_COMCALL setRowCount(int32_t count) = 0;
  virtual FResult FW_COMCALL redrawRow(int32_t row) = 0;  // -1: all
  virtual FResult FW_COMCALL selectRow(int32_t row) = 0;  // -1: every row
  virtual FResult FW_COMCALL deselectRow(int32_t row) = 0;  // -1: every row
  virtual int32_t FW_COMCALL getRowCount() = 0;
  virtual int32_t FW_COMCALL isRowSelected(int32_t row) = 0;
  virtual int32_t FW_COMCALL getFirstSelectedRow() = 0;  // -1 for none
  // An unknown column name scrolls to column 0.
  virtual FResult FW_COMCALL scrollToColumn(const char* column, int32_t row) = 0;

 protected:
  ~IPlugMatrix() = default;
};

class UPlugColDef : public CmObject {
  CM_CLASS(UPlugColDef, CmObject)
 public:
  // Kinds in the low 16 bits, edit flags above.
  enum Kind : uint32_t {
    kText = 0x1,
    kCounter = 0x2,
    kCheckBox = 0x4,
    kCheckMark = 0x8,
    kBitmap = 0x10,
    kKindMask = 0xFFFF,
    kEdit = 0x10000,
    kDoubleClick = 0x20000,
  };

  UPlugColDef() = default;
  // bitmap: the column takes its own reference (null allowed).
  UPlugColDef(const char* name, uint32_t style, int32_t justification, UBitmap* bitmap);
  UPlugColDef(const UPlugColDef& other);
  UPlugColDef& operator=(const UPlugColDef&) = delete;
  ~UPlugColDef() override;
  CmObject* clone() const override { return new UPlugColDef(*this); }

  const char* getName() const { return name_.text() ? name_.text() : ""; }
  uint32_t getStyle() const { return style_; }
  uint32_t getKind() const { return style_ & kKindMask; }
  bool hasFlag(uint32_t flag) const { return (style_ & flag) != 0; }
  int32_t getJustification() const { return justification_; }
  UBitmap* getBitmap() const { return bitmap_; }  // lent

 private:
  CmText name_;
  uint32_t style_ = 0;
  int32_t justification_ = 1;
  UBitmap* bitmap_ = nullptr;  // one reference
};

class UPlugMatrixDef : public UMatrixDef {
  CM_CLASS(UPlugMatrixDef, UMatrixDef)
 public:
  static constexpr int kTextInset = 3;
  static constexpr int kCheckBoxSize = 13;

  // owner: not counted.
  explicit UPlugMatrixDef(UMatrixValue* owner = nullptr);
  // Columns cloned, settings copied, its own reference to the data source.
  UPlugMatrixDef(const UPlugMatrixDef& other);
  UPlugMatrixDef& operator=(const UPlugMatrixDef&) = delete;
  ~UPlugMatrixDef() override;
  CmObject* clone() const override { return new UPlugMatrixDef(*this); }

  // A finished in-place edit: the edit's value reports its text (tag: the column).
  void update(CmObject* changed, int32_t hint) override;
  bool drawCell(UDrawPort& port, const URect& cellRect, int column, int row) override;
  bool cellClicked(const URect& cellRect, int column, int row, int byKeyboard) override;
  bool rowSelected(int row) override;
  // Also gives the view the stored row count.
  void setView(UMatrixView* view) override;

  // Starts an edit of an editable cell (byKeyboard as cellClicked has it); true when one began
  // or a flag was toggled.
  virtual bool beginEdit(const URect& cellRect, int column, int row, int byKeyboard);

  // Takes its own reference to the source; the old one is released (null allowed).
  void setDataSource(IPlugMatrixSource* source);
  IPlugMatrixSource* getDataSource() const { return source_; }  // lent
  // Appends a column; bitmap: the column takes its own reference.
  void addColumn(const char* name, uint32_t style, int32_t justification, UBitmap* bitmap);
  // The first column whose name equals the given one, -1 when none.
  int findColumn(const char* name) const;
  int getColumnCount() const { return columns_.getCount(); }
  UPlugColDef* getColumn(int index) const;  // lent; null out of range
  int32_t getStoredRowCount() const { return rowCount_; }
  void setStoredRowCount(int32_t count) { rowCount_ = count; }
  UMatrixValue* getOwner() const { return owner_; }
  void forgetOwner() { owner_ = nullptr; }

 private:
  IPlugMatrixSource* source_ = nullptr;  // one reference
  UMatrixValue* owner_ = nullptr;        // not counted
  CmArray columns_;                      // owning
  int32_t rowCount_ = 0;
};

class UMatrixValue : public UValue {
  CM_CLASS(UMatrixValue, UValue)
 public:
  static const FUID kClassId;

  UMatrixValue();
  // The copy shares the definition and holds its own reference to it.
  UMatrixValue(const UMatrixValue& other);
  UMatrixValue& operator=(const UMatrixValue&) = delete;
  ~UMatrixValue() override;
  CmObject* clone() const override { return new UMatrixValue(*this); }

  // The matrix interface id answers the matrix interface with a reference added.
  FResult queryValueInterface(const FUID& id, void** object) override;
  void setValue(int32_t row) override;  // selects the row when a view exists
  int32_t getValue() const override;    // first selected row, 0 without a view
  int32_t getMin() const override { return 0; }
  void setMin(int32_t) override {}
  int32_t getMax() const override;  // row count - 1
  void setMax(int32_t maximum) override;

  UPlugMatrixDef* getDefinition() const { return definition_; }  // lent
  IPlugMatrix* getMatrixInterface() { return &matrix_; }        // lent
  // The view over the definition, or null.
  UMatrixView* getView() const;
  int32_t getRowCount() const;

  // Registers the class id with the host class registry (queued at start-up).
  static void registerHostClass();

 private:
  // The matrix interface of this value: counts and queries go to the value.
  class Access final : public IPlugMatrix {
   public:
    explicit Access(UMatrixValue* owner) : owner_(owner) {}
    Access(const Access&) = delete;
    Access& operator=(const Access&) = delete;
    FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
    uint32_t FW_COMCALL addRefThunk() override;
    uint32_t FW_COMCALL releaseThunk() override;
    FResult FW_COMCALL setDataSource(IPlugMatrixSource* source) override;
    FResult FW_COMCALL setRowCount(int32_t count) override;
    FResult FW_COMCALL redrawRow(int32_t row) override;
    FResult FW_COMCALL selectRow(int32_t row) override;
    FResult FW_COMCALL deselectRow(int32_t row) override;
    int32_t FW_COMCALL getRowCount() override;
    int32_t FW_COMCALL isRowSelected(int32_t row) override;
    int32_t FW_COMCALL getFirstSelectedRow() override;
    FResult FW_COMCALL scrollToColumn(const char* column, int32_t row) override;

   private:
    UMatrixValue* owner_;
  };
  friend class Access;
  void setRowCount(int32_t count);
  void selectRow(int32_t row);
  void deselectRow(int32_t row);

  UPlugMatrixDef* definition_ = nullptr;  // one reference
  Access matrix_;
};

// Registers the classes, the host class and the factory's "UMatrixView" creator.
void registerMatrixValueClasses();
// The matrix view over a UMatrixValue's definition with the element's columns; null for another
// value. The creator the factory reaches for "UMatrixView".
class UView;
struct UIViewMaking;
UView* makePlugMatrixView(const UIViewMaking& making);
