// The common open and save dialogs and the shell's "open" verb, behind hooks that
// tests answer (as chooseFolder of the plug-in shell).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The filter of the open dialog: the combined entry, then one per extension, each a
// zero-ended description and pattern, the whole ended by one more zero byte.
std::string openFileFilter(const std::vector<std::string>& extensions);
// The path with "." and the extension appended unless ".ext" occurs in it (case-sensitive).
std::string withExtension(const std::string& path, const std::string& extension);

// True and the chosen file's full path; false, path unchanged, on cancel or failure.
bool chooseOpenFile(const char* title, const char* initialDir, std::string& path,
                    const std::vector<std::string>& extensions);
bool chooseSaveFile(const char* title, const char* initialDir, const std::string& extension, std::string& path);
// Hands a document path or web address to the shell; always true.
bool openWithShell(const std::string& target);

// Stands in for GetOpenFileNameA/GetSaveFileNameA with the filled record; save tells which.
using FileDialogHook = BOOL (*)(OPENFILENAMEA* record, bool save);
FileDialogHook setFileDialogHook(FileDialogHook hook);
using ShellOpenHook = void (*)(const char* target);
ShellOpenHook setShellOpenHook(ShellOpenHook hook);
