#include "app/LauncherMain.h"

// The launcher with the start after 300 ms; the end stays at 8 s, far enough
// behind that a loaded machine never lets it overtake the start.
int main(int argc, char** argv) {
    SSplashIntervals quick;
    quick.LoadMs = 300;
    return RunLauncher(argc, argv, quick);
}
