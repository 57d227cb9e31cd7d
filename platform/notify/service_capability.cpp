// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/notify/service_capability.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

#include "platform/notify/client_start.h"

namespace alvora::notifyd {
namespace {

// The names setcap and getcap use, by capability number.
constexpr const char* kNames[] = {
    "cap_chown",
    "cap_dac_override",
    "cap_dac_read_search",
    "cap_fowner",
    "cap_fsetid",
    "cap_kill",
    "cap_setgid",
    "cap_setuid",
    "cap_setpcap",
    "cap_linux_immutable",
    "cap_net_bind_service",
    "cap_net_broadcast",
    "cap_net_admin",
    "cap_net_raw",
    "cap_ipc_lock",
    "cap_ipc_owner",
    "cap_sys_module",
    "cap_sys_rawio",
    "cap_sys_chroot",
    "cap_sys_ptrace",
    "cap_sys_pacct",
    "cap_sys_admin",
    "cap_sys_boot",
    "cap_sys_nice",
    "cap_sys_resource",
    "cap_sys_time",
    "cap_sys_tty_config",
    "cap_mknod",
    "cap_lease",
    "cap_audit_write",
    "cap_audit_control",
    "cap_setfcap",
    "cap_mac_override",
    "cap_mac_admin",
    "cap_syslog",
    "cap_wake_alarm",
    "cap_block_suspend",
    "cap_audit_read",
    "cap_perfmon",
    "cap_bpf",
    "cap_checkpoint_restore",
};
// Also the index of "cap_wake_alarm" in kNames, which is ordered by capability number: an entry
// inserted or dropped above it would shift the names told.
constexpr int kWakeAlarm = 35;

// Either id being 0 is enough, so a process whose real and effective users differ still counts as
// root.
bool RunsAsRoot() {
  return getuid() == 0 || geteuid() == 0;
}

// The permitted set as one 64-bit mask; false when the kernel does not say.
bool PermittedSet(uint64_t* mask) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  // Version 3 of the call fills two 32-bit words per set, hence an array: capability 35 is bit 3
  // of data[1], and joining the words puts it back at bit 35.
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  *mask = static_cast<uint64_t>(data[0].permitted) | static_cast<uint64_t>(data[1].permitted) << 32;
  return true;
}

}  // namespace

std::string ExcessCapabilities() {
  uint64_t permitted = 0;
  // An empty answer therefore also covers a set the kernel would not tell.
  if (RunsAsRoot() || !PermittedSet(&permitted)) return {};
  // The 1 must be 64 bits wide, as a shift by 35 would overflow an int.
  permitted &= ~(uint64_t{1} << kWakeAlarm);
  std::string names;
  for (int bit = 0; bit < 64; ++bit) {
    if (!(permitted >> bit & 1)) continue;
    if (!names.empty()) names += ',';
    // Names come in ascending number: bits 12, 25 and 35 set give "cap_net_admin,cap_sys_time". A
    // kernel newer than the table still gets an answer, bit 41 being told as "cap_41".
    names += bit < static_cast<int>(sizeof kNames / sizeof kNames[0])
                 ? std::string(kNames[bit])
                 : "cap_" + std::to_string(bit);
  }
  return names;
}

std::string RefusalLine(const std::string& excess) {
  return RefusalLine(excess, notify::ServiceExecutablePath());
}

std::string RefusalLine(const std::string& excess, const std::string& service_path) {
  // With no known path the bare program name keeps the line readable.
  const std::string path = service_path.empty() ? "alvora-notifyd" : service_path;
  return "alvora-notifyd: refusing to run with capabilities beyond cap_wake_alarm (" + excess +
         "); give it only that one: " + GrantCommand(path);
}

// setcap replaces the file's whole capability set, so this one command both grants the wake and
// drops any excess.
std::string GrantCommand(const std::string& service_path) {
  return "sudo setcap cap_wake_alarm=ep " + service_path;
}

}  // namespace alvora::notifyd
