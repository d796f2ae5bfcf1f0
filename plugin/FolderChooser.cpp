/*
 * Picks a folder: an installed hook answers alone, otherwise the shell dialog's item list is
 * turned into a path, copied out only on success.
 */
#include "plugin/FolderChooser.h"

#include "plugin/ModalSection.h"

#include <windows.h>
#include <shlobj.h>

#include <atomic>

namespace {
std::atomic<FolderChooserHook> chooserHook{nullptr};
}

FolderChooserHook setFolderChooserHook(FolderChooserHook hook) { return chooserHook.exchange(hook); }

bool chooseFolder(const char* title, const char* initial, std::string& path) {
  const ModalSection modal;
  // Loaded once, so the hook tested is the one called even if another thread swaps it.
  if (FolderChooserHook hook = chooserHook.load()) return hook(title ? title : "", initial ? initial : "", path);

  char display[MAX_PATH] = {};
  BROWSEINFOA info{};
  info.hwndOwner = nullptr;
  info.pidlRoot = nullptr;
  info.pszDisplayName = display;
  info.lpszTitle = title;
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NONEWFOLDERBUTTON;
  LPITEMIDLIST item = SHBrowseForFolderA(&info);
  if (!item) return false;
  char chosen[MAX_PATH] = {};
  BOOL hasPath = SHGetPathFromIDListA(item, chosen);
  // The caller owns the returned list; freed before the check, it is released on failure too.
  CoTaskMemFree(item);
  if (!hasPath) return false;
  path = chosen;
  return true;
}
