/*
 * Keeps a sorted list of the available font faces and looks names up in it, whole or as a part of
 * a longer name, ignoring case. The table is filled by append, after which sort must run, because
 * it orders the list and builds the trie that findFont walks. Trie nodes hold positions in the
 * sorted list, so a later change to the list needs another sort. One global table serves the
 * process: getInstance makes it on demand and installs tableFace as the lookup for UFont, and
 * setInstance swaps or deletes it.
 */
#include "framework/skin/FontTable.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "framework/base/Hooks.h"
#include "framework/base/MetaClass.h"
#include "framework/base/Persistence.h"
#include "framework/io/ProgramLocation.h"
#include "framework/views/GdiHandles.h"

CM_REGISTER_CLASS(UFontDesc, UFont, 0);
CM_REGISTER_CLASS(UFontTable, CmObject, 0);

namespace {

const char kLegacyFrom[] = "Quorvanix Notation";
const char kLegacyTo[] = "Quorvanix Notat Legacy";

int compareBytes(const char* a, const char* b) {
  const int order = strcmp(a, b);  // strcmp compares as unsigned char
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

bool equalNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (tolower(static_cast<unsigned char>(*a)) != tolower(static_cast<unsigned char>(*b)))
      return false;
  // At least one string has ended here, so this is true only if both have; a mere prefix is not
  // equal.
  return *a == *b;
}

unsigned char foldedChar(char c) {
  // The inner cast matters for characters above 127: tolower is undefined for negative values
  // other than EOF.
  return static_cast<unsigned char>(tolower(static_cast<unsigned char>(c)));
}

// Smaller of two face positions, where a negative number means none: (-1, 5) gives 5, (3, -1)
// gives 3 and (4, 2) gives 2.
int32_t firstOf(int32_t a, int32_t b) { return a < 0 ? b : b < 0 ? a : std::min(a, b); }

const char* faceOf(const CmObject* object) {
  return static_cast<const UFont*>(object)->getFaceName();
}

UFontTable* gTable = nullptr;

bool endFontTable() {
  UFontTable::setInstance(nullptr);
  return true;
}

FTerminator gTableEnd(&endFontTable, "UFontTable");

const char* tableFace(const char* face) {
  const UFontDesc* found = UFontTable::getInstance()->findFont(face);
  return found ? found->getOwnFace() : nullptr;
}

int CALLBACK listFace(const LOGFONTA* font, const TEXTMETRICA*, DWORD, LPARAM context) {
  auto* faces = reinterpret_cast<std::vector<std::pair<int, CmText>>*>(context);
  faces->emplace_back(font->lfCharSet << 8 | font->lfPitchAndFamily, CmText(font->lfFaceName));
  // A non-zero answer keeps the enumeration going.
  return 1;
}

// The program folder as the frame reports it (tests install their own), else the program
// file's folder; then "Fonts".
void fontsFolder(CmText& folder) {
  if (!FProgramLocation::instance()->getProgramFolder(folder)) folder.assign("");
  const char* text = folder.text() ? folder.text() : "";
  const size_t length = strlen(text);
  CmText joined(text);
  // Adds a separator only where one is needed: "C:\App" becomes "C:\App\Fonts" and "C:\" becomes
  // "C:\Fonts". An empty folder gives the relative path "Fonts".
  if (length && text[length - 1] != '\\' && text[length - 1] != '/') joined.append("\\");
  joined.append("Fonts");
  folder = joined;
}

bool isTrueTypeName(const char* name) {
  const char* dot = strrchr(name, '.');
  return dot && equalNoCase(dot + 1, "ttf");
}

}  // namespace

// --- UFontDesc ---

UFontDesc::UFontDesc() { pointAtFace(); }

UFontDesc::UFontDesc(int familyWord, const char* face)
    : UFont(familyWord, nullptr, 12, 0, 0, 1.0f), face_(face) {
  pointAtFace();
}

UFontDesc::UFontDesc(const UFontDesc& other) : UFont(other), face_(other.face_) { pointAtFace(); }

UFontDesc& UFontDesc::operator=(const UFontDesc& other) {
  UFont::operator=(other);
  face_ = other.face_;
  pointAtFace();
  return *this;
}

