#include "framework/shell/Registration.h"

#include "framework/lists/Registration.h"
#include "framework/shell/InputDialogs.h"

void registerFrameworkShell() {
  registerFrameworkLists();
  installInputDialogs();
}
