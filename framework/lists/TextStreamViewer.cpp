/*
 * Shows a text stream of any length in a scrollable, read-only view with coloured keywords, and
 * supplies the controller that opens and saves the file behind it. The text is not held in memory:
 * a line index built in one pass keeps the offsets of some line starts, and drawing and searching
 * read lines from the stream through it. The index, the drawing and the search all move the same
 * stream's position, so each seeks before it reads. The index must be rebuilt when the stream
 * changes, which setStream() does. The controller shares its stream with the viewer, each holding
 * its own reference.
 */
#include "framework/lists/TextStreamViewer.h"

#include <algorithm>
#include <cstring>

#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/io/Converter.h"
#include "framework/io/FileStream.h"
#include "framework/io/FileSystem.h"
#include "framework/io/Message.h"
#include "framework/io/Stream.h"
#include "framework/skin/description/Description.h"
#include "framework/skin/description/Elements.h"
#include "framework/views/Window.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Scheme.h"
#include "framework/views/ScrollView.h"
#include "framework/views/values/Value.h"

namespace text_stream_viewer {

bool isLineEnd(uint8_t c) { return c == '\r' || c == '\n'; }

// Bytes fed one at a time; says which byte starts a new line. CR LF and LF CR are one end.
class LineStarts {
 public:
  // The start is reported on the byte after a line end, not on the end itself. For "a\r\nb", CR
  // opens a pair, LF completes it, and b is the start. For "\n\n" the second LF is the same
  // character, so it pairs with nothing and starts an empty line. A line end as the last byte of
  // the text therefore starts no further line.
  bool starts(uint8_t c) {
    if (open_ && isLineEnd(c) && c != open_) {
      // atLineEnd_ stays set here, so the byte after the pair is still reported as a start.
      open_ = 0;
      return false;
    }
    const bool start = atLineEnd_;
    open_ = isLineEnd(c) ? c : 0;
    atLineEnd_ = open_ != 0;
    return start;
  }

 private:
  bool atLineEnd_ = false;
  uint8_t open_ = 0;  // a line end that a following CR or LF would pair with
};
// Works on single bytes: those from 192 up count as letters, so accented letters of a one-byte
// character set stay inside words.
bool isLetter(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 192; }
// Together with isLetter, the blanks and the line ends, this sorts the bytes. What none of them
// accepts is a control character, which the tokenizers skip.
bool isPrintable(uint8_t c) { return c > ' ' && c != 127 && !isLetter(c); }

// A line's tokens as splitTextLine makes them, read from the stream a chunk at a time; a run
// longer than kMaxRun comes in pieces (not whole, so never a keyword).
class LineTokens {
 public:
  static constexpr size_t kMaxRun = 256;
  static constexpr int64_t kChunk = 4096;

  // A failed seek marks the reader as ended, so the first next() returns false instead of reading
  // from a wrong place.
  LineTokens(FStream& stream, int64_t start)
      : stream_(stream), buffer_(size_t(kChunk)), position_(start) {
    ended_ = stream.seek(start, 0) < 0;
  }
  // False at the line's end.
  bool next(UTextToken& token) {
    for (;;) {
      if (at_ == end_ && !fill()) return false;
      const auto c = uint8_t(buffer_[at_]);
      // The line end is not consumed, so calling next() again gives false again and never runs on
      // into the next line.
      if (isLineEnd(c)) {
        ended_ = true;
        return false;
      }
      if (c == ' ' || c == '\t') {
        token.kind = c == ' ' ? UTextToken::kSpace : UTextToken::kTab;
        token.text.clear();
        token.whole = true;
        ++at_;
        return true;
      }
      const bool letters = isLetter(c);
      if (!letters && !isPrintable(c)) {
        ++at_;  // a control character: skipped
        continue;
      }
      token.kind = letters ? UTextToken::kWord : UTextToken::kOther;
      token.text.clear();
      for (;;) {
        // A run may cross a chunk border: the characters so far are already in the token, so the
        // buffer can be refilled in the middle of it.
        if (at_ == end_ && !fill()) break;
        const auto d = uint8_t(buffer_[at_]);
        if (letters ? !isLetter(d) : !isPrintable(d)) break;
        // Reached only when a further byte of the same run follows, so a run of exactly 256 bytes
        // is still whole. A run of 300 comes as 256 and 44, both marked as not whole: the first
        // here, the second through cut_.
        if (token.text.size() == kMaxRun) {
          token.whole = false;
          cut_ = true;
          return true;
        }
        token.text += char(d);
        ++at_;
      }
      token.whole = !cut_;
      cut_ = false;
      return true;
    }
  }
  // The stream offset of the first byte not handed out.
  int64_t position() const { return position_ - int64_t(end_ - at_); }

