/*
 * Gives text output, key input, colours and cursor control on a Windows console, and draws
 * progress displays with them. The base console builds line reading, formatting and deferred
 * writing on a few primitives that the standard console implements with Win32 calls. Writes coming
 * through the interface travel as messages and are printed on delivery. The colour indexes are
 * folded into one cached attribute, which writing and clearing both use. The progress class
 * redraws itself at the cursor position it found when it was constructed.
 */
#include "framework/io/Console.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "framework/base/MetaClass.h"
#include "framework/base/String.h"
#include "framework/io/Message.h"
#include "framework/io/Messenger.h"

const FUID FConsoleInterface::kIid(0xD2AA03D2, 0x38EA4B55, 0x92271884, 0x71F765D7);

CM_REGISTER_CLASS(FConsole, CmObject, 0);
CM_REGISTER_CLASS(FStdConsole, FConsole, 0);

FConsole::FConsole(const FConsole& other)
    : CmObject(other), foreground_(other.foreground_), background_(other.background_) {}

FConsole::~FConsole() {
  // Deferred writes may still be queued for this console, and they must not be delivered to a
  // destroyed object.
  if (FMessenger* messenger = FMessenger::instance()) messenger->removeMessages(this);
}

FResult FW_COMCALL FConsole::queryInterface(const FUID& id, void** object) {
  return answerOwnInterface<FConsoleInterface>(*this, &accessor_, id, object);
}

// Reports success once the text is handed over, not once it is printed.
FResult FW_COMCALL FConsole::Accessor::write(const char* text) {
  static_cast<FConsole*>(owner_)->deferredWrite(text);
  return kResultOk;
}

// Receives what deferredWrite() posted: 1 when written, 0 for a message of another name, -1 when
// the text object is absent or of the wrong class.
int FConsole::notify(FMessage& message) {
  if (!message.isName("DeferWrite")) return 0;
  auto* string = static_cast<CmString*>(message.getObject("CmString"));
  if (!string || !string->isKindOf("CmString")) return -1;
  write(string->text());
  return 1;
}

// Null and empty text post nothing. Without a messenger there is nobody to deliver later, so the
// text is written at once.
void FConsole::deferredWrite(const char* text) {
  if (!text || !*text) return;
  FMessenger* messenger = FMessenger::instance();
  if (!messenger) {
    write(text);
    return;
  }
  auto* message = new FMessage("DeferWrite");
  message->setObject("CmString", new CmString(text), true);
  messenger->postMessage(this, CmRef<FMessage>::adopt(message));
}

// A 0 from readChar() also ends the line, so an empty line and the end of the input both return 0.
int32_t FConsole::readLine(CmTextBase& text) {
  text.assign("");
  for (;;) {
    char c = readChar();
    if (c == 0) break;
    if (c == '\r') {
      // Windows line input ends in carriage return and line feed; this takes the line feed so that
      // it does not open the next line.
      readChar();
      break;
    }
    char one[2] = {c, 0};
    text.append(one);
  }
  return text.length();
}

void FConsole::swapColours() {
  int32_t colour = foreground_;
  foreground_ = background_;
  background_ = colour;
}

void FConsole::writeFormattedList(const char* format, va_list arguments) {
  char buffer[4096];
  // Longer results are cut to 4095 characters plus the terminator.
  std::vsnprintf(buffer, sizeof buffer, format, arguments);
  write(buffer);
}

void FConsole::writeFormatted(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  writeFormattedList(format, arguments);
  va_end(arguments);
}

// ---- FStdConsole ---------------------------------------------------------------------------

namespace {

// The caller passes the bit weights, so one table serves both halves of a console attribute. Index
// 0 is black, 1 is all colours with intensity, 2 to 11 are all colours without it. From 12 to 26
// come five families of three, whose middle index is the intense one: as a foreground, 12 gives 4
// and 13 gives 4 + 8 = 12. Indexes outside the range give 0.
int32_t mapColour(int32_t index, int red, int green, int blue, int intensity) {
  if (index == 0) return 0;
  if (index == 1) return red + green + blue + intensity;
  if (index >= 2 && index <= 11) return red + green + blue;
  if (index >= 27 || index < 0) return 0;
  static const struct {
    int first;
    int light;
  } kFamilies[] = {{12, 13}, {15, 16}, {18, 19}, {21, 22}, {24, 25}};
  const int base[5] = {red, green, blue, red + blue, red + green};
  for (int i = 0; i < 5; ++i)
    if (index >= kFamilies[i].first && index < kFamilies[i].first + 3)
      return base[i] + (index == kFamilies[i].light ? intensity : 0);
  return 0;
}

}  // namespace

