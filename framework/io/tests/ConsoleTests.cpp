#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "framework/io/Console.h"
#include "framework/io/Message.h"
#include "framework/io/Messenger.h"

namespace console_tests {

// An 80-column console that records what is written where, and with which colours.
class RecordingConsole : public FConsole {
 public:
  struct Write {
    std::string text;
    FConsolePoint at;
    bool swapped;
  };
  int32_t write(const char* text) override {
    // The position is taken before the cursor moves, so it marks where the text starts. Any
    // foreground other than 7, the initial one, counts as swapped.
    writes.push_back({text, cursor, foreground_ != 7});
    cursor.x += int32_t(std::strlen(text));
    return int32_t(std::strlen(text));
  }
  void getSize(FConsolePoint& size) override { size = {80, 25}; }
  void getCursorPosition(FConsolePoint& point) override { point = cursor; }
  void setCursorPosition(const FConsolePoint& point) override { cursor = point; }
  void clearLine(int32_t row) override { cursor = {0, row}; }
  // Exhausted input answers 0, which ends a last line that has no carriage return.
  char readChar() override { return input.empty() ? 0 : take(); }

  // Needs non-empty input; readChar checks that first.
  char take() {
    char c = input.front();
    input.erase(0, 1);
    return c;
  }
  std::vector<Write> writes;
  // Starting on row 3 shows that the progress bar draws on the cursor's row and not on row 0.
  FConsolePoint cursor{0, 3};
  std::string input;
};

TEST(StdConsole, ColourAttributesFollowTheColourTable) {
  FStdConsole console;
  EXPECT_EQ(console.getAttribute(), 7);
  console.setForeground(13);
  EXPECT_EQ(console.getAttribute(), 12) << "light red on black";
  console.setBackground(1);
  // The background fills the high four bits: colour 1 maps to 15 and foreground 13 to 12, giving
  // 0xFC. Swapping exchanges the two halves to 0xCF.
  EXPECT_EQ(console.getAttribute(), 0xFC);
  console.swapColours();
  EXPECT_EQ(console.getAttribute(), 0xCF);
  struct Row {
    int32_t colour;
    uint16_t foreground;
  };
  // Several colours share one attribute, as 12 and 14 both give 4, and 99 shows that a number
  // outside the table falls to 0.
  const Row rows[] = {{0, 0},  {1, 15}, {2, 7},  {11, 7}, {12, 4}, {14, 4},  {15, 2},
                      {16, 10}, {18, 1}, {19, 9}, {21, 5}, {22, 13}, {24, 6}, {25, 14},
                      {26, 6}, {27, 0}, {99, 0}};
  for (const Row& row : rows) {
    EXPECT_EQ(FStdConsole::attributeOf(row.colour, 0), row.foreground) << row.colour;
    EXPECT_EQ(FStdConsole::attributeOf(0, row.colour), uint16_t(row.foreground << 4)) << row.colour;
  }
}

TEST(StdConsole, WritesToARedirectedStandardOutput) {
  char temp[MAX_PATH], name[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  GetTempFileNameA(temp, "con", 0, name);
  HANDLE file = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
  // The redirect goes in before the console is constructed, and the inner scope destroys the
  // console before the saved handle returns.
  SetStdHandle(STD_OUTPUT_HANDLE, file);
  {
    FStdConsole console;
    EXPECT_EQ(console.write("hello "), 6);
    console.writeFormatted("%d-%s", 42, "x");
    console.writeNewline();
    EXPECT_EQ(console.write(""), 0);
    EXPECT_EQ(console.write(nullptr), 0);
  }
  SetStdHandle(STD_OUTPUT_HANDLE, saved);
  char bytes[64] = {};
  DWORD read = 0;
  // The writes went through this same handle and left its file pointer at the end, so reading must
  // start over from the beginning.
  SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  // Reading one byte less than the buffer holds keeps a terminating zero for the string
  // comparison.
  ReadFile(file, bytes, sizeof bytes - 1, &read, nullptr);
  CloseHandle(file);
  DeleteFileA(name);
  EXPECT_STREQ(bytes, "hello 42-x\n");
}

// The console's size and cursor are the system's: what the console answers and sets is what the
// system reports for the standard output, a real console or none.
TEST(StdConsole, SizeAndCursorAreTheSystemsAnswers) {
  // AllocConsole fails when the process already has a console; the flag then keeps the end of the
  // test from detaching it.
  const bool allocated = AllocConsole() != 0;
  FStdConsole console;
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  const bool real = GetConsoleScreenBufferInfo(output, &info) != 0;
  FConsolePoint size;
  console.getSize(size);
  EXPECT_EQ(size.x, real ? info.dwSize.X : 0);
  EXPECT_EQ(size.y, real ? info.dwSize.Y : 0);
  CONSOLE_CURSOR_INFO cursor{};
  if (GetConsoleCursorInfo(output, &cursor)) {
    console.setCursorSize(1);
    console.setCursorSize(5);  // an unknown kind keeps the size
    console.showCursor(false);
    ASSERT_TRUE(GetConsoleCursorInfo(output, &cursor));
    // Kind 1 sets a cursor filling 50 percent of the cell, and the unknown kind 5 left that in
    // place.
    EXPECT_EQ(cursor.dwSize, 50u);
    EXPECT_FALSE(cursor.bVisible);
    EXPECT_FALSE(console.isCursorVisible());
    console.showCursor(true);
    EXPECT_TRUE(console.isCursorVisible());
  } else {
    EXPECT_FALSE(console.isCursorVisible());
  }
  if (allocated) FreeConsole();
}

TEST(Console, DeferredWritesArriveThroughTheMessengerAndEmptyTextPostsNothing) {
  FMessenger* messenger = FMessenger::instance();
  ASSERT_NE(messenger, nullptr);
  // Created on the heap because the test ends its life through release while a message is still
  // pending.
  auto* console = new RecordingConsole;
  console->deferredWrite("");
  EXPECT_FALSE(messenger->hasPendingMessages(console));
  console->deferredWrite("later");
  EXPECT_TRUE(console->writes.empty());
  messenger->dispatch();
  ASSERT_EQ(console->writes.size(), 1u);
  EXPECT_EQ(console->writes[0].text, "later");
  // The interface's write goes the same way; a console that goes drops what was posted.
  void* object = nullptr;
  ASSERT_EQ(console->queryInterface(FConsoleInterface::kIid, &object), kResultOk);
  auto* face = static_cast<FConsoleInterface*>(object);
  EXPECT_EQ(face->write("dropped"), kResultOk);
  face->releaseThunk();
  console->release();
  messenger->dispatch();  // nothing left for the deleted console
  FMessage bare("DeferWrite");
  RecordingConsole other;
  EXPECT_EQ(other.notify(bare), -1);
}

TEST(Console, ReadLineEndsAtCarriageReturnAndDropsTheLineFeed) {
  RecordingConsole console;
  console.input = "abc\r\nxy";
  CmText line;
  EXPECT_EQ(console.readLine(line), 3);
  EXPECT_STREQ(line.text(), "abc");
  // A line feed left over from the first line would make this count 3.
  EXPECT_EQ(console.readLine(line), 2);
  EXPECT_STREQ(line.text(), "xy");
}

TEST(ConsoleProgress, HalfABarDrawsFortyBlocksAndThePercentageOverTheBar) {
  RecordingConsole console;
  ConsoleProgress progress(&console, ConsoleProgress::kBar, "Copy");
  progress.setValue(50);
  ASSERT_EQ(console.writes.size(), 2u);
  EXPECT_EQ(console.writes[0].text, std::string(40, char(219)));
  EXPECT_EQ(console.writes[0].at.y, 3);
  EXPECT_EQ(console.writes[1].text, "50.00 %");
  // The seven-character label is centred in 80 columns: (80 - 7) / 2 rounds down to 36.
  EXPECT_EQ(console.writes[1].at.x, 36);
  EXPECT_TRUE(console.writes[1].swapped);
  EXPECT_EQ(console.getForeground(), 7) << "colours swapped back";
}

TEST(ConsoleProgress, TextLineAndSpinnerStyles) {
  RecordingConsole console;
  ConsoleProgress line(&console, ConsoleProgress::kTextLine, "Saving");
  line.setText("kit");
  line.setValue(25);
  EXPECT_EQ(console.writes.back().text, "(25.00 %) Saving kit...");
  line.enter();
  line.leave();
  // Leaving puts the line at 100 percent with its item text emptied, so only the space before the
  // dots remains.
  EXPECT_EQ(console.writes.back().text, "(100.00 %) Saving ...");

  console.writes.clear();
  ConsoleProgress spinner(&console, ConsoleProgress::kSpinner, nullptr);
  std::string spun;
  // Nine steps make two full turns of the four characters plus one, proving that the cycle wraps.
  for (int i = 0; i < 9; ++i) {
    spinner.advance(1);
    spun += console.writes.back().text;
  }
  EXPECT_EQ(spun, "|/-\\|/-\\|");
}

}  // namespace console_tests
