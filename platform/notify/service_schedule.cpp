// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/notify/service_schedule.h"

#include <algorithm>
#include <cstdio>

#include "platform/base/text.h"
#include "platform/notify/notify.h"
#include "platform/notify/service_localtime.h"

namespace alvora::notifyd {
namespace {

constexpr uint32_t kOwnHandle = 0xFFFFFFFFu;  // CE_OWN_NOTIFICATION

bool IsPending(const State& state, uint32_t handle) {
  return std::any_of(state.notifications.begin(), state.notifications.end(),
                     [&](const Notification& n) { return n.handle == handle; });
}

uint32_t NewHandle(State* state) {
  uint32_t handle = state->next_handle;
  // 0 and the highest value are never handles: 0 adds, the highest names the caller's own.
  while (handle == 0 || handle == kOwnHandle || IsPending(*state, handle)) ++handle;
  state->next_handle = handle + 1 == kOwnHandle ? 1 : handle + 1;
  return handle;
}

// The listing's fourth column: the keyword and lpszArguments, as the notification was asked for.
// The reading a CNT_CLASSICTIME start adds is the second column's time (up to a skipped hour).
std::string ListedArguments(const Notification& n) {
  std::string text = n.kind == CNT_CLASSICTIME ? ToUtf8(APP_RUN_TO_HANDLE_NOTIFICATION) : "";
  if (!n.arguments.empty()) text += (text.empty() ? "" : " ") + n.arguments;
  return text;
}

// A field of the listing on one line and in one column: a tab or a newline inside a path or the
// arguments would make a line that looks like another entry, and a control character a terminal
// acts on (ESC, or the C1 CSI U+009B) could rewrite what is shown. Those, and bytes that are not
// UTF-8, are written as \xHH, each byte of a C1 character too.
std::string ListedText(const std::string& text) {
  std::string out;
  const auto hex = [&](unsigned char c) {
    char code[8];
    std::snprintf(code, sizeof code, "\\x%02X", c);
    out += code;
  };
  for (size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    char32_t code = 0;
    const size_t length = DecodeUtf8(text, at, &code);
    if (length == 0) {
      hex(c);
      ++at;
      continue;
    }
    if (length > 1) {
      for (size_t i = 0; i < length; ++i) {
        if (code >= 0x80 && code <= 0x9F) {
          hex(static_cast<unsigned char>(text[at + i]));
        } else {
          out += text[at + i];
        }
      }
      at += length;
      continue;
    }
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          hex(c);
        } else {
          out += static_cast<char>(c);
        }
    }
    ++at;
  }
  return out;
}

std::vector<const Notification*> InDueOrder(const State& state) {
  std::vector<const Notification*> order;
  for (const Notification& n : state.notifications) order.push_back(&n);
  std::stable_sort(order.begin(), order.end(), [](const Notification* a, const Notification* b) {
    return a->due != b->due ? a->due < b->due : a->handle < b->handle;
  });
  return order;
}

}  // namespace

namespace {

// The started notification under handle goes on under a new handle, still started, so that the
// occurrence its process was started for stays in the service's care; the handle is free again.
void KeepStarted(State* state, uint32_t handle, KeptStarted* kept) {
  const uint32_t to = NewHandle(state);
  for (Notification& n : state->notifications) {
    if (n.handle == handle) n.handle = to;
  }
  if (kept) *kept = {handle, to};
}

}  // namespace

uint32_t SetNotification(State* state, Notification n, uint32_t replace, int64_t now,
                         const OwedPredicate& owed, KeptStarted* kept) {
  n.requested = now;
  n.due = LocalToInstant(n.due_local, now);
  if (replace == 0) {
    n.handle = NewHandle(state);
    state->notifications.push_back(n);
    return n.handle;
  }
  uint32_t target = 0;
  for (const Notification& pending : state->notifications) {
    if (pending.handle == replace && replace != kOwnHandle) {
      // The same notification asked for again (a login or a clock change with nothing changed):
      // it stays as it was, its request instant too, so that neither the state nor its file
      // changes. One that was started is replaced all the same: its run is over.
      if (!pending.started && pending.kind == n.kind && pending.due_local == n.due_local &&
          pending.application == n.application && pending.arguments == n.arguments &&
          pending.due == n.due) {
        return replace;
      }
      target = replace;
    }
  }
  if (target == 0) {
    // A stale handle, or the caller's own named without one: the caller had a notification and
    // means to replace it, but its record of the handle is old or lost (a store that could not be
    // written). Its own notification - the same program with the same arguments - is the one
    // replaced, so it is never doubled; one still to come before one that was started.
    const Notification* started = nullptr;
    for (const Notification* pending : InDueOrder(*state)) {
      if (pending->application != n.application || pending->kind != n.kind ||
          pending->arguments != n.arguments) {
        continue;
      }
      if (!pending->started) {
        target = pending->handle;
        break;
      }
      if (!started) started = pending;
    }
    if (target == 0 && started) target = started->handle;
  }
  if (target == 0) {
    n.handle = NewHandle(state);
    state->notifications.push_back(n);
    return n.handle;
  }
  for (const Notification& pending : state->notifications) {
    if (pending.handle == target && pending.started && owed && owed(target)) {
      KeepStarted(state, target, kept);
      n.handle = target;
      state->notifications.push_back(n);
      return target;
    }
  }
  for (Notification& pending : state->notifications) {
    if (pending.handle == target) {
      n.handle = target;
      pending = n;
    }
  }
  return target;
}

