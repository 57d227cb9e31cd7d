// SPDX-License-Identifier: GPL-3.0-or-later
// The service's decisions on its state, without sockets or processes.
#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

#include "platform/notify/notify.h"
#include "platform/notify/service_localtime.h"
#include "platform/notify/service_schedule.h"

namespace alvora::notifyd {
namespace {

using Argv = std::vector<std::string>;

// Gives each test UTC as its local zone, so that the wall-clock times passed to At turn into fixed
// epoch seconds on any machine. Without it the numbers written out below would hold only where the
// local zone happens to be UTC.
class UtcZone : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC0", 1);
    // localtime_r need not look at TZ again by itself, so tzset makes the new value take effect
    // before the test converts a time.
    tzset();
  }
  // One test here moves the process to New York. Dropping TZ after each test keeps such a change
  // from reaching tests outside this fixture.
  void TearDown() override {
    unsetenv("TZ");
    tzset();
  }
};

// Only the wall-clock time is filled in. SetNotification gives the handle and derives the instant
// in due, which is why the tests read due from the state and not from this value.
Notification At(const LocalTime& due, const std::string& app = "/bin/app") {
  Notification n;
  n.kind = CNT_CLASSICTIME;
  n.due_local = due;
  n.application = app;
  return n;
}

// Serves as the current time throughout. 07:00 on the next day is 19 hours on: 1781438400 + 68400
// = 1781506800.
constexpr int64_t kNoon = 1781438400;  // 2026-06-14 12:00:00 UTC

using ScheduleTest = UtcZone;

TEST_F(ScheduleTest, ReplacesAPendingHandleAndWithAStaleOneTheProgramsOwn) {
  State state;
  uint32_t first = SetNotification(&state, At({2026, 6, 15, 7, 0, 0}), 0, kNoon);
  uint32_t second = SetNotification(&state, At({2026, 6, 16, 7, 0, 0}), 0, kNoon);
  EXPECT_NE(first, 0u);
  EXPECT_NE(second, first);

  // Naming a pending handle overwrites that entry in place: the handle and its position stay,
  // while the due instant and the request time are new.
  EXPECT_EQ(SetNotification(&state, At({2026, 6, 17, 8, 0, 0}), first, kNoon + 5), first);
  ASSERT_EQ(state.notifications.size(), 2u);
  EXPECT_EQ(state.notifications[0].due, 1781683200);  // 2026-06-17 08:00 UTC
  EXPECT_EQ(state.notifications[0].requested, kNoon + 5);

  // A stale handle from a store that could not record the new one: the same program's own
  // notification (the earliest, with the same arguments) is replaced, not doubled.
  EXPECT_EQ(SetNotification(&state, At({2026, 6, 18, 6, 0, 0}), 999, kNoon), second);
  // Two entries of /bin/app could match the stale 999. The second was due on 16 June at 07:00 and
  // the first, just moved, on 17 June at 08:00, so the earlier second one was taken and now stands
  // at 18 June 06:00.
  EXPECT_EQ(state.notifications.size(), 2u);
  Notification other_arguments = At({2026, 6, 18, 7, 0, 0});
  // Arguments are part of the match: with "Snooze" neither pending entry of the same program fits,
  // so the stale handle adds an entry. The other program below is added for the same reason,
  // giving four.
  other_arguments.arguments = "Snooze";
  uint32_t fresh = SetNotification(&state, other_arguments, 999, kNoon);
  uint32_t foreign = SetNotification(&state, At({2026, 6, 18, 7, 0, 0}, "/bin/other"), 999, kNoon);
  EXPECT_NE(fresh, 0u);
  EXPECT_NE(fresh, 999u);
  EXPECT_NE(fresh, first);
  EXPECT_NE(fresh, second);
  EXPECT_NE(foreign, fresh);
  EXPECT_EQ(state.notifications.size(), 4u);
  EXPECT_NE(SetNotification(&state, At({2026, 6, 18, 7, 0, 0}), 0, kNoon), first)
      << "handle 0 always adds";
  EXPECT_EQ(state.notifications.size(), 5u);
  ClearNotification(&state, fresh);
  ClearNotification(&state, foreign);
  // The entry added with handle 0 is the last in the list, so this removes it and leaves the first
  // two for the next step.
  ClearNotification(&state, state.notifications.back().handle);

  // The caller's own, named without a handle (its store lost it): replaced like a stale one; a
  // program with none pending gets one, under a real handle.
  EXPECT_EQ(SetNotification(&state, At({2026, 6, 18, 6, 30, 0}), UINT32_MAX, kNoon), first);
  EXPECT_EQ(state.notifications.size(), 2u);
  const uint32_t other =
      SetNotification(&state, At({2026, 6, 18, 7, 0, 0}, "/bin/other"), UINT32_MAX, kNoon);
  // UINT32_MAX is a request and not a handle: when nothing matches, the new entry must get an
  // ordinary number that can be cleared later.
  EXPECT_NE(other, 0u);
  EXPECT_NE(other, UINT32_MAX);
  ASSERT_TRUE(ClearNotification(&state, other));

  EXPECT_TRUE(ClearNotification(&state, first));
  // A second clear of the same handle reports false and leaves the other entry alone.
  EXPECT_FALSE(ClearNotification(&state, first));
  EXPECT_EQ(state.notifications.size(), 1u);
}

