// SPDX-License-Identifier: GPL-3.0-or-later
// A custom alarm sound linked into a file system that has stalled (a network mount whose server
// is gone): every look-up, open or read there waits without end. The alert still rings, with the
// built-in sound, while those calls are still waiting.
//
// The stall is real: a seccomp filter on the test's thread (inherited by the threads it starts,
// the alert's helpers among them) hands each file-system call to a supervisor thread, which lets
// everything through but the calls that reach the stalled folder; those it holds until the test
// lets them go. Its own process, because the filter stays on the thread for good.
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "alert/alert_controller.h"
#include "core/app_state.h"
#include "core/settings.h"
#include "platform/base/resource.h"
#include "tests/alert/controller/alert_fixture.h"

// LeakSanitizer stops every thread at exit to scan it; the reader still held in a stalled call
// cannot be stopped, so the scan would wait for it for good.
extern "C" const char* __asan_default_options() {
  return "detect_leaks=0";
}

namespace alert_test {
namespace {

#if defined(__x86_64__)

constexpr DWORD kMedium = 0xDDDDDDDDu;

std::string ResolvedPath(int dirfd, const char* path) {
  std::string full = path;
  if (full.empty() || full[0] != '/') {
    char base[PATH_MAX] = {};
    const std::string link =
        dirfd == AT_FDCWD ? "/proc/self/cwd" : "/proc/self/fd/" + std::to_string(dirfd);
    const ssize_t n = readlink(link.c_str(), base, sizeof base - 1);
    if (n <= 0) return full;
    full = std::string(base, static_cast<size_t>(n)) + "/" + full;
  }
  char real[PATH_MAX];
  return realpath(full.c_str(), real) ? std::string(real) : full;
}

// Holds every file-system call of the filtered threads that reaches folder, until Release.
class StalledFolder {
 public:
  explicit StalledFolder(std::string folder) : folder_(std::move(folder)) {}

  // Starts the supervisor, then filters the calling thread; false where seccomp's user
  // notifications are not to be had.
  bool Install() {
    int listener_pipe[2];
    if (pipe(listener_pipe) != 0) return false;
    // The supervisor must exist before the filter, or its own calls would wait for itself.
    supervisor_ = std::thread([this, in = listener_pipe[0]] {
      int fd = -1;
      if (read(in, &fd, sizeof fd) != sizeof fd) fd = -1;
      close(in);
      if (fd >= 0) Supervise(fd);
    });
    supervisor_.detach();
    struct sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 4, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_newfstatat, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_statx, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_read, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
    };
    struct sock_fprog program = {static_cast<unsigned short>(std::size(code)), code};
    int fd = -1;
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0) {
      fd = static_cast<int>(syscall(__NR_seccomp, SECCOMP_SET_MODE_FILTER,
                                    SECCOMP_FILTER_FLAG_NEW_LISTENER, &program));
    }
    const bool installed = fd >= 0;
    [[maybe_unused]] const ssize_t sent = write(listener_pipe[1], &fd, sizeof fd);
    close(listener_pipe[1]);
    return installed;
  }

  int Held() {
    std::lock_guard guard(lock_);
    return static_cast<int>(held_.size());
  }
  int EverHeld() const { return ever_held_.load(); }

  // The mount comes back: the held calls fail, later ones pass.
  void Release() { released_.store(true); }

 private:
  bool Stalls(const seccomp_notif& call) {
    const auto* args = call.data.args;
    if (call.data.nr == __NR_read) {
      char target[PATH_MAX] = {};
      const std::string link = "/proc/self/fd/" + std::to_string(static_cast<int>(args[0]));
      const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
      return n > 0 && std::string(target).rfind(folder_, 0) == 0;
    }
    // The path lies in this very process, in a thread that waits for the answer.
    const auto* path = reinterpret_cast<const char*>(args[1]);
    return path && ResolvedPath(static_cast<int>(args[0]), path).rfind(folder_, 0) == 0;
  }

  void Answer(int fd, __u64 id, int error) {
    seccomp_notif_resp response = {};
    response.id = id;
    response.error = error;
    response.flags = error ? 0 : SECCOMP_USER_NOTIF_FLAG_CONTINUE;
    ioctl(fd, SECCOMP_IOCTL_NOTIF_SEND, &response);
  }

