// SPDX-License-Identifier: GPL-3.0-or-later
// For platform/ only: the buses connected before the first widget needs them.
#pragma once

namespace alvora {

// Connects the session bus and the accessibility bus on a thread of their own (once), so that
// the first widget, with which Qt's accessibility support comes up, finds them connected.
// EnsureGuiApplication calls it for a real display.
void ConnectBusesAhead();

}  // namespace alvora