// Hands the base the text held in this object's face_. It has to run again whenever face_ changes,
// and after the base part is copied from another descriptor.
void UFontDesc::pointAtFace() { setFace(getFamilyWord(), getOwnFace()); }

bool UFontDesc::isEqual(const CmObject* other) const {
  if (!other || !other->isKindOf("UFont")) return false;
  return compareBytes(getFaceName(), faceOf(other)) == 0;
}

int UFontDesc::compare(const CmObject* other) const {
  if (!other || !other->isKindOf("UFont")) return -1;
  return compareBytes(getFaceName(), faceOf(other));
}

bool UFontDesc::writeBinary(FObjectArchive& archive) {
  FBinaryIO* io = archive.getStream();
  io->writeUInt32(getFamilyWord());
  io->writeString(face_.text());
  return true;
}

bool UFontDesc::readBinary(FObjectArchive& archive) {
  uint32_t word = 0;
  CmText face;
  FBinaryIO* io = archive.getStream();
  io->readUInt32(word);
  io->readString(face);
  // Stored data may carry the older face name; it is replaced on reading, so the rest of the
  // program sees the new one. The match is exact, including case.
  if (face.text() && strcmp(face.text(), kLegacyFrom) == 0) face.assign(kLegacyTo);
  face_ = face;
  setFace(uint16_t(word), getOwnFace());
  return true;
}

// --- UFontTable ---

UFontTable::UFontTable() {
  fonts_.reserve(64);
  // Comes before the enumeration so that the program's own fonts can appear among the listed
  // faces.
  addPrivateFonts(true);
  ownsPrivateFonts_ = true;
  std::vector<std::pair<int, CmText>> faces;
  if (const UOwnedDC display(CreateDCA("DISPLAY", nullptr, nullptr, nullptr)); display.get())
    EnumFontsA(display.get(), nullptr, &listFace, reinterpret_cast<LPARAM>(&faces));
  for (const auto& face : faces) append(face.first, face.second.text());
  sort();
}

UFontTable::UFontTable(const char* const* faces, int count) {
  fonts_.reserve(size_t(std::max(count, 0)));
  for (int i = 0; i < count; ++i) append(0, faces[i]);
  sort();
}

UFontTable::~UFontTable() {
  if (ownsPrivateFonts_) addPrivateFonts(false);
  for (UFontDesc* font : fonts_) font->release();
}

void UFontTable::append(int familyWord, const char* face) {
  auto* font = new UFontDesc(familyWord, face);
  fonts_.push_back(font);
  // default_ only borrows the pointer; the reference is held by fonts_. Sorting moves the pointers
  // and not the descriptors, so it stays valid.
  if (face && strcmp(face, "Arial") == 0) default_ = font;
}

void UFontTable::sort() {
  // Equal names keep the order in which they were appended.
  std::stable_sort(fonts_.begin(), fonts_.end(),
                   [](const UFontDesc* a, const UFontDesc* b) { return a->compare(b) < 0; });
  trie_.assign(1, FaceNode());
  for (size_t i = 0; i < fonts_.size(); ++i) {
    int32_t node = 0;
    for (const char* p = fonts_[i]->getOwnFace(); *p; ++p) {
      const unsigned char c = foldedChar(*p);
      int32_t next = child(node, c);
      if (next < 0) {
        next = int32_t(trie_.size());
        auto& links = trie_[size_t(node)].next;
        // Child nodes are numbered from 1, so the pair (c, 0) sorts before any link for c and the
        // insertion keeps the links ascending, as child() needs for its binary search.
        links.insert(std::lower_bound(links.begin(), links.end(), std::make_pair(c, int32_t(0))),
                     std::make_pair(c, next));
        // Must follow the insertion: growing trie_ may move its nodes, which would leave the
        // reference links dangling.
        trie_.emplace_back();
      }
      node = next;
    }
    // An empty face ends at the root and is left out. Among faces that differ only in case the
    // first in sorted order wins, so "ARIAL" comes before "Arial".
    if (node != 0 && trie_[size_t(node)].face < 0) trie_[size_t(node)].face = int32_t(i);
  }
  // Fall-backs breadth first, so that every shorter node is done before it is needed.
  std::vector<int32_t> queue(1, 0);
  for (size_t at = 0; at < queue.size(); ++at) {
    const int32_t node = queue[at];
    for (const auto& link : trie_[size_t(node)].next) {
      int32_t fallback = 0;
      // Children of the root fall back to the root. Deeper ones climb the parent's fall-backs
      // until one has a link for the same character: with faces "abc" and "bc", the node for "ab"
      // falls back to "b", and so "abc" falls back to "bc".
      if (node != 0) {
        int32_t up = trie_[size_t(node)].fallback;
        while (up != 0 && child(up, link.first) < 0) up = trie_[size_t(up)].fallback;
        fallback = std::max(child(up, link.first), int32_t(0));
      }
      FaceNode& next = trie_[size_t(link.second)];
      next.fallback = fallback;
      next.firstInside = firstOf(next.face, trie_[size_t(fallback)].firstInside);
      queue.push_back(link.second);
    }
  }
}