 private:
  // Called with the buffer used up, since it overwrites the contents. Once ended_ is set no more
  // is read, whether the cause was a line end, the stream's end or a failed seek.
  bool fill() {
    if (ended_) return false;
    const int64_t got = stream_.read(buffer_.data(), kChunk);
    if (got <= 0) {
      ended_ = true;
      return false;
    }
    at_ = 0;
    end_ = size_t(got);
    position_ += got;
    return true;
  }

  FStream& stream_;
  std::vector<char> buffer_;
  size_t at_ = 0, end_ = 0;
  int64_t position_;  // the stream offset after the buffer
  bool ended_ = false;
  bool cut_ = false;
};

// Null when the view is not inside a scroll view; callers then leave out the scrolling.
UScrollView* enclosingScrollView(const UView& view) {
  UView* found = view.findScrollView();
  return found && found->isKindOf("UScrollView") ? static_cast<UScrollView*>(found) : nullptr;
}

}  // namespace text_stream_viewer

using namespace text_stream_viewer;

// ---- CmTmpString ----

CmTmpString::CmTmpString(const char* text) {
  // Wraps the caller's characters without copying them, so the text must outlive this object and
  // must not be changed through it. The destructor has to detach it again, or the string would
  // free memory it does not own.
  getText().adopt(const_cast<char*>(text ? text : ""));
}

CmTmpString::~CmTmpString() { getText().detach(); }

// ---- UKeywordList ----

CM_REGISTER_CLASS(UKeywordList, CmObject, 0);

UKeywordList::UKeywordList() : colour_(UColor::UColorPredefined(18)) {
  words_.setOwnership(CmContainer::kOwning);
}

UKeywordList::UKeywordList(const char* const* words) : UKeywordList() { addKeywords(words); }

UKeywordList::UKeywordList(const UKeywordList& other) : CmObject(), colour_(other.colour_) {
  words_.setOwnership(CmContainer::kOwning);
  words_.addAll(other.words_);
}

// Null, empty and already listed words are ignored, so the list has no duplicates from here.
void UKeywordList::addKeyword(const char* word) {
  if (!word || !*word || contains(word)) return;
  words_.add(new CmString(word));
}

// The array ends with a null pointer; a null array adds nothing.
void UKeywordList::addKeywords(const char* const* words) {
  for (; words && *words; ++words) addKeyword(*words);
}

bool UKeywordList::contains(const char* word) const {
  if (!word) return false;
  // A borrowed wrapper is enough for the comparison and saves copying a string for each word
  // drawn.
  CmTmpString probe(word);
  return words_.containsEqual(&probe);
}

// ---- UTextLineIndex ----

void UTextLineIndex::clear() {
  kept_.assign(1, 0);
  spacing_ = 1;
  lineCount_ = 1;
}

