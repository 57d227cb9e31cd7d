// SPDX-License-Identifier: GPL-3.0-or-later
// Run-at-event registrations sent aside, as a window's start sends them: each call answers at once
// even while the service cannot answer, and the service gets the requests in their order.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform/base/error.h"
#include "platform/notify/client_aside.h"
#include "platform/notify/notify.h"
#include "tests/platform/notify/service_fixture.h"

namespace notify_test {
namespace {

TEST_F(ServiceTest, RequestsSentAsideAnswerAtOnceAndArriveInTheirOrder) {
  StartService();
  const std::u16string app = ProgramPath(RecordAppPath());
  alvora::notify::SendRunAtEventsAside();
  service_->Signal(SIGSTOP);  // a service that answers nobody for now
  // Removing every registration, then making one: sent in another order, nothing would be left.
  for (LONG event :
       {NOTIFICATION_EVENT_TZ_CHANGE, NOTIFICATION_EVENT_NONE, NOTIFICATION_EVENT_TIME_CHANGE}) {
    SetLastError(0);
    EXPECT_TRUE(CeRunAppAtEvent(app.c_str(), event));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
  }
  // What is refused is refused at once, as before.
  EXPECT_FALSE(CeRunAppAtEvent(app.c_str(), 5));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  EXPECT_FALSE(CeRunAppAtEvent(u"relative", NOTIFICATION_EVENT_TZ_CHANGE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  service_->Signal(SIGCONT);
  alvora::notify::FinishRequestsAside();
  EXPECT_EQ(ListEntries(), std::vector<std::string>{"event\t1\t" + RecordAppPath()});
}

}  // namespace
}  // namespace notify_test