// A started notification replaced or cleared by another process than its own stays started
// under a handle of its own, beside what was asked for; its own process replaces it as before.
TEST_F(ScheduleTest, AStartedNotificationOwedToItsProcessOutlivesAnothersReplacement) {
  const LocalTime now_due{2026, 6, 14, 12, 0, 0};
  const LocalTime next_week{2026, 6, 21, 12, 0, 0};
  struct Case {
    const char* what;
    bool owed;
    bool clear;
    uint32_t replace;  // 0: the started one's own handle
  };
  // The owed column is what the predicate answers: true means that the start still belongs to a
  // process other than the caller. The cases cross that answer with each way of naming the entry,
  // by handle, by a stale handle or by UINT32_MAX.
  for (const Case& c : {Case{"its own process replaces it", false, false, 0},
                        Case{"a login replaces it", true, false, 0},
                        Case{"a login names it stale", true, false, 999},
                        Case{"the window names it as its own", true, false, UINT32_MAX},
                        Case{"its own process clears it", false, true, 0},
                        Case{"the window clears it", true, true, 0}}) {
    SCOPED_TRACE(c.what);
    State state;
    const uint32_t started = SetNotification(&state, At(now_due), 0, kNoon - 60);
    // Taking the due entry marks it started but leaves it in the state, which is the situation all
    // cases begin from.
    ASSERT_EQ(TakeDue(&state, kNoon).size(), 1u);
    std::vector<uint32_t> asked;
    // Records the handles it is asked about, so that the test can show that the question is put
    // once, for the started entry, before its handle changes.
    const OwedPredicate owed = [&](uint32_t handle) {
      asked.push_back(handle);
      return c.owed;
    };
    // Reports the renumbering: from is the handle the started entry had and to is the one it moved
    // to. Both matter to whoever tracks the running process by handle.
    KeptStarted kept;
    const uint32_t named = c.replace ? c.replace : started;
    if (c.clear) {
      EXPECT_TRUE(ClearNotification(&state, named, owed, &kept));
    } else {
      EXPECT_EQ(SetNotification(&state, At(next_week), named, kNoon + 1, owed, &kept), started)
          << "the replacement keeps the handle";
    }
    EXPECT_EQ(asked, std::vector<uint32_t>{started});
    std::vector<uint32_t> handles;
    for (const Notification& n : state.notifications) {
      if (n.started) {
        EXPECT_TRUE(c.owed);
        EXPECT_EQ(n.handle, kept.to);
        EXPECT_EQ(n.due_local, now_due) << "the occurrence that was started";
      } else {
        EXPECT_EQ(n.handle, started);
        EXPECT_EQ(n.due_local, next_week);
      }
      handles.push_back(n.handle);
    }
    // Worked through: owed and replaced leaves two entries, owed and cleared leaves the kept one,
    // not owed and replaced leaves the new one, not owed and cleared leaves none.
    EXPECT_EQ(state.notifications.size(), (c.owed ? 1u : 0u) + (c.clear ? 0u : 1u));
    EXPECT_EQ(kept.from, c.owed ? started : 0u);
    if (c.owed) {
      EXPECT_NE(kept.to, started);
    }
    // INT64_MAX stands for nothing due. The last entry is read as the one to come, so the check
    // also relies on the kept occurrence not being stored after it.
    EXPECT_EQ(NextDue(state), c.clear ? INT64_MAX : state.notifications.back().due)
        << "the kept one is not due again";
    // A second replacement by the login finds the one to come, not the kept occurrence.
    if (c.owed && !c.clear) {
      EXPECT_EQ(SetNotification(&state, At(next_week), UINT32_MAX, kNoon + 2, owed, &kept),
                started);
      EXPECT_EQ(state.notifications.size(), 2u);
    }
  }
}

