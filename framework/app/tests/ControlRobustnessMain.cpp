// Seeded robustness run of the controls of the switches, menus, scroll bars and knobs:
//   fw_app_control_robustness [iterations [seed]]
//   fw_app_control_robustness --replay <file>   (the file's bytes seed one round)
#include "framework/controls/tests/RobustnessRun.h"

int main(int argc, char** argv) { return robustness_support::runRobustnessCases(argc, argv, 200, 60u); }
