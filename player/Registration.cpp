/*
 * Registers the class records of the framework libraries, base first, then those of the player,
 * its setup dialog and the application. sondrelMain calls it before it creates the application.
 */
#include "player/Registration.h"

#include "framework/app/Registration.h"
#include "framework/base/MetaClass.h"
#include "framework/base/Registration.h"
#include "framework/controls/Registration.h"
#include "framework/devices/Registration.h"
#include "framework/editing/Registration.h"
#include "framework/io/Registration.h"
#include "framework/lists/Registration.h"
#include "framework/shell/Registration.h"
#include "framework/skin/Registration.h"
#include "framework/views/Registration.h"
#include "player/KzoPlugEditorWind.h"
#include "player/SondrelApp.h"
#include "player/SondrelSetup.h"

void registerPlayer() {
  registerFrameworkBase();
  registerFrameworkIo();
  registerFrameworkViews();
  registerFrameworkSkin();
  registerFrameworkControls();
  registerFrameworkLists();
  registerFrameworkApp();
  registerFrameworkEditing();
  registerFrameworkShell();
  registerFrameworkDevices();
  registerPlayerClasses();
  registerSondrelSetup();
  // The application's record is handed to the registry here directly; the other records come from
  // their libraries' own functions.
  CmClassRegistry::registerClasses({&SondrelApplication::kMetaClass});
}
