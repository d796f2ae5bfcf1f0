// CmTmpString: a string that borrows a text for look-ups. UKeywordList: the words a stream
// viewer colours. UTextLineIndex: the line starts of a stream. UTextStreamViewer: a read-only
// view of a large text stream with keyword colouring. UTextEditController: opens a text file
// into the viewer and saves a copy.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/base/HashTable.h"
#include "framework/base/Lists.h"
#include "framework/base/Ref.h"
#include "framework/base/String.h"
#include "framework/views/Colors.h"
#include "framework/views/View.h"
#include "framework/views/values/ControllerBase.h"
#include "framework/views/values/ValueList.h"

class FPath;
class FStream;
class UDrawDevice;

class CmTmpString : public CmString {
  CM_CLASS_NAME(CmTmpString, CmString)
 public:
  // The text is borrowed: it must outlive the string, which never frees it.
  explicit CmTmpString(const char* text);
  explicit CmTmpString(const CmTextBase& text) : CmTmpString(text.text()) {}
  ~CmTmpString() override;
  CmTmpString(const CmTmpString&) = delete;
  CmTmpString& operator=(const CmTmpString&) = delete;
};

class UKeywordList : public CmObject {
  CM_CLASS(UKeywordList, CmObject)
 public:
  UKeywordList();
  // words: null-terminated list.
  explicit UKeywordList(const char* const* words);
  UKeywordList(const UKeywordList& other);
  CmObject* clone() const override { return new UKeywordList(*this); }

  void addKeyword(const char* word);
  void addKeywords(const char* const* words);
  bool contains(const char* word) const;
  const UColor& getColor() const { return colour_; }
  void setColor(const UColor& colour) { colour_ = colour; }

 private:
  UColor colour_;
  CmHashTable words_{20};
};

class UTextLineIndex {
 public:
  static constexpr int kReadSize = 10240;
  // Line starts kept at most (8 bytes each): past that every other one goes and the spacing
  // between kept starts doubles, so the index of any stream stays within 512 KB.
  static constexpr size_t kMaxKept = size_t(1) << 16;

  // Rebuilds from the stream's start; a line end is CR, LF, CR LF or LF CR, and each
  // character after one starts a line. An empty or unreadable stream has one line.
  void build(FStream* stream);
  int64_t getLineCount() const { return lineCount_; }
  // The line's start: the kept start at or before it, then the stream read on from there to
  // the line (at most getSpacing() - 1 line ends). -1 for no such line or a failed read.
  int64_t findLineStart(FStream* stream, int64_t line) const;
  // Lines between two kept starts (a power of two).
  int64_t getSpacing() const { return spacing_; }
  void clear();

 private:
  void keepStart(int64_t position);

  std::vector<int64_t> kept_{0};  // the starts of lines 0, spacing, 2 x spacing, ...
  int64_t spacing_ = 1;
  int64_t lineCount_ = 1;
};

// The drawing pieces of one line: runs of letters (and codes of 192 and above), runs of other
// printable characters, a space (one space width) and a tab (four); CR, LF or the end stop.
struct UTextToken {
  enum Kind { kWord, kOther, kSpace, kTab };
  Kind kind;
  std::string text;
  bool whole;  // false for a piece of a run too long to draw in one
};
void splitTextLine(const char* bytes, size_t length, std::vector<UTextToken>& out);

class UTextStreamViewer : public UView {
  CM_CLASS_NAME(UTextStreamViewer, UView)
 public:
  static constexpr int32_t kWidth = 2500;

  // stream: referenced, or null.
  UTextStreamViewer(const URect& frame, FStream* stream);
  ~UTextStreamViewer() override;
  UTextStreamViewer(const UTextStreamViewer&) = delete;
  UTextStreamViewer& operator=(const UTextStreamViewer&) = delete;

  // Draws the tokens that meet the update rectangle: each visible line is read from its start
  // only up to the rectangle's right edge.
  bool draw(const URect& updateRect) override;
  bool attachedToWindow(UView* parent) override;
  int notify(FMessage& message) override;
  bool onMouseDown(const UPoint& point) override;

  void setStream(FStream* stream);
  FStream* getStream() const { return stream_; }
  void setFont(const UFont& font);
  const UFont& getFont() const { return font_; }
  void setLeftMargin(int32_t spaces);
  // Null: none.
  void setKeywordList(CmRef<UKeywordList> keywords);
  UKeywordList* getKeywordList() const { return keywords_; }
  // Exact substring from the line on; the first hit scrolls to it.
  bool findText(const char* text, int64_t firstLine);
  void scrollToLine(int64_t line);
  const UTextLineIndex& getIndex() const { return index_; }
  int32_t getLineHeight() const { return font_.getSize() > 0 ? font_.getSize() : 1; }
  // Height: line height x (lines + 1), at least the parent's; width 2500.
  void updateSize();
  // The line's bytes up to its end (CR, LF or the stream's end).
  bool readLine(int64_t line, std::string& out);

 private:
  // The line from start up to its end; next: the following line's start (-1 at the end).
  bool readLineFrom(int64_t start, std::string& out, int64_t& next);

  UKeywordList* keywords_ = nullptr;
  FStream* stream_ = nullptr;
  UFont font_;
  int32_t leftMargin_ = 1;
  UTextLineIndex index_;
};

class UTextEditController : public FController {
  CM_CLASS_NAME(UTextEditController, FController)
 public:
  enum Tag : int32_t { kOpenFile = 0, kSaveFile = 1 };

  // stream: referenced, or null.
  explicit UTextEditController(FStream* stream);
  UTextEditController(const UTextEditController&) = delete;
  UTextEditController& operator=(const UTextEditController&) = delete;
  ~UTextEditController() override;

  UValue* findValue(const char* name) override { return values_.findValue(name); }
  void update(CmObject* sender, int32_t hint) override;
  int notify(FMessage& message) override;
  CmObject* createView(UIDescriptionElement* element, CmObject* description) override;

  void setStream(FStream* stream);
  FStream* getStream() const { return stream_; }
  UTextStreamViewer* getViewer() const { return viewer_; }
  // The title "Before Open" gives: the file name of a file stream, else "Untitled".
  void getTitle(CmTextBase& title) const;
  // Copies the stream into the file: written beside it and put in its place in one step, so
  // that saving onto the viewed file reads it whole. False leaves the file as it was.
  bool saveTo(FPath* path);
  bool openFrom(FPath* path);

 private:
  UValueList values_;
  CmLinkedList fileTypes_;
  FStream* stream_ = nullptr;
  UTextStreamViewer* viewer_ = nullptr;  // not counted; the view the controller built
  CmText title_;
};
