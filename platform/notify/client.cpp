// SPDX-License-Identifier: GPL-3.0-or-later
// The notification calls of the program. Each is one exchange with alvora-notifyd, which is
// started on demand; the service persists a change before it answers.
#include "platform/base/error.h"
#include "platform/base/file.h"
#include "platform/base/text.h"
#include "platform/notify/client_aside.h"
#include "platform/notify/client_start.h"
#include "platform/notify/notify.h"
#include "platform/notify/protocol_io.h"

namespace {

using alvora::notify::Reply;
using alvora::notify::Request;

// An application is named by its full path; the service gets it in POSIX form.
bool ApplicationPath(LPCWSTR application, std::string* path) {
  if (!application) return false;
  *path = alvora::ToPosixPath(application);
  // Only an absolute path passes; the service does not share the caller's working folder.
  return !path->empty() && (*path)[0] == '/';
}

// The handle carries a number, not an address. One that does not fit 32 bits is refused, since
// cutting 0x100000000 down would turn it into 0. Null gives 0, and the caller decides whether that
// is allowed.
bool HandleValue(HANDLE handle, uint32_t* value) {
  auto raw = reinterpret_cast<uintptr_t>(handle);
  if (raw > UINT32_MAX) return false;
  *value = static_cast<uint32_t>(raw);
  return true;
}

// The service holds the change but could not write it to its disk: done, not durable.
bool HeldInMemory(DWORD error) {
  return error == ERROR_DISK_FULL || error == ERROR_WRITE_FAULT;
}

// Pointers are compared with null only, so a pointer to an empty text already counts as set.
bool AllZero(const CE_USER_NOTIFICATION* user) {
  return !user || (user->ActionFlags == 0 && !user->pwszDialogTitle && !user->pwszDialogText &&
                   !user->pwszSound && user->nMaxSound == 0 && user->dwReserved == 0);
}

}  // namespace

HANDLE CeSetUserNotificationEx(HANDLE hNotification, CE_NOTIFICATION_TRIGGER* pcnt,
                               CE_USER_NOTIFICATION* pceun) {
  Request request;
  request.op = alvora::notify::Op::kSet;
  // The null test must come first, as the rest reads through pcnt. Two structure sizes are
  // accepted.
  if (!pcnt || (pcnt->dwSize != CE_NOTIFICATION_TRIGGER_SIZE && pcnt->dwSize != sizeof *pcnt) ||
      !HandleValue(hNotification, &request.handle) ||
      !ApplicationPath(pcnt->lpszApplication, &request.application)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if ((pcnt->dwType != CNT_CLASSICTIME && pcnt->dwType != CNT_TIME) || !AllZero(pceun)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  // The conversion serves as a range check on the start time; its result is not used.
  FILETIME check;
  const SYSTEMTIME& due = pcnt->stStartTime;
  if (!SystemTimeToFileTime(&due, &check)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  request.kind = pcnt->dwType;
  // The date and time travel as separate fields; milliseconds and weekday are dropped.
  request.due = {due.wYear, due.wMonth, due.wDay, due.wHour, due.wMinute, due.wSecond};
  if (pcnt->lpszArguments) request.arguments = alvora::ToUtf8(pcnt->lpszArguments);

  Reply reply;
  DWORD error = alvora::notify::CallService(request, &reply);
  // An answer without a handle is a failure even with error 0. With handle 7 and ERROR_DISK_FULL
  // the caller gets 7, and the last error tells that the change is not on disk.
  if (reply.handle == 0 || (error != 0 && !HeldInMemory(error))) {
    SetLastError(error != 0 ? error : ERROR_GEN_FAILURE);
    return nullptr;
  }
  SetLastError(error);
  return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(reply.handle));
}

BOOL CeClearUserNotification(HANDLE hNotification) {
  Request request;
  request.op = alvora::notify::Op::kClear;
  // Unlike the set call, 0 is refused here: it names no notification to clear.
  if (!HandleValue(hNotification, &request.handle) || request.handle == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Reply reply;
  DWORD error = alvora::notify::CallService(request, &reply);
  SetLastError(error);
  return error == 0 || HeldInMemory(error);
}

BOOL CeRunAppAtEvent(LPCWSTR pwszAppName, LONG lWhichEvent) {
  Request request;
  request.op = alvora::notify::Op::kRunAtEvent;
  request.event = lWhichEvent;
  if (!ApplicationPath(pwszAppName, &request.application)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (lWhichEvent != NOTIFICATION_EVENT_NONE && lWhichEvent != NOTIFICATION_EVENT_TIME_CHANGE &&
      lWhichEvent != NOTIFICATION_EVENT_TZ_CHANGE) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  // Handed over only after the checks, because the sender drops the reply and a bad argument could
  // no longer be reported.
  if (alvora::notify::HandAside(request)) {
    SetLastError(ERROR_IO_PENDING);
    return TRUE;
  }
  Reply reply;
  DWORD error = alvora::notify::CallService(request, &reply);
  SetLastError(error);
  return error == 0 || HeldInMemory(error);
}

// The reply's handle field serves as yes or no here. The last error is not set from the answer,
// and a change held only in memory counts as a failure.
BOOL ClaimUnwrittenStateNotice() {
  Request request;
  request.op = alvora::notify::Op::kClaimUnwrittenNotice;
  Reply reply;
  const DWORD error = alvora::notify::CallService(request, &reply);
  return error == 0 && reply.handle == 1;
}
