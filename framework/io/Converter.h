// UObjectFilter: converts objects of one class into another. UFileFilter: reads or writes
// objects of one class from or to streams of one file type. UTextFilter: CmString <-> text
// files. UConverter: the process-wide registry of both kinds of filter.
#pragma once

#include "framework/base/Lists.h"
#include "framework/base/Object.h"
#include "framework/base/Text.h"
#include "framework/io/FileType.h"

class FStream;

class UObjectFilter : public CmObject {
  CM_CLASS(UObjectFilter, CmObject)
 public:
  UObjectFilter() = default;
  UObjectFilter(const char* sourceClass, const char* targetClass)
      : sourceClass_(sourceClass), targetClass_(targetClass) {}
  UObjectFilter(const UObjectFilter& other)
      : CmObject(), sourceClass_(other.sourceClass_), targetClass_(other.targetClass_) {}
  CmObject* clone() const override { return new UObjectFilter(*this); }

  virtual const char* getSourceClass() const { return sourceClass_.text(); }
  virtual const char* getTargetClass() const { return targetClass_.text(); }
  virtual bool canConvert(CmObject* /*object*/) { return false; }
  // Whether the filter can convert the object: what canConvert answers.
  bool accepts(CmObject* object) { return canConvert(object); }
  // A new object of the target class (the caller owns it), or null.
  virtual CmObject* convert(CmObject* /*object*/) { return nullptr; }

 private:
  CmText sourceClass_;
  CmText targetClass_;
};

class UFileFilter : public CmObject {
  CM_CLASS(UFileFilter, CmObject)
 public:
  UFileFilter() = default;
  UFileFilter(const FFileType& type, const char* className)
      : fileType_(type), className_(className) {}
  UFileFilter(const UFileFilter& other)
      : CmObject(), stream_(other.stream_), fileType_(other.fileType_),
        className_(other.className_) {}
  CmObject* clone() const override { return new UFileFilter(*this); }

  virtual bool read(CmObject* /*object*/) { return false; }
  virtual bool canRead() const { return false; }
  virtual bool write(CmObject* /*object*/) { return false; }
  virtual bool canWrite() const { return false; }
  // The object's class is exactly the filter's.
  virtual bool handles(const CmObject* object) const;
  virtual const FFileType& getFileType() const { return fileType_; }
  virtual const char* getHandledClass() const { return className_.text(); }
  virtual void setStream(FStream* stream) { stream_ = stream; }

 protected:
  FStream* stream_ = nullptr;  // borrowed
  FFileType fileType_;
  CmText className_;
};

class UTextFilter : public UFileFilter {
  CM_CLASS(UTextFilter, UFileFilter)
 public:
  UTextFilter();
  UTextFilter(const UTextFilter& other) : UFileFilter(other) {}
  CmObject* clone() const override { return new UTextFilter(*this); }

  // "Text File": Mac "TEXT", extension "txt", "text/plain".
  static const FFileType& textFileType();

  // Appends the stream's bytes to a CmString's text.
  bool read(CmObject* object) override;
  bool canRead() const override { return true; }
  bool write(CmObject* object) override;
  bool canWrite() const override { return true; }
};

class UConverter : public CmObject {
  CM_CLASS(UConverter, CmObject)
 public:
  UConverter();
  UConverter(const UConverter& other);
  CmObject* clone() const override { return new UConverter(*this); }

  // The registry, with a UTextFilter registered.
  static UConverter& instance();

  // The registry keeps the filter (the caller's reference passes).
  void addObjectFilter(UObjectFilter* filter);
  void addFileFilter(UFileFilter* filter);

  // Null arguments are not tested; with neither, nothing is found.
  UFileFilter* findFileFilter(const char* className, const FFileType* type) const;
  UFileFilter* findFileFilterFor(const CmObject* object, const FFileType* type) const;
  UObjectFilter* findObjectFilter(CmObject* object, const char* targetClass) const;
  bool canConvert(CmObject* object, const char* targetClass) const {
    return findObjectFilter(object, targetClass) != nullptr;
  }
  // The first non-null conversion; the caller owns it.
  CmObject* convert(CmObject* object, const char* targetClass) const;
  bool canWrite(const CmObject* object, const FFileType& type) const;
  // Through the filter for the stream's file type.
  bool writeObject(CmObject* object, FStream& stream) const;
  // A new object of className read by the filter for the stream's file type, or null.
  CmObject* readObject(FStream& stream, const char* className) const;

 private:
  bool filterMatches(UObjectFilter* filter, CmObject* object, const char* targetClass) const;

  CmLinkedList objectFilters_;
  CmLinkedList fileFilters_;
};
