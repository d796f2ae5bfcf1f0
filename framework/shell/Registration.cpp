#include "framework/shell/Registration.h"

#include "framework/lists/Registration.h"

void registerFrameworkShell() {
  registerFrameworkLists();
}
