// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/notify/health_check.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <alsa/asoundlib.h>
#include <dbus/dbus.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/base/paths.h"
#include "platform/notify/client_start.h"
#include "platform/notify/protocol.h"
#include "platform/notify/protocol_io.h"
#include "platform/notify/service_capability.h"
#include "platform/notify/service_check.h"
#include "platform/notify/service_localtime.h"
#include "platform/notify/service_lock_holders.h"
#include "platform/notify/service_schedule.h"
#include "platform/notify/service_store.h"

namespace alvora::notifyd {
namespace {

// Finds out whether an alarm set now will ring by trying what it depends on: the service and its
// pending alarms, the disk for its state, the start at login, sound, vibration, modem and screen.
// RunHealthCheck passes one Report through the checks in turn. They print their findings as they
// go and put whatever keeps an alarm silent into blockers, which alone decides the verdict and the
// return value. ALSA and D-Bus are loaded with dlopen inside the checks, so a missing library does
// not keep the others from running.
constexpr const char* kUnitName = "alvora-notifyd.service";

struct Report {
  FILE* out;
  std::vector<std::string> blockers;  // what keeps an alarm set now from ringing

  void Line(const char* part, const std::string& text) const {
    std::fprintf(out, "%-9s %s\n", part, text.c_str());
  }
  // The text appears again in the summary without the part name, so it must make sense on its own.
  void Block(const char* part, const std::string& text) {
    Line(part, text);
    blockers.push_back(text);
  }
};

// A unit or a desktop entry, read only when it is a regular file of a sane size: a folder or a
// device in its place must neither abort nor hang the check.
std::string ReadFile(const std::string& path) {
  constexpr size_t kBound = 1024 * 1024;
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return text;
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    char buffer[16384];
    ssize_t got;
    while (text.size() < kBound && (got = read(fd, buffer, sizeof buffer)) > 0) {
      text.append(buffer, static_cast<size_t>(got));
    }
  }
  close(fd);
  return text;
}

// Folders pass the X_OK test too, hence the test for a regular file. stat follows links, so a link
// to a program counts and a dangling one does not.
bool IsExecutable(const std::string& path) {
  struct stat info = {};
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

// Keeps the slash so that a file name can be appended: "/opt/a/b" gives "/opt/a/". A path ending
// in a slash comes back unchanged, so that slash must be cut off before climbing to the parent.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A field of the service's listing back to its text (the listing escapes \ tab CR LF and controls).
std::string Unlisted(const std::string& field) {
  std::string text;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\' || i + 1 == field.size()) {
      text += field[i];
      continue;
    }
    const char c = field[++i];
    if (c == 't') {
      text += '\t';
    } else if (c == 'n') {
      text += '\n';
    } else if (c == 'r') {
      text += '\r';
    } else if (c == 'x' && i + 2 < field.size()) {
      // "\x1b" becomes the one character 27. The bound on i keeps both digits inside the field;
      // with a shorter tail the last branch yields a plain x.
      text += static_cast<char>(std::strtol(field.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      text += c;
    }
  }
  return text;
}

// Splitting comes before Unlisted, because an unescaped tab would look like a separator. An empty
// field in the middle keeps its place, but one at the end of the line is dropped, so the size must
// be tested before indexing.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  std::string field;
  while (std::getline(in, field, '\t')) fields.push_back(field);
  return fields;
}

// --- the service, the wake from suspend and the next alarm -------------------------------------

// The running service's own listing, or the same listing made here from the state file a service
// would load, with the wake-up this executable would get.
void CheckService(Report* report, const ServiceFacts& facts) {
  const std::string self_folder = FolderOf(facts.service_path);
  notify::Request request;
  request.op = notify::Op::kList;
  notify::Reply reply;
  std::string listing;
  if (!facts.excess.empty()) {
    report->Block(
        "service",
        RefusalLine(facts.excess, facts.service_path).substr(std::strlen("alvora-notifyd: ")));
    return;
  }
  if (notify::SocketPath().empty()) {
    report->Block("service",
                  "cannot run: the runtime folder is refused (see the line above); nothing can "
                  "be scheduled until it is removed or made private");
    return;
  }
  bool answered = notify::Exchange(request, &reply, notify::MonotonicMs() + 3000);
  int failure = errno;
  const std::vector<LockHolder> holders =
      answered ? std::vector<LockHolder>() : ExclusiveHolders(notify::LockPath());
  const auto nobody_listens = [&failure] { return failure == ENOENT || failure == ECONNREFUSED; };
  // A service that has just taken its lock listens within moments.
  for (int tries = 0; !answered && !holders.empty() && nobody_listens() && tries < 20; ++tries) {
    usleep(50 * 1000);
    answered = notify::Exchange(request, &reply, notify::MonotonicMs() + 3000);
    failure = errno;
  }
  if (answered) {
    report->Line("service", "running");
    listing = reply.text;
  } else if (!holders.empty() || !nobody_listens()) {
    const std::string why = std::strerror(failure);
    std::string text = "does not answer";
    // Only a process of this namespace can be named to the command that ends it.
    const LockHolder* holder = holders.empty() ? nullptr : &holders[0];
    const std::string pid = holder ? std::to_string(holder->pid) : std::string();
    const std::string end_it = holder && holder->pid > 0 ? "end it: kill " + pid : "end it";
    if (!holder) {
      text += ": " + why;
    } else if (nobody_listens()) {
      // Every start of the service finds its lock taken and leaves it to the holder.
      text += ": " + DescribeHolder(*holder) + " holds its lock " + notify::LockPath() +
              " but does not serve; no alarm can be set while it does (" + end_it + ")";
    } else {
      text += " (" + why + "): " + DescribeHolder(*holder) +
              " holds its place; no alarm can be set or ring while it does (" +
              (holder->stopped && holder->pid > 0 ? "kill -CONT " + pid + " resumes it, or " : "") +
              end_it + ")";
    }
    report->Block("service", text);
    return;
  } else {
    const std::string program = self_folder + "alvora";
    if (IsExecutable(program) && IsExecutable(self_folder + "alvora-notifyd")) {
      report->Line("service", "not running; " + program +
                                  " starts it when it sets an alarm (alvora-notifyd --background "
                                  "starts it now)");
    } else {
      report->Line("service", "not running; start it with alvora-notifyd --background");
    }
    // Read as the service reads it: a link, a folder or a device in its place is only named, and
    // lines of a refused folder are not a stranger's word on what is pending (its own line says).
    State state;
    std::string text;
    std::string why;
    const std::string path = StateFilePath();
    if (StateRefusal(path).empty()) {
      const StateFile file = ReadStateFile(path, &text, &why);
      if (file == StateFile::kRead && !text.empty() && !ParseState(text, &state)) {
        why = "it is not a state file";
      }
      if (!why.empty()) {
        report->Line("state", path + " cannot be read (" + why +
                                  "): the service will keep it aside as " + path +
                                  ".bad and start empty");
        state = State();
      }
    }
    RecomputeDue(&state);
    listing = Listing(state, facts.wakes);
    if (!state.notifications.empty()) {
      report->blockers.push_back(
          "an alarm is pending, but the service does not run: it rings only once the service "
          "is started (alvora-notifyd --background)");
    }
  }

  // The alarm program's own next alarm is the one that matters, however many notifications of
  // other programs come first; any pending one whose program has gone will not ring either.
  const std::string own = self_folder + "alvora";
  std::istringstream lines(listing);
  std::string line;
  std::vector<std::pair<std::string, std::string>> pending;  // local time, application
  bool time_change_registered = false;
  while (std::getline(lines, line)) {
    const std::vector<std::string> fields = Fields(line);
    if (fields.size() >= 2 && fields[0] == "wake") {
      report->Line("suspend", fields[1].find("woken") != std::string::npos
                                  ? "the machine is woken from suspend for an alarm "
                                    "(the service holds CAP_WAKE_ALARM)"
                                  : "no wake-up from suspend (the service lacks CAP_WAKE_ALARM): "
                                    "an alarm due while the machine sleeps rings at resume; "
                                    "to have it wake the machine: " +
                                        GrantCommand(self_folder + "alvora-notifyd"));
    } else if (fields.size() >= 3 && fields[0] == "event") {
      if (fields[1] == "1") time_change_registered = true;
    } else if (fields.size() >= 3) {
      pending.emplace_back(fields[1], Unlisted(fields[2]));
    }
  }
  // An entry of the program whose time has passed is an occurrence its alert was started for and
  // is still handling (its ring may be owed): the next alarm is the program's first one to come.
  const std::string now = FormatLocal(std::time(nullptr));
  auto next = std::find_if(pending.begin(), pending.end(), [&](const auto& entry) {
    return entry.second == own && entry.first > now;
  });
  if (next == pending.end()) {
    next = std::find_if(pending.begin(), pending.end(),
                        [&](const auto& entry) { return entry.second == own; });
  }
  if (next == pending.end()) next = pending.begin();
  for (auto entry = pending.begin(); entry != pending.end(); ++entry) {
    const bool runs = IsExecutable(entry->second);
    if (entry == next && runs) {
      report->Line("next", entry->first + ", starting " + entry->second);
    } else if (!runs) {
      report->Block(entry == next ? "next" : "pending",
                    entry->first + ", but " + entry->second +
                        " is missing or cannot be run: that alarm will not ring");
    }
  }
  if (pending.empty()) report->Line("next", "no alarm pending");
  if (!IsExecutable(own)) {
    report->Block("program", own + " is missing or cannot be run: no alarm can be set");
  }
  if (!time_change_registered) {
    report->Line("clock",
                 "no program asked to hear of clock changes (Alvora registers when "
                 "it starts)");
  }
}

// What every alarm set needs of the service's disk: a write of its state. A probe file the size of
// the state and a little more is written, flushed and removed beside it (in the nearest folder
// that exists, when the state's own does not yet).
void CheckStateWrite(Report* report) {
  // Nothing is written where another user's lines could be read: the service refuses it too.
  if (const std::string refusal = StateRefusal(StateFilePath()); !refusal.empty()) {
    report->Block(
        "state",
        StateRefusalLine(StateFilePath(), refusal).substr(std::strlen("alvora-notifyd: ")));
    return;
  }
  std::string folder = FolderOf(StateFilePath());
  struct stat info {};
  while (!folder.empty() && stat(folder.c_str(), &info) != 0) {
    folder = FolderOf(folder.substr(0, folder.size() - 1));
  }
  if (folder.empty()) return;
  const std::string probe = folder + ".notifyd-check-" + std::to_string(getpid());
  std::string text;
  std::string why;
  ReadStateFile(StateFilePath(), &text, &why);
  const std::string bytes(text.size() + 4096, '\n');
  errno = 0;
  const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  bool written = fd >= 0;
  for (size_t done = 0; written && done < bytes.size();) {
    const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
    written = wrote > 0;
    if (written) done += static_cast<size_t>(wrote);
  }
  written = written && fsync(fd) == 0;
  const int error = errno;
  if (fd >= 0) {
    close(fd);
    unlink(probe.c_str());
  }
  if (written) {
    report->Line("state", folder + " takes the service's state");
  } else if (error == ENOSPC || error == EDQUOT) {
    report->Block("state", "the disk holding the alarm service's state (" + folder +
                               ") is full: an alarm set now rings only while the service runs "
                               "and is lost at a restart");
  } else {
    report->Block("state", "the service's state cannot be written in " + folder + ": " +
                               std::strerror(error));
  }
}

// --- how the service starts at login ----------------------------------------------------------

// The ExecStart program of an enabled unit, or empty.
std::string UnitProgram(const std::string& unit) {
  std::istringstream lines(ReadFile(unit));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("ExecStart=", 0) != 0) continue;
    std::string command = line.substr(10);
    // These characters are systemd's markers before the path: "-/opt/a/alvora-notifyd --x" gives
    // "/opt/a/alvora-notifyd". Only the first ExecStart line is used.
    while (!command.empty() && (command[0] == '-' || command[0] == '@' || command[0] == '+'))
      command.erase(0, 1);
    return command.substr(0, command.find(' '));
  }
  return {};
}

