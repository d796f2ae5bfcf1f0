// The seeded robustness run of the app library's controls; each case file registers its cases.
//   fw_app_control_robustness [iterations [seed]]
//   fw_app_control_robustness --replay <file>   (the file's bytes seed one round)
#include "framework/controls/tests/RobustnessRun.h"

int main(int argc, char** argv) { return robustness_support::runRobustnessCases(argc, argv, 100, 6001u); }
