// ReWire device description: ReWireDeviceDescription (the record read from the program's
// "<program>ReWire.rwdef" file: which ReWire device belongs to the player and what its shared
// objects are called), XmlTokenizer (a small XML tokenizer over one text in memory) and
// ReWireDescriptionReader (the tokenizer that fills a record), with the file's path and loader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class FStream;
class FNPath;

// One entry of the channel table: a NUL-terminated name of at most 255 characters and a
// stereo flag (0 or 1).
struct ReWireChannelEntry {
  char name[256];
  uint8_t stereo;
};
static_assert(sizeof(ReWireChannelEntry) == 257, "channel entries are 257 bytes");

class ReWireDeviceDescription {
 public:
  static constexpr int kTextSize = 256;         // texts hold at most 255 characters
  static constexpr int32_t kMaxChannels = 256;  // a larger "numChannels" fails the read
  static constexpr int64_t kMaxFileSize = 1 << 20;  // larger files are refused unread

  // The empty record: texts empty, numbers 0, no channel table, not loaded.
  ReWireDeviceDescription();
  ReWireDeviceDescription(const ReWireDeviceDescription&) = delete;
  ReWireDeviceDescription& operator=(const ReWireDeviceDescription&) = delete;

  // The program's one record (lives for the run).
  static ReWireDeviceDescription& global();

  // The rest of the stream (at most kMaxFileSize bytes) through the tokenizer; false for an
  // empty or larger stream and for a text that does not read. What was stored before a
  // failure stays.
  bool read(FStream& stream);
  // A text of length bytes (0: up to its NUL) through the tokenizer.
  bool readText(const char* text, int32_t length);

  // An info by its exact name (see the .cpp); names not known are ignored. Always true.
  bool setInfo(const char* name, const char* value);
  // False when the index is negative or not below the channel count; a null name is empty.
  bool setChannelName(int32_t index, const char* name, bool stereo);
  // A new zero-filled table of count entries; 0 frees it. False (table unchanged) for a
  // negative count or one above kMaxChannels.
  bool resizeChannels(int32_t count);
  // Back to the empty record.
  void clear();

  const char* getDeviceName() const { return deviceName_; }
  const char* getDeviceDLLName() const { return deviceDLLName_; }
  const char* getDeviceIPCName() const { return deviceIPCName_; }
  const char* getDeviceSignature() const { return deviceSignature_; }
  int32_t getNumMidiChannels() const { return numMidiChannels_; }
  const char* getMidiChannelPrefix() const { return midiChannelPrefix_; }
  int32_t getNumStereoOutputs() const { return numStereoOutputs_; }
  int32_t getNumMonoOutputs() const { return numMonoOutputs_; }
  int32_t getNum51Outputs() const { return num51Outputs_; }
  int32_t getChannelCount() const { return channelCount_; }
  // Null for an index outside the table.
  const ReWireChannelEntry* getChannel(int32_t index) const;
  bool isLoaded() const { return loaded_; }
  void setLoaded(bool loaded) { loaded_ = loaded; }

 private:
  char deviceName_[kTextSize];
  char deviceDLLName_[kTextSize];
  char deviceIPCName_[kTextSize];
  char deviceSignature_[kTextSize];
  int32_t numMidiChannels_;
  char midiChannelPrefix_[kTextSize];
  int32_t numStereoOutputs_;
  int32_t numMonoOutputs_;
  int32_t num51Outputs_;
  int32_t channelCount_;
  std::vector<ReWireChannelEntry> channels_;
  bool loaded_;
};

// Tokenizes one text held in memory and hands each item to a virtual operation. parse() is
// called with no name for the whole text; an element operation parses the element's content
// by calling parse() with the element's name.
class XmlTokenizer {
 public:
  static constexpr int kWorkSize = 4096;      // one tag's name, attribute names and values
  static constexpr int kMaxAttributes = 64;
  static constexpr int kMaxTextPiece = 4093;  // character data is handed over in pieces
  static constexpr int kMaxDepth = 64;        // nested parse() calls

