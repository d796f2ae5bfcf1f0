// Timing of a component view's repaint inside a host view: the component draws 1,000 rectangles
// through the drawing interface into an offscreen. Defined in HostViewTiming.cpp; a timing
// program links that file and calls the function from its main.
#pragma once

// Prints the mean milliseconds per repaint (target under 5 ms under Wine). Returns 0, or 1 when
// the host view could not be set up (the reason is printed to stderr).
int printHostViewRepaintTiming();