// The first word of an Exec line, unquoted as desktop entries quote it.
std::string ExecProgram(const std::string& exec) {
  std::string word;
  // Unquoted, the word ends at the first blank. Quoted, "/opt/my app/alvora" keeps its blank, and
  // a backslash passes the next character through, so an escaped quote does not end the word.
  if (exec.empty() || exec[0] != '"') return exec.substr(0, exec.find(' '));
  for (size_t i = 1; i < exec.size() && exec[i] != '"'; ++i) {
    if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
    word += exec[i];
  }
  return word;
}

// Tries the user's enabled unit, then the one for all users, then the autostart entry, and stops
// at the first that would work. The findings are lines and not blockers, as they concern the time
// after a restart.
void CheckLoginStart(Report* report) {
  const std::string user_units = ConfigHomeDir() + "/systemd/user/default.target.wants/";
  for (const std::string& wants :
       {user_units, std::string("/etc/systemd/user/default.target.wants/")}) {
    const std::string link = wants + kUnitName;
    struct stat info = {};
    // lstat looks at the link itself, so an enabled unit whose file is gone is still reported; its
    // program then counts as not named.
    if (lstat(link.c_str(), &info) != 0) continue;
    const std::string program = UnitProgram(link);
    if (IsExecutable(program)) {
      report->Line("login", "started at login by the systemd user unit " + std::string(kUnitName) +
                                " (enabled, runs " + program + ")");
      return;
    }
    // No return here: a later folder or the autostart entry may still start the service.
    report->Line("login",
                 "the systemd user unit " + std::string(kUnitName) +
                     " is enabled, but its program " +
                     (program.empty() ? std::string("is not named") : program + " is missing"));
  }
  const std::string entry = ConfigHomeDir() + "/autostart/alvora.desktop";
  std::istringstream lines(ReadFile(entry));
  std::string line;
  std::string program;
  bool hidden = false;
  while (std::getline(lines, line)) {
    // The last Exec line wins, while either off switch anywhere in the file is enough.
    if (line.rfind("Exec=", 0) == 0) program = ExecProgram(line.substr(5));
    if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") hidden = true;
  }
  // The entry runs the alarm program, which starts the service from its own folder, so both must
  // be there.
  if (!program.empty() && !hidden && IsExecutable(program) &&
      IsExecutable(FolderOf(program) + "alvora-notifyd")) {
    report->Line("login", "started on demand at login by the autostart entry " + entry + " (runs " +
                              program + ")");
    return;
  }
  std::string why =
      "nothing starts the service at login: after a restart, alarms ring only once "
      "Alvora was opened (systemctl --user enable alvora-notifyd.service, or open "
      "Alvora once)";
  if (!program.empty()) {
    why =
        "the autostart entry " + entry +
        (hidden ? " is switched off" : " starts " + program + ", which cannot start the service") +
        "; " + why;
  }
  report->Line("login", why);
}

