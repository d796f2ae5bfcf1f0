/*
 * Implements a zero-terminated byte string held in one heap block, with a null block standing for
 * the empty text. The length is not stored but measured from the terminator, so each edit must
 * leave the terminator right. Insertions, appends and range removals all end in replace, which
 * relies on resize for the memory, while adopt, takeOver, detach and swap move whole blocks
 * without copying. Searches and comparisons ask ignoresCase how to treat letters, and it consults
 * one process-wide setting when the mode is kCaseDefault. Wide and UTF-8 conversions go through
 * the Windows ANSI code page, whereas the two UTF-16 methods work unit by unit without it.
 */
#include "framework/base/Text.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "framework/base/Persistence.h"

namespace {

// Process-wide case default: set = case-sensitive. Changed only on the main thread.
bool gCaseSensitive = true;

// Both folds touch ASCII letters only and ignore the locale, so an accented letter matches only
// the identical byte even when case is ignored.
char foldLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }
char foldUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }
bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Compares n characters by mode: the sign of the first difference.
int compareChars(const char* a, const char* b, int n, bool ignoreCase) {
  for (int i = 0; i < n; ++i) {
    // Unsigned values make bytes from 0x80 up sort after ASCII; as plain signed chars they would
    // sort before it.
    unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
    if (ignoreCase) {
      x = (unsigned char)foldLower(char(x));
      y = (unsigned char)foldLower(char(y));
    }
    if (x != y) return x < y ? -1 : 1;
    // Equal bytes that are both zero end both texts. Stopping here lets callers pass an n larger
    // than either text.
    if (!x) return 0;
  }
  return 0;
}

// The usable length of a source: 0 for null, the whole text for a negative n, otherwise n cut at
// the terminator. "abc" with n = 5 gives 3, with n = 2 gives 2.
int sourceLength(const char* text, int n) {
  if (!text) return 0;
  if (n < 0) return int(std::strlen(text));
  // Never read past the source's terminator.
  return int(strnlen(text, size_t(n)));
}

}  // namespace

CmTextBase::~CmTextBase() { std::free(buffer_); }

// Walks the text on each call, so the methods below keep the result in a local while they loop.
int CmTextBase::length() const { return buffer_ ? int(std::strlen(buffer_)) : 0; }

// Makes room for n characters plus the terminator and keeps the text that fits; n <= 0 frees the
// block. On failure it returns false with the old block still in place, so callers can give up
// without losing the text.
bool CmTextBase::resize(int n) {
  if (n <= 0) {
    std::free(buffer_);
    buffer_ = nullptr;
    return true;
  }
  bool fresh = buffer_ == nullptr;
  char* block = static_cast<char*>(std::realloc(buffer_, size_t(n) + 1));
  if (!block) return false;
  // A new block holds garbage, so it is made to read as empty. A grown one keeps its old
  // terminator: "abc" resized to 5 still has length 3 until the caller fills the rest.
  if (fresh) block[0] = 0;
  block[n] = 0;
  buffer_ = block;
  return true;
}

void CmTextBase::setCaseSensitiveDefault(bool caseSensitive) { gCaseSensitive = caseSensitive; }
bool CmTextBase::isCaseSensitiveDefault() { return gCaseSensitive; }
// Note the inverted sense: the global says case-sensitive, the answer says ignore. An explicit
// mode overrides the global.
bool CmTextBase::ignoresCase(int mode) {
  if (mode == kCaseDefault) return !gCaseSensitive;
  return mode == kCaseIgnore;
}

bool CmTextBase::assignWide(const wchar_t* text, int count) {
  if (!text) count = 0;
  if (count < 0) count = int(std::wcslen(text));
  if (count == 0) {
    resize(0);
    return true;
  }
  // Room for two bytes per wide character, as double-byte code pages need; the memset below covers
  // exactly these bytes and the terminator.
  if (!resize(2 * count)) return false;
  std::memset(buffer_, 0, size_t(2 * count) + 1);
  int written = WideCharToMultiByte(CP_ACP, 0, text, count, buffer_, 2 * count, nullptr, nullptr);
  // With an explicit count the conversion writes no terminator, so it is set here. A failed
  // conversion leaves an empty text and returns false.
  buffer_[written > 0 ? written : 0] = 0;
  return written > 0;
}