void UTextLineIndex::keepStart(int64_t position) {
  const int64_t line = lineCount_++;
  if (line % spacing_ != 0) return;
  if (kept_.size() == kMaxKept) {
    // Every other kept start goes: kept_[k] is again the start of line k x spacing.
    size_t j = 0;
    for (size_t i = 0; i < kept_.size(); i += 2) kept_[j++] = kept_[i];
    kept_.resize(j);
    spacing_ *= 2;
    // The line that caused the thinning may not fit the doubled spacing, and keeping it would
    // break the invariant.
    if (line % spacing_ != 0) return;
  }
  kept_.push_back(position);
}

// Returns -1 for a line outside the index or when the stream cannot be read that far. Unless the
// start itself is kept, the stream's position is moved.
int64_t UTextLineIndex::findLineStart(FStream* stream, int64_t line) const {
  if (line < 0 || line >= lineCount_) return -1;
  const int64_t k = line / spacing_;
  int64_t position = kept_[size_t(k)];
  int64_t toGo = line - k * spacing_;
  if (toGo == 0) return position;
  if (!stream || stream->seek(position, 0) < 0) return -1;
  // The same reading of line ends as build's, from a kept line start.
  std::vector<uint8_t> buffer(kReadSize);
  LineStarts lines;
  for (;;) {
    const int64_t got = stream->read(buffer.data(), kReadSize);
    // The stream ended before the wanted line, so it no longer matches what build() counted.
    if (got <= 0) return -1;
    for (int64_t i = 0; i < got; ++i, ++position)
      if (lines.starts(buffer[size_t(i)]) && --toGo == 0) return position;
  }
}

// Reads the whole stream once, from its beginning. Without a stream the index still describes one
// empty line.
void UTextLineIndex::build(FStream* stream) {
  clear();
  if (!stream) return;
  stream->seek(0, 0);
  std::vector<uint8_t> buffer(kReadSize);
  int64_t position = 0;
  // Lives outside the read loop so that a CR at the end of one buffer still pairs with an LF at
  // the start of the next.
  LineStarts lines;
  for (;;) {
    const int64_t got = stream->read(buffer.data(), kReadSize);
    if (got <= 0) break;
    for (int64_t i = 0; i < got; ++i, ++position)
      if (lines.starts(buffer[size_t(i)])) keepStart(position);
    // A short read is taken as the end of the stream and spares one more read.
    if (got < kReadSize) break;
  }
}

// Splits one line held in memory and stops at the first line end. "if (x)" gives the word "if", a
// space, the other run "(", the word "x" and the other run ")". Blanks become one token each,
// without text.
void splitTextLine(const char* bytes, size_t length, std::vector<UTextToken>& out) {
  out.clear();
  size_t i = 0;
  while (i < length) {
    const auto c = uint8_t(bytes[i]);
    if (isLineEnd(c)) break;
    if (c == ' ' || c == '\t') {
      out.push_back({c == ' ' ? UTextToken::kSpace : UTextToken::kTab, std::string(), true});
      ++i;
      continue;
    }
    const bool letters = isLetter(c);
    const size_t start = i;
    while (i < length) {
      const auto d = uint8_t(bytes[i]);
      if (letters ? !isLetter(d) : !isPrintable(d)) break;
      ++i;
    }
    // Nothing was taken, so the byte is neither letter nor printable. It must be stepped over
    // here, or the loop would never advance. It also separates runs: letters on either side of it
    // become two words.
    if (i == start) {
      ++i;  // a control character: skipped
      continue;
    }
    out.push_back({letters ? UTextToken::kWord : UTextToken::kOther, std::string(bytes + start, i - start),
                   true});
  }
}

// ---- UTextStreamViewer ----

UTextStreamViewer::UTextStreamViewer(const URect& frame, FStream* stream)
    : UView(frame, nullptr), font_(0x30, "Courier New", 14, 0, 0, 1.0f) {
  // Goes through setStream() so that the reference, the index and the size are set up in one
  // place.
  setStream(stream);
}

UTextStreamViewer::~UTextStreamViewer() {
  if (keywords_) keywords_->release();
  if (stream_) stream_->release();
}

