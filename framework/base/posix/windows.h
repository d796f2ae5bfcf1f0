// Native builds only: the few Windows calls the portable framework code makes, on the C
// library. The ANSI code page is taken as Latin-1 (what a byte means below 0x80 and in most
// of the upper half of the Windows one); characters it cannot hold become '?'.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cwchar>

using LPSTR = char*;
constexpr unsigned CP_ACP = 0;
constexpr unsigned CP_UTF8 = 65001;

namespace rx_windows_standin {

// Decodes one UTF-8 sequence at text[*i] (count < 0: up to the terminator, which ends any
// sequence); a malformed one gives U+FFFD and moves one byte.
inline uint32_t decodeUtf8(const unsigned char* text, int count, int* i) {
  unsigned char c = text[*i];
  int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
  if (extra < 0 || (count >= 0 && *i + extra >= count)) {
    ++*i;
    return extra == 0 ? c : 0xFFFD;
  }
  uint32_t code = extra == 0 ? c : c & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    unsigned char next = text[*i + k];
    if ((next & 0xC0) != 0x80) {
      ++*i;
      return 0xFFFD;
    }
    code = (code << 6) | (next & 0x3F);
  }
  *i += extra + 1;
  return code;
}

inline int encodeUtf8(uint32_t code, char* out) {
  if (code < 0x80) return out[0] = char(code), 1;
  if (code < 0x800) return out[0] = char(0xC0 | (code >> 6)), out[1] = char(0x80 | (code & 0x3F)), 2;
  if (code < 0x10000) {
    out[0] = char(0xE0 | (code >> 12));
    out[1] = char(0x80 | ((code >> 6) & 0x3F));
    out[2] = char(0x80 | (code & 0x3F));
    return 3;
  }
  out[0] = char(0xF0 | (code >> 18));
  out[1] = char(0x80 | ((code >> 12) & 0x3F));
  out[2] = char(0x80 | ((code >> 6) & 0x3F));
  out[3] = char(0x80 | (code & 0x3F));
  return 4;
}

inline unsigned char latin1Lower(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
  return c;
}

inline unsigned char latin1Upper(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 32;
  return c;
}

template <class Convert>
inline char* convertCase(char* text, Convert convert) {
  auto value = reinterpret_cast<uintptr_t>(text);
  if (value < 0x10000) return reinterpret_cast<char*>(uintptr_t(convert((unsigned char)value)));
  for (char* p = text; *p; ++p) *p = char(convert((unsigned char)*p));
  return text;
}

}  // namespace rx_windows_standin

// count -1: up to and including the terminator. capacity 0: only the units needed.
inline int MultiByteToWideChar(unsigned codePage, unsigned, const char* text, int count,
                               wchar_t* out, int capacity) {
  auto bytes = reinterpret_cast<const unsigned char*>(text);
  int n = 0;
  for (int i = 0; count < 0 || i < count;) {
    uint32_t code = codePage == CP_UTF8 ? rx_windows_standin::decodeUtf8(bytes, count, &i)
                                        : bytes[i++];
    if (capacity > 0) {
      if (n >= capacity) return 0;
      out[n] = wchar_t(code);
    }
    ++n;
    if (count < 0 && code == 0) break;
  }
  return n;
}

inline int WideCharToMultiByte(unsigned codePage, unsigned, const wchar_t* text, int count,
                               char* out, int capacity, const char*, int*) {
  int n = 0;
  for (int i = 0; count < 0 || i < count; ++i) {
    uint32_t code = uint32_t(text[i]);
    char bytes[4];
    int length = codePage == CP_UTF8 ? rx_windows_standin::encodeUtf8(code, bytes)
                                     : (bytes[0] = code < 0x100 ? char(code) : '?', 1);
    if (capacity > 0) {
      if (n + length > capacity) return 0;
      for (int k = 0; k < length; ++k) out[n + k] = bytes[k];
    }
    n += length;
    if (count < 0 && code == 0) break;
  }
  return n;
}

// A pointer below 0x10000 carries one character in its low word, as on Windows.
inline char* CharLowerA(char* text) {
  return rx_windows_standin::convertCase(text, rx_windows_standin::latin1Lower);
}
inline char* CharUpperA(char* text) {
  return rx_windows_standin::convertCase(text, rx_windows_standin::latin1Upper);
}

inline void OutputDebugStringA(const char* text) { std::fputs(text, stderr); }

// Locale: the system language is English (United States); locale queries find nothing.
using LANGID = uint16_t;
constexpr unsigned LOCALE_USER_DEFAULT = 0x0400;
constexpr unsigned LOCALE_IMEASURE = 0x0D;
inline LANGID GetSystemDefaultLangID() { return 0x0409; }
inline int GetLocaleInfoA(unsigned, unsigned, char*, int) { return 0; }

// No window system: a message box writes its text to stderr and answers 0 (not shown), and a
// pop-up menu chooses nothing.
using HWND = void*;
using HMENU = void*;
constexpr unsigned TPM_RETURNCMD = 0x0100;
inline int MessageBoxA(HWND, const char* text, const char* caption, unsigned) {
  std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
  return 0;
}
inline int TrackPopupMenu(HMENU, unsigned, int, int, int, HWND, const void*) { return 0; }
