/*
 * Turns items into plain text through the converter and a memory stream, and makes strings from
 * raw text blocks.
 */
#include "framework/editing/TextItems.h"

#include <cstring>

#include "framework/base/String.h"
#include "framework/io/Converter.h"
#include "framework/io/MemoryStream.h"

bool canWriteItemText(CmObject* item) {
  return item && UConverter::instance().canWrite(item, UTextFilter::textFileType());
}

bool writeItemText(CmObject* item, std::string& text) {
  if (!canWriteItemText(item)) return false;
  FMemoryStream stream;
  stream.setFileType(UTextFilter::textFileType());
  if (!UConverter::instance().writeObject(item, stream)) return false;
  if (stream.getSize() > 0)
    text.assign(reinterpret_cast<const char*>(stream.getBuffer()), size_t(stream.getSize()));
  else
    text.clear();
  return true;
}

CmString* readItemText(const void* block, size_t size) {
  const auto* text = static_cast<const char*>(block);
  // A null block counts as empty, so strnlen never sees it.
  if (!text) size = 0;
  // A five-byte block holding "ab", a zero and "cd" gives length 2.
  const size_t length = size ? strnlen(text, size) : 0;
  return new CmString(std::string(text ? text : "", length).c_str());
}