void UTextStreamViewer::setKeywordList(CmRef<UKeywordList> held) {
  // Takes over the reference held by the argument; the old list is released afterwards. Null turns
  // the colouring off.
  UKeywordList* keywords = held.detach();
  if (keywords_) keywords_->release();
  keywords_ = keywords;
  invalidate();
}

void UTextStreamViewer::setStream(FStream* stream) {
  // The new reference is taken before the old one is released, so passing the stream already in
  // use does not destroy it.
  if (stream) stream->addRef();
  if (stream_) stream_->release();
  stream_ = stream;
  // The index comes before updateSize(), which computes the height from the line count.
  index_.build(stream_);
  updateSize();
  if (UScrollView* scroller = enclosingScrollView(*this)) {
    scroller->setHorizontalPosition(0);
    scroller->setVerticalPosition(0);
  }
  invalidate();
}

void UTextStreamViewer::setFont(const UFont& font) {
  font_ = font;
  updateSize();
  invalidate();
}

void UTextStreamViewer::setLeftMargin(int32_t spaces) {
  leftMargin_ = spaces;
  if (isInShownWindow()) invalidate();
}

void UTextStreamViewer::updateSize() {
  // One line more than the text has: 99 lines of 16 give 1600. The product is made in 64 bits, as
  // many lines would overflow 32.
  const int64_t wanted = int64_t(getLineHeight()) * (index_.getLineCount() + 1);
  // Half the 32-bit range leaves room for adding the frame's top further down.
  int32_t height = int32_t(std::min<int64_t>(wanted, INT32_MAX / 2));
  // The width never shrinks here, so what draw() has added for long lines is kept. The height is
  // at least the parent's, so a short text still fills the area.
  int32_t width = std::max(kWidth, getWidth());
  if (UView* parent = getParent()) height = std::max(height, parent->getHeight());
  const URect& frame = getFrameRect();
  const URect wantedFrame(frame.left, frame.top, frame.left + width, frame.top + height);
  if (wantedFrame.getWidth() == frame.getWidth() && wantedFrame.getHeight() == frame.getHeight()) return;
  // A parent is asked to change the frame of its sub-view; without one, the view sets it itself.
  if (UView* parent = getParent())
    parent->setSubViewFrame(this, wantedFrame, false);
  else
    setFrameRect(wantedFrame, false);
}

bool UTextStreamViewer::attachedToWindow(UView* parent) {
  const bool result = UView::attachedToWindow(parent);
  // The height depends on the parent, which is available only from here on.
  updateSize();
  return result;
}

int UTextStreamViewer::notify(FMessage& message) {
  if (message.isName("UpdateSize")) {
    updateSize();
    return 1;
  }
  return UView::notify(message);
}

bool UTextStreamViewer::onMouseDown(const UPoint&) {
  invalidate();
  return true;
}

bool UTextStreamViewer::readLine(int64_t line, std::string& out) {
  out.clear();
  if (!stream_ || line < 0 || line >= index_.getLineCount()) return false;
  int64_t next = 0;
  // A failed lookup gives -1, which readLineFrom() turns into false.
  return readLineFrom(index_.findLineStart(stream_, line), out, next);
}

// Reads the line at a known start and sets next to the start of the following one, or to -1 when
// the stream ends without a line end. Passing next back in as start walks the lines without using
// the index.
bool UTextStreamViewer::readLineFrom(int64_t start, std::string& out, int64_t& next) {
  out.clear();
  if (start < 0 || stream_->seek(start, 0) < 0) return false;
  char chunk[512];
  next = -1;
  for (;;) {
    const int64_t got = stream_->read(chunk, sizeof chunk);
    if (got <= 0) break;
    const char* end = chunk;
    const char* stop = chunk + got;
    while (end < stop && !isLineEnd(uint8_t(*end))) ++end;
    out.append(chunk, size_t(end - chunk));
    if (end < stop) {
      // The next line starts after the end, or after the pair a different end makes with it.
      next = start + int64_t(out.size()) + 1;
      uint8_t after = 0;
      // When the line end is the last byte of the chunk, its possible partner must be fetched from
      // the stream. If there is none, 0 stands for no line end.
      if (end + 1 < stop) {
        after = uint8_t(end[1]);
      } else if (stream_->seek(next, 0) >= 0 && stream_->read(&after, 1) != 1) {
        after = 0;
      }
      if (isLineEnd(after) && after != uint8_t(*end)) ++next;
      break;
    }
    if (got < int64_t(sizeof chunk)) break;
  }
  return true;
}

