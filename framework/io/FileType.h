// FFileType: what a file holds and how it is named (description, Mac type code, DOS and Unix
// extensions, MIME type and an alternative name), with the similarity test paths and dialogs use.
// The global file type list (lookup by extension) and the content detector list (lookup by a
// file's first bytes).
#pragma once

#include <cstdint>

#include "framework/base/Object.h"
#include "framework/base/Text.h"

class FStream;

class FFileType : public CmObject {
  CM_CLASS(FFileType, CmObject)
 public:
  FFileType() = default;
  // Any text may be null. macCode: four characters, the first in the most significant byte (a
  // shorter code is padded with blanks). The four type texts are lower-cased.
  FFileType(const char* description, const char* macCode, const char* dosType,
            const char* unixType, const char* mimeType = nullptr,
            const char* alternativeName = nullptr);
  explicit FFileType(int32_t macType) : macType_(macType) {}
  FFileType(const FFileType& other);
  FFileType& operator=(const FFileType& other);
  CmObject* clone() const override { return new FFileType(*this); }

  int32_t getMacType() const { return macType_; }
  const CmText& getDosType() const { return dosType_; }
  const CmText& getUnixType() const { return unixType_; }
  const CmText& getMimeType() const { return mimeType_; }
  const CmText& getAlternativeName() const { return alternativeName_; }
  const CmText& getDescription() const { return description_; }

  void setMacType(int32_t type) { macType_ = type; }
  void setDosType(const char* type);
  void setUnixType(const char* type);
  void setMimeTypes(const char* mimeType, const char* alternativeName);
  void setDescription(const char* text) { description_.assign(text); }
  void assign(const FFileType& other);
  void clear();

  // A DOS, Unix or MIME text, or a Mac type.
  bool isValid() const;
  // One non-empty pair equal under the default case mode: DOS, Unix, MIME, alternative, or MIME
  // against the other's alternative name either way round.
  bool isSimilar(const FFileType& other) const;
  // Another file type that is similar.
  bool isEqual(const CmObject* other) const override;

  // int32 Mac type, then DOS, Unix and description as stream strings; MIME and alternative name
  // are not stored (reading leaves them).
  bool readBinary(FObjectArchive& archive) override;
  bool writeBinary(FObjectArchive& archive) override;
  // "MacType", "DosType", "UnixType", "Name" (the description), each only when set; reading
  // keeps a field whose key is missing and takes texts as stored.
  bool storeState(FAttributeStore& attributes) override;
  bool restoreState(FAttributeStore& attributes) override;

 private:
  int32_t macType_ = 0;
  CmText dosType_;
  CmText unixType_;
  CmText mimeType_;
  CmText alternativeName_;
  CmText description_;
};

// The first bytes of a file in, the type it recognises (or null) out.
using FFileTypeDetector = const FFileType* (*)(const uint8_t* bytes, int32_t count);

// The registered type must live to the end of the run (the list keeps only the pointer).
// False when the list cannot grow.
bool registerFileType(const FFileType* type);
bool registerFileTypeDetector(FFileTypeDetector detector);
int32_t getFileTypeCount();
const FFileType* getFileTypeAt(int32_t index);
// The earliest registered type similar to a probe whose DOS, Unix and MIME texts are the
// extension (lower-cased); null when none.
const FFileType* findFileTypeByExtension(const char* extension);
// Reads up to 1024 bytes from the stream's position (one read) and asks the detectors in
// registration order; null when nothing was read or nobody knows the bytes. The position is
// not restored.
const FFileType* detectFileTypeByContent(FStream& stream);
