// SPDX-License-Identifier: MIT
#include "command_line.h"

// Hands the arguments to RunCommandLine, whose result becomes the exit status.
int main(int argc, char** argv) { return tunetab::RunCommandLine(argc, argv); }
