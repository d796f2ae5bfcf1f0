// FPath: a path value (folder text, name, kind, file type, flags) with the text rules that need
// no file system. FNPath: the native Windows path (drive and UNC roots, backslashes, the
// 260-character limit), numbered unique names, relative paths and the standard folders.
// FStandardFolders: where FNPath::setLocation finds the program's folders.
#pragma once

#include <cstdint>

#include "framework/base/Object.h"
#include "framework/base/Text.h"
#include "framework/io/FileType.h"
#include "framework/io/PathInterface.h"

// Whether text ends in c (a character of the system language, not the second byte of one), and
// an upper-cased copy for comparisons that ignore case: the text rules every path shares.
bool pathTextEndsWith(const char* text, char c);
CmText upperPathText(const char* text);
// An entry name that names nothing but itself: not empty, not "." or "..", without "\", "/",
// ":" or control characters.
bool isSafeEntryName(const char* name);

class FPath : public CmObject {
  CM_CLASS(FPath, CmObject)
 public:
  enum Kind : int16_t { kFile = 0, kFolder = 1, kLink = 2, kKind3 = 3 };
  static constexpr int kMaxPath = 260;  // full paths this long or longer name no file

  FPath() = default;
  FPath(const char* name, const char* folder, int16_t kind);
  FPath(const char* fullPath, int16_t kind);
  FPath(const char* name, const FPath& parent, int16_t kind);
  FPath(const FPath& other);
  FPath& operator=(const FPath& other);
  CmObject* clone() const override { return new FPath(*this); }

  // The path interface ids give the embedded FPathInterface (one reference); others CmObject's.
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  // The embedded interface; it shares the path's reference count (none added).
  FPathInterface* getAccessor() { return &accessor_; }

  bool isEqual(const CmObject* other) const override;
  int hashCode(int buckets) const override;
  bool readBinary(FObjectArchive&) override { return false; }
  bool writeBinary(FObjectArchive&) override { return false; }

  virtual void setName(const char* text) { name_.assign(text); }
  virtual const char* getName() const { return name_.text(); }
  virtual bool getExtension(CmTextBase& out) const;
  virtual void getBaseName(CmTextBase& out, bool useType) const;
  virtual bool makeUnique() { return false; }
  virtual void setFileType(const FFileType& type) { fileType_.assign(type); }
  virtual void applyFileTypeExtension(bool /*replace*/) {}
  bool isFile() const { return kind_ == kFile; }
  bool isFolder() const { return kind_ == kFolder; }
  bool isLink() const { return kind_ == kLink; }
  bool isKind3() const { return kind_ == kKind3; }
  bool isVisible() const { return (flags_ & 1) == 0; }
  virtual void descend(const char* name, int16_t kind);
  virtual bool ascend();
  virtual bool isRoot() const;
  virtual bool isAbsolute() const;
  virtual bool isInside(const FPath& folder) const;
  virtual bool getFolder(CmTextBase& out) const;
  const char* folderText() const { return folder_.text(); }
  virtual void setFolder(const char* text);
  virtual void getFullPath(CmTextBase& out) const;
  virtual void setFullPath(const char* text, int16_t kind);
  virtual bool isCaseSensitive() const { return true; }
  virtual bool isRootText(const char* text) const;

  int16_t getKind() const { return kind_; }
  void setKind(int16_t kind) { kind_ = kind; }
  uint16_t getFlags() const { return flags_; }
  void setFlags(uint16_t flags) { flags_ = flags; }
  // The embedded type; a folder gets the description "Directory" when it has none, and an
  // untyped path of another kind detects its type.
  const FFileType& getFileType();
  virtual void detectFileType(bool /*sniff*/) {}
  const FFileType& fileType() const { return fileType_; }
  // Index of the extension's first character, or -1 (see the .cpp).
  int extensionPosition(bool useType) const;

 protected:
  FPathAccessor accessor_{this};
  CmText name_;
  FFileType fileType_;
  uint16_t flags_ = 0;
  int16_t kind_ = kFile;
  CmText folder_;
};

// The program's standard folders, installed by the window-system controller (tests install
// their own). location: 1 user settings, 2 temporary files, 3 program, 4 system.
class FStandardFolders {
 public:
  virtual bool getFolder(int location, CmTextBase& out) = 0;

  static FStandardFolders* instance();
  static void install(FStandardFolders* folders);  // null uninstalls

 protected:
  ~FStandardFolders() = default;
};

class FNPath : public FPath {
  CM_CLASS(FNPath, FPath)
 public:
  FNPath() = default;
  explicit FNPath(int16_t kind) { kind_ = kind; }
  FNPath(const char* name, const FPath& other, int16_t kind);
  FNPath(const char* fullPath, int16_t kind);
  FNPath(const char* name, int location, int16_t kind, const char* subfolder, bool create);
  FNPath(const FNPath& other);
  // Name, kind, file type and folder; flags and size stay.
  FNPath& operator=(const FNPath& other);
  void assign(const FPath& other);
  CmObject* clone() const override { return new FNPath(*this); }

  bool isEqual(const CmObject* other) const override;
  int compare(const CmObject* other) const override;
  bool readBinary(FObjectArchive& archive) override;
  bool writeBinary(FObjectArchive& archive) override;
  bool storeState(FAttributeStore& attributes) override;
  bool restoreState(FAttributeStore& attributes) override;

  bool makeUnique() override;
  void applyFileTypeExtension(bool replace) override;
  bool isAbsolute() const override;
  bool isCaseSensitive() const override { return false; }
  bool isRootText(const char* text) const override;
  void setFullPath(const char* text, int16_t kind) override;

  int32_t getCachedSize() const { return size_ == -1 ? 0 : size_; }
  void setCachedSize(int32_t size) { size_ = size; }
  // folder + name into a buffer of at least kMaxPath bytes; "" when it would be too long.
  void getFullPathBuffer(char* buffer) const;
  // Parses a full path text; texts of kMaxWork characters or more are refused (false).
  static constexpr int kMaxWork = 1023;
  bool setPath(const char* text);

  bool setLocation(int location, const char* subfolder, bool create);
  // The "Default Paths" group of the defaults store: the full path under key / name, folder
  // and file type back from it (kind and flags stay). restoreDefault is false without a text.
  static constexpr const char* kDefaultPathsGroup = "Default Paths";
  void storeDefault(const char* key) const;
  bool restoreDefault(const char* key);
  // By extension through the file-type list; with sniff, by the file's first bytes too.
  void detectFileType(bool sniff) override;

  // Relative paths.
  bool makeRelative(const FNPath& base, const FNPath& target);
  bool relativeTo(const FNPath& base);
  int countParentSteps() const;
  // A new path (the caller releases it), or null when this path is absolute.
  FNPath* resolveRelative(const FNPath& base) const;
  bool resolveAgainst(const FNPath& base);

 private:
  bool scanForNumber(const CmText& base, int& number) const;

  int32_t size_ = -1;
};

// The native rules, shared by FNPath and the file system.
bool isNativeRootText(const char* text);
bool isNativeAbsoluteFolder(const char* folder);
