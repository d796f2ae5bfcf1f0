// PNG decoding from memory into a 32-bit bottom-up DIB section with premultiplied alpha.
#pragma once

#include <windows.h>

#include <cstddef>

// Answers the section and its size, or null when the data cannot be decoded.
HBITMAP kgDecodePng(const unsigned char* data, size_t length, int* width, int* height);
// The libpng version the toolkit was built against.
const char* kgPngVersion();