bool CmTextBase::toWide(wchar_t* buffer, int capacity) const {
  if (!buffer) return false;
  // No byte yields more than one wide character, so length() + 1 units hold the result with its
  // terminator. The caller's buffer must be that large when it passes a negative capacity.
  if (capacity < 0) capacity = length() + 1;
  return MultiByteToWideChar(CP_ACP, 0, text(), -1, buffer, capacity) != 0;
}

// Here count includes the terminator: a negative count on "hi" is measured as 3, and resize gets
// 2. Only the low byte of each unit is kept, so 0x20AC becomes 0xAC; no code page is consulted.
bool CmTextBase::assignFromUtf16(const char16_t* text, int count) {
  if (!text) count = 0;
  if (count < 0) {
    count = 1;
    while (text[count - 1]) ++count;
  }
  if (count <= 1) {
    resize(0);
    return true;
  }
  if (!resize(count - 1)) return false;
  for (int i = 0; i < count; ++i) {
    buffer_[i] = char(text[i] & 0xFF);
    if (!text[i]) break;
  }
  buffer_[count - 1] = 0;
  return true;
}

// Here too count includes the terminator, so a count of 3 copies at most two characters. Longer
// texts are cut, and units beyond the text's end are left as they were, apart from the last, which
// is zeroed.
bool CmTextBase::copyToUtf16(char16_t* buffer, int count) const {
  if (!buffer) return false;
  if (count < 0) count = length() + 1;
  if (count == 0) return true;
  if (!buffer_) {
    buffer[0] = 0;
    return true;
  }
  for (int i = 0; i < count; ++i) {
    // Each byte widened with its sign: 0x80..0xFF become 0xFF80..0xFFFF.
    buffer[i] = char16_t(int16_t(static_cast<signed char>(buffer_[i])));
    if (!buffer_[i]) break;
  }
  buffer[count - 1] = 0;
  return true;
}

// Converts UTF-8 to UTF-16 and then to the ANSI code page, measuring the size before each step.
// The present text is replaced only once both steps have succeeded, so a failure leaves it as it
// was.
bool CmTextBase::assignUtf8(const char* text) {
  if (!text) {
    resize(0);
    return true;
  }
  int units = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (units <= 0) return false;
  wchar_t* wide = static_cast<wchar_t*>(std::malloc(sizeof(wchar_t) * (size_t(units) + 1)));
  if (!wide) return false;
  bool ok = MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, units) > 0;
  if (ok) {
    int bytes = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    // Must come from malloc: adopt makes it the text's block, which is later released with free or
    // grown with realloc.
    char* out = bytes > 0 ? static_cast<char*>(std::malloc(size_t(bytes))) : nullptr;
    ok = out && WideCharToMultiByte(CP_ACP, 0, wide, -1, out, bytes, nullptr, nullptr) > 0;
    if (ok)
      adopt(out);
    else
      std::free(out);
  }
  std::free(wide);
  return ok;
}

CmTextBase& CmTextBase::assign(const char* text, int n) {
  if (text && text == buffer_) return *this;
  int len = sourceLength(text, n);
  if (len == 0) {
    resize(0);
    return *this;
  }
  // A source inside this buffer is copied out first, since the buffer may move.
  CmText copy;
  // The copy is declared outside this block because text points into it until the memcpy below.
  if (buffer_ && text >= buffer_ && text <= buffer_ + length()) {
    copy.assign(text, len);
    text = copy.text();
  }
  // A text of equal length is overwritten in place. If the block cannot be resized, the old text
  // stays.
  if (len != length() && !resize(len)) return *this;
  std::memcpy(buffer_, text, size_t(len));
  buffer_[len] = 0;
  return *this;
}

CmTextBase& CmTextBase::assign(const CmTextBase& text, int n) {
  if (&text == this) return *this;
  return assign(text.buffer_, n);
}

CmTextBase& CmTextBase::assignRepeated(char c, int n) {
  // A zero character would end the text at its first position, so it counts as empty.
  if (n <= 0 || c == 0) {
    resize(0);
    return *this;
  }
  if (!resize(n)) return *this;
  std::memset(buffer_, c, size_t(n));
  buffer_[n] = 0;
  return *this;
}

CmTextBase& CmTextBase::append(const char* text, int n) {
  if (!text || (buffer_ && text == buffer_)) return *this;
  return insert(length(), text, n);
}

