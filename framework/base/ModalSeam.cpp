#include "framework/base/ModalSeam.h"

#include <windows.h>

#include <atomic>

#include "framework/base/Text.h"

namespace {
class FallbackSeam : public FModalSeam {};
FallbackSeam gFallback;
std::atomic<FModalSeam*> gSeam{nullptr};
std::atomic<FTranslator> gTranslator{nullptr};
}  // namespace

int FModalSeam::alert(const char* text, const char* caption, uint32_t style) {
  return MessageBoxA(nullptr, text, caption, style);
}
int FModalSeam::runModal(CmObject*) { return kCancel; }
bool FModalSeam::progress(const char*, double) { return true; }
bool FModalSeam::showHelp(const char*) { return false; }
bool FModalSeam::chooseFile(bool, const char*, CmTextBase&) { return false; }
bool FModalSeam::chooseFolder(bool, const char*, CmTextBase&) { return false; }

bool FModalSeam::selectFiles(FFileSelectorRequest& request) {
  CmText path(request.initialPath);
  bool folder = request.kind == FFileSelectorRequest::kExistingFolder ||
                request.kind == FFileSelectorRequest::kFolder;
  bool confirmed =
      folder ? chooseFolder(request.kind == FFileSelectorRequest::kExistingFolder, request.title,
                            path)
             : chooseFile(request.kind == FFileSelectorRequest::kSave, request.filter, path);
  if (!confirmed || path.isEmpty()) return false;
  request.chosen.emplace_back(path.text());
  return true;
}

int FModalSeam::trackPopupMenu(void* menu, int x, int y, uint32_t flags, void* owner) {
  return int(TrackPopupMenu(static_cast<HMENU>(menu), flags | TPM_RETURNCMD, x, y, 0,
                            static_cast<HWND>(owner), nullptr));
}

FModalSeam& FModalSeam::instance() {
  FModalSeam* seam = gSeam.load();
  return seam ? *seam : gFallback;
}
void FModalSeam::install(FModalSeam* seam) { gSeam.store(seam); }

const char* translateText(const char* text) {
  FTranslator translator = gTranslator.load();
  const char* translated = translator ? translator(text) : nullptr;
  return translated ? translated : text;
}
void setTranslator(FTranslator translator) { gTranslator.store(translator); }