// --- the sound device -------------------------------------------------------------------------

// The library's own complaints would drown the check's lines.
void QuietAlsa(const char* /*file*/, int /*line*/, const char* /*function*/, int /*err*/,
               const char* /*fmt*/, ...) {}

// The mixer of "default": the Master control, else PCM. Empty when it cannot be told.
std::string MixerState(bool* muted) {
  snd_mixer_t* mixer = nullptr;
  if (snd_mixer_open(&mixer, 0) < 0) return {};
  std::string state;
  if (snd_mixer_attach(mixer, "default") >= 0 &&
      snd_mixer_selem_register(mixer, nullptr, nullptr) >= 0 && snd_mixer_load(mixer) >= 0) {
    snd_mixer_elem_t* chosen = nullptr;
    for (const char* name : {"Master", "PCM"}) {
      for (snd_mixer_elem_t* e = snd_mixer_first_elem(mixer); e && !chosen;
           e = snd_mixer_elem_next(e)) {
        if (std::strcmp(snd_mixer_selem_get_name(e), name) == 0) chosen = e;
      }
    }
    if (chosen) {
      int on = 1;
      if (snd_mixer_selem_has_playback_switch(chosen))
        snd_mixer_selem_get_playback_switch(chosen, SND_MIXER_SCHN_FRONT_LEFT, &on);
      long low = 0;
      long high = 0;
      long volume = 0;
      int percent = -1;
      if (snd_mixer_selem_has_playback_volume(chosen) &&
          snd_mixer_selem_get_playback_volume_range(chosen, &low, &high) >= 0 && high > low &&
          snd_mixer_selem_get_playback_volume(chosen, SND_MIXER_SCHN_FRONT_LEFT, &volume) >= 0) {
        percent = static_cast<int>((volume - low) * 100 / (high - low));
      }
      *muted = on == 0 || percent == 0;
      state = std::string("mixer control \"") + snd_mixer_selem_get_name(chosen) + "\"";
      if (percent >= 0) state += " at " + std::to_string(percent) + "%";
      state += *muted ? ", muted" : ", not muted";
    }
  }
  snd_mixer_close(mixer);
  return state;
}

