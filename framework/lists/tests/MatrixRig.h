// The rig of the matrix view tests: a definition that logs every call the view makes, and an
// open panel (posted clicks and keys on a scripted clock) that shows matrix views of 16-pixel
// rows and three 60-pixel columns.
#pragma once

#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "framework/controls/tests/PressRig.h"
#include "framework/lists/ColumnList.h"
#include "framework/lists/MatrixClient.h"
#include "framework/lists/MatrixDef.h"
#include "framework/lists/MatrixView.h"
#include "framework/views/KeyCode.h"

namespace matrix_rig {

constexpr int kRowHeight = 16;
constexpr int kColumnWidth = 60;

class SpyDef : public UMatrixDef {
 public:
  explicit SpyDef(std::vector<std::string>& log) : log_(log) {}
  bool drawCell(UDrawPort&, const URect&, int column, int row) override {
    say("cell " + std::to_string(column) + " " + std::to_string(row));
    return true;
  }
  bool drawRowBackground(UDrawPort&, const URect&, int row) override {
    say("bg " + std::to_string(row));
    return false;
  }
  bool cellClicked(const URect&, int column, int row, int byKeyboard) override {
    say("click " + std::to_string(column) + " " + std::to_string(row) + " " + std::to_string(byKeyboard));
    if (onClick) return onClick(column, row, byKeyboard);
    return clickAnswer;
  }
  bool canActivateCell(int column, int row) override {
    say("can " + std::to_string(column) + " " + std::to_string(row));
    return refusedColumns.count(column) == 0;
  }
  bool currentCellChanged(int row, int column, bool byMouse) override {
    say("current " + std::to_string(row) + " " + std::to_string(column) + " " + std::to_string(byMouse));
    return true;
  }
  bool rowSelected(int row) override {
    say("sel " + std::to_string(row));
    if (keepsSelection) kept.insert(row);
    return true;
  }
  bool rowDeselected(int row) override {
    say("desel " + std::to_string(row));
    kept.erase(row);
    return true;
  }
  bool isRowSelected(int row) override { return keepsSelection ? kept.count(row) != 0 : true; }
  bool keyDown(const UKeyCode& key) override {
    say("key " + std::to_string(key.keyCode));
    return false;
  }
  void rowWillBeSelected(int row) override { say("will " + std::to_string(row)); }
  const char* getRowText(int row) override {
    return row >= 0 && row < int(texts.size()) ? texts[size_t(row)].c_str() : nullptr;
  }
  void beginDraw() override { say("begin"); }
  void endRow() override { say("end"); }
  void endDraw() override { say("finish"); }
  void setView(UMatrixView* view) override {
    say(view ? "view" : "no view");
    UMatrixDef::setView(view);
  }
  int notify(FMessage& message) override {
    notified.push_back(message.getName());
    return notifyAnswer;
  }

  bool quiet = false;
  bool clickAnswer = false;
  std::function<bool(int, int, int)> onClick;
  std::set<int> refusedColumns;
  bool keepsSelection = false;
  std::set<int> kept;
  std::vector<std::string> texts;
  std::vector<std::string> notified;
  int notifyAnswer = 1;

 private:
  void say(const std::string& line) {
    if (!quiet) log_.push_back(line);
  }
  std::vector<std::string>& log_;
};

class MatrixRig : public control_rig::Rig {
 protected:
  void SetUp() override {
    control_rig::Rig::SetUp();
    scheme_->setMetric(6, 16);
    scheme_->setMetric(7, kRowHeight);
    scheme_->setMetric(15, 20);
  }
  // Three columns numbered 0, 1, 2; the list is the caller's (release it).
  static UColumnList* threeColumns() {
    auto* list = new UColumnList(3);
    for (const char* title : {"A", "B", "C"}) list->addColumn(kColumnWidth, title, -1, 0, nullptr);
    return list;
  }
  // A 200 x 160 view at (10, 10) of the panel with a spy definition and rows.
  UMatrixView* makeView(uint32_t flags, int rows, uint32_t high = 0, int style2 = 0,
                        bool shown = true) {
    spy_ = new SpyDef(log_);
    UColumnList* list = threeColumns();
    auto* view = new UMatrixView(URect(10, 10, 210, 170), flags, high, spy_, list, -1, style2);
    list->release();
    if (shown) {
      panel_->addSubView(view);  // the panel takes the reference
    }
    view->setRowCount(rows);
    pump();
    log_.clear();
    return view;
  }
  void discard(UMatrixView* view) {
    panel_->removeSubView(view);
  }
  void pump() {
    for (int i = 0; i < 5; ++i) controller_->processNextMessage();
  }
  // The middle of a cell in cell-area coordinates.
  static UPoint cellPoint(int column, int row) {
    return UPoint(column * kColumnWidth + kColumnWidth / 2, row * kRowHeight + kRowHeight / 2);
  }
  static std::vector<int> selectedRows(const UMatrixView& view) {
    std::vector<int> rows;
    for (int row = 0; row < view.getRowCount(); ++row) {
      if (view.isRowSelected(row)) rows.push_back(row);
    }
    return rows;
  }
  // The log without the painting calls.
  std::vector<std::string> calls() const {
    std::vector<std::string> lines;
    for (const std::string& line : log_) {
      bool painting = false;
      for (const char* p : {"bg ", "cell ", "begin", "end", "finish"})
        painting = painting || line.compare(0, std::string(p).size(), p) == 0;
      if (!painting) lines.push_back(line);
    }
    return lines;
  }
  // Lines of the log that start with the prefix.
  std::vector<std::string> logged(const std::string& prefix) const {
    std::vector<std::string> lines;
    for (const std::string& line : log_) {
      if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line);
    }
    return lines;
  }

  void focus(UMatrixView* view) {
    controller_->setFocusView(view->getCellArea());
    pump();
  }
  // Arrow keys come as extended keys (else they read as the number pad's).
  void postArrow(UINT vk) {
    postAndRun(WM_KEYDOWN, vk, LPARAM(1 | (MapVirtualKeyA(vk, 0) << 16) | (1 << 24)));
  }
  // The colour on screen at a point of the cell area, after a full paint of the view when asked.
  COLORREF pixelAt(UMatrixView* view, const UPoint& local, bool repaint = true) {
    if (repaint) {
      view->invalidate();
      panel_->paint(true);
      pump();
    }
    UPoint p(local);
    view->getCellArea()->localToWindow(p);
    HWND native = HWND(panel_->getNativeWindow());
    HDC dc = GetDC(native);
    const COLORREF colour = GetPixel(dc, p.x, p.y);
    ReleaseDC(native, dc);
    return colour;
  }

  SpyDef* spy_ = nullptr;  // owned by the view
};

}  // namespace matrix_rig
