// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/base/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>

#include <cerrno>

// Builds the argument vector, the file actions and the signal attributes, makes the one
// posix_spawn call that starts the child, then frees both settings objects and hands the call's
// error number back.
extern char** environ;

namespace alvora {

int SpawnDetachedProcess(const std::vector<std::string>& argv, bool search_path, pid_t* child) {
  if (argv.empty() || argv[0].empty()) return EINVAL;
  std::vector<char*> words;
  words.reserve(argv.size() + 1);
  for (const std::string& word : argv) words.push_back(const_cast<char*>(word.c_str()));
  // The new program finds the end of its arguments by this null.
  words.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  // Descriptors 1 and 2 stay shared with the caller.
  posix_spawn_file_actions_addclosefrom_np(&files, 3);
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  // The mask, the default signals and the new session take effect only through these flags.
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
  *child = -1;
  const int failed = search_path
                         ? posix_spawnp(child, words[0], &files, &attributes, words.data(), environ)
                         : posix_spawn(child, words[0], &files, &attributes, words.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  // posix_spawn returns the error number itself, so errno is not consulted.
  return failed;
}

}  // namespace alvora