// Foreground 1 on background 18 gives 15 | 16 = 31.
uint16_t FStdConsole::attributeOf(int32_t foreground, int32_t background) {
  return uint16_t(mapColour(background, 64, 32, 16, 128) | mapColour(foreground, 4, 2, 1, 8));
}

FStdConsole::FStdConsole()
    : output_(GetStdHandle(STD_OUTPUT_HANDLE)), input_(GetStdHandle(STD_INPUT_HANDLE)) {
  // GetStdHandle reports failure with INVALID_HANDLE_VALUE and a missing handle with null. Folding
  // both into null lets the other methods test just once.
  if (output_ == INVALID_HANDLE_VALUE) output_ = nullptr;
  if (input_ == INVALID_HANDLE_VALUE) input_ = nullptr;
  attribute_ = attributeOf(foreground_, background_);
}

int32_t FStdConsole::write(const char* text) {
  if (!output_ || !text || !*text) return 0;
  FConsolePoint before, after;
  getCursorPosition(before);
  DWORD written = 0;
  DWORD length = DWORD(std::strlen(text));
  // A redirected handle is no console: the bytes go to the file or pipe.
  if (!WriteConsoleA(output_, text, length, &written, nullptr))
    WriteFile(output_, text, length, &written, nullptr);
  getCursorPosition(after);
  if (after.x != before.x || after.y != before.y) {
    FConsolePoint size;
    getSize(size);
    // The text is printed first and the cells it covered are coloured afterwards. In a buffer 80
    // wide, going from column 70 of row 3 to column 10 of row 4 makes 80 + 10 - 70 = 20 cells. A
    // cursor that ended before its start colours nothing.
    int32_t cells = (after.y - before.y) * size.x + after.x - before.x;
    if (cells > 0) {
      DWORD done = 0;
      FillConsoleOutputAttribute(output_, attribute_, DWORD(cells),
                                 COORD{SHORT(before.x), SHORT(before.y)}, &done);
    }
  }
  return int32_t(written);
}

// ReadConsoleA fails on redirected input, and ReadFile then takes the byte from the file or pipe.
// 0 stands for no input, failure and end of file alike.
char FStdConsole::readChar() {
  if (!input_) return 0;
  char c = 0;
  DWORD read = 0;
  if (!ReadConsoleA(input_, &c, 1, &read, nullptr) && !ReadFile(input_, &c, 1, &read, nullptr))
    return 0;
  return read == 1 ? c : 0;
}

// This is the whole screen buffer, not just the visible window. Without a console it stays 0 by 0,
// which makes clear() and clearLine() do nothing.
void FStdConsole::getSize(FConsolePoint& size) {
  size = FConsolePoint();
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (output_ && GetConsoleScreenBufferInfo(output_, &info)) {
    size.x = info.dwSize.X;
    size.y = info.dwSize.Y;
  }
}

// Starts at column 0 and may run over several rows. The cursor is left at the start of the row,
// which the progress display relies on when it writes straight after clearLine().
void FStdConsole::fill(int32_t row, int32_t cells) {
  if (!output_ || cells <= 0) return;
  DWORD done = 0;
  COORD at{0, SHORT(row)};
  FillConsoleOutputCharacterA(output_, ' ', DWORD(cells), at, &done);
  FillConsoleOutputAttribute(output_, attribute_, DWORD(cells), at, &done);
  SetConsoleCursorPosition(output_, at);
}

void FStdConsole::clear() {
  FConsolePoint size;
  getSize(size);
  fill(0, size.x * size.y);
}

void FStdConsole::clearLine(int32_t row) {
  FConsolePoint size;
  getSize(size);
  fill(row, size.x);
}

void FStdConsole::setForeground(int32_t colour) {
  FConsole::setForeground(colour);
  // The cached attribute has to follow each colour change, or write() and fill() would go on using
  // the old colours.
  attribute_ = attributeOf(foreground_, background_);
}

void FStdConsole::setBackground(int32_t colour) {
  FConsole::setBackground(colour);
  attribute_ = attributeOf(foreground_, background_);
}

void FStdConsole::swapColours() {
  FConsole::swapColours();
  attribute_ = attributeOf(foreground_, background_);
}

// Without a console the point keeps the caller's value.
void FStdConsole::getCursorPosition(FConsolePoint& point) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (output_ && GetConsoleScreenBufferInfo(output_, &info)) {
    point.x = info.dwCursorPosition.X;
    point.y = info.dwCursorPosition.Y;
  }
}

