// rxfont: writes a small TrueType font, family "Quorvanix Fixture Sans", style "Regular": glyph 0
// (.notdef) a hollow box, then one glyph per printable ASCII character, space empty and '!' to
// '~' filled boxes. 1000 units per em, every advance 600.
//   rxfont OUTPUT.ttf
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Plain ASCII, because nameTable() reuses each character both as a Macintosh Roman byte and as the
// low byte of a UTF-16 unit.
const char kFamily[] = "Quorvanix Fixture Sans";
const char kStyle[] = "Regular";
const char kFullName[] = "Quorvanix Fixture Sans";
const char kUniqueName[] = "Quorvanix Fixture Sans Regular";
const char kVersion[] = "Version 1.000";
// PostScript names may not contain spaces, so this is the family name closed up.
const char kPostScriptName[] = "QuorvanixFixtureSans";

constexpr int kUnitsPerEm = 1000;
constexpr int kAscent = 800;
// Kept positive: the Windows metrics take it as it is, while the signed fields of OS/2 and hhea
// take -kDescent.
constexpr int kDescent = 200;
constexpr int kAdvance = 600;
constexpr int kFirstChar = 0x20;
constexpr int kLastChar = 0x7E;
// .notdef plus the inclusive character range: 2 + 126 - 32 = 96.
constexpr int kGlyphs = 2 + kLastChar - kFirstChar;