int32_t UFontTable::child(int32_t node, unsigned char c) const {
  const auto& links = trie_[size_t(node)].next;
  const auto found = std::lower_bound(links.begin(), links.end(), std::make_pair(c, int32_t(0)));
  return found != links.end() && found->first == c ? found->second : -1;
}

const UFontDesc* UFontTable::at(int32_t index) const {
  return index >= 0 && index < countFonts() ? fonts_[size_t(index)] : nullptr;
}

const UFontDesc* UFontTable::findFont(const char* name) const {
  if (!name || !*name || trie_.empty()) return nullptr;
  int32_t whole = 0;
  for (const char* p = name; *p && whole >= 0; ++p) whole = child(whole, foldedChar(*p));
  // A whole match wins even if a face inside the name sorts earlier: with "Arial" and "Arial
  // Black" listed, "arial black" finds the latter, while "Arial Black Italic" goes on to the
  // search below and finds "Arial".
  if (whole > 0 && trie_[size_t(whole)].face >= 0) return fonts_[size_t(trie_[size_t(whole)].face)];
  // The first face (in sorted order) that ends anywhere in the name.
  int32_t node = 0, first = -1;
  for (const char* p = name; *p; ++p) {
    const unsigned char c = foldedChar(*p);
    int32_t next = child(node, c);
    // On a mismatch the walk drops to the longest suffix that is still in the trie, so the name is
    // never read again from an earlier character.
    while (next < 0 && node != 0) {
      node = trie_[size_t(node)].fallback;
      next = child(node, c);
    }
    node = std::max(next, int32_t(0));
    first = firstOf(first, trie_[size_t(node)].firstInside);
  }
  return first < 0 ? nullptr : fonts_[size_t(first)];
}

UFontTable* UFontTable::getInstance() {
  if (!gTable) {
    gTable = new UFontTable();
    // Installed after gTable is set, because tableFace calls getInstance and would otherwise start
    // building a second table.
    UFont::setFontTableLookup(&tableFace);
  }
  return gTable;
}

void UFontTable::setInstance(UFontTable* table) {
  // Without this test, setting the current table again would release it while it stays installed.
  if (gTable == table) return;
  UFontTable* old = gTable;
  gTable = table;
  UFont::setFontTableLookup(table ? &tableFace : nullptr);
  // Released last, when neither the global nor the lookup leads to the old table any more. The new
  // table's reference is taken over from the caller.
  if (old) old->release();
}

int32_t UFontTable::addPrivateFonts(bool add) {
  CmText folder;
  fontsFolder(folder);
  CmText pattern(folder);
  pattern.append("\\*");
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA(pattern.text(), &entry);
  if (search == INVALID_HANDLE_VALUE) return 0;
  int32_t count = 0;
  do {
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !isTrueTypeName(entry.cFileName))
      continue;
    CmText path(folder);
    path.append("\\");
    path.append(entry.cFileName);
    if (add) {
      // The call answers the number of fonts in the file; count goes up by one per file. Removal
      // has to use the same path and flag as adding.
      if (AddFontResourceExA(path.text(), FR_PRIVATE, nullptr) > 0) ++count;
    } else if (RemoveFontResourceExA(path.text(), FR_PRIVATE, nullptr)) {
      ++count;
    }
  } while (FindNextFileA(search, &entry));
  FindClose(search);
  return count;
}
