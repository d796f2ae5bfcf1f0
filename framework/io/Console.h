// FConsoleInterface: a console for components. FConsole: the framework's text console.
// FStdConsole: the process's Win32 console through the standard handles. ConsoleProgress: a
// progress indicator drawn on a console as a bar, a text line or a spinner.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "framework/base/Object.h"
#include "framework/base/OwnInterface.h"
#include "framework/base/Text.h"
#include "framework/base/Uid.h"
#include "framework/io/Progress.h"

struct FConsolePoint {
  int32_t x = 0;
  int32_t y = 0;
};

class FConsoleInterface : public FUnknown {
 public:
  static const FUID kIid;  // {D2AA03D2-38EA-4B55-9227-188471F765D7}
  virtual FResult FW_COMCALL write(const char* text) = 0;

 protected:
  ~FConsoleInterface() = default;
};

class FConsole : public CmObject {
  CM_CLASS(FConsole, CmObject)
 public:
  FConsole() = default;
  FConsole(const FConsole& other);
  ~FConsole() override;  // drops deferred writes still posted
  CmObject* clone() const override { return new FConsole(*this); }
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  int notify(FMessage& message) override;  // "DeferWrite"

  virtual int32_t write(const char* /*text*/) { return 0; }
  virtual void writeNewline() { write("\n"); }
  virtual char readChar() { return 0; }
  // Until a NUL; a CR ends the line and the LF after it is dropped. The text's length.
  virtual int32_t readLine(CmTextBase& text);
  virtual bool isAvailable() { return false; }
  virtual void getSize(FConsolePoint& /*size*/) {}
  virtual void clear() {}
  virtual void clearLine(int32_t /*row*/) {}
  virtual void setForeground(int32_t colour) { foreground_ = colour; }
  virtual void setBackground(int32_t colour) { background_ = colour; }
  virtual void swapColours();
  virtual void getCursorPosition(FConsolePoint& /*point*/) {}
  virtual void setCursorPosition(const FConsolePoint& /*point*/) {}
  virtual void showCursor(bool /*show*/) {}
  virtual bool isCursorVisible() { return true; }
  virtual void setCursorSize(int32_t /*kind*/) {}
  // Formats into 4096 bytes and writes.
  virtual void writeFormattedList(const char* format, va_list arguments);

  void writeFormatted(const char* format, ...);
  // Posted to this console and written on the main thread when the messenger exists.
  void deferredWrite(const char* text);

  int32_t getForeground() const { return foreground_; }
  int32_t getBackground() const { return background_; }

 protected:
  int32_t foreground_ = 7;
  int32_t background_ = 0;

 private:
  struct Accessor : FForwardingInterface<FConsoleInterface> {
    explicit Accessor(FConsole* console) : FForwardingInterface(console) {}
    FResult FW_COMCALL write(const char* text) override;
  };
  Accessor accessor_{this};
};

class FStdConsole : public FConsole {
  CM_CLASS(FStdConsole, FConsole)
 public:
  FStdConsole();
  FStdConsole(const FStdConsole& other) = default;
  CmObject* clone() const override { return new FStdConsole(*this); }

  int32_t write(const char* text) override;
  char readChar() override;
  bool isAvailable() override { return true; }
  void getSize(FConsolePoint& size) override;
  void clear() override;
  void clearLine(int32_t row) override;
  void setForeground(int32_t colour) override;
  void setBackground(int32_t colour) override;
  void swapColours() override;
  void getCursorPosition(FConsolePoint& point) override;
  void setCursorPosition(const FConsolePoint& point) override;
  void showCursor(bool show) override;
  bool isCursorVisible() override;
  void setCursorSize(int32_t kind) override;
  void writeFormattedList(const char* format, va_list arguments) override;

  uint16_t getAttribute() const { return attribute_; }
  // The Win32 character attribute of a background and a foreground colour index.
  static uint16_t attributeOf(int32_t foreground, int32_t background);

 private:
  void fill(int32_t row, int32_t cells);
  void* output_ = nullptr;
  void* input_ = nullptr;
  uint16_t attribute_ = 7;
};

class ConsoleProgress : public UProgressIndicator {
 public:
  enum Style : int32_t { kBar = 0, kTextLine = 1, kSpinner = 2 };
  ConsoleProgress(FConsole* console, int32_t style, const char* title);

  void enter() override;
  void leave() override;
  void setText(const char* text) override;
  void setValue(int32_t value) override;
  void advance(int32_t step) override;
  const char* getStatus() const { return status_.text(); }

 private:
  void redraw();
  FConsole* console_;  // not counted
  int32_t style_;
  FConsolePoint saved_;
  CmText title_;
  CmText status_;
  int32_t spinner_ = 0;
  int32_t depth_ = 0;
};
