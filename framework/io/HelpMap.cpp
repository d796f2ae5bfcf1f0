#include "framework/io/HelpMap.h"

#include <cstring>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

void trimBlanks(const char*& begin, const char*& end) {
  while (begin < end && isBlank(*begin)) ++begin;
  while (end > begin && isBlank(end[-1])) --end;
}

enum class LineResult { kDone, kSecondColon };

struct Reader {
  UHelpMapSink& sink;
  int32_t files = 0;
  int32_t topics = 0;

  LineResult line(const char* begin, const char* end) {
    trimBlanks(begin, end);
    if (begin == end) return LineResult::kDone;
    if (std::memchr(begin, '\0', size_t(end - begin))) return LineResult::kDone;
    if (end - begin >= 2 && begin[0] == '/' && begin[1] == '/') return LineResult::kDone;
    if (*begin == '<') {
      const char* close = static_cast<const char*>(std::memchr(begin, '>', size_t(end - begin)));
      if (!close) return LineResult::kDone;
      const char* nameBegin = begin + 1;
      const char* nameEnd = close;
      trimBlanks(nameBegin, nameEnd);
      if (nameBegin == nameEnd || files >= UHelpMapLimits::kMaxFiles) return LineResult::kDone;
      // The sink gets a pointer into the caller's data and a length, with no terminator. Text
      // after '>' is ignored.
      sink.declareFile(nameBegin, size_t(nameEnd - nameBegin));
      ++files;
      return LineResult::kDone;
    }
    const char* colon = static_cast<const char*>(std::memchr(begin, ':', size_t(end - begin)));
    if (!colon) return LineResult::kDone;
    const char* keyBegin = begin;
    const char* keyEnd = colon;
    const char* pageBegin = colon + 1;
    const char* pageEnd = end;
    trimBlanks(keyBegin, keyEnd);
    trimBlanks(pageBegin, pageEnd);
    // Tested before the empty and limit checks, so even a topic line that would be skipped stops
    // the parse.
    if (std::memchr(pageBegin, ':', size_t(pageEnd - pageBegin))) return LineResult::kSecondColon;
    if (keyBegin == keyEnd || pageBegin == pageEnd || topics >= UHelpMapLimits::kMaxTopics)
      return LineResult::kDone;
    // files - 1 is the index of the latest file, or -1 for a topic ahead of the first one.
    sink.addTopic(keyBegin, size_t(keyEnd - keyBegin), pageBegin, size_t(pageEnd - pageBegin),
                  files - 1);
    ++topics;
    return LineResult::kDone;
  }
};

}  // namespace

bool readHelpMap(const char* data, size_t size, UHelpMapSink& sink) {
  // Missing or oversized data counts as an empty map, not as an error.
  if (!data || size > UHelpMapLimits::kMaxBytes) return true;
  Reader reader{sink};
  const char* end = data + size;
  for (const char* p = data; p < end;) {
    const char* lineEnd = p;
    while (lineEnd < end && *lineEnd != '\n' && *lineEnd != '\r') ++lineEnd;
    if (size_t(lineEnd - p) <= UHelpMapLimits::kMaxLine &&
        reader.line(p, lineEnd) == LineResult::kSecondColon)
      return false;
    // Steps over one line-end character; "\r\n" thus yields an extra empty line, which Reader
    // drops.
    p = lineEnd < end ? lineEnd + 1 : end;
  }
  return true;
}

UHelpPageRef splitHelpPage(const char* stored, int32_t fileCount) {
  UHelpPageRef ref;
  if (!stored) return ref;
  ref.page = stored;
  if (stored[0] != '[') return ref;
  const char* p = stored + 1;
  bool negative = false;
  if (*p == '-') {
    negative = true;
    ++p;
  }
  // Accumulation stops at 2^40, so long digit runs cannot overflow. With fileCount 3, "[1]intro"
  // gives file 1, "[7]intro" is clamped to 2 and "[-4]intro" to 0, each with page "intro".
  int64_t index = 0;
  const char* digits = p;
  for (; *p >= '0' && *p <= '9'; ++p)
    if (index < int64_t(1) << 40) index = index * 10 + (*p - '0');
  // Without digits or the closing bracket the whole text remains the page, bracket included.
  if (p == digits || *p != ']') return ref;
  const int32_t last = fileCount > 0 ? fileCount - 1 : 0;
  ref.fileIndex = negative ? 0 : index > last ? last : int32_t(index);
  ref.page = p + 1;
  return ref;
}
