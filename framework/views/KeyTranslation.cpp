/*
 * Converts between Windows virtual keys and the framework's one-byte key codes in both directions,
 * and derives the character of a key message. Digits and letters map by a fixed offset of 80. The
 * rest come from two tables: the forward path picks one by the message's extended bit, the reverse
 * path searches both in turn. Translating a message pairs the key code with a character from
 * ToAscii, run on local copies of the keyboard state.
 */
#include "framework/views/KeyTranslation.h"

#include <windows.h>

#include <cstring>
#include <initializer_list>

namespace {

struct KeyRow {
  uint8_t code;
  uint8_t virtualKey;
};

// Row order matters for the reverse lookup, since several keys may share a code: for code 24 the
// first answer is VK_INSERT, then VK_NUMPAD0.
const KeyRow kNormalKeys[] = {
    {1, VK_BACK}, {2, VK_TAB}, {4, VK_RETURN}, {5, VK_PAUSE}, {6, VK_ESCAPE}, {7, VK_SPACE},
    {23, VK_HELP},
    // Keypad keys without Num Lock, then the digits.
    {24, VK_INSERT}, {25, VK_END}, {26, VK_DOWN}, {27, VK_NEXT}, {28, VK_LEFT}, {29, VK_CLEAR},
    {30, VK_RIGHT}, {31, VK_HOME}, {32, VK_UP}, {33, VK_PRIOR},
    {24, VK_NUMPAD0}, {25, VK_NUMPAD1}, {26, VK_NUMPAD2}, {27, VK_NUMPAD3}, {28, VK_NUMPAD4},
    {29, VK_NUMPAD5}, {30, VK_NUMPAD6}, {31, VK_NUMPAD7}, {32, VK_NUMPAD8}, {33, VK_NUMPAD9},
    {34, VK_MULTIPLY}, {35, VK_ADD}, {37, VK_SUBTRACT}, {38, VK_DELETE}, {38, VK_DECIMAL},
    {40, VK_F1}, {41, VK_F2}, {42, VK_F3}, {43, VK_F4}, {44, VK_F5}, {45, VK_F6}, {46, VK_F7},
    {47, VK_F8}, {48, VK_F9}, {49, VK_F10}, {50, VK_F11}, {51, VK_F12},
    {52, VK_NUMLOCK}, {53, VK_SCROLL},
    {54, VK_RSHIFT}, {54, VK_LSHIFT}, {54, VK_SHIFT},
    {55, VK_CONTROL}, {55, VK_RCONTROL}, {55, VK_LCONTROL},
    {56, VK_RMENU}, {56, VK_LMENU}, {56, VK_MENU},
};

// The same virtual key has a different code here: VK_END is 25 in the normal table but 9 with the
// extended bit set.
const KeyRow kExtendedKeys[] = {
    {9, VK_END}, {10, VK_HOME}, {11, VK_LEFT}, {12, VK_UP}, {13, VK_RIGHT}, {14, VK_DOWN},
    {15, VK_PRIOR}, {16, VK_NEXT}, {19, VK_RETURN}, {21, VK_INSERT}, {22, VK_DELETE},
    {39, VK_DIVIDE}, {54, VK_SHIFT}, {55, VK_CONTROL}, {56, VK_MENU}, {58, VK_APPS},
};

template <size_t N>
uint8_t lookUp(const KeyRow (&table)[N], uint32_t virtualKey) {
  for (const KeyRow& row : table) {
    if (row.virtualKey == virtualKey) return row.code;
  }
  return 0;
}

bool isDigitOrLetterKey(uint32_t virtualKey) {
  return (virtualKey >= '0' && virtualKey <= '9') || (virtualKey >= 'A' && virtualKey <= 'Z');
}

}  // namespace

uint8_t keyCodeFromVirtualKey(uint32_t virtualKey, bool extended) {
  // '0' (48) gives 128 and 'Z' (90) gives 170, which fits a byte and stays clear of the table
  // codes, the highest being 58.
  if (isDigitOrLetterKey(virtualKey)) return uint8_t(virtualKey + 80);
  return extended ? lookUp(kExtendedKeys, virtualKey) : lookUp(kNormalKeys, virtualKey);
}

int virtualKeysFromKeyCode(uint8_t keyCode, uint32_t* out, int capacity) {
  int n = 0;
  // 128 is '0' + 80, the lowest code of this range; 145 gives back 65, 'A'. Such a code has one
  // native key, so the tables are skipped.
  if (keyCode >= 128 && isDigitOrLetterKey(keyCode - 80u)) {
    if (capacity > 0) out[n++] = keyCode - 80u;
    return n;
  }
  for (const KeyRow& row : kNormalKeys) {
    if (row.code == keyCode && n < capacity) out[n++] = row.virtualKey;
  }
  for (const KeyRow& row : kExtendedKeys) {
    if (row.code == keyCode && n < capacity) out[n++] = row.virtualKey;
  }
  return n;
}

uint32_t virtualKeyFromKeyCode(uint8_t keyCode) {
  uint32_t first = 0;
  return virtualKeysFromKeyCode(keyCode, &first, 1) ? first : 0;
}

bool translateKeyMessage(uint32_t keyData, uint32_t virtualKey, char& character, uint8_t& keyCode) {
  character = 0;
  keyCode = 0;
  if (virtualKey == VK_CAPITAL) return false;
  keyCode = keyCodeFromVirtualKey(virtualKey, (keyData & 0x1000000) != 0);

  BYTE state[256];
  if (!GetKeyboardState(state)) std::memset(state, 0, sizeof state);
  BYTE work[256];
  std::memcpy(work, state, sizeof work);
  // The low bit is the toggle state. Only the working copy sees Num Lock as off; state keeps the
  // real value for the last call.
  work[VK_NUMLOCK] &= ~1;
  const UINT scan = (keyData >> 16) & 0xFF;
  WORD out = 0;
  // Exactly 1 means one character. A dead key (negative), no translation (0) or two characters
  // leave character at 0 and lead to the second attempt.
  if (ToAscii(virtualKey, scan, work, &out, 0) == 1) {
    const uint8_t c = uint8_t(out & 0xFF);
    if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') character = char(c);
  }
  if (character == 0) {
    // A control character (Ctrl+A gives 1): the plain key's character instead.
    for (int vk : {VK_SHIFT, VK_LSHIFT, VK_RSHIFT, VK_CONTROL, VK_LCONTROL, VK_RCONTROL, VK_MENU,
                   VK_LMENU, VK_RMENU})
      work[vk] = 0;
    // The Caps Lock toggle was not cleared, so Ctrl+A gives 'a', or 'A' with Caps Lock on.
    out = 0;
    if (ToAscii(virtualKey, scan, work, &out, 0) == 1 && uint8_t(out & 0xFF) >= 0x20)
      character = char(out & 0xFF);
  }
  // Once more with the real state, so that a pending dead key stays as the system left it.
  ToAscii(virtualKey, scan, state, &out, 0);
  // A key without a character still counts: F1 leaves character 0 but has code 40.
  return character != 0 || keyCode != 0;
}
