/*
 * Fetches the factory singleton and passes it to each family's registration function in turn.
 */
#include "modules/ModuleRegistry.h"

#include "engine/graph/DspModuleFactory.h"

void registerAllModules() {
  DspModuleFactory& factory = DspModuleFactory::instance();
  registerIoModules(factory);
  registerRoutingModules(factory);
  registerControlModules(factory);
  registerDynamicsModules(factory);
  registerUtilityModules(factory);
}
