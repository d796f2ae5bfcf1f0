// Native builds have no file stream, so no stream has sectors.
#include "framework/io/FileStream.h"

int32_t bytesPerSectorOf(FStream&) { return 0; }
