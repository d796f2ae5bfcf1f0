// registerSamplerModules: enters the sampler modules into the module factory.
#pragma once

void registerSamplerModules();