CmTextBase& CmTextBase::append(const CmTextBase& text, int n) {
  if (&text == this) return *this;
  return append(text.buffer_, n);
}

CmTextBase& CmTextBase::appendRepeated(char c, int n) { return insertRepeated(length(), c, n); }

CmTextBase& CmTextBase::insert(int position, const char* text, int n) {
  return replace(position, 0, text, n);
}

CmTextBase& CmTextBase::insert(int position, const CmTextBase& text, int n) {
  return replace(position, 0, text, n);
}

CmTextBase& CmTextBase::insertRepeated(int position, char c, int n) {
  return replaceRepeated(position, 0, c, n);
}

// The edit behind insert, append and removeRange: count characters at position give way to up to n
// characters of text. A range outside the text changes nothing. For "abcdef", replace(1, 2, "XYZ",
// -1) has newLen 7, moves "def" from 3 to 4 and gives "aXYZdef".
CmTextBase& CmTextBase::replace(int position, int count, const char* text, int n) {
  int len = length();
  if (position < 0 || position > len || count < 0 || position + count > len) return *this;
  int add = sourceLength(text, n);
  CmText copy;
  if (add > 0 && buffer_ && text >= buffer_ && text <= buffer_ + len) {
    copy.assign(text, add);
    text = copy.text();
  }
  int newLen = len - count + add;
  // Growing must come before the tail moves, and shrinking (below) after it; otherwise the tail
  // would be written past the block or cut off before it was moved.
  if (newLen > len && !resize(newLen)) return *this;
  if (buffer_) {
    // memmove, since the old and new places of the tail can overlap. The terminator is not moved
    // along, so it is written afterwards.
    std::memmove(buffer_ + position + add, buffer_ + position + count, size_t(len - position - count));
    if (add) std::memcpy(buffer_ + position, text, size_t(add));
    buffer_[newLen] = 0;
  }
  if (newLen < len) resize(newLen);
  return *this;
}

CmTextBase& CmTextBase::replace(int position, int count, const CmTextBase& text, int n) {
  if (&text == this) {
    CmText copy(text, n);
    return replace(position, count, copy.text(), -1);
  }
  return replace(position, count, text.buffer_, n);
}

CmTextBase& CmTextBase::replaceRepeated(int position, int count, char c, int n) {
  // A run that cannot be built counts as empty, so the call still removes the count characters.
  if (n < 0 || c == 0) n = 0;
  CmText run(n, c);
  return replace(position, count, run.text(), n);
}

CmTextBase& CmTextBase::removeRange(int position, int n) {
  int len = length();
  // A negative n means up to the end. Any other range that runs past the end is refused whole,
  // where substring shortens it.
  if (n < 0) n = len - position;
  if (position < 0 || n == 0 || position + n > len) return *this;
  return replace(position, n, "", 0);
}

CmText CmTextBase::substring(int position, int n) const {
  int len = length();
  if (position < 0 || position >= len) return CmText();
  // "hello" from 3 with n = 10 is shortened to 2 and gives "lo".
  if (n < 0 || position + n > len) n = len - position;
  return CmText(buffer_ + position, n);
}

// Lends a window into this buffer, so it holds only until the text reallocates or frees its block.
// The position is pulled into the text: on "abc", range(5, 2) starts at 2 with length 1. A
// negative n gives length 0, and an empty text gives a range with only the owner set.
CmTextRange CmTextBase::range(int position, int n) {
  CmTextRange r;
  r.owner = this;
  int len = length();
  if (len == 0) return r;
  if (position < 0) position = 0;
  if (position >= len) position = len - 1;
  r.start = buffer_ + position;
  r.length = n < 0 ? 0 : (n < len - position ? n : len - position);
  return r;
}

CmText CmTextBase::textRangeToText(const CmTextRange& range) {
  return range.start ? CmText(range.start, range.length) : CmText();
}

// Overwrites characters in place and never beyond the range, so the owner's buffer does not move.
// A source shorter than count is filled up with zero bytes, and the owner's text then ends at the
// first of them.
CmTextBase* CmTextRange::assign(const char* source, int n) {
  if (!owner || !start) return owner;
  int count = n < 0 || n > length ? length : n;
  int available = sourceLength(source, count);
  for (int i = 0; i < count; ++i) start[i] = i < available ? source[i] : 0;
  return owner;
}

