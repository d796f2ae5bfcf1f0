/*
 * Feeds hand-built key message data to translateKeyMessage and checks the character and key code
 * it returns, then checks the way back from key code to virtual key. Each row first sets the
 * thread's keyboard state, because the character depends on the modifiers held at that moment. The
 * extended flag tells apart keys that share a virtual key, such as Delete and the keypad's Delete.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>

#include "framework/views/KeyTranslation.h"

namespace key_translation_tests {

struct Case {
  const char* what;
  uint32_t virtualKey;
  bool extended;
  uint8_t held;  // a virtual key held down, or 0
  int character;  // -1: whatever the keyboard layout gives
  uint8_t keyCode;
};

// The keyboard state that ToAscii reads, with one key held.
void holdOnly(uint8_t virtualKey) {
  BYTE state[256];
  std::memset(state, 0, sizeof state);
  // The high bit of an entry marks the key as down. Clearing the array first releases whatever an
  // earlier row held.
  if (virtualKey) state[virtualKey] = 0x80;
  SetKeyboardState(state);
}

TEST(KeyTranslation, TablesAndCharacters) {
  // Ctrl doesn't turn A into a control character, while Shift does change its case; the key code
  // is 145 either way.
  const Case cases[] = {
      {"digit", '7', false, 0, '7', 135},
      {"letter", 'A', false, 0, 'a', 145},
      {"Ctrl+A: the plain letter", 'A', false, VK_CONTROL, 'a', 145},
      {"Shift+A", 'A', false, VK_SHIFT, 'A', 145},
      {"Return", VK_RETURN, false, 0, '\r', 4},
      {"keypad Enter", VK_RETURN, true, 0, '\r', 19},
      {"keypad 5 without Num Lock", VK_CLEAR, false, 0, 0, 29},
      {"keypad 0", VK_NUMPAD0, false, 0, -1, 24},
      {"keypad Delete", VK_DELETE, false, 0, 0, 38},
      {"Delete", VK_DELETE, true, 0, 0, 22},
      {"Page Down", VK_NEXT, true, 0, 0, 16},
      {"keypad Page Down", VK_NEXT, false, 0, 0, 27},
      {"keypad /", VK_DIVIDE, true, 0, '/', 39},
      {"F1", VK_F1, false, 0, 0, 40},
      {"F12", VK_F12, false, 0, 0, 51},
      {"Shift alone", VK_SHIFT, false, VK_SHIFT, 0, 54},
      {"right Ctrl", VK_CONTROL, true, 0, 0, 55},
      {"context menu", VK_APPS, true, 0, 0, 58},
      {"Space", VK_SPACE, false, 0, ' ', 7},
      {"Tab", VK_TAB, false, 0, '\t', 2},
  };
  for (const Case& c : cases) {
    holdOnly(c.held);
    // Both outputs start at 1, so an expected 0 proves that the function wrote it.
    char character = 1;
    uint8_t keyCode = 1;
    const uint32_t scan = MapVirtualKeyA(c.virtualKey, 0);
    // This is the layout of a key message's LPARAM: repeat count 1 in the low word, the scan code
    // from bit 16 and the extended flag in bit 24.
    const uint32_t data = (scan << 16) | (c.extended ? 0x1000000u : 0u) | 1u;
    EXPECT_TRUE(translateKeyMessage(data, c.virtualKey, character, keyCode)) << c.what;
    EXPECT_EQ(keyCode, c.keyCode) << c.what;
    if (c.character >= 0) {
      EXPECT_EQ(character, char(c.character)) << c.what;
    }
  }
  // The last row's state is cleared, so that no held key reaches later tests.
  holdOnly(0);
  char character = 1;
  uint8_t keyCode = 1;
  EXPECT_FALSE(translateKeyMessage(0, VK_CAPITAL, character, keyCode));
  // A key that isn't translated still sets the key code, to 0.
  EXPECT_EQ(keyCode, 0);
}

TEST(KeyTranslation, KeyCodesLeadBackToTheirNativeKeys) {
  EXPECT_EQ(virtualKeyFromKeyCode(145), uint32_t('A'));
  EXPECT_EQ(virtualKeyFromKeyCode(29), uint32_t(VK_CLEAR));
  // Codes 16 and 27 both come from VK_NEXT, so the virtual key alone doesn't tell them apart.
  EXPECT_EQ(virtualKeyFromKeyCode(16), uint32_t(VK_NEXT));
  // 0 means that the code has no native key.
  EXPECT_EQ(virtualKeyFromKeyCode(3), 0u);
}

}  // namespace key_translation_tests
