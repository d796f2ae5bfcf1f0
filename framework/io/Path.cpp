/*
 * Splits path texts into a folder part and a name, and moves up and down the tree by text alone,
 * without asking a file system. The split works when the folder ends in a backslash, since the
 * full path is simply folder plus name; setFolder, descend and the parent constructor add that
 * separator. What counts as a root is asked through the virtual isRootText, so a derived class can
 * bring its own roots while reusing the steps here.
 */
#include "framework/io/Path.h"

#include <cstring>

#include "framework/base/Language.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"

CM_REGISTER_CLASS(FPath, CmObject, 0);

bool pathTextEndsWith(const char* text, char c) {
  const char* last = findLastChar(text, c);
  return last && last[1] == '\0';
}

CmText upperPathText(const char* text) {
  CmText out(text);
  out.toUpperAscii();
  return out;
}

bool isSafeEntryName(const char* name) {
  if (!name || !*name || !std::strcmp(name, ".") || !std::strcmp(name, "..")) return false;
  // Bytes are read as unsigned so that characters from 0x80 up do not turn negative and fail the
  // control-character test.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
    if (*p < 0x20 || *p == '\\' || *p == '/' || *p == ':') return false;
  return true;
}

namespace {

bool sameIgnoringCase(const char* a, const char* b) {
  return CmText(a).compare(b, kCaseIgnore) == 0;
}

// The static inside the function exists from the first call on, whatever the order of static
// initialisation. Only the pointer is kept, so an installed object must stay alive until it is
// replaced or uninstalled.
FStandardFolders*& installedFolders() {
  static FStandardFolders* folders = nullptr;
  return folders;
}

}  // namespace

// ---- FPath -------------------------------------------------------------------------------

FPath::FPath(const char* name, const char* folder, int16_t kind)
    : name_(name), kind_(kind), folder_(folder) {}

// During construction the virtual calls reach FPath's own versions, so a derived class with other
// root rules has to parse the text in its own constructor.
FPath::FPath(const char* fullPath, int16_t kind) { setFullPath(fullPath, kind); }

FPath::FPath(const char* name, const FPath& parent, int16_t kind) : name_(name), kind_(kind) {
  folder_.assign(parent.folder_);
  // A folder parent "Work" in "C:\" gives the folder "C:\Work\". A parent of another kind adds
  // only its folder, which makes the new path its sibling.
  if (parent.isFolder() && !parent.name_.isEmpty()) {
    folder_.append(parent.name_);
    folder_.append("\\");
  }
}

// accessor_ is left out on purpose: its default initialiser ties it to this object, not to the
// source.
FPath::FPath(const FPath& other)
    : CmObject(other),
      name_(other.name_),
      fileType_(other.fileType_),
      flags_(other.flags_),
      kind_(other.kind_),
      folder_(other.folder_) {}

FPath& FPath::operator=(const FPath& other) {
  name_.assign(other.name_);
  fileType_.assign(other.fileType_);
  flags_ = other.flags_;
  kind_ = other.kind_;
  folder_.assign(other.folder_);
  return *this;
}

// Kind, flags and file type do not count towards equality.
bool FPath::isEqual(const CmObject* other) const {
  if (!other || !other->isKindOf("FPath")) return false;
  auto* path = static_cast<const FPath*>(other);
  return name_.compare(path->name_, kCaseDefault) == 0 &&
         folder_.compare(path->folder_, kCaseDefault) == 0;
}

int FPath::hashCode(int buckets) const {
  if (buckets <= 0) return 0;
  uint32_t h = 0;
  // Folder and name are hashed as one run of characters. The explicit signed char gives the same
  // result where plain char is unsigned. For an empty folder, "AB" and 100 buckets: 65, then (65 *
  // 64 + 66) % 100 = 26.
  for (const CmText* text : {&folder_, &name_})
    for (const char* p = text->text(); *p; ++p)
      h = (h * 64u + uint32_t(int32_t(static_cast<signed char>(*p)))) % uint32_t(buckets);
  return int(h);
}

int FPath::extensionPosition(bool useType) const {
  const char* text = name_.text();
  const char* dot = findLastChar(text, '.');
  if (!dot) return -1;
  const char* ext = dot + 1;
  // With a valid type, only an ending that matches it counts, in either case. Otherwise a space
  // rules the ending out, so "Mr. Smith" has no extension. "song.wav" gives 5, and "song." also
  // gives 5, an empty extension.
  if (useType && fileType_.isValid()) {
    if (!sameIgnoringCase(ext, fileType_.getDosType()) &&
        !sameIgnoringCase(ext, fileType_.getUnixType()))
      return -1;
  } else if (std::strchr(ext, ' ')) {
    return -1;
  }
  return int(ext - text);
}

