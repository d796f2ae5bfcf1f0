// Points the real library at the generated default content: a fresh settings key whose
// "InstallDir" is the content folder of the build.
#pragma once

#include "engine/Platform.h"
#include "plugin/RegistrySettings.h"
#include "plugin/tests/DllTestSupport.h"

namespace dxi_test {

inline bool useDefaultContent() {
  platform::deleteRegistryKey(kRhyvexSettingsKey);
  return RegistrySettings(kRhyvexSettingsKey, false).writeString("InstallDir", windowsPath(RX_CONTENT_DIR));
}

}  // namespace dxi_test
