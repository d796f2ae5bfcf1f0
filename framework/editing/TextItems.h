// Items as plain text for the system (drags and the clipboard), and plain text from it.
#pragma once

#include <cstddef>
#include <string>

class CmObject;
class CmString;

// True when the item writes as a text document (the text file type).
bool canWriteItemText(CmObject* item);
// The item's text document, without a terminating zero; false when it writes none.
bool writeItemText(CmObject* item, std::string& text);
// A new CmString (one reference for the caller) of the text in a block of size bytes, which
// ends at its first zero or at the block's end.
CmString* readItemText(const void* block, size_t size);
