// The system's folder browser, behind a hook that tests answer.
#pragma once

#include <string>

// Shows the folder browser (no owner, no root, no new-folder button) with the title;
// the initial text is not used. True and the folder's file-system path when the user
// picks one; false, path unchanged, on cancel.
bool chooseFolder(const char* title, const char* initial, std::string& path);

using FolderChooserHook = bool (*)(const char* title, const char* initial, std::string& path);
// When set, the hook answers instead of the dialog. Returns the previous hook.
FolderChooserHook setFolderChooserHook(FolderChooserHook hook);