bool ClearNotification(State* state, uint32_t handle, const OwedPredicate& owed,
                       KeptStarted* kept) {
  auto& list = state->notifications;
  auto found = std::find_if(list.begin(), list.end(),
                            [&](const Notification& n) { return n.handle == handle; });
  if (found == list.end()) return false;
  if (found->started && owed && owed(handle)) {
    KeepStarted(state, handle, kept);
    return true;
  }
  list.erase(found);
  return true;
}

void RunAtEvent(State* state, int32_t event, const std::string& application) {
  auto& list = state->registrations;
  if (event == NOTIFICATION_EVENT_NONE) {
    std::erase_if(list, [&](const Registration& r) { return r.application == application; });
    return;
  }
  for (const Registration& r : list) {
    if (r.event == event && r.application == application) return;
  }
  list.push_back({event, application});
}

void RecomputeDue(State* state) {
  for (Notification& n : state->notifications) n.due = LocalToInstant(n.due_local, n.requested);
}

int64_t NextDue(const State& state) {
  int64_t next = INT64_MAX;
  for (const Notification& n : state.notifications) {
    if (!n.started) next = std::min(next, n.due);
  }
  return next;
}

std::vector<std::string> NotificationArgv(const Notification& n, int64_t late_seconds) {
  std::vector<std::string> argv{n.application};
  if (n.kind == CNT_CLASSICTIME) {
    // The reading as asked, not the instant it rang: after a spring-forward gap or a late start
    // the application must still know which of its alarms this is.
    argv.push_back(ToUtf8(APP_RUN_TO_HANDLE_NOTIFICATION));
    argv.push_back(FormatReading(n.due_local, 'T'));
    argv.push_back("+" + std::to_string(std::max<int64_t>(late_seconds, 0)));
  }
  if (!n.arguments.empty()) argv.push_back(n.arguments);
  return argv;
}

std::vector<Launch> TakeDue(State* state, int64_t now) {
  std::vector<Launch> launches;
  std::vector<uint32_t> done;
  for (const Notification* n : InDueOrder(*state)) {
    if (n->started) continue;
    if (n->due > now) break;
    done.push_back(n->handle);
    if (now > n->due) {
      std::fprintf(stderr, "alvora-notifyd: starting notification %u of %s, due %s, %lld s late\n",
                   n->handle, n->application.c_str(), FormatLocal(n->due).c_str(),
                   static_cast<long long>(now - n->due));
    }
    launches.push_back({NotificationArgv(*n, now - n->due), n->handle, 0});
  }
  for (Notification& n : state->notifications) {
    if (std::find(done.begin(), done.end(), n.handle) != done.end()) n.started = true;
  }
  return launches;
}

std::vector<Launch> EventLaunches(const State& state, int32_t event) {
  const char16_t* word = event == NOTIFICATION_EVENT_TIME_CHANGE ? APP_RUN_AFTER_TIME_CHANGE
                         : event == NOTIFICATION_EVENT_TZ_CHANGE ? APP_RUN_AFTER_TZ_CHANGE
                                                                 : nullptr;
  std::vector<Launch> launches;
  if (!word) return launches;
  const std::string keyword = ToUtf8(word);
  for (const Registration& r : state.registrations) {
    if (r.event == event) launches.push_back({{r.application, keyword}, 0, event});
  }
  return launches;
}

bool IsClockSet(int64_t old_offset_ns, int64_t new_offset_ns, int64_t elapsed_ns) {
  int64_t change = new_offset_ns - old_offset_ns;
  int64_t allowed = kClockSetThresholdNs + (elapsed_ns > 0 ? elapsed_ns / kMaxSlewDivisor : 0);
  return change > allowed || change < -allowed;
}

std::vector<Launch> AfterWakeUp(State* state, int64_t now, bool clock_set, bool zone_changed) {
  if (zone_changed) RecomputeDue(state);
  std::vector<Launch> launches = TakeDue(state, now);
  if (clock_set) {
    for (Launch& l : EventLaunches(*state, NOTIFICATION_EVENT_TIME_CHANGE)) launches.push_back(l);
  }
  if (zone_changed) {
    for (Launch& l : EventLaunches(*state, NOTIFICATION_EVENT_TZ_CHANGE)) launches.push_back(l);
  }
  return launches;
}

std::string Listing(const State& state, bool wakes_machine) {
  std::string text = wakes_machine
                         ? "wake\tthe machine is woken from suspend for a due notification\n"
                         : "wake\tno wake-up from suspend (no CAP_WAKE_ALARM): a notification "
                           "that came due during suspend is handled at resume\n";
  for (const Notification* n : InDueOrder(state)) {
    text += std::to_string(n->handle) + "\t" + FormatLocal(n->due) + "\t" +
            ListedText(n->application) + "\t" + ListedText(ListedArguments(*n)) + "\n";
  }
  for (const Registration& r : state.registrations) {
    text += "event\t" + std::to_string(r.event) + "\t" + ListedText(r.application) + "\n";
  }
  return text;
}

}  // namespace alvora::notifyd
