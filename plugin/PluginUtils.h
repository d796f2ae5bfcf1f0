// Process-wide helpers of the plug-in library: message box, file tests, content
// lookups, path normalisation and number/text conversions.
#pragma once

#include "engine/content/ContentFolder.h"

#include <string>

// A modal message box without owner and with an OK button (platform::messageBox,
// whose hook answers in tests).
void showMessageBox(const char* caption, const char* message);

// True when a file or a folder of that name exists.
bool fileExists(const std::string& path);
// Creates one folder with default security.
bool createDirectory(const std::string& path);
// The user's desktop folder, not created; buffer holds MAX_PATH (260) bytes.
bool getSpecialFolderPath(char* buffer);

// True when the content archives hold an entry of that path. The content store
// installs the lookup; without one nothing is found.
bool contentEntryExists(const std::string& path);
using ContentLookup = bool (*)(const std::string& path);
ContentLookup setContentLookup(ContentLookup lookup);

// normalizeContentPath: engine/content/ContentFolder.h.

std::string intToString(int value);
// Read a number from the start of the text as a text stream does; 0 when none.
int textToInt(const std::string& text);
float textToFloat(const std::string& text);
// Non-negative values round to nearest (halves up); negative values are truncated.
void roundToInt(double value, int& out);
void truncateFloatToInt(float value, int& out);