void put8(Bytes& b, unsigned v) { b.push_back(static_cast<unsigned char>(v)); }
// Big-endian, as TrueType requires. Negative values go out in two's complement, so -200 becomes FF
// 38; anything wider than 16 bits is cut without notice.
void put16(Bytes& b, int v) {
  put8(b, (unsigned(v) >> 8) & 0xFF);
  put8(b, unsigned(v) & 0xFF);
}
void put32(Bytes& b, std::uint32_t v) {
  put16(b, int(v >> 16));
  put16(b, int(v & 0xFFFF));
}
// Overwrites four bytes already in the buffer, so at + 4 must not pass its end.
void set32(Bytes& b, size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

// Sums the bytes as big-endian 32-bit words, wrapping modulo 2^32. Missing bytes of a last partial
// word count as zero, so a table gives the same sum before and after its padding.
std::uint32_t checksum(const Bytes& b) {
  std::uint32_t sum = 0;
  for (size_t i = 0; i < b.size(); i += 4) {
    std::uint32_t word = 0;
    for (size_t k = 0; k < 4; ++k) word = word << 8 | (i + k < b.size() ? b[i + k] : 0u);
    sum += word;
  }
  return sum;
}

struct Point {
  int x, y;
};

// A simple glyph of closed contours, all points on the curve, coordinates as 16-bit deltas.
Bytes glyph(const std::vector<std::vector<Point>>& contours) {
  Bytes b;
  // Inverted extremes, so the first point sets all four bounds; with no points at all they would
  // be written inverted.
  int xMin = 32767, yMin = 32767, xMax = -32768, yMax = -32768;
  for (const auto& contour : contours)
    for (const Point& p : contour) {
      xMin = std::min(xMin, p.x), yMin = std::min(yMin, p.y);
      xMax = std::max(xMax, p.x), yMax = std::max(yMax, p.y);
    }
  put16(b, int(contours.size()));
  put16(b, xMin), put16(b, yMin), put16(b, xMax), put16(b, yMax);
  int end = -1;
  // Stores the index of each contour's last point, counted through the whole glyph: two contours
  // of four points give 3 and 7.
  for (const auto& contour : contours) put16(b, end += int(contour.size()));
  put16(b, 0);  // no instructions
  // The flag marks a point on the curve and leaves the short and repeat bits clear, which is why
  // each coordinate below takes a full 16-bit delta.
  for (const auto& contour : contours)
    for (size_t i = 0; i < contour.size(); ++i) put8(b, 0x01);
  // All x deltas come before all y deltas. `last` starts from 0 on each axis but carries over from
  // one contour to the next, as the format counts deltas through the whole glyph.
  for (int axis = 0; axis < 2; ++axis) {
    int last = 0;
    for (const auto& contour : contours)
      for (const Point& p : contour) {
        const int value = axis == 0 ? p.x : p.y;
        put16(b, value - last);
        last = value;
      }
  }
  // Short loca entries hold half the byte offset, so every glyph must have an even length.
  if (b.size() % 2) put8(b, 0);
  return b;
}

// Builds records and strings side by side, so each record can take its string's offset from the
// current size of `strings`. Within a platform the ids must ascend as well, so keep `names` in id
// order.
Bytes nameTable() {
  struct Name {
    int id;
    const char* text;
  };
  const Name names[] = {{1, kFamily},     {2, kStyle},   {3, kUniqueName},
                        {4, kFullName},   {5, kVersion}, {6, kPostScriptName}};
  const int count = int(sizeof names / sizeof names[0]);
  Bytes records, strings;
  // Macintosh Roman first, then Windows Unicode (US English): records sorted by platform.
  for (int platform : {1, 3}) {
    for (const Name& name : names) {
      const std::string text(name.text);
      put16(records, platform);
      put16(records, platform == 3 ? 1 : 0);
      put16(records, platform == 3 ? 0x0409 : 0);
      put16(records, name.id);
      put16(records, int(platform == 3 ? text.size() * 2 : text.size()));
      put16(records, int(strings.size()));
      for (char c : text) {
        if (platform == 3) put8(strings, 0);
        put8(strings, static_cast<unsigned char>(c));
      }
    }
  }
  Bytes b;
  put16(b, 0);
  put16(b, 2 * count);
  // Where the strings start: a 6-byte header and 12 records of 12 bytes put them at 150. Record
  // offsets count from there.
  put16(b, 6 + int(records.size()));
  b.insert(b.end(), records.begin(), records.end());
  b.insert(b.end(), strings.begin(), strings.end());
  return b;
}

// Format 4, Windows Unicode: space to '~' on glyphs 1 onwards.
Bytes cmapTable() {
  struct Segment {
    int first, last, glyph;
  };
  // Format 4 requires a last segment that ends at 0xFFFF.
  const Segment segments[] = {{kFirstChar, kLastChar, 1}, {0xFFFF, 0xFFFF, 0}};
  const int segCount = 2;
  Bytes sub;
  put16(sub, 4);
  // Subtable length in bytes: 14 of header, 2 of padding between the end and start codes, and 8 a
  // segment, 32 here.
  put16(sub, 16 + 8 * segCount);
  put16(sub, 0);
  put16(sub, 2 * segCount);
  put16(sub, 4);  // search range: 2 * 2^floor(log2(2))
  put16(sub, 1);
  put16(sub, 2 * segCount - 4);
  for (const Segment& s : segments) put16(sub, s.last);
  put16(sub, 0);
  for (const Segment& s : segments) put16(sub, s.first);
  // The delta is added to the character code modulo 65536: 1 - 32 is stored as 0xFFE1, so 'A' (65)
  // gives glyph 34. In the closing segment 0xFFFF + 1 wraps to glyph 0.
  for (const Segment& s : segments) put16(sub, s.first == 0xFFFF ? 1 : (s.glyph - s.first) & 0xFFFF);
  // A zero range offset means the delta alone gives the glyph.
  for (int i = 0; i < segCount; ++i) put16(sub, 0);
  Bytes b;
  put16(b, 0);
  put16(b, 1);
  put16(b, 3);
  put16(b, 1);
  // The subtable follows the 4-byte header and one 8-byte encoding record.
  put32(b, 12);
  b.insert(b.end(), sub.begin(), sub.end());
  return b;
}

Bytes os2Table() {
  Bytes b;
  put16(b, 4);            // version
  put16(b, kAdvance);     // average width
  put16(b, 400);          // weight: regular
  put16(b, 5);            // width: medium
  put16(b, 0);            // embedding: installable
  for (int v : {500, 500, 0, 100, 500, 500, 0, 350}) put16(b, v);  // sub- and superscripts
  put16(b, 50);           // strikeout size
  put16(b, 300);          // strikeout position
  put16(b, 0);            // family class
  const unsigned panose[10] = {2, 0, 5, 3, 0, 0, 0, 0, 0, 0};
  for (unsigned v : panose) put8(b, v);
  put32(b, 1);            // Unicode ranges: Basic Latin
  put32(b, 0), put32(b, 0), put32(b, 0);
  for (char c : std::string("QRVX")) put8(b, static_cast<unsigned char>(c));
  put16(b, 0x0040);       // regular
  put16(b, kFirstChar);
  put16(b, kLastChar);
  put16(b, kAscent), put16(b, -kDescent), put16(b, 0);  // typographic metrics
  put16(b, kAscent), put16(b, kDescent);                 // Windows metrics
  put32(b, 1);            // code pages: Latin 1
  put32(b, 0);
  put16(b, 500);          // x height
  put16(b, 700);          // capital height
  put16(b, 0);            // default character
  put16(b, 0x20);         // break character
  put16(b, 0);            // context
  return b;
}

// The tag must have at least four characters, since the directory copies exactly four.
struct Table {
  const char* tag;
  Bytes data;
};

// Builds the tables, then the directory with their offsets and checksums, then the padded data,
// and patches head last. Bounds, bearings and maximums are written by hand from the two outlines,
// so a changed shape needs them changed too.
Bytes font() {
  const std::vector<Point> outer = {{50, 0}, {50, 700}, {550, 700}, {550, 0}};
  // Runs the opposite way round to `outer`, so the non-zero winding rule leaves the middle empty.
  const std::vector<Point> inner = {{100, 50}, {500, 50}, {500, 650}, {100, 650}};
  const Bytes notdef = glyph({outer, inner});
  const Bytes box = glyph({outer});
  Bytes glyf, loca;
  // loca has one entry more than there are glyphs, 97 in all: a glyph's length is the next entry
  // minus its own. Here it starts 0, 28, 28, 45, the equal pair being the empty space.
  put16(loca, 0);
  glyf.insert(glyf.end(), notdef.begin(), notdef.end());
  put16(loca, int(glyf.size() / 2));
  put16(loca, int(glyf.size() / 2));  // space: no outline
  for (int c = kFirstChar + 1; c <= kLastChar; ++c) {
    glyf.insert(glyf.end(), box.begin(), box.end());
    put16(loca, int(glyf.size() / 2));
  }

  Bytes head;
  put32(head, 0x00010000);
  put32(head, 0x00010000);
  put32(head, 0);  // checksum adjustment, set below
  put32(head, 0x5F0F3CF5);
  put16(head, 0x000B);
  put16(head, kUnitsPerEm);
  // Fixed zero dates keep the output identical from run to run.
  for (int i = 0; i < 4; ++i) put32(head, 0);  // created, modified
  put16(head, 50), put16(head, 0), put16(head, 550), put16(head, 700);
  put16(head, 0);  // style
  put16(head, 8);  // smallest readable size
  put16(head, 2);
  put16(head, 0);  // short offsets
  put16(head, 0);

  Bytes hhea;
  put32(hhea, 0x00010000);
  put16(hhea, kAscent), put16(hhea, -kDescent), put16(hhea, 0);
  put16(hhea, kAdvance);
  // The right bearing is the advance less the box's right edge, 600 - 550 = 50.
  put16(hhea, 0), put16(hhea, 50), put16(hhea, 550);  // min left and right bearings, max extent
  put16(hhea, 1), put16(hhea, 0), put16(hhea, 0);     // caret
  for (int i = 0; i < 5; ++i) put16(hhea, 0);
  put16(hhea, kGlyphs);

  Bytes hmtx;
  // Glyph 1 is the space, which has no outline to bear; the others start at x = 50.
  for (int g = 0; g < kGlyphs; ++g) put16(hmtx, kAdvance), put16(hmtx, g == 1 ? 0 : 50);

  Bytes maxp;
  put32(maxp, 0x00010000);
  put16(maxp, kGlyphs);
  // Taken from .notdef, the largest glyph: two contours of four points.
  put16(maxp, 8), put16(maxp, 2);  // points, contours
  put16(maxp, 0), put16(maxp, 0);  // composite
  put16(maxp, 2);                  // zones
  for (int i = 0; i < 8; ++i) put16(maxp, 0);

  Bytes post;
  // Format 3 carries no glyph names, so no name list follows.
  put32(post, 0x00030000);
  put32(post, 0);
  put16(post, -100), put16(post, 50);
  for (int i = 0; i < 5; ++i) put32(post, 0);

  // Sorted by tag.
  std::vector<Table> tables = {{"OS/2", os2Table()}, {"cmap", cmapTable()}, {"glyf", glyf},
                               {"head", head},       {"hhea", hhea},        {"hmtx", hmtx},
                               {"loca", loca},       {"maxp", maxp},        {"name", nameTable()},
                               {"post", post}};
  const int count = int(tables.size());
  Bytes out;
  put32(out, 0x00010000);
  put16(out, count);
  // This and the next two values hold for 8 to 15 tables; a sixteenth would need new ones.
  put16(out, 128);  // search range: 16 * 2^floor(log2(10))
  put16(out, 3);
  put16(out, 16 * count - 128);
  // Data starts right after the 12-byte header and the 16-byte directory entries, at 172 for ten
  // tables.
  size_t offset = 12 + 16 * size_t(count);
  size_t headAt = 0;
  for (const Table& t : tables) {
    for (int i = 0; i < 4; ++i) put8(out, static_cast<unsigned char>(t.tag[i]));
    put32(out, checksum(t.data));
    put32(out, std::uint32_t(offset));
    put32(out, std::uint32_t(t.data.size()));
    if (std::string(t.tag) == "head") headAt = offset;
    // The directory keeps the true length while the offset moves on to a multiple of four: head's
    // 54 bytes take up 56. The loop below must pad in the same way and order, or the offsets miss
    // their tables.
    offset += (t.data.size() + 3) & ~size_t(3);
  }
  for (const Table& t : tables) {
    out.insert(out.end(), t.data.begin(), t.data.end());
    while (out.size() % 4) put8(out, 0);
  }
  // The field at byte 8 of head is still zero while the whole file is summed, as the format asks.
  // Nothing in `out` may change after this.
  set32(out, headAt + 8, 0xB1B0AFBAu - checksum(out));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: rxfont OUTPUT.ttf\n", stderr);
    return 2;
  }
  const Bytes bytes = font();
  FILE* f = std::fopen(argv[1], "wb");
  if (!f) {
    std::perror(argv[1]);
    return 1;
  }
  // A short write is only remembered here, so the file is still closed below. fclose is tested as
  // well because buffered data may fail to reach the disk only then.
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && written ? 0 : 1;
}