// Draws the lines touching the rectangle, tokenizing them straight from the stream, and widens the
// view when a line turns out longer than it. Widths are therefore known only for lines that have
// been drawn.
bool UTextStreamViewer::draw(const URect& updateRect) {
  UDrawPort port(this);
  UScheme* scheme = getScheme();
  if (!scheme) scheme = UScheme::getCurrent();
  if (scheme) port.setBrush(scheme->getBrush(22));
  port.fillRect(updateRect);
  if (!stream_) return true;
  const int32_t lineHeight = getLineHeight();
  UFont keywordFont(font_);
  if (keywords_) keywordFont.setColor(keywords_->getColor());
  port.setFont(font_);
  // At least 1, so blanks and unread bytes always take up some width.
  const int32_t space = std::max<int32_t>(1, port.getStringWidth(" "));
  int64_t line = std::max<int64_t>(0, updateRect.top / lineHeight - 1);
  const int64_t last = index_.getLineCount() - 1;
  int64_t widest = 0;
  UTextToken token{UTextToken::kSpace, std::string(), true};
  for (; line <= last; ++line) {
    const int64_t top = line * lineHeight;
    // Looked up anew for each line because the tokens of the previous one have moved the stream.
    const int64_t start = index_.findLineStart(stream_, line);
    if (start < 0) break;
    LineTokens tokens(*stream_, start);
    int64_t x = leftMargin_ * space;
    int64_t unread = -1;  // where the line goes on past the rectangle's right edge
    for (;;) {
      // Taken before next(), so it is the offset of the token that may turn out to lie beyond the
      // right edge.
      const int64_t at = tokens.position();
      if (!tokens.next(token)) break;
      // Stops reading a very long line once it leaves the rectangle. It also keeps x below a
      // 32-bit value, so the casts in drawString lose nothing.
      if (x >= updateRect.right) {
        unread = at;
        break;
      }
      if (token.kind == UTextToken::kSpace || token.kind == UTextToken::kTab) {
        // A tab is a fixed 4 spaces wide; it does not align to columns.
        x += token.kind == UTextToken::kSpace ? space : 4 * space;
        continue;
      }
      // Pieces of an overlong run are not whole and are never looked up, so the tail of a long
      // word cannot pass for a keyword.
      const bool keyword = keywords_ && token.whole && keywords_->contains(token.text.c_str());
      // Must precede the measuring, since the width is taken with the port's current font.
      port.setFont(keyword ? keywordFont : font_);
      const int32_t width = port.getStringWidth(token.text.c_str());
      // A token wholly left of the rectangle is measured to move x on, but not drawn.
      if (x + width > updateRect.left)
        port.drawString(token.text.c_str(), UPoint(int32_t(x), int32_t(top + lineHeight - lineHeight / 4)));
      x += width;
    }
    // What was not read is reckoned a space wide a byte, so the view can be scrolled to it.
    if (unread >= 0) {
      // The line's rest reaches to the next line's start, or to the stream's end for the last
      // line. With 100 bytes unread and a space of 7, x grows by 700. A failed lookup gives -1,
      // which the maximum below turns into no growth.
      const int64_t end = line < last ? index_.findLineStart(stream_, line + 1)
                                      : stream_->seek(0, FBinaryIO::seekFromEnd);
      x += space * std::max<int64_t>(0, end - unread);
    }
    widest = std::max(widest, x);
    if (top > int64_t(updateRect.bottom) + 2 * lineHeight) break;
  }
  const int32_t wide = int32_t(std::min<int64_t>(widest, INT32_MAX / 2));
  // Only ever widens. A redraw of short lines must not take away width that longer lines needed.
  if (wide > getWidth()) {
    const URect& frame = getFrameRect();
    const URect wider(frame.left, frame.top, frame.left + wide, frame.bottom);
    if (UView* parent = getParent())
      parent->setSubViewFrame(this, wider, false);
    else
      setFrameRect(wider, false);
  }
  return true;
}

