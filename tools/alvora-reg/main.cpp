// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>
#include <string>
#include <vector>

#include "tools/alvora-reg/commands.h"

// Hands the arguments after the program name to RunCommand and exits with its answer.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return alvora::reg::RunCommand(args, stdout, stderr);
}
