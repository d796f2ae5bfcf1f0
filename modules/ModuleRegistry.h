// Registration of every module family with the engine's module factory.
#pragma once

class DspModuleFactory;

// Registers all module creators; call once before effect files are read. Idempotent.
void registerAllModules();

// One per family, each in the family's own source file.
void registerIoModules(DspModuleFactory& factory);
void registerRoutingModules(DspModuleFactory& factory);
void registerControlModules(DspModuleFactory& factory);
void registerDynamicsModules(DspModuleFactory& factory);
void registerUtilityModules(DspModuleFactory& factory);
