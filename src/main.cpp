// SPDX-License-Identifier: MIT
#include "platform/console.h"
#include "run.h"

int main() {
  tunetab::InstallSignalHandlers();
  const auto console = tunetab::OpenConsole();
  return tunetab::Run(*console);
}
