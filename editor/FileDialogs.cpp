/*
 * Builds the zero-separated filter strings that the Windows common dialogs expect, runs the open
 * or save dialog, and passes targets to the shell. chooseOpenFile and chooseSaveFile both end in
 * runDialog, which writes the caller's path only after a choice was made. The two hooks are
 * process-wide state, read at each call, and a null hook means the real Windows function is used.
 */
#include "editor/FileDialogs.h"

#include "plugin/ModalSection.h"

#include <commdlg.h>
#include <shellapi.h>

#include <atomic>

namespace {
std::atomic<FileDialogHook> dialogHook{nullptr};
std::atomic<ShellOpenHook> shellHook{nullptr};

// The zero is pushed separately because += with text.c_str() semantics would never store it; each
// piece of the filter must carry its own terminator.
void appendText(std::string& filter, const std::string& text) {
  filter += text;
  filter.push_back('\0');
}

bool runDialog(const char* title, const char* initialDir, const std::string& filter, bool save, std::string& path) {
  char file[MAX_PATH] = {};
  OPENFILENAMEA record{};
  record.lStructSize = sizeof record;
  record.lpstrFilter = filter.c_str();
  record.nFilterIndex = 1;
  record.lpstrFile = file;
  record.nMaxFile = MAX_PATH;
  record.lpstrInitialDir = initialDir;
  record.lpstrTitle = title;
  // The host's working folder stays as it is.
  record.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR;
  BOOL chosen;
  // Lives until the function returns, so it spans a hook's answer as well as a real dialog.
  const ModalSection modal;
  // Loaded once into a local, so the pointer tested is the pointer called even if another thread
  // swaps the hook in between.
  if (FileDialogHook hook = dialogHook.load())
    chosen = hook(&record, save);
  else
    chosen = save ? GetSaveFileNameA(&record) : GetOpenFileNameA(&record);
  if (!chosen) return false;
  file[MAX_PATH - 1] = '\0';
  path = file;
  return true;
}
}  // namespace

// Returns the previous hook, so a caller can put it back afterwards.
FileDialogHook setFileDialogHook(FileDialogHook hook) { return dialogHook.exchange(hook); }
ShellOpenHook setShellOpenHook(ShellOpenHook hook) { return shellHook.exchange(hook); }

// For "wav" and "aif" the pieces are "(*.wav;*.aif)", "*.wav;*.aif", "(*.wav)", "*.wav",
// "(*.aif)", "*.aif". The last push_back adds the empty piece that ends the list.
std::string openFileFilter(const std::vector<std::string>& extensions) {
  std::string patterns;
  for (size_t i = 0; i < extensions.size(); ++i) patterns += (i ? ";*." : "*.") + extensions[i];
  if (extensions.empty()) patterns = "*.";
  std::string filter;
  appendText(filter, "(" + (extensions.empty() ? std::string() : patterns) + ")");
  appendText(filter, patterns);
  for (const std::string& ext : extensions) {
    appendText(filter, "(*." + ext + ")");
    appendText(filter, "*." + ext);
  }
  filter.push_back('\0');
  return filter;
}

std::string withExtension(const std::string& path, const std::string& extension) {
  const std::string dotted = "." + extension;
  return path.rfind(dotted) == std::string::npos ? path + dotted : path;
}

bool chooseOpenFile(const char* title, const char* initialDir, std::string& path,
                    const std::vector<std::string>& extensions) {
  return runDialog(title, initialDir, openFileFilter(extensions), false, path);
}

bool chooseSaveFile(const char* title, const char* initialDir, const std::string& extension, std::string& path) {
  std::string filter;
  appendText(filter, "(*." + extension + ")");
  appendText(filter, "*." + extension);
  filter.push_back('\0');
  std::string chosen;
  // The choice goes to a local first, so a cancel leaves the caller's path alone.
  if (!runDialog(title, initialDir, filter, true, chosen)) return false;
  path = withExtension(chosen, extension);
  return true;
}

bool openWithShell(const std::string& target) {
  if (ShellOpenHook hook = shellHook.load())
    hook(target.c_str());
  else
    ShellExecuteA(nullptr, "open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  return true;
}