CmTextBase* CmTextRange::assign(const CmTextRange& source, int n) {
  if (!source.start) return assign("", n);
  // The source may overlap this range, so it is copied before any character is written.
  CmText copy(source.start, source.length);
  int count = n < 0 || n > source.length ? source.length : n;
  return assign(copy.text(), count);
}

int CmTextRange::compare(const char* other, int mode) const {
  if (!other) other = "";
  CmText mine = start ? CmText(start, length) : CmText();
  // The limit is the range's own length, so a range "ab" compares equal to "abc".
  return mine.compareN(other, length, mode);
}

CmTextBase& CmTextBase::swap(CmTextBase& other) {
  char* t = buffer_;
  buffer_ = other.buffer_;
  other.buffer_ = t;
  return *this;
}

// Frees this text's block and leaves other empty. The self test matters: without it the block
// would be freed and then lost.
CmTextBase& CmTextBase::takeOver(CmTextBase& other) {
  if (&other == this) return *this;
  std::free(buffer_);
  buffer_ = other.buffer_;
  other.buffer_ = nullptr;
  return *this;
}

// Takes ownership of the block, which must come from the malloc family and end in a zero. The
// current block is freed unless it is the same one.
CmTextBase& CmTextBase::adopt(char* block) {
  if (block == buffer_) return *this;
  std::free(buffer_);
  buffer_ = block;
  return *this;
}

// The caller now owns the block and frees it with std::free; the result is null for an empty text.
char* CmTextBase::detach() {
  char* b = buffer_;
  buffer_ = nullptr;
  return b;
}

// The buffer needs n + 1 bytes. A bad range returns 0 and writes nothing, not even the terminator,
// whereas a valid empty range also returns 0 but does write it.
int CmTextBase::copyTo(char* buffer, int position, int n) const {
  int len = length();
  if (n < 0) n = len - position;
  if (!buffer || position < 0 || n < 0 || position + n > len) return 0;
  if (n) std::memcpy(buffer, buffer_ + position, size_t(n));
  buffer[n] = 0;
  return n;
}

int CmTextBase::find(const char* pattern, int n, int mode) const {
  int len = length();
  n = sourceLength(pattern, n);
  // An empty pattern is never found, rather than matching at 0.
  if (n == 0 || len == 0) return -1;
  bool fold = ignoresCase(mode);
  for (int p = 0; p + n <= len; ++p)
    if (compareChars(buffer_ + p, pattern, n, fold) == 0) return p;
  return -1;
}

int CmTextBase::find(const CmTextBase& pattern, int n, int mode) const {
  return find(pattern.buffer_, n, mode);
}

int CmTextBase::findChar(char c, int mode) const {
  int len = length();
  bool fold = ignoresCase(mode);
  for (int i = 0; i < len; ++i)
    if (fold ? foldUpper(buffer_[i]) == foldUpper(c) : buffer_[i] == c) return i;
  return -1;
}

int CmTextBase::findLast(const char* pattern, int n, int mode) const {
  int len = length();
  n = sourceLength(pattern, n);
  if (n == 0 || len == 0) return -1;
  bool fold = ignoresCase(mode);
  // Starts at the last place where the pattern still fits; a pattern longer than the text makes p
  // negative, and the loop does not run.
  for (int p = len - n; p >= 0; --p)
    if (compareChars(buffer_ + p, pattern, n, fold) == 0) return p;
  return -1;
}

int CmTextBase::findLast(const CmTextBase& pattern, int n, int mode) const {
  return findLast(pattern.buffer_, n, mode);
}

int CmTextBase::findCharReverse(char c, int mode) const {
  bool fold = ignoresCase(mode);
  for (int i = length() - 1; i >= 0; --i)
    if (fold ? foldUpper(buffer_[i]) == foldUpper(c) : buffer_[i] == c) return i;
  return -1;
}

int CmTextBase::compare(const char* other, int mode) const {
  if (!buffer_ && !other) return 0;
  if (!other) return *buffer_ ? -1 : 0;
  if (!buffer_) return *other ? 1 : 0;
  // INT32_MAX means no limit here: compareChars stops by itself at the first difference or at the
  // shared terminator.
  if (ignoresCase(mode)) return sign(compareChars(buffer_, other, INT32_MAX, true));
  return sign(std::strcmp(buffer_, other));
}

int CmTextBase::compare(const CmTextBase& other, int mode) const {
  return compare(other.buffer_, mode);
}

