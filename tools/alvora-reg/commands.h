// SPDX-License-Identifier: GPL-3.0-or-later
// alvora-reg: query, add, delete, export and import on the per-user registry, with the
// conventions of the common reg command.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace alvora::reg {

// args without the program name ("query", "HKCU\Software", "/v", "Name"). Answers the exit code:
// 0 on success, 1 with a message on err for a bad command, key, type or data or a failed call.
int RunCommand(const std::vector<std::string>& args, FILE* out, FILE* err);

}  // namespace alvora::reg