// The audio library keeps, past its own clean-up, what its plugins allocated before they were
// unloaded; a leak checker (the sanitizer builds) is told to leave that out.
#if defined(__SANITIZE_ADDRESS__)
struct ForeignAllocations {
  ForeignAllocations() { __lsan_disable(); }
  ~ForeignAllocations() { __lsan_enable(); }
};
#else
struct ForeignAllocations {};
#endif

void CheckSound(Report* report) {
  [[maybe_unused]] const ForeignAllocations audio_library;
  // The allocations the library keeps for good are let go when the check ends with it.
  struct GlobalConfig {
    ~GlobalConfig() { snd_config_update_free_global(); }
  } const global_config;
  snd_lib_error_set_handler(QuietAlsa);
  snd_pcm_t* pcm = nullptr;
  // As the alert opens it: the "default" device, without waiting for a busy one.
  const int opened = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  if (opened < 0) {
    report->Block("sound", std::string("ALSA \"default\" cannot be opened (") +
                               snd_strerror(opened) +
                               (opened == -EBUSY ? ": another program holds it" : "") +
                               "): the alert has no sound");
    return;
  }
  const std::string type = snd_pcm_type_name(snd_pcm_type(pcm));
  // The built-in sound's format: 8-bit mono at 8000 Hz.
  const int set =
      snd_pcm_set_params(pcm, SND_PCM_FORMAT_U8, SND_PCM_ACCESS_RW_INTERLEAVED, 1, 8000, 1, 500000);
  snd_pcm_close(pcm);
  if (set < 0) {
    report->Block("sound", "ALSA \"default\" (" + type + ") refuses the alarm sound's format (" +
                               snd_strerror(set) + "): the alert has no sound");
    return;
  }
  bool muted = false;
  const std::string mixer = MixerState(&muted);
  const std::string device = "ALSA \"default\" (" + type + ")";
  if (mixer.empty()) {
    report->Line("sound", device + " opens; whether it is muted cannot be told (no mixer)");
  } else if (muted) {
    report->Block("sound", device + " opens, but its " + mixer + ": the alarm will not be heard");
  } else {
    report->Line("sound", device + " opens; " + mixer);
  }
}

