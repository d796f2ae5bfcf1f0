// Timing figures of the ReWire block path, for the bridge's timing program.
#pragma once

namespace rewire_block_timing {

// A do-nothing plug-in with 16 outputs played by the ReWire panel into 8 channels of the
// in-process test mixer (the stand-in library beside the program): the block path alone and
// through the mixer's signals, 64 to 2048 frames, 0 and 1024 events; then 1,000 notes, each
// expected in its own block at its frame. Prints the figures; 0 when every block delivered
// what it should.
int run();

}  // namespace rewire_block_timing