// Finds the first line from firstLine on that contains the text and scrolls to it. The comparison
// is byte by byte and respects case; a match cannot span two lines. A negative firstLine counts as
// 0, one past the end finds nothing.
bool UTextStreamViewer::findText(const char* text, int64_t firstLine) {
  if (!text || !*text || !stream_) return false;
  std::string line;
  // The lines are read one after the other from the first one's start.
  int64_t start = index_.findLineStart(stream_, std::max<int64_t>(0, firstLine));
  for (int64_t n = std::max<int64_t>(0, firstLine); n < index_.getLineCount(); ++n) {
    int64_t next = -1;
    if (!readLineFrom(start, line, next)) return false;
    if (line.find(text) != std::string::npos) {
      scrollToLine(n);
      return true;
    }
    // No line end was found, so this was the last line.
    if (next < 0) break;
    start = next;
  }
  return false;
}

void UTextStreamViewer::scrollToLine(int64_t line) {
  UScrollView* scroller = enclosingScrollView(*this);
  if (!scroller) return;
  const int64_t y = line * getLineHeight();
  const int32_t xUnit = std::max<int32_t>(1, scroller->getStep(false));
  const int32_t yUnit = std::max<int32_t>(1, scroller->getStep(true));
  scroller->setHorizontalPosition(0 / xUnit);
  scroller->setVerticalPosition(int32_t(std::min<int64_t>(y / yUnit, INT32_MAX)));
}

// ---- UTextEditController ----

UTextEditController::UTextEditController(FStream* stream) {
  // Both values report to update(), which tells them apart by tag.
  values_.addValue(this, kOpenFile, "openFile");
  values_.addValue(this, kSaveFile, "saveFile");
  fileTypes_.setOwnership(CmContainer::kOwning);
  fileTypes_.add(new FFileType(UTextFilter::textFileType()));
  setStream(stream);
}

UTextEditController::~UTextEditController() {
  if (stream_) stream_->release();
}

// Same order of references as in the viewer. A viewer already created follows at once; one created
// later gets the stream in createView().
void UTextEditController::setStream(FStream* stream) {
  if (stream) stream->addRef();
  if (stream_) stream_->release();
  stream_ = stream;
  if (viewer_) viewer_->setStream(stream_);
}

// An explicit title wins, then the name of the file behind the stream, then "Untitled". A stream
// that is null or not a file fails the cast and leads to the last one.
void UTextEditController::getTitle(CmTextBase& title) const {
  if (!title_.isEmpty()) {
    title.assign(title_);
    return;
  }
  auto* file = dynamic_cast<FFileStream*>(stream_);
  if (file && file->getPath()) {
    title.assign(file->getPath()->getName());
    return;
  }
  title.assign("Untitled");
}

bool UTextEditController::openFrom(FPath* path) {
  if (!path) return false;
  uint32_t error = 0;
  FStream* opened = FNFileSystem::instance().openFile(path, FFileStream::kRead | FFileStream::kShareRead, &error);
  // A failed open leaves the present stream and title as they were.
  if (!opened) return false;
  // Cleared so that getTitle() takes the name from the new file.
  title_.assign("");
  setStream(opened);
  // setStream() has taken its own reference, so the one from opening is given back.
  opened->release();
  return true;
}