// --- the vibrator and the modem ---------------------------------------------------------------

bool HasBit(const unsigned long* bits, int bit) {
  // With 64-bit words FF_RUMBLE, which is 80, is bit 16 of word 1.
  constexpr int kPerWord = static_cast<int>(sizeof(unsigned long) * 8);
  return ((bits[bit / kPerWord] >> (bit % kPerWord)) & 1UL) != 0;
}

bool FeedbackdRuns();

// As the alert finds it: the first event device, in number order, that can be opened for
// writing and knows a rumble effect, else feedbackd where it runs (a phone shell's).
void CheckVibrator(Report* report) {
  // readdir promises no order, and sorted as names event10 would come before event2, so the
  // numbers are sorted as integers.
  std::vector<int> numbers;
  if (DIR* dir = opendir("/dev/input")) {
    while (dirent* entry = readdir(dir)) {
      if (std::strncmp(entry->d_name, "event", 5) == 0 && entry->d_name[5] != '\0')
        numbers.push_back(std::atoi(entry->d_name + 5));
    }
    closedir(dir);
  }
  std::sort(numbers.begin(), numbers.end());
  int refused = 0;
  for (int number : numbers) {
    const std::string path = "/dev/input/event" + std::to_string(number);
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      // Refused access is counted for the closing line; other failures, such as a device unplugged
      // meanwhile, are passed over.
      if (errno == EACCES || errno == EPERM) ++refused;
      continue;
    }
    // With FF_MAX at 127 and 64-bit words this is 128 / 64 + 1 = 3 words, zeroed so that bits the
    // driver leaves alone read as absent.
    unsigned long bits[(FF_MAX + 1) / (sizeof(unsigned long) * 8) + 1] = {};
    char name[128] = {};
    const bool rumble =
        ioctl(fd, EVIOCGBIT(EV_FF, sizeof bits), bits) >= 0 && HasBit(bits, FF_RUMBLE);
    // One byte less than the array is offered, so even a shortened name ends in a zero. If the
    // call fails the name is empty.
    if (rumble) ioctl(fd, EVIOCGNAME(sizeof name - 1), name);
    close(fd);
    if (rumble) {
      report->Line("vibrator", path + " (" + name + ")");
      return;
    }
  }
  std::string refusals;
  if (refused > 0) {
    refusals = " (" + std::to_string(refused) + " input device" + (refused == 1 ? "" : "s") +
               " could not be opened for writing)";
  }
  if (FeedbackdRuns()) {
    report->Line("vibrator", "feedbackd (org.sigxcpu.Feedback on the session bus)" + refusals);
    return;
  }
  report->Line("vibrator", "none found: the alert rings without vibrating" + refusals);
}

// A private connection to a bus, never starting a service on demand and never ending the
// check when the bus goes; empty when there is no such bus (why, in error).
struct Bus {
  Bus(DBusBusType type, DBusError* error) : connection(dbus_bus_get_private(type, error)) {
    if (connection) dbus_connection_set_exit_on_disconnect(connection, FALSE);
  }
  ~Bus() {
    if (!connection) return;
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
  }
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;

