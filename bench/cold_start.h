// SPDX-License-Identifier: GPL-3.0-or-later
// The first call of a step in a new process, beside the warm figure of the same step: a role pays
// the cold cost (opening a file, preparing statements, binding symbols, first page faults) once per
// process, and a loop in one process hides it after its first iteration.
//
// The benchmark starts its own executable again with --cold=NAME and the environment of the
// moment; that process runs the named step first thing in main, before anything else touches the
// registry or the window layer, and writes the nanoseconds the step reported on stdout.
#pragma once

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

namespace bench {

// A step times itself (so that it can set up untimed first): its nanoseconds, negative on failure.
using ColdStep = long long (*)();
struct NamedColdStep {
  const char* name;
  ColdStep step;
};

inline long long NanosecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                              start)
      .count();
}

// Call first in main. When this process was started for a cold step, runs it, prints its result
// and returns true with the exit code in *code; otherwise returns false.
template <size_t N>
bool RunColdStepIfAsked(int argc, char** argv, const NamedColdStep (&steps)[N], int* code) {
  const char kFlag[] = "--cold=";
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], kFlag, sizeof kFlag - 1) != 0) continue;
    const char* name = argv[i] + sizeof kFlag - 1;
    for (const NamedColdStep& s : steps) {
      if (std::strcmp(s.name, name) != 0) continue;
      const long long ns = s.step();
      std::printf("%lld\n", ns);
      *code = ns < 0 ? 1 : 0;
      return true;
    }
    std::fprintf(stderr, "no cold step %s\n", name);
    *code = 2;
    return true;
  }
  return false;
}

// Runs the named step in a new process of this executable; its seconds, or -1 when it failed.
inline double ColdStepSeconds(const char* name) {
  char self[4096] = {};
  if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return -1;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_adddup2(&files, out[1], 1);
  const std::string flag = std::string("--cold=") + name;
  char* argv[] = {self, const_cast<char*>(flag.c_str()), nullptr};
  pid_t child = -1;
  const int failed = posix_spawn(&child, self, &files, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&files);
  close(out[1]);
  std::string text;
  if (!failed) {
    char buffer[64];
    ssize_t got;
    while ((got = read(out[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
      if (got > 0) text.append(buffer, static_cast<size_t>(got));
  }
  close(out[0]);
  if (failed) return -1;
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::strtod(text.c_str(), nullptr) / 1e9;
}

// One iteration per repetition, each a new process: the median of the repetitions is the figure.
inline void TimeColdStep(benchmark::State& state, const char* name) {
  for (auto _ : state) {
    const double seconds = ColdStepSeconds(name);
    if (seconds < 0) {
      state.SkipWithError("the cold step failed");
      break;
    }
    state.SetIterationTime(seconds);
  }
}

}  // namespace bench
