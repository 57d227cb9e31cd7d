// SPDX-License-Identifier: GPL-3.0-or-later
// alvora-notifyd-check: the health check, run by `alvora-notifyd check` in its place (which tells
// it the service's capabilities), or by hand with no arguments for the service it is installed
// with.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/base/module.h"
#include "platform/notify/health_check.h"
#include "platform/notify/service_check.h"

// The service's folder as installed, from the check's (set by the build).
#ifndef ALVORA_BINDIR_FROM_CHECK
#define ALVORA_BINDIR_FROM_CHECK "../../bin"
#endif

namespace {

// The service this check is installed with: beside it (a build tree), else in the programs'
// folder. Folders named ".." are resolved, so that the lines name the paths a user knows.
std::string InstalledService() {
  const std::string self = alvora::ExecutablePosixPath();
  const size_t slash = self.rfind('/');
  if (slash == std::string::npos) return {};
  std::string beside = self.substr(0, slash + 1) + "alvora-notifyd";
  if (access(beside.c_str(), F_OK) == 0) return beside;
  std::string folder = self.substr(0, slash);
  std::string rest = ALVORA_BINDIR_FROM_CHECK;
  while (rest.rfind("../", 0) == 0 || rest == "..") {
    folder = folder.substr(0, folder.rfind('/'));
    rest.erase(0, rest.size() > 2 ? 3 : 2);
  }
  return folder + "/" + (rest.empty() ? "" : rest + "/") + "alvora-notifyd";
}

}  // namespace

int main(int argc, char** argv) {
  alvora::notifyd::ServiceFacts facts;
  if (argc == 1) {
    facts = alvora::notifyd::ThisProcessFacts(InstalledService());
  } else if (!alvora::notifyd::ReadServiceFacts(argc, argv, &facts)) {
    std::fprintf(stderr, "usage: alvora-notifyd check\n");
    return 2;
  }
  return alvora::notifyd::RunHealthCheck(stdout, facts);
}
