// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main/grid_names.h"

#include <string>

#include "core/app_state.h"
#include "core/resource_text.h"
#include "core/settings.h"
#include "platform/locale/locale.h"
#include "platform/window/accessibility.h"
#include "platform/window/dialog.h"
#include "platform/window/window.h"
#include "res/resource.h"
#include "ui/main/time_text.h"

namespace {

constexpr int kTextUnits = 128;

std::u16string ResourceText(UINT id) {
  WCHAR text[RESOURCE_TEXT_UNITS] = {};
  return LoadResourceText(id, text, RESOURCE_TEXT_UNITS);
}

// The column's heading without its closing colon: "Weekly", "This Week".
std::u16string ColumnName(int column) {
  WCHAR text[kTextUnits] = {};
  GetDlgItemTextW(App.MainWindow, column == 0 ? IDC_HEADING_WEEKLY : IDC_HEADING_THIS_WEEK, text,
                  kTextUnits);
  std::u16string name = text;
  while (!name.empty() && (name.back() == u':' || name.back() == u' ')) name.pop_back();
  return name;
}

// Day 0 is Monday, so with App.FirstDayOfWeek at 6 row 0 gives 6 (Sunday) and row 1 gives 7 % 7 =
// 0 (Monday).
DayIndex DayOfRow(int row) {
  return (row + App.FirstDayOfWeek) % 7;
}

// "Weekly, Wednesday": the day's full name in the user's language (LOCALE_SDAYNAME1 is Monday,
// as DayIndex 0 is).
std::u16string SlotName(int column, int row) {
  WCHAR day[kTextUnits] = {};
  // The seven day-name constants are consecutive, so day 6 reaches Sunday's. Should the call fail,
  // the zeroed buffer leaves the name ending after the comma.
  GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDAYNAME1 + DayOfRow(row), day, kTextUnits);
  return ColumnName(column) + u", " + day;
}

void Annotate(int id, MSAAPROPID property, const std::u16string& text) {
  SetHwndPropStr(GetDlgItem(App.MainWindow, id), OBJID_CLIENT, CHILDID_SELF, property,
                 text.c_str());
}

}  // namespace

void NameGridControls() {
  const std::u16string today = ResourceText(IDS_TODAY_ROW);
  for (int column = 0; column < 2; ++column) {
    for (int row = 0; row < 7; ++row) {
      // Control ids run column by column, seven rows each: column 1, row 2 is the first id plus 9.
      const int box = IDC_CHECK_FIRST + 7 * column + row;
      const int cell = IDC_CELL_FIRST + 7 * column + row;
      // Rows other than today's are written too, so that after a change of day the former row
      // loses its description.
      const std::u16string description = DayOfRow(row) == App.Today ? today : u"";
      Annotate(box, PROPID_ACC_NAME, SlotName(column, row));
      Annotate(box, PROPID_ACC_DESCRIPTION, description);
      Annotate(cell, PROPID_ACC_DESCRIPTION, description);
      NameTimeCell(column, row);
    }
  }
}

void NameTimeCell(int column, int row) {
  const DayIndex day = DayOfRow(row);
  const AlarmSlot& slot = column == 0 ? Settings.Weekly[day] : Settings.ThisWeek[day];
  // Stays for an inactive slot, whose Minute may still hold a time; DrawTimeCell tests the same
  // flag and paints no time then.
  std::u16string shown = ResourceText(IDS_SLOT_OFF);
  if (slot.Active) {
    WCHAR text[TIME_TEXT_UNITS];
    FormatSlotTime(column, day, text);
    shown = text;
  }
  Annotate(IDC_CELL_FIRST + 7 * column + row, PROPID_ACC_NAME,
           SlotName(column, row) + u", " + shown);
}

// One combo box serves all the cells, so OpenTimeEditor renames it at each opening, before giving
// it the focus, and a screen reader does not announce the previous slot.
void NameTimeEditor(int column, int row) {
  Annotate(IDC_TIME_EDITOR, PROPID_ACC_NAME, SlotName(column, row));
}