bool FPath::getExtension(CmTextBase& out) const {
  int position = extensionPosition(true);
  if (position < 0) return false;
  out.assign(name_.text() + position);
  return true;
}

void FPath::getBaseName(CmTextBase& out, bool useType) const {
  out.assign(name_);
  int position = extensionPosition(useType);
  // The position is one past the dot, so one less drops the dot too: "song.wav" is cut to 4
  // characters.
  if (position > 0) out.resize(position - 1);
}

// The current name becomes a folder level: "C:\Music\" with "Live", descending to "a.wav", gives
// "C:\Music\Live\" and "a.wav".
void FPath::descend(const char* name, int16_t kind) {
  if (!folder_.isEmpty() && !pathTextEndsWith(folder_.text(), '\\')) folder_.append("\\");
  if (!name_.isEmpty()) {
    folder_.append(name_);
    folder_.append("\\");
  }
  name_.assign(name);
  kind_ = kind;
}

bool FPath::ascend() {
  // The kind changes even when the result is false.
  kind_ = kFolder;
  if (isRootText(folder_.text())) {
    if (name_.isEmpty()) return false;
    name_.assign("");
    int n = folder_.length();
    if (n > 0 && folder_.text()[n - 1] == '\\' && folder_.text()[0] != '\\') folder_.resize(n - 1);
    return true;
  }
  if (folder_.isEmpty()) return false;
  // Works on a copy because folder_ is rewritten from it. The folder "\a\b\" is trimmed to "\a\b",
  // then split into the name "b" and the folder "\a\"; the previous name is dropped.
  CmText text(folder_);
  while (text.length() > 1 && text.text()[text.length() - 1] == '\\') text.resize(text.length() - 1);
  const char* last = findLastChar(text.text(), '\\');
  if (!last) return false;
  int position = int(last - text.text());
  name_.assign(text.text() + position + 1);
  folder_.assign(text.text(), position + 1);
  return true;
}

bool FPath::isRoot() const {
  CmText full;
  getFullPath(full);
  return isRootText(full.text());
}

bool FPath::isAbsolute() const { return folder_.isEmpty() || folder_.text()[0] == '\\'; }

bool FPath::isInside(const FPath& folder) const {
  if (!folder.isFolder()) return false;
  CmText a, b;
  folder.getFullPath(a);
  getFullPath(b);
  if (a.isEmpty() || a.length() > b.length()) return false;
  // Paths with different case rules are not comparable, so the answer is false.
  if (isCaseSensitive() != folder.isCaseSensitive()) return false;
  if (isCaseSensitive()) return std::strncmp(a.text(), b.text(), size_t(a.length())) == 0;
  return std::strncmp(upperPathText(a).text(), upperPathText(b).text(), size_t(a.length())) == 0;
}

bool FPath::getFolder(CmTextBase& out) const {
  out.assign(folder_);
  return true;
}

void FPath::setFolder(const char* text) {
  folder_.assign(text);
  if (!folder_.isEmpty() && !pathTextEndsWith(folder_.text(), '\\')) folder_.append("\\");
}

void FPath::getFullPath(CmTextBase& out) const {
  getFolder(out);
  out.append(name_);
}

void FPath::setFullPath(const char* text, int16_t kind) {
  kind_ = kind;
  folder_.assign(text);
  if (isRootText(folder_.text())) {
    kind_ = kFolder;
    return;
  }
  if (folder_.isEmpty()) return;
  int n = folder_.length();
  if (folder_.text()[n - 1] == '\\') folder_.resize(--n);
  int position = n - 1;
  while (position >= 0 && folder_.text()[position] != '\\') --position;
  if (position < 0) return;
  const char* rest = folder_.text() + position + 1;
  while (*rest == '\\') ++rest;
  // rest points into folder_, so the name must be taken before the folder is shortened. "\a\b\"
  // ends as the folder "\a\" and the name "b".
  name_.assign(rest);
  folder_.resize(position + 1);
}

bool FPath::isRootText(const char* text) const { return text && std::strcmp(text, "\\") == 0; }

const FFileType& FPath::getFileType() {
  if (isFolder()) {
    if (fileType_.getDescription().isEmpty()) fileType_.setDescription(translateText("Directory"));
  } else if (!fileType_.isValid()) {
    // The type is looked up on first demand; FPath's own detectFileType does nothing, so detection
    // depends on an override.
    detectFileType(true);
  }
  return fileType_;
}

// ---- Standard folders ----------------------------------------------------------------------

FStandardFolders* FStandardFolders::instance() { return installedFolders(); }
void FStandardFolders::install(FStandardFolders* folders) { installedFolders() = folders; }
