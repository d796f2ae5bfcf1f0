// The controls' robustness program: every registered case from one seed, or a replayed file.
//   fw_app_control_robustness [iterations [seed]]
//   fw_app_control_robustness --replay <file>
#include "framework/controls/tests/RobustnessRun.h"

int main(int argc, char** argv) { return robustness_support::runRobustnessCases(argc, argv, 60, 60u); }