void FStdConsole::setCursorPosition(const FConsolePoint& point) {
  if (output_) SetConsoleCursorPosition(output_, COORD{SHORT(point.x), SHORT(point.y)});
}

void FStdConsole::showCursor(bool show) {
  CONSOLE_CURSOR_INFO info;
  // Size and visibility are set together, so the current values are read first to keep the size
  // unchanged.
  if (!output_ || !GetConsoleCursorInfo(output_, &info)) return;
  info.bVisible = show;
  SetConsoleCursorInfo(output_, &info);
}

bool FStdConsole::isCursorVisible() {
  CONSOLE_CURSOR_INFO info;
  return output_ && GetConsoleCursorInfo(output_, &info) && info.bVisible;
}

void FStdConsole::setCursorSize(int32_t kind) {
  // Percentages of the character cell that the cursor fills, for kinds 0, 1 and 2; other kinds are
  // ignored.
  static const DWORD kSizes[3] = {1, 50, 100};
  CONSOLE_CURSOR_INFO info;
  if (!output_ || kind < 0 || kind > 2 || !GetConsoleCursorInfo(output_, &info)) return;
  info.dwSize = kSizes[kind];
  SetConsoleCursorInfo(output_, &info);
}

void FStdConsole::writeFormattedList(const char* format, va_list arguments) {
  if (output_) FConsole::writeFormattedList(format, arguments);
}

// ---- ConsoleProgress -----------------------------------------------------------------------

ConsoleProgress::ConsoleProgress(FConsole* console, int32_t style, const char* title)
    : console_(console), style_(style), title_(title) {
  setMaximum(100);
  // Later redraws go back to this place, however far other output has moved the cursor.
  if (console_) console_->getCursorPosition(saved_);
}

void ConsoleProgress::enter() {
  UProgressIndicator::enter();
  // Nested enters only count; the outermost one draws.
  if (++depth_ == 1) redraw();
}

void ConsoleProgress::leave() {
  // The outermost leave fills the display to its maximum before the final redraw. The base
  // setValue() is called directly because the override would redraw once more.
  if (depth_ == 1) {
    UProgressIndicator::setValue(getMaximum());
    status_.assign("");
  }
  // A surplus leave() does not take the depth below 0.
  if (depth_ > 0) --depth_;
  UProgressIndicator::leave();
  redraw();
}

void ConsoleProgress::setText(const char* text) {
  status_.assign(text);
  redraw();
}

void ConsoleProgress::setValue(int32_t value) {
  UProgressIndicator::setValue(value);
  redraw();
}

void ConsoleProgress::advance(int32_t step) {
  UProgressIndicator::setValue(getValue() + step);
  redraw();
}

void ConsoleProgress::redraw() {
  if (!console_) return;
  int32_t span = getMaximum() - getMinimum();
  // An empty range counts as 0 instead of dividing by zero. A range of 0 to 200 at value 50 gives
  // 0.25.
  double f = span ? double(getValue() - getMinimum()) / span : 0.0;
  char text[512];
  switch (style_) {
    case kBar: {
      console_->clearLine(saved_.y);
      FConsolePoint size;
      console_->getSize(size);
      // Rounded to whole cells: 0.25 of a width of 80 gives 20. A value below the minimum gives an
      // empty bar.
      int32_t n = int32_t(size.x * f + 0.5);
      CmText bar(n > 0 ? n : 0, char(219));
      console_->write(bar.text());
      FConsolePoint at{size.x / 2 - 4, saved_.y};
      console_->setCursorPosition(at);
      // At width 80 the percentage starts at column 36. Once the bar is longer than that, the
      // colours are swapped so the figures stand out against it, and swapped back after writing.
      bool over = at.x < n;
      if (over) console_->swapColours();
      std::snprintf(text, sizeof text, "%.2f %%", f * 100);
      console_->write(text);
      if (over) console_->swapColours();
      break;
    }
    case kTextLine:
      console_->clearLine(saved_.y);
      std::snprintf(text, sizeof text, "(%.2f %%) %s %s...", f * 100, title_.text(),
                    status_.text());
      console_->write(text);
      break;
    case kSpinner: {
      static const char kSpin[8] = {'|', '/', '-', '\\', '|', '/', '-', '\\'};
      console_->setCursorPosition(saved_);
      // Each redraw turns the spinner one step, whatever the value is.
      char one[2] = {kSpin[spinner_++ % 8], 0};
      console_->write(one);
      break;
    }
    default: break;
  }
}
