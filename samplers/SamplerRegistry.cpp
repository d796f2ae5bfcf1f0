#include "samplers/SamplerRegistry.h"

void registerSamplerModules() {}