// Compares at most n characters; a negative n means the length of other, which makes it a prefix
// test: "abc" against "ab" gives 0.
int CmTextBase::compareN(const char* other, int n, int mode) const {
  int a = length();
  int b = other ? int(std::strlen(other)) : 0;
  if (n < 0) n = b;
  int m = a < b ? a : b;
  if (n < m) m = n;
  if (m > 0) {
    int c = compareChars(buffer_, other, m, ignoresCase(mode));
    if (c) return c;
  }
  // One text ended before n characters were compared, so the shorter one sorts first. "ab" against
  // "abc" with n = 3 gives -1; with n = 2 it gives 0.
  if ((a < b ? a : b) < n) return a < b ? -1 : (a > b ? 1 : 0);
  return 0;
}

int CmTextBase::compareN(const CmTextBase& other, int n, int mode) const {
  return compareN(other.buffer_, n, mode);
}

CmTextBase& CmTextBase::format(const char* format, ...) {
  // Formatting into a local buffer lets the arguments point into this very text. Output beyond
  // kFormatBuffer - 1 characters is cut, and a null format gives an empty text.
  char out[kFormatBuffer];
  out[0] = 0;
  if (format) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(out, sizeof out, format, args);
    va_end(args);
  }
  return assign(out);
}

CmTextBase& CmTextBase::trimLeft() {
  int len = length(), i = 0;
  while (i < len && isSpace(buffer_[i])) ++i;
  if (i == len) return assign("", 0);
  return removeRange(0, i);
}

CmTextBase& CmTextBase::trimRight() {
  int len = length(), end = len;
  while (end > 0 && isSpace(buffer_[end - 1])) --end;
  if (end == 0) return assign("", 0);
  return removeRange(end, len - end);
}

// The right end goes first, so trimLeft has fewer characters to move.
CmTextBase& CmTextBase::trim() { return trimRight().trimLeft(); }

// Strips only the two ends and keeps whatever lies between: "--a-1!!" becomes "a-1", or "a" with
// lettersOnly.
CmTextBase& CmTextBase::stripToAlnum(bool lettersOnly) {
  auto keep = [lettersOnly](char c) { return isLetter(c) || (!lettersOnly && isDigit(c)); };
  int len = length(), first = 0, end = len;
  while (first < len && !keep(buffer_[first])) ++first;
  if (first == len) return assign("", 0);
  while (end > first && !keep(buffer_[end - 1])) --end;
  CmText kept(buffer_ + first, end - first);
  return takeOver(kept);
}