  // length 0 with a text: up to its NUL. The text is lent and must outlive the tokenizer.
  XmlTokenizer(const char* text, int32_t length);
  virtual ~XmlTokenizer() = default;
  XmlTokenizer(const XmlTokenizer&) = delete;
  XmlTokenizer& operator=(const XmlTokenizer&) = delete;

  // Starts over on another text (same rules as the constructor).
  void setText(const char* text, int32_t length);
  // Items up to the end of the text (endTag null) or up to the end tag of that name.
  bool parse(const char* endTag);
  // The last failure's text, "" when none was recorded.
  const char* getLastError() const { return lastError_; }

 protected:
  // A run of character data (references resolved) → continue?
  virtual bool onText(const char* text) = 0;
  virtual bool onProcessingInstruction(const char* /*text*/) { return true; }
  virtual bool onComment(const char* /*text*/) { return true; }
  // The texts are lent for the call (they live in the working buffer) → continue?
  virtual bool onElement(const char* name, bool empty, int count, const char* const* names,
                         const char* const* values) = 0;
  // Records text as the last error; false.
  bool fail(const char* text);

 private:
  bool atEnd() const { return position_ >= end_; }
  char peek(int ahead) const;
  void advance(int steps = 1);
  void skipWhite();
  bool parseItems(const std::string* expected);
  // One byte into the working buffer; false (error recorded) when it is full.
  bool storeByte(char c, const char* error);
  // Reads a name into the working buffer at used_; its start, or null on failure.
  const char* readName();
  // One reference after "&" into value; false (recorded) without its ";".
  bool readReference(char& value);
  // Character data from the position into the buffer, at most kMaxTextPiece bytes; stops at
  // "<", the end or "]]>".
  bool readCharData(int& length);
  const char* readAttributeValue();
  // "<!--" / "<?" items up to their closing text, handed to their operation.
  bool readEnclosed(const char* closing, bool comment);
  bool readEndTag(const std::string* expected);
  bool readElement();

  const char* start_ = nullptr;
  const char* end_ = nullptr;
  const char* position_ = nullptr;
  const char* lastError_ = "";
  int depth_ = 0;
  int used_ = 0;  // bytes of work_ taken by the tag being read
  char work_[kWorkSize];
};

// Fills a record from a text; answers true for text, comments and processing instructions.
class ReWireDescriptionReader : public XmlTokenizer {
 public:
  enum Section { kOutside = 0, kRoot = 1, kDeviceInfos = 2, kOutputInfos = 3, kChannels = 4 };

  // The record is lent and must outlive the reader.
  ReWireDescriptionReader(ReWireDeviceDescription& record, const char* text, int32_t length);
  // Whether the root element was met (a text without one describes nothing).
  bool sawRoot() const { return sawRoot_; }

 protected:
  bool onText(const char*) override { return true; }
  bool onElement(const char* name, bool empty, int count, const char* const* names,
                 const char* const* values) override;

 private:
  ReWireDeviceDescription& record_;
  int section_ = kOutside;
  int32_t channelIndex_ = 0;
  bool sawRoot_ = false;
};

// Runs a reader's tokenizer over a text (length as for XmlTokenizer).
bool readXmlFile(XmlTokenizer& reader, const char* text, int32_t length);

// Read like "%d": leading blanks skipped, an optional sign, digits up to the first other
// character (saturated to the int32 range); 0 when there is no number or no text.
int32_t rewireScanInt(const char* text);

// The description's path: programFolder + programFileName cut at its last "." + "ReWire",
// typed "rwdef". A new path the caller releases.
FNPath* createReWireDescriptionPath(const char* programFolder, const char* programFileName);
// The same from the running controller's program folder and file; null without a controller.
FNPath* createReWireDescriptionPath();
// Reads the file at path into the record and stores the result as its loaded flag; a missing
// or empty file leaves the record as it was and not loaded.
bool loadReWireDeviceDescription(FNPath& path, ReWireDeviceDescription& record);