  void Supervise(int fd) {
    for (;;) {
      // Should the alert wait for the stalled calls after all, the mount comes back after a
      // while, so that the test fails on its checks instead of hanging.
      if (ever_held_.load() > 0 && std::chrono::steady_clock::now() - first_hold_ > kPatience) {
        released_.store(true);
      }
      if (released_.load()) {
        std::lock_guard guard(lock_);
        for (__u64 id : held_) Answer(fd, id, -EIO);
        held_.clear();
      }
      pollfd ready = {fd, POLLIN, 0};
      if (poll(&ready, 1, 20) <= 0 || !(ready.revents & POLLIN)) continue;
      seccomp_notif call = {};
      if (ioctl(fd, SECCOMP_IOCTL_NOTIF_RECV, &call) != 0) continue;
      if (!released_.load() && Stalls(call)) {
        std::lock_guard guard(lock_);
        held_.push_back(call.id);
        if (ever_held_.fetch_add(1) == 0) first_hold_ = std::chrono::steady_clock::now();
      } else {
        Answer(fd, call.id, 0);
      }
    }
  }

  std::string folder_;
  std::thread supervisor_;
  std::mutex lock_;
  std::vector<__u64> held_;
  static constexpr std::chrono::seconds kPatience{10};
  std::chrono::steady_clock::time_point first_hold_;  // the supervisor's own
  std::atomic<int> ever_held_{0};
  std::atomic<bool> released_{false};
};

std::vector<BYTE> CustomWave() {
  std::vector<BYTE> file = {'R', 'I', 'F',  'F',  0,   0,   0,    0,    'W', 'A', 'V',
                            'E', 'f', 'm',  't',  ' ', 16,  0,    0,    0,   1,   0,
                            1,   0,   0x40, 0x1F, 0,   0,   0x40, 0x1F, 0,   0,   1,
                            0,   8,   0,    'd',  'a', 't', 'a',  0,    1,   0,   0};
  file.resize(file.size() + 256, 0x11);
  return file;
}

TEST_F(AlertTest, ACustomSoundOnAStalledMountGivesWayToTheBuiltInOne) {
  namespace fs = std::filesystem;
  const std::string stalled = folder + "/stalled";
  const std::string data = folder + "/VUQ/Alvora/";
  fs::create_directories(stalled);
  fs::create_directories(data);
  const std::vector<BYTE> wave = CustomWave();
  std::ofstream(stalled + "/sound.wav", std::ios::binary)
      .write(reinterpret_cast<const char*>(wave.data()), static_cast<std::streamsize>(wave.size()));
  fs::create_symlink(stalled + "/sound.wav", data + "CurrentAlarmSound.wav");

  // Left to the end of the process: the filter stays, so its supervisor must too.
  auto* stall = new StalledFolder(fs::canonical(stalled).string());
  if (!stall->Install()) GTEST_SKIP() << "no seccomp user notifications here";
  // The mount comes back before the fixture removes the folder, however the test ends.
  struct Recovery {
    StalledFolder* stall;
    ~Recovery() { stall->Release(); }
  } recovery{stall};

  Settings.Times = 3;
  Settings.Every = 1;
  int held_at_first_ring = 0;
  RunAlertWith({
      When(
          "the first ring", [&] { return !RingVolumes().empty(); },
          [&] { held_at_first_ring = stall->Held(); }),
      When("the third ring", [&] { return RingVolumes().size() >= 3; }),
      Do("dismiss", [] { EXPECT_TRUE(Click("notificationBubble", "softKeyLeft")); }),
  });
  EXPECT_GE(held_at_first_ring, 1) << "the first ring waited for the stalled file system";
  EXPECT_EQ(RingVolumes(), std::vector<DWORD>(3, kMedium)) << "the built-in sound, every ring";
  EXPECT_EQ(stall->EverHeld(), 1) << "a helper that is still stuck keeps later rings from trying";
}

#else

TEST(StalledSound, NeedsTheX86_64SystemCallNumbers) {
  GTEST_SKIP() << "the stall is made with x86-64 seccomp filters";
}

#endif

}  // namespace
}  // namespace alert_test
