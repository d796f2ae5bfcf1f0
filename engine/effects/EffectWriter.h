// writeEffectText: a compound module and the compounds nested in it as a version-9 effect
// text that EffectReaderV9 reads back into the same graph.
#pragma once

#include <string>

class CompoundModule;

// The text starts with "V|9" and the compound's section, named `section`; every nested
// compound follows in a section of its module name, each name once (compounds under one
// name must write the same section). Numbers are written
// in their shortest form that reads back as the same float, so writing what was read
// gives the same text again. Presets list only the entries that differ from the
// compound's current values (a read preset starts from those).
// False, with the reason in error, for a compound with a front panel (its block is not
// written) or two compounds under one section name whose sections differ.
bool writeEffectText(CompoundModule& compound, const std::string& section, std::string& text,
                     std::string& error);
