// The component forms of the XML parser and writer: FXmlParserInterface (made by
// FXmlParserComponent) with its FXmlParserClient, and FXmlWriterInterface (FXmlWriter itself).
#pragma once

#include <cstdint>

#include "framework/base/Object.h"
#include "framework/base/Uid.h"

class CmTextBase;
class FXmlParserInterface;

// Not reference-counted.
class FXmlParserClient {
 public:
  virtual bool FW_COMCALL startElement(FXmlParserInterface* parser, const char* name,
                                       int32_t count, const char* const* names,
                                       const char* const* values, bool isEmpty,
                                       void* userData) = 0;
  virtual bool FW_COMCALL endElement(FXmlParserInterface* parser, const char* name,
                                     void* userData) = 0;
  virtual void FW_COMCALL characters(FXmlParserInterface* parser, const char* data,
                                     int32_t length, void* userData) = 0;

 protected:
  ~FXmlParserClient() = default;
};

class FXmlParserInterface : public FUnknown {
 public:
  static const FUID kClassId;        // {1E918FA1-96E9-11D5-BECC-00A0C9A636BC}
  static const FUID kSecondClassId;  // {2537E8B9-F40C-4885-8FFD-8E5D5FE6C312}

  // 1 when a client is set already; E_INVALIDARG for a stream that is no FStream.
  virtual FResult FW_COMCALL init(FUnknown* stream, FXmlParserClient* client) = 0;
  virtual FResult FW_COMCALL parse(void* userData) = 0;
  // reason 1: error 2, else error 1.
  virtual FResult FW_COMCALL abort(int32_t reason) = 0;
  virtual FResult FW_COMCALL getCurrentElement(CmTextBase* name) = 0;
  virtual void FW_COMCALL setKeepBlanks(bool on) = 0;
  virtual void FW_COMCALL setStopAfterRoot() = 0;
  virtual FResult FW_COMCALL syncStreamPosition() = 0;

 protected:
  ~FXmlParserInterface() = default;
};

class FXmlWriterInterface : public FUnknown {
 public:
  static const FUID kClassId;  // {B17ED555-CA82-4F33-AF3A-E93C6B7260B7}

  // The slots keep the interface's order; the C++ names differ from the writer's own.
  virtual FResult FW_COMCALL setStreamObject(FUnknown* stream) = 0;
  virtual FResult FW_COMCALL startElementPairs(const char* name, int32_t count,
                                               const char* const* names,
                                               const char* const* values, bool isEmpty) = 0;
  virtual FResult FW_COMCALL endElementNamed(const char* name) = 0;
  // Each LF-separated line at the current depth; 1 for a length of 0.
  virtual FResult FW_COMCALL writeTextBlock(const char* text, int32_t length) = 0;

 protected:
  ~FXmlWriterInterface() = default;
};

// Host class entries for both components (queued for the application's start).
void registerXmlHostClasses();
// The pre-initializer "FXmlParser" that registers the "XML File" type.
void installXmlHooks();