  bool Owned(const char* name) const {
    DBusError error;
    dbus_error_init(&error);
    const bool has = dbus_bus_name_has_owner(connection, name, &error) != FALSE;
    dbus_error_free(&error);
    return has;
  }
  // The reply to a call without arguments (to be unreffed), or null with the error's name in why.
  DBusMessage* Call(const char* service, const char* path, const char* interface,
                    const char* method, int timeout_ms, std::string* why = nullptr) const {
    DBusMessage* request = dbus_message_new_method_call(service, path, interface, method);
    if (!request) {
      if (why) *why = "no memory";
      return nullptr;
    }
    dbus_message_set_auto_start(request, FALSE);
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply =
        dbus_connection_send_with_reply_and_block(connection, request, timeout_ms, &error);
    dbus_message_unref(request);
    if (!reply && why) *why = error.name ? error.name : "no answer";
    dbus_error_free(&error);
    return reply;
  }

  DBusConnection* connection;
};

// Whether feedbackd serves the session bus; never starts it.
bool FeedbackdRuns() {
  DBusError error;
  dbus_error_init(&error);
  const Bus bus(DBUS_BUS_SESSION, &error);
  dbus_error_free(&error);
  return bus.connection && bus.Owned("org.sigxcpu.Feedback");
}

// The modems ModemManager lists, as the line calls see them; never starts ModemManager.
void CheckModem(Report* report) {
  const char* const manager = "org.freedesktop.ModemManager1";
  DBusError error;
  dbus_error_init(&error);
  const Bus bus(DBUS_BUS_SYSTEM, &error);
  if (!bus.connection) {
    report->Line("modem", std::string("no system bus (") + (error.message ? error.message : "") +
                              "): no cellular line");
    dbus_error_free(&error);
    return;
  }
  dbus_error_free(&error);
  std::vector<std::string> modems;
  const bool runs = bus.Owned(manager);
  DBusMessage* reply =
      runs ? bus.Call(manager, "/org/freedesktop/ModemManager1",
                      "org.freedesktop.DBus.ObjectManager", "GetManagedObjects", 3000)
           : nullptr;
  DBusMessageIter top;
  if (reply && dbus_message_iter_init(reply, &top) &&
      dbus_message_iter_get_arg_type(&top) == DBUS_TYPE_ARRAY) {
    DBusMessageIter entries;
    dbus_message_iter_recurse(&top, &entries);
    while (dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY) {
      DBusMessageIter entry;
      dbus_message_iter_recurse(&entries, &entry);
      const char* path = nullptr;
      if (dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_OBJECT_PATH)
        dbus_message_iter_get_basic(&entry, static_cast<void*>(&path));
      if (path) modems.emplace_back(path);
      if (!dbus_message_iter_next(&entries)) break;
    }
  }
  if (reply) dbus_message_unref(reply);
  if (!runs) {
    report->Line("modem", "ModemManager does not run: no cellular line");
  } else if (modems.empty()) {
    report->Line("modem", "ModemManager lists no modem: no cellular line");
  } else {
    std::sort(modems.begin(), modems.end());
    report->Line("modem",
                 modems.front() + (modems.size() > 1
                                       ? " (and " + std::to_string(modems.size() - 1) + " more)"
                                       : std::string()));
  }
}

// GNOME's "Notifications on lock screen" (org.gnome.desktop.notifications show-in-lock-screen,
// which Phosh honours), as gsettings reads it for this user: "true", "false", or "" where it
// cannot be told (no gsettings, no such schema, no answer within the bound). gsettings runs
// with its own output on a pipe and is ended if it outlasts the bound.
std::string ShowInLockScreen() {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return "";
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&files, out[1], 1);
  posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  char program[] = "gsettings";
  char verb[] = "get";
  char schema[] = "org.gnome.desktop.notifications";
  char key[] = "show-in-lock-screen";
  char* argv[] = {program, verb, schema, key, nullptr};
  pid_t child = -1;
  const int spawned = posix_spawnp(&child, program, &files, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&files);
  close(out[1]);
  std::string text;
  if (spawned == 0) {
    constexpr int kBoundMs = 2000;
    timespec start = {};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
      timespec now = {};
      clock_gettime(CLOCK_MONOTONIC, &now);
      const long spent =
          (now.tv_sec - start.tv_sec) * 1000L + (now.tv_nsec - start.tv_nsec) / 1000000L;
      pollfd ready = {out[0], POLLIN, 0};
      if (spent >= kBoundMs || poll(&ready, 1, static_cast<int>(kBoundMs - spent)) <= 0) {
        text.clear();
        kill(child, SIGKILL);
        break;
      }
      char chunk[64];
      const ssize_t got = read(out[0], chunk, sizeof(chunk));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      if (text.size() < 256) text.append(chunk, static_cast<size_t>(got));
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) text.clear();
  }
  close(out[0]);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  return text == "true" || text == "false" ? text : "";
}

