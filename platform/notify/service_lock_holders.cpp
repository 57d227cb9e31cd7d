// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/notify/service_lock_holders.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/base/paths.h"

namespace alvora::notifyd {
namespace {

std::string CommandName(pid_t pid, bool* stopped) {
  // "pid (comm) state ...": the name may hold blanks and parentheses, the state follows the last.
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  const size_t open = line.find('(');
  const size_t close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return {};
  if (close + 2 < line.size()) *stopped = line[close + 2] == 'T' || line[close + 2] == 't';
  return line.substr(open + 1, close - open - 1);
}

}  // namespace

std::vector<LockHolder> ExclusiveHolders(const std::string& path) {
  std::vector<LockHolder> holders;
  struct stat info = {};
  if (path.empty() || stat(path.c_str(), &info) != 0) return holders;
  std::ifstream in("/proc/locks");
  std::string line;
  // "1: FLOCK  ADVISORY  WRITE 1234 08:02:131 0 EOF"; a waiter's line has "->" after the number.
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string number, kind, advisory, mode, pid_text, file;
    fields >> number >> kind;
    if (kind == "->") continue;
    fields >> advisory >> mode >> pid_text >> file;
    if (kind != "FLOCK" || mode != "WRITE") continue;
    unsigned major_number = 0, minor_number = 0;
    unsigned long inode = 0;
    if (std::sscanf(file.c_str(), "%x:%x:%lu", &major_number, &minor_number, &inode) != 3) continue;
    if (major_number != major(info.st_dev) || minor_number != minor(info.st_dev) ||
        inode != info.st_ino) {
      continue;
    }
    LockHolder holder;
    holder.pid = static_cast<pid_t>(std::strtol(pid_text.c_str(), nullptr, 10));
    if (holder.pid > 0) holder.name = CommandName(holder.pid, &holder.stopped);
    holders.push_back(holder);
  }
  return holders;
}

std::string DescribeHolder(const LockHolder& holder) {
  if (holder.pid <= 0) return "a process outside this namespace";
  std::string text = "process " + std::to_string(holder.pid);
  if (!holder.name.empty() || holder.stopped) {
    text += " (" + holder.name +
            (holder.stopped ? (holder.name.empty() ? "stopped" : ", stopped") : "") + ")";
  }
  return text;
}

std::string ScheduleLockReport() {
  const std::string folder = RuntimeDir();
  if (folder.empty()) return {};
  const std::string name = folder + "/mutex-_VUQ_ALVORA_SCHEDULE_MUTEX_";
  // The program's runs hold the name's file and its guard exclusively only for the moment of a
  // test, and the owner file for the few milliseconds of a step: a hold seen here is a stopped run
  // or another process, and each is waited for within a short bound only.
  std::string report;
  auto add = [&report](const std::vector<LockHolder>& holders, const std::string& what) {
    for (const LockHolder& holder : holders) {
      if (!report.empty()) report += "; ";
      report += what + " is held by " + DescribeHolder(holder);
    }
  };
  add(ExclusiveHolders(name), name);
  add(ExclusiveHolders(name + ".guard"), name + ".guard");
  const std::vector<LockHolder> owners = ExclusiveHolders(name + ".owner");
  add(owners, name + ".owner");
  if (report.empty()) return {};
  report += owners.empty() ? ": an alarm rings all the same, each run of Alvora waits at most a "
                             "quarter of a second for it"
                           : ": an alarm rings all the same, but its day is rolled over and the "
                             "next alarm set only once the hold ends or the alert is dismissed; "
                             "other runs of Alvora wait up to 20 s for it, then go on without it";
  return report;
}

}  // namespace alvora::notifyd