int64_t CmTextBase::toInt64() const {
  const char* p = text();
  while (isSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // Unsigned arithmetic makes overflow wrap instead of being undefined, and lets the lowest
  // int64_t be read, whose magnitude has no positive int64_t. Reading stops at the first
  // non-digit, and a text without digits gives 0.
  uint64_t v = 0;
  while (isDigit(*p)) v = v * 10 + uint64_t(*p++ - '0');
  return negative ? int64_t(0 - v) : int64_t(v);
}

// Skips everything before the first digit, a minus sign included: "x-12" gives 12. Values beyond
// 32 bits wrap. Without a digit, value is 0 and the result false.
bool CmTextBase::parseFirstNumber(int32_t& value) const {
  const char* p = text();
  while (*p && !isDigit(*p)) ++p;
  value = 0;
  if (!*p) return false;
  uint32_t v = 0;
  while (isDigit(*p)) v = v * 10 + uint32_t(*p++ - '0');
  value = int32_t(v);
  return true;
}

CmTextBase& CmTextBase::toLowerAscii() {
  for (char* p = buffer_; p && *p; ++p) *p = foldLower(*p);
  return *this;
}

CmTextBase& CmTextBase::toUpperAscii() {
  for (char* p = buffer_; p && *p; ++p) *p = foldUpper(*p);
  return *this;
}

char CmTextBase::toLowerChar(char c) {
  if (c >= 'A' && c <= 'Z') return foldLower(c);
  // CharLowerA takes a single character in the low word of its pointer argument.
  return char(reinterpret_cast<uintptr_t>(CharLowerA(reinterpret_cast<LPSTR>(uintptr_t(uint8_t(c))))));
}

char CmTextBase::toUpperChar(char c) {
  if (c >= 'a' && c <= 'z') return foldUpper(c);
  // The cast through uint8_t keeps a byte from 0x80 up from being sign-extended, which would fill
  // the high bits and make the argument look like a string pointer.
  return char(reinterpret_cast<uintptr_t>(CharUpperA(reinterpret_cast<LPSTR>(uintptr_t(uint8_t(c))))));
}

CmTextBase& CmTextBase::replaceChar(char from, char to) {
  if (!from) return *this;
  int len = length();
  for (int i = 0; i < len; ++i)
    if (buffer_[i] == from) buffer_[i] = to;
  return *this;
}

CmTextBase& CmTextBase::removeChar(char c) {
  if (!c || !buffer_) return *this;
  // Compacts in place: out never gets ahead of p, so no character is overwritten before it is
  // read. The terminator goes in before resize, so the text is complete even if shrinking fails.
  char* out = buffer_;
  for (const char* p = buffer_; *p; ++p)
    if (*p != c) *out++ = *p;
  *out = 0;
  resize(int(out - buffer_));
  return *this;
}

int CmTextBase::replaceAll(const char* pattern, const char* replacement, bool repeat) {
  if (!pattern || !replacement || !*pattern) return 0;
  int patternLength = int(std::strlen(pattern));
  int replacementLength = int(std::strlen(replacement));
  // A replacement that holds the pattern would be found again for ever: go on after it instead
  // of from the start.
  bool restart = CmText(replacement).find(pattern, -1, kCaseDefault) < 0;
  int replaced = 0, from = 0;
  for (;;) {
    // The search runs on a copy of the remainder, so at counts from from and both are added for
    // the real position.
    CmText rest(text() + from);
    int at = rest.find(pattern, -1, kCaseDefault);
    if (at < 0) break;
    replace(from + at, patternLength, replacement, -1);
    ++replaced;
    if (!repeat) break;
    // Going back to 0 also catches matches that a replacement has just formed: "aa" to "a" turns
    // "aaaa" into "aaa", "aa" and then "a". With "a" to "aa" the search goes on after the new
    // text, so "aba" ends as "aabaa".
    from = restart ? 0 : from + at + replacementLength;
  }
  // Reports none, one or several as 0, 1 or 2, not the real count.
  return replaced == 0 ? 0 : (replaced == 1 ? 1 : 2);
}

// Reads a 32-bit byte count and then that many bytes. An oversized count leaves the present text
// alone; a negative one clears it. Both return false.
bool CmTextBase::readFromStream(FBinaryIO& stream) {
  int32_t n = 0;
  if (!stream.readInt32(n)) return false;
  if (n > kMaxStreamLength) {
    stream.seek(n, FBinaryIO::seekFromCurrent);  // skip the whole string
    return false;
  }
  resize(0);
  if (n == 0) return true;
  if (n < 0) return false;
  char* block = static_cast<char*>(std::malloc(size_t(n)));
  if (!block) return false;
  int64_t got = stream.read(block, n);
  if (got < 0) got = 0;
  // A full read gives up its last byte to the terminator, so n = 4 holds at most three characters.
  // After a short read the bytes that arrived are kept and terminated, yet the result is false.
  block[got < n ? got : n - 1] = 0;
  adopt(block);
  return got == n;
}

bool CmTextBase::writeToStream(FBinaryIO& stream) const { return stream.writeString(buffer_); }

bool CmTextBase::readBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  return stream && readFromStream(*stream);
}

bool CmTextBase::writeBinary(FObjectArchive& archive) const {
  FBinaryIO* stream = archive.getStream();
  return stream && writeToStream(*stream);
}

// The result is built in a copy, so both operands stay unchanged and may be the same object.
CmText concatTexts(const CmTextBase& a, const CmTextBase& b) {
  CmText t(a);
  t.append(b.text());
  return t;
}

CmText concatTextAndStr(const CmTextBase& a, const char* b) {
  CmText t(a);
  t.append(b);
  return t;
}

CmText concatStrAndText(const char* a, const CmTextBase& b) {
  CmText t(a);
  t.append(b.text());
  return t;
}

CmText concatTextAndChar(const CmTextBase& a, char c) {
  CmText t(a);
  // A zero character adds nothing, since replaceRepeated treats it as an empty run.
  t.appendRepeated(c, 1);
  return t;
}

CmText concatCharAndText(char c, const CmTextBase& b) {
  CmText t(1, c);
  t.append(b.text());
  return t;
}
