#include "app/LauncherMain.h"

// The program the operator starts: the splash window, which starts the
// control program beside it with these arguments and ends.
int main(int argc, char** argv) {
    return RunLauncher(argc, argv, SSplashIntervals());
}
