// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader says of the grid: each box is named after its column and day ("Weekly,
// Wednesday"), each time cell also after the time it paints or "off", today's row is described
// as today, and the time editor is named after the slot it edits. Day names come from the user's
// locale, column names from the headings, the rest from the string table, so all of it is in
// the user's language. User-interface thread only.
#pragma once

// Names every box and cell and describes today's row; again when the day changes.
void NameGridControls();
// The cell's name for what it shows now; DrawTimeCell calls it whenever it draws the cell.
void NameTimeCell(int column, int row);
// The editor named after the slot it was opened on.
void NameTimeEditor(int column, int row);