// Starting at 4294967294, that number is handed out first. The next candidates are UINT32_MAX and
// 0, which have meanings of their own, then 1, which is taken, so the following handle is 2.
TEST_F(ScheduleTest, NewHandlesSkipZeroAndPendingOnesWhenTheyWrap) {
  State state;
  state.next_handle = 1;
  SetNotification(&state, At({2026, 6, 15, 7, 0, 0}), 0, kNoon);  // takes 1
  state.next_handle = UINT32_MAX - 1;
  EXPECT_EQ(SetNotification(&state, At({2026, 6, 15, 7, 0, 0}), 0, kNoon), UINT32_MAX - 1);
  // The highest value names the caller's own notification, 0 adds one; 1 is pending.
  EXPECT_EQ(SetNotification(&state, At({2026, 6, 15, 7, 0, 0}), 0, kNoon), 2u);
}

TEST_F(ScheduleTest, TakesWhatIsDueEarliestFirstAsItselfHoweverLate) {
  for (int64_t late : {int64_t{0}, int64_t{601}, int64_t{86400}}) {
    State state;
    SetNotification(&state, At({2026, 6, 14, 12, 0, 0}), 0, kNoon - late - 3600);
    // Moves the instant back but leaves due_local at 12:00:00. The launch must therefore name the
    // occurrence by its wall-clock time and give the delay, such as +601, from due.
    state.notifications[0].due = kNoon - late;
    SetNotification(&state, At({2026, 6, 14, 12, 0, 1}), 0, kNoon);

    std::vector<Launch> launches = TakeDue(&state, kNoon);
    ASSERT_EQ(launches.size(), 1u) << late << " s late";
    // The program decides what a late alarm does; it must know which alarm it is.
    EXPECT_EQ(launches[0].argv, (Argv{"/bin/app", "AppRunToHandleNotification",
                                      "2026-06-14T12:00:00", "+" + std::to_string(late)}))
        << late << " s late";
    // Started, it stays until its application replaced it, but is not due again.
    ASSERT_EQ(state.notifications.size(), 2u);
    EXPECT_TRUE(state.notifications[0].started);
    EXPECT_EQ(NextDue(state), kNoon + 1);
    // Asks at noon again, one second before the other entry is due: neither the started one nor
    // the early one may come out.
    EXPECT_TRUE(TakeDue(&state, kNoon + 1 - 1).empty());
  }

  State state;
  // Added in the reverse of their due order, so a result in insertion order would fail.
  SetNotification(&state, At({2026, 6, 14, 11, 0, 0}, "/bin/second"), 0, kNoon - 86400);
  SetNotification(&state, At({2026, 6, 14, 10, 0, 0}, "/bin/first"), 0, kNoon - 86400);
  std::vector<Launch> launches = TakeDue(&state, kNoon);
  ASSERT_EQ(launches.size(), 2u);
  EXPECT_EQ(launches[0].argv[0], "/bin/first");
  EXPECT_EQ(launches[1].argv[0], "/bin/second");
  EXPECT_EQ(NextDue(state), INT64_MAX);
}

