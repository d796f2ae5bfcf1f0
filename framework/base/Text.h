// CmTextBase: an owned, NUL-terminated 8-bit text (ANSI code page) with length -1 meaning
// "all of it" and case modes for comparison and search. CmText: the concrete text type.
// CmTextRange: a view of part of a text. Concatenation helpers at the end.
#pragma once

#include <cstdint>

class CmTextBase;
class CmText;
class FBinaryIO;
class FObjectArchive;

// Case modes: 0 = the process-wide default, 1 = exact, 2 = ignoring case, other = exact.
enum CmCaseMode : int { kCaseDefault = 0, kCaseExact = 1, kCaseIgnore = 2 };

struct CmTextRange {
  char* start = nullptr;
  int32_t length = 0;
  CmTextBase* owner = nullptr;

  // Copies up to min(n, length) characters into the range's place in its owner; positions of
  // that count left over when the source is shorter become NUL. Returns the owner.
  CmTextBase* assign(const char* source, int n = -1);
  CmTextBase* assign(const CmTextRange& source, int n = -1);
  int compare(const char* other, int mode = kCaseDefault) const;
};

class CmTextBase {
 public:
  static constexpr int kFormatBuffer = 4096;
  static constexpr int32_t kMaxStreamLength = 50000;

  CmTextBase() = default;
  CmTextBase(const char* text, int n = -1) { assign(text, n); }
  CmTextBase(const CmTextBase& text, int n = -1) { assign(text, n); }
  CmTextBase(int count, char c) { assignRepeated(c, count); }
  explicit CmTextBase(const CmTextRange& range) { assign(range.start, range.length); }
  CmTextBase(CmTextBase&& other) noexcept : buffer_(other.detach()) {}
  CmTextBase& operator=(const CmTextBase& other) { return assign(other); }
  CmTextBase& operator=(CmTextBase&& other) noexcept { return takeOver(other); }
  CmTextBase& operator=(const char* text) { return assign(text); }
  virtual ~CmTextBase();

  // Conversions.
  virtual bool assignWide(const wchar_t* text, int count = -1);
  virtual bool toWide(wchar_t* buffer, int capacity = -1) const;
  virtual bool assignFromUtf16(const char16_t* text, int count = -1);
  virtual bool copyToUtf16(char16_t* buffer, int count = -1) const;
  virtual bool assignUtf8(const char* text);

  const char* text() const { return buffer_ ? buffer_ : ""; }
  operator const char*() const { return text(); }
  bool hasBuffer() const { return buffer_ != nullptr; }
  int length() const;
  bool isEmpty() const { return !buffer_ || !*buffer_; }

  // Editing; each returns the text. Out-of-range positions change nothing.
  CmTextBase& assign(const char* text, int n = -1);
  CmTextBase& assign(const CmTextBase& text, int n = -1);
  CmTextBase& assignRepeated(char c, int n);
  CmTextBase& append(const char* text, int n = -1);
  CmTextBase& append(const CmTextBase& text, int n = -1);
  CmTextBase& appendRepeated(char c, int n);
  CmTextBase& insert(int position, const char* text, int n = -1);
  CmTextBase& insert(int position, const CmTextBase& text, int n = -1);
  CmTextBase& insertRepeated(int position, char c, int n);
  CmTextBase& replace(int position, int count, const char* text, int n = -1);
  CmTextBase& replace(int position, int count, const CmTextBase& text, int n = -1);
  CmTextBase& replaceRepeated(int position, int count, char c, int n);
  CmTextBase& removeRange(int position, int n = -1);

  CmText substring(int position, int n = -1) const;
  CmTextRange range(int position, int n = -1);
  static CmText textRangeToText(const CmTextRange& range);

  // Buffer transfer.
  CmTextBase& swap(CmTextBase& other);
  CmTextBase& takeOver(CmTextBase& other);  // frees this buffer, takes the other's
  CmTextBase& adopt(char* block);           // a block of the run-time heap (malloc)
  char* detach();                           // the caller frees the result with free()

  int copyTo(char* buffer, int position = 0, int n = -1) const;

  // Search: -1 when not found or when the pattern or the text is empty.
  int find(const char* pattern, int n = -1, int mode = kCaseDefault) const;
  int find(const CmTextBase& pattern, int n = -1, int mode = kCaseDefault) const;
  int findChar(char c, int mode = kCaseDefault) const;
  int findLast(const char* pattern, int n = -1, int mode = kCaseDefault) const;
  int findLast(const CmTextBase& pattern, int n = -1, int mode = kCaseDefault) const;
  int findCharReverse(char c, int mode = kCaseDefault) const;

  // Ordering: a text without buffer sorts after any non-empty text.
  int compare(const char* other, int mode = kCaseDefault) const;
  int compare(const CmTextBase& other, int mode = kCaseDefault) const;
  int compareN(const char* other, int n, int mode = kCaseDefault) const;
  int compareN(const CmTextBase& other, int n, int mode = kCaseDefault) const;
  bool equalsText(const char* other) const { return compare(other, kCaseDefault) == 0; }

  // printf-style; the result is cut to 4095 characters.
  CmTextBase& format(const char* format, ...) __attribute__((format(printf, 2, 3)));

  CmTextBase& trim();
  CmTextBase& trimLeft();
  CmTextBase& trimRight();
  CmTextBase& stripToAlnum(bool lettersOnly);

  int64_t toInt64() const;
  bool parseFirstNumber(int32_t& value) const;

  CmTextBase& toLowerAscii();
  CmTextBase& toUpperAscii();
  static char toLowerChar(char c);
  static char toUpperChar(char c);
  CmTextBase& replaceChar(char from, char to);
  CmTextBase& removeChar(char c);
  // 0: not found, 1: one replacement, 2: several (repeat).
  int replaceAll(const char* pattern, const char* replacement, bool repeat);

  bool resize(int n);  // n = 0 frees the buffer; false when memory runs out

  static void setCaseSensitiveDefault(bool caseSensitive);
  static bool isCaseSensitiveDefault();
  static bool ignoresCase(int mode);

  // Stream form: int32 length counting the NUL (0 = empty), then the bytes.
  bool readFromStream(FBinaryIO& stream);
  bool writeToStream(FBinaryIO& stream) const;
  bool readBinary(FObjectArchive& archive);
  bool writeBinary(FObjectArchive& archive) const;

 protected:
  char* buffer_ = nullptr;
};

class CmText : public CmTextBase {
 public:
  using CmTextBase::CmTextBase;
  CmText() = default;
  CmText(const CmText& other) : CmTextBase(other) {}
  CmText(const CmTextBase& other, int n = -1) : CmTextBase(other, n) {}
  CmText(CmText&& other) noexcept : CmTextBase(static_cast<CmTextBase&&>(other)) {}
  CmText& operator=(const CmText& other) {
    assign(other);
    return *this;
  }
  CmText& operator=(CmText&& other) noexcept {
    takeOver(other);
    return *this;
  }
  CmText& operator=(const char* text) {
    assign(text);
    return *this;
  }
};

CmText concatTexts(const CmTextBase& a, const CmTextBase& b);
CmText concatTextAndStr(const CmTextBase& a, const char* b);
CmText concatStrAndText(const char* a, const CmTextBase& b);
CmText concatTextAndChar(const CmTextBase& a, char c);
CmText concatCharAndText(char c, const CmTextBase& b);

// The value of a hexadecimal digit, or `otherwise` for any other character.
inline int hexDigitValue(char c, int otherwise) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return otherwise;
}
