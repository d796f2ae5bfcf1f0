// Random insert/remove sequences on CmBTree checked against std::multiset.
#pragma once

#include <cstdint>
#include <string>

// Runs `rounds` sequences from `seed`; false with a description at the first mismatch.
bool runBTreeProperty(uint32_t seed, int rounds, std::string* failure);
