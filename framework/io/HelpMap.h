// The help map's text: "<name>" lines declare help files in order, "key: value" lines name
// topics, "//" starts a comment line, blank lines are skipped. The reader works on bytes in
// memory and never reads past the given size.
#pragma once

#include <cstddef>
#include <cstdint>

// What a help map reader reports, in reading order. Texts are given with their length and
// are not terminated; they hold no NUL and no line break.
class UHelpMapSink {
 public:
  virtual void declareFile(const char* name, size_t length) = 0;
  // fileIndex: the last declared file, -1 before the first declaration.
  virtual void addTopic(const char* key, size_t keyLength, const char* page, size_t pageLength,
                        int32_t fileIndex) = 0;

 protected:
  ~UHelpMapSink() = default;
};

struct UHelpMapLimits {
  static constexpr size_t kMaxBytes = 4u << 20;  // larger maps are not read
  static constexpr size_t kMaxLine = 4096;       // longer lines are skipped whole
  static constexpr int32_t kMaxFiles = 256;      // further declarations are skipped
  static constexpr int32_t kMaxTopics = 65536;   // further topic lines are skipped
};

// Reads the map and reports its lines. False when a value held a second ':' (the reading
// ends there; what was reported before stays); true otherwise.
bool readHelpMap(const char* data, size_t size, UHelpMapSink& sink);

// A stored topic text "[n]page" split: the file index (below 0 counts as 0, from fileCount on
// as the last file) and the page after ']'. A text without a leading index names file 0 with
// the whole text as its page. fileCount must be at least 1.
struct UHelpPageRef {
  int32_t fileIndex = 0;
  const char* page = "";
};
UHelpPageRef splitHelpPage(const char* stored, int32_t fileCount);
