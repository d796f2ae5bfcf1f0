// Native key messages into framework key codes: the normal and extended key tables and the
// character through ToAscii.
#pragma once

#include <cstdint>

// key data: the message's lParam (bit 24 extended key, bits 16-23 scan code).
// True when a character or a key code came out.
bool translateKeyMessage(uint32_t keyData, uint32_t virtualKey, char& character, uint8_t& keyCode);
// Key code of a virtual key without the character pass; 0 when it has none.
uint8_t keyCodeFromVirtualKey(uint32_t virtualKey, bool extended);
// The native keys of a key code: digits and letters code - 80, else the rows of the normal
// table, then those of the extended one, in table order; the number found (at most capacity).
int virtualKeysFromKeyCode(uint8_t keyCode, uint32_t* out, int capacity);
// The first of them; 0 when none.
uint32_t virtualKeyFromKeyCode(uint8_t keyCode);
