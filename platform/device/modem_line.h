// SPDX-License-Identifier: GPL-3.0-or-later
// For platform/device only: the telephony service over ModemManager.
#pragma once

#include "platform/device/telephony.h"

namespace alvora {

TelephonyService& ModemManagerTelephony();

}  // namespace alvora