TEST_F(ScheduleTest, StartsNotificationsAndEventsWithTheirCommandLines) {
  Notification classic = At({2026, 6, 15, 7, 0, 5});
  EXPECT_EQ(NotificationArgv(classic),
            (Argv{"/bin/app", "AppRunToHandleNotification", "2026-06-15T07:00:05", "+0"}));
  classic.arguments = "extra words";
  EXPECT_EQ(NotificationArgv(classic, 3), (Argv{"/bin/app", "AppRunToHandleNotification",
                                                "2026-06-15T07:00:05", "+3", "extra words"}));
  // A CNT_TIME notification gets its own arguments alone, without the AppRunToHandleNotification
  // word, the occurrence or the delay.
  Notification timed = classic;
  timed.kind = CNT_TIME;
  EXPECT_EQ(NotificationArgv(timed), (Argv{"/bin/app", "extra words"}));

  State state;
  RunAtEvent(&state, NOTIFICATION_EVENT_TIME_CHANGE, "/bin/a");
  RunAtEvent(&state, NOTIFICATION_EVENT_TIME_CHANGE, "/bin/a");
  RunAtEvent(&state, NOTIFICATION_EVENT_TZ_CHANGE, "/bin/a");
  RunAtEvent(&state, NOTIFICATION_EVENT_TZ_CHANGE, "/bin/b");
  ASSERT_EQ(state.registrations.size(), 3u) << "registering twice keeps one";
  std::vector<Launch> time_change = EventLaunches(state, NOTIFICATION_EVENT_TIME_CHANGE);
  ASSERT_EQ(time_change.size(), 1u);
  EXPECT_EQ(time_change[0].argv, (Argv{"/bin/a", "AppRunAfterTimeChange"}));
  std::vector<Launch> zone_change = EventLaunches(state, NOTIFICATION_EVENT_TZ_CHANGE);
  ASSERT_EQ(zone_change.size(), 2u);
  EXPECT_EQ(zone_change[1].argv, (Argv{"/bin/b", "AppRunAfterTzChange"}));

  // NOTIFICATION_EVENT_NONE removes both registrations of /bin/a, for the time and the zone
  // change, and no other program's.
  RunAtEvent(&state, NOTIFICATION_EVENT_NONE, "/bin/a");
  ASSERT_EQ(state.registrations.size(), 1u);
  EXPECT_EQ(state.registrations[0].application, "/bin/b");
}

TEST_F(ScheduleTest, RecomputesTheInstantsForANewZone) {
  State state;
  SetNotification(&state, At({2026, 6, 15, 7, 0, 0}), 0, kNoon);
  EXPECT_EQ(state.notifications[0].due, 1781506800);  // 07:00 UTC
  setenv("TZ", ":/usr/share/zoneinfo/America/New_York", 1);
  tzset();
  // The wall-clock time is what is kept and the instant follows from it. 07:00 in New York in June
  // is 11:00 UTC, hence 14400 seconds later than before.
  RecomputeDue(&state);
  EXPECT_EQ(state.notifications[0].due, 1781506800 + 4 * 3600);  // 07:00 EDT
}

TEST_F(ScheduleTest, AfterAWakeUpStartsWhatCameDueBeforeTheApplicationsOfTheChange) {
  const struct {
    const char* what;
    bool clock_set, zone_changed;
    Argv expected;  // argv[1] of each launch, in order
  } cases[] = {
      {"timer or resume: two hours late is still itself",
       false,
       false,
       {"AppRunToHandleNotification"}},
      {"clock set", true, false, {"AppRunToHandleNotification", "AppRunAfterTimeChange"}},
      {"zone change", false, true, {"AppRunToHandleNotification", "AppRunAfterTzChange"}},
      {"both",
       true,
       true,
       {"AppRunToHandleNotification", "AppRunAfterTimeChange", "AppRunAfterTzChange"}},
  };
  for (const auto& c : cases) {
    State state;
    // The zone change is registered first, yet the case with both changes expects the time change
    // first: the order comes from AfterWakeUp, not from the registrations.
    RunAtEvent(&state, NOTIFICATION_EVENT_TZ_CHANGE, "/bin/app");
    RunAtEvent(&state, NOTIFICATION_EVENT_TIME_CHANGE, "/bin/app");
    SetNotification(&state, At({2026, 6, 14, 10, 0, 0}), 0, kNoon - 86400);  // due 2 h ago
    SetNotification(&state, At({2026, 6, 15, 10, 0, 0}), 0, kNoon - 86400);
    Argv started;
    for (const Launch& l : AfterWakeUp(&state, kNoon, c.clock_set, c.zone_changed)) {
      started.push_back(l.argv[1]);
    }
    EXPECT_EQ(started, c.expected) << c.what;
    // The entry left is due on 15 June at 10:00, which is 22 hours after noon on the 14th.
    EXPECT_EQ(NextDue(state), kNoon + 22 * 3600) << c.what << ": the started one is not due again";
  }
}

