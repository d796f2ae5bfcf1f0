/*
 * Wraps Windows file and folder calls, the modal message box and number conversions for the rest
 * of the plug-in. The content lookup is the one piece of shared state, an atomic pointer swapped
 * whole.
 */
#include "plugin/PluginUtils.h"

#include "engine/Platform.h"
#include "plugin/ModalSection.h"

#include <windows.h>
#include <shlobj.h>

#include <atomic>
#include <sstream>

namespace {
std::atomic<ContentLookup> contentLookup{nullptr};
}

void showMessageBox(const char* caption, const char* message) {
  // Lives until the box has closed, so the thread's locks stay let go while the user reads.
  const ModalSection modal;
  platform::messageBox(message, caption, MB_OK);
}

bool fileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool createDirectory(const std::string& path) { return CreateDirectoryA(path.c_str(), nullptr) != 0; }

bool getSpecialFolderPath(char* buffer) {
  return buffer && SHGetSpecialFolderPathA(nullptr, buffer, CSIDL_DESKTOP, FALSE) != 0;
}

ContentLookup setContentLookup(ContentLookup lookup) { return contentLookup.exchange(lookup); }

bool contentEntryExists(const std::string& path) {
  // Loaded once, so the null test and the call use the same pointer even if another thread swaps
  // it.
  ContentLookup lookup = contentLookup.load();
  return lookup && lookup(path);
}

std::string intToString(int value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

int textToInt(const std::string& text) {
  std::istringstream in(text);
  int value = 0;
  // Also taken when the number does not fit: "12abc" gives 12, "99999999999" gives 0, not the
  // largest int.
  if (!(in >> value)) return 0;
  return value;
}

float textToFloat(const std::string& text) {
  std::istringstream in(text);
  float value = 0.0f;
  if (!(in >> value)) return 0.0f;
  return value;
}

namespace {
// Out-of-range values clamp instead of overflowing the conversion.
double clampToInt(double value) {
  // Only NaN differs from itself.
  if (!(value == value)) return 0.0;
  if (value > 2147483647.0) return 2147483647.0;
  if (value < -2147483648.0) return -2147483648.0;
  return value;
}
}  // namespace

void roundToInt(double value, int& out) {
  value = clampToInt(value);
  int truncated = static_cast<int>(value);
  // 2.5 truncates to 2, and 2 + 0.5 <= 2.5 makes it 3; -1.7 stays -1.
  if (static_cast<double>(truncated) + 0.5 <= value) ++truncated;
  out = truncated;
}

void truncateFloatToInt(float value, int& out) { out = static_cast<int>(clampToInt(value)); }