// Writes a copy through FReplacingWrite and puts it in place with commit(), so a copy that fails
// part way is abandoned without replacing the target. Returns true only after the commit.
bool UTextEditController::saveTo(FPath* path) {
  if (!path || !stream_) return false;
  FNFileSystem& files = FNFileSystem::instance();
  FReplacingWrite write(files, *path);
  uint32_t error = 0;
  FStream* out = write.create(FFileStream::kRead | FFileStream::kWrite | FFileStream::kShareRead, &error);
  if (!out || !out->copyFrom(*stream_)) {
    write.abandon();
    return false;
  }
  // The viewed file is open for reading: it lets go before its place is taken, and the saved
  // file is viewed instead.
  auto* file = dynamic_cast<FFileStream*>(stream_);
  // Matters only when saving over the file being viewed; with another target the original stream
  // stays in view.
  const bool sameFile = file && file->getPath() && file->getPath()->isEqual(path);
  FStream* held = nullptr;
  if (sameFile) {
    held = stream_;
    // The extra reference keeps the stream alive while viewer and controller let go of theirs, so
    // that it can still be closed explicitly.
    held->addRef();
    if (viewer_) viewer_->setStream(nullptr);
    stream_->release();
    stream_ = nullptr;
    files.closeStream(held);  // closes and releases the held reference
    held = nullptr;
  }
  const bool committed = write.commit();
  // Done even after a failed commit, since the viewer has been without a stream since the file was
  // let go. It must precede the title assignment, because openFrom() clears the title.
  if (sameFile) openFrom(path);
  if (!committed) return false;
  title_.assign(path->getName());
  return true;
}

void UTextEditController::update(CmObject* sender, int32_t /*hint*/) {
  if (!sender || !sender->isKindOf("UValue")) return;
  auto* value = static_cast<UValue*>(sender);
  // A value returning to 0 is not a press and must not bring up a dialog.
  if (value->getValue() == 0) return;
  FNFileSystem& files = FNFileSystem::instance();
  if (value->getTag() == kOpenFile) {
    FNPath* chosen = files.openDialog(translateText("Open File"),
                                      fileTypes_.isEmpty() ? nullptr : &fileTypes_, 0, nullptr);
    if (chosen) {
      openFrom(chosen);
      // The dialog's path is released here, after use; null means that nothing was chosen.
      chosen->release();
    }
  } else if (value->getTag() == kSaveFile && stream_) {
    FNPath* chosen = files.saveDialog(translateText("Save File"),
                                      fileTypes_.isEmpty() ? nullptr : &fileTypes_, 0, nullptr);
    if (chosen) {
      saveTo(chosen);
      chosen->release();
    }
  }
}

// Titles the window just before it opens, so the title reflects the stream set by then.
int UTextEditController::notify(FMessage& message) {
  if (message.isName("Before Open")) {
    CmText title;
    getTitle(title);
    CmObject* window = message.getObject("Window");
    if (window && window->isKindOf("UWindow"))
      static_cast<UWindow*>(window)->getWindowInterface()->setTitle(title.text());
    return 1;
  }
  return 0;
}

// Builds the view for the skin element named "editView" and returns null for others. The type is
// tested before the cast to a view element.
CmObject* UTextEditController::createView(UIDescriptionElement* element, CmObject* /*description*/) {
  if (!element || std::strcmp(element->getName().text(), "editView") != 0 ||
      !element->isType(kUITagView))
    return nullptr;
  URect rect;
  static_cast<UIViewElement*>(element)->getRect(rect);
  // The viewer starts at 0, 0 because it is the content of the scroll view, which takes the
  // element's own place. It gets the current stream, which may be null.
  auto* viewer = new UTextStreamViewer(URect(0, 0, rect.getWidth(), rect.getHeight()), stream_);
  // Remembered so that setStream() and saveTo() can reach the viewer; no reference is taken here.
  viewer_ = viewer;
  return new UScrollView(rect, 147, 0, viewer, 16);
}
