#pragma once
// The launcher's whole run: the running mark, the translation, the
// application object and the splash window with the given intervals, to the
// window's end. The program passes the design's intervals; the tests build
// the same run with short ones.
#include "splash/SplashForm.h"

int RunLauncher(int argc, char** argv, SSplashIntervals intervals);