// Who wakes the screen for the alert and who shows it on a locked screen, on the session bus;
// neither stops an alarm from ringing.
void CheckSession(Report* report) {
  DBusError error;
  dbus_error_init(&error);
  const Bus bus(DBUS_BUS_SESSION, &error);
  dbus_error_free(&error);
  if (!bus.connection) {
    report->Line("screen", "no session bus: the alert does not wake a blanked screen");
    report->Line("lock", "no session bus: a locked screen does not show the alert");
    return;
  }
  // One call of a screensaver, with no arguments: "" when it was answered, else the error's name.
  auto ask = [&](const char* service, const char* path, const char* method) -> std::string {
    std::string why;
    if (DBusMessage* reply = bus.Call(service, path, service, method, 2000, &why)) {
      dbus_message_unref(reply);
    }
    return why;
  };
  auto absent = [](const std::string& why) {
    return why == "org.freedesktop.DBus.Error.ServiceUnknown" ||
           why == "org.freedesktop.DBus.Error.NameHasNoOwner";
  };
  // GNOME's first where the alert asks for the lock (platform/shell/notification_mirror.cpp),
  // the freedesktop one first where it wakes the screen (platform/shell/display_wake.cpp).
  const char* const gnome[2] = {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver"};
  const char* const freedesktop[2] = {"org.freedesktop.ScreenSaver",
                                      "/org/freedesktop/ScreenSaver"};
  // The alert's own wake-up call, made here once in the same order: a name that is owned may
  // still refuse it (GNOME's settings daemon owns the freedesktop name and answers
  // NotSupported), so only an answer tells. Nothing that can end a lock is sent.
  std::string woken_by;
  std::string refusals;
  for (const char* const* saver : {freedesktop, gnome}) {
    const std::string why = ask(saver[0], saver[1], "SimulateUserActivity");
    if (why.empty()) {
      woken_by = saver[0];
      break;
    }
    if (!absent(why))
      refusals += (refusals.empty() ? "" : ", ") + std::string(saver[0]) + " answers " + why;
  }
  if (!woken_by.empty()) {
    report->Line("screen", woken_by + " takes SimulateUserActivity: the alert wakes the screen");
  } else if (!refusals.empty()) {
    report->Line("screen", "no screensaver takes SimulateUserActivity (" + refusals +
                               "): the alert does not wake the screen itself; on a locked "
                               "screen it leaves that to its notification");
  } else {
    report->Line("screen",
                 "no screensaver answers on the session bus: a blanked screen stays "
                 "dark while the alert rings");
  }
  // The lock screen's copy is posted only while a screensaver says the session is locked.
  std::string tells;
  for (const char* const* saver : {gnome, freedesktop}) {
    if (ask(saver[0], saver[1], "GetActive").empty()) {
      tells = saver[0];
      break;
    }
  }
  if (!bus.Owned("org.freedesktop.Notifications")) {
    report->Line("lock", "no notification service: a locked screen does not show the alert");
  } else if (tells.empty()) {
    report->Line("lock",
                 "a notification service runs, but no screensaver tells whether the session is "
                 "locked (GetActive): the alert posts no copy for a lock screen, its bubble "
                 "alone shows it");
  } else {
    report->Line("lock", "a notification service runs and " + tells +
                             " tells the lock: a lock screen that shows notifications shows "
                             "the alert with Dismiss and Snooze");
  }
  // Off, the lock screen lists no notification: the alarm rings there all the same, but only
  // unlocking stops it.
  if (ShowInLockScreen() == "false") {
    report->Line("lockscrn",
                 "notifications are off on the lock screen (org.gnome.desktop.notifications "
                 "show-in-lock-screen): a locked phone rings the alarm but cannot stop or snooze "
                 "it without unlocking; turn on Settings, Notifications, \"Lock Screen "
                 "Notifications\"");
  }
}

// The first column of the first row of a statement, as text.
int Query(sqlite3* db, const char* sql, std::string* answer) {
  sqlite3_stmt* stmt = nullptr;
  int result = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  if (result == SQLITE_OK) {
    result = sqlite3_step(stmt);
    if (result == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(stmt, 0);
      *answer = text ? reinterpret_cast<const char*>(text) : "";
      result = SQLITE_OK;
    }
  }
  sqlite3_finalize(stmt);
  return result;
}

// Empty when the file reads whole as the program's settings store, else why not.
std::string StoreProblem(const std::string& path) {
  std::string uri = "file:";
  for (unsigned char c : path) {
    if (std::isalnum(c) || std::strchr("/._-~", c)) {
      uri += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof(escaped), "%%%02X", c);
      uri += escaped;
    }
  }
  sqlite3* db = nullptr;
  int result =
      sqlite3_open_v2((uri + "?mode=ro").c_str(), &db,
                      SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
  std::string answer;
  if (result == SQLITE_OK) result = Query(db, "PRAGMA user_version", &answer);
  if (result == SQLITE_OK && answer != "1") {
    sqlite3_close_v2(db);
    return "it is not the program's settings store";
  }
  if (result == SQLITE_OK) result = Query(db, "PRAGMA quick_check(1)", &answer);
  if (db) sqlite3_close_v2(db);
  if (result != SQLITE_OK) return sqlite3_errstr(result);
  return answer == "ok" ? "" : "it is damaged";
}

// A write of what a save puts into the store's log, tried in the folder: 0 or the errno.
int ProbeWrite(const std::string& folder) {
  const std::string probe = folder + "/.store-check-" + std::to_string(getpid());
  const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return errno;
  const std::string bytes(64 * 1024, '\0');
  bool written = true;
  for (size_t done = 0; written && done < bytes.size();) {
    const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
    written = wrote > 0;
    if (written) done += static_cast<size_t>(wrote);
  }
  written = written && fsync(fd) == 0;
  const int error = written ? 0 : (errno ? errno : EIO);
  close(fd);
  unlink(probe.c_str());
  return error;
}

// The settings store every alarm is computed from and recorded in: it must read whole (a damaged
// one reads as the defaults) and take a save (else a change made now is not kept, and an alarm
// turned off comes back at the next login).
void CheckStore(Report* report) {
  const std::string path = ConfigHomeDir() + "/alvora/registry.db";
  std::string folder = FolderOf(path);
  folder.pop_back();
  struct stat info {};
  const bool exists = lstat(path.c_str(), &info) == 0;
  if (exists && !S_ISREG(info.st_mode)) {
    report->Block("store", path + " is not a regular file: the settings cannot be read or saved");
    return;
  }
  if (exists) {
    const std::string problem = StoreProblem(path);
    if (!problem.empty()) {
      std::string kept;
      if (access((path + ".bad").c_str(), F_OK) == 0) kept = "; a copy is kept as " + path + ".bad";
      report->Block("store", path + " cannot be read (" + problem +
                                 "): pending alarms ring with the default settings" + kept +
                                 "; move it away and set the alarms again");
      return;
    }
  }
  while (!folder.empty() && stat(folder.c_str(), &info) != 0) {
    folder = FolderOf(folder);
    if (!folder.empty()) folder.pop_back();
  }
  int error = folder.empty() ? ENOENT : ProbeWrite(folder);
  if (!error && exists && access(path.c_str(), W_OK) != 0) error = errno;
  if (error == ENOSPC || error == EDQUOT) {
    report->Block("store", "the disk holding " + path +
                               " is full: a change of the settings made now is not kept");
  } else if (error) {
    report->Block("store", path + " cannot be written (" + std::strerror(error) +
                               "): a change of the settings made now is not kept");
  } else {
    report->Line("store",
                 path + (exists ? " can be read and written" : " is made at the first save"));
  }
}

}  // namespace

int RunHealthCheck(FILE* out) {
  return RunHealthCheck(out, ThisProcessFacts(notify::ServiceExecutablePath()));
}

int RunHealthCheck(FILE* out, const ServiceFacts& facts) {
  Report report{out, {}};
  CheckService(&report, facts);
  // Only when so: a lock nobody holds is no news.
  const std::string schedule = ScheduleLockReport();
  if (!schedule.empty()) report.Line("schedule", schedule);
  CheckStateWrite(&report);
  CheckStore(&report);
  CheckLoginStart(&report);
  CheckSound(&report);
  CheckVibrator(&report);
  CheckModem(&report);
  CheckSession(&report);
  if (report.blockers.empty()) {
    std::fprintf(out, "\nAn alarm set now will ring.\n");
    std::fflush(out);
    return kCheckWillRing;
  }
  std::fprintf(out, "\nAn alarm set now will not ring:");
  for (const std::string& why : report.blockers) std::fprintf(out, "\n  - %s", why.c_str());
  std::fprintf(out, "\n");
  std::fflush(out);
  return kCheckWillNotRing;
}

}  // namespace alvora::notifyd
