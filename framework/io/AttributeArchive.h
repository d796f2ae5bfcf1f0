// FAttributeArchive: attribute sets and object documents as XML (writer and reader), with
// objects shared or nested too deep written once after the content and referred to by ID.
#pragma once

#include <cstdint>
#include <string>

#include "framework/io/AttributeValue.h"

class CmObject;
class FAttributes;
class FStream;

class FAttributeArchive {
 public:
  // Deeper objects are written after the content.
  static constexpr int kMaxInlineDepth = 8;

  FAttributeArchive(FStream* stream, bool writing);
  FAttributeArchive(const FAttributeArchive&) = delete;
  FAttributeArchive& operator=(const FAttributeArchive&) = delete;
  virtual ~FAttributeArchive();

  // Bare pointers: the objects must outlive the write.
  void addRootObject(const char* name, CmObject* object);
  void addRootState(const char* name, CmObject* object);

  // False when an object refuses to store itself or a write to the stream fails.
  bool writeDocument(const char* rootName, FAttributes& set);
  bool writeObjectDocument(const char* rootName);

  // True when the document parsed; values read before an error stay in the set.
  bool readRoot(const char* rootName, FAttributes& set);
  bool readObjectDocument(const char* rootName);
  // One reference added for the caller; null when missing, unresolved or of another class.
  CmObject* getRootObject(const char* name, const char* className);
  bool restoreRootState(const char* name, CmObject* object);
  // The parser's error and line after a failed read (0 / 0 when none); the error is
  // FObjectArchive::kSelfReference when an object would hold itself through what it holds.
  int32_t getReadError() const { return readError_; }
  int32_t getReadLine() const { return readLine_; }
  // Whether the last read met the root element of the name it was asked for.
  bool foundRoot() const { return rootFound_; }

  static bool loadAttributesFromStream(FStream* stream, const char* rootName, CmObject* object);

  FAttributeTable& getRootObjects() { return rootObjects_; }
  FAttributeTable& getRootStates() { return rootStates_; }

 private:
  struct WriteState;
  bool writeAttributes(FAttributes& set, WriteState& state, int depth);
  bool writeObject(CmObject* object, WriteState& state, int depth, const char* name);
  bool writePending(WriteState& state);
  bool writeLine(const std::string& text, int depth);
  bool read(const char* rootName, FAttributes* target, bool objectDocument);

  FAttributeTable rootObjects_;
  FAttributeTable rootStates_;
  FStream* stream_;  // not owned
  bool writing_;
  bool writeFailed_ = false;
  int32_t readError_ = 0;
  int32_t readLine_ = 0;
  bool rootFound_ = false;
};