TEST(ClockSet, TellsASetOfTheClockFromAResumeOrASlew) {
  // Offsets and elapsed time are in nanoseconds. The tolerance grows with the time elapsed: just
  // over one second at once counts as a set, while 5 seconds over eight hours does not and 16
  // seconds does.
  constexpr int64_t kSecond = 1'000'000'000;
  const struct {
    int64_t change, elapsed;
    bool set;
  } cases[] = {
      {0, 3600 * kSecond, false},  // a resume: the offset stays however long it slept
      {kSecond / 2, kSecond, false},
      {kSecond + 1, 0, true},
      {-kSecond - 1, 0, true},
      {5 * kSecond, 8 * 3600 * kSecond, false},  // slewed for a night at the most a daemon may
      {16 * kSecond, 8 * 3600 * kSecond, true},
      {-3600 * kSecond, 8 * 3600 * kSecond, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsClockSet(5 * kSecond, 5 * kSecond + c.change, c.elapsed), c.set)
        << c.change << " after " << c.elapsed;
  }
}

TEST_F(ScheduleTest, ListsTheWakeModeNotificationsInDueOrderAndRegistrations) {
  State state;
  // The later alarm goes in first and gets handle 1, so the listing has to show handle 2 above it.
  SetNotification(&state, At({2026, 6, 16, 7, 0, 0}, "/opt/my app/alvora"), 0, kNoon);
  SetNotification(&state, At({2026, 6, 15, 6, 30, 0}), 0, kNoon);
  RunAtEvent(&state, NOTIFICATION_EVENT_TZ_CHANGE, "/bin/app");
  std::string text = Listing(state, false);
  EXPECT_EQ(text,
            "wake\tno wake-up from suspend (no CAP_WAKE_ALARM): a notification that came due "
            "during suspend is handled at resume\n"
            "2\t2026-06-15 06:30:00\t/bin/app\tAppRunToHandleNotification\n"
            "1\t2026-06-16 07:00:00\t/opt/my app/alvora\tAppRunToHandleNotification\n"
            "event\t12\t/bin/app\n");
  EXPECT_EQ(Listing(State(), true).rfind("wake\tthe machine is woken", 0), 0u);

  // A tab or newline inside a text would make a line that looks like another entry.
  State awkward;
  Notification n = At({2026, 6, 15, 6, 30, 0}, "/opt/a\tb");
  // Made to look like a complete entry of its own after the newline. The backslash is there
  // because it must be doubled, or a literal \x could not be told from an escape.
  n.arguments = "one\n3\t2026-06-15 06:00:00\t/bin/evil\t\\x\x01";
  SetNotification(&awkward, n, 0, kNoon);
  RunAtEvent(&awkward, NOTIFICATION_EVENT_TZ_CHANGE, "/bin/new\nline");
  std::string listed = Listing(awkward, false);
  EXPECT_EQ(listed.substr(listed.find('\n') + 1),
            "1\t2026-06-15 06:30:00\t/opt/a\\tb\tAppRunToHandleNotification one\\n3\\t2026-06-15 "
            "06:00:00\\t/bin/evil\\t\\\\x\\x01\n"
            "event\t12\t/bin/new\\nline\n");
  // A terminal acts on C1 controls as on ESC: CSI (U+009B) as its two UTF-8 bytes; bytes that are
  // not UTF-8 likewise; other characters stand as they are.
  State c1;
  Notification m = At({2026, 6, 15, 6, 30, 0}, "/opt/caf\xC3\xA9");
  // The literal is split because a hex escape in C++ takes every hex digit that follows, and the 2
  // of "2J" would join \x9B. The bytes are CSI, NEL, a byte that is never UTF-8, a lead byte
  // without its second, and the euro sign, which alone stays unescaped.
  m.arguments =
      "\xC2\x9B"
      "2J\xC2\x85 \xFF\xC2 \xE2\x82\xAC";
  SetNotification(&c1, m, 0, kNoon);
  listed = Listing(c1, false);
  EXPECT_EQ(listed.substr(listed.find('\n') + 1),
            "1\t2026-06-15 06:30:00\t/opt/caf\xC3\xA9\tAppRunToHandleNotification "
            "\\xC2\\x9B2J\\xC2\\x85 \\xFF\\xC2 \xE2\x82\xAC\n");
}

}  // namespace
}  // namespace alvora::notifyd
