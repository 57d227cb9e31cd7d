// SPDX-License-Identifier: GPL-3.0-or-later
// Numbers of the program's resources, controls and menu commands. Shared by the resource script
// (alvora.rc) and the program's code; the resource compiler reads the #define lines only, so keep
// each value a plain number or a sum of names defined above it.
#pragma once

// Dialogs.
#define IDD_MAIN 103
#define IDD_ABOUT 105
#define IDD_OPTIONS 135
#define IDD_SET_ALL 136
#define IDD_SOUND 137

// Menus (RT_MENU) and the soft-key menu bars (RT_RCDATA) built over them.
#define IDM_MAIN 102
#define IDM_SOUND 138
#define IDM_BUBBLE 140
#define IDM_BUBBLE_SNOOZE 141
#define IDR_MENUBAR_ACTIVE 102
#define IDR_MENUBAR_INACTIVE 106
#define IDR_MENUBAR_SOUND 138

// Strings.
#define IDS_ACTIVATE 102
#define IDS_DEACTIVATE 103
#define IDS_MENU 104
#define IDS_MORE 105
// The texts of the message boxes, the Sound dialog's lists and picker, and the missed-alarm notice.
#define IDS_WELCOME 112
#define IDS_SCHEDULE_FAILED 113
#define IDS_INVALID_TIME 114
#define IDS_NUMBER_RANGE 115
#define IDS_SOUND_DEFAULT 116
#define IDS_SOUND_COPY_FAILED 117
#define IDS_SOUND_LINK_FAILED 118
#define IDS_SOUND_DISK_FULL 119
#define IDS_SOUND_FILTER 120
#define IDS_SOUND_PICKER_TITLE 121
// Volume choices 0 to 4 of the Sound dialog: IDS_VOLUME_FIRST + Volume.
#define IDS_VOLUME_FIRST 122
#define IDS_VOLUME_LAST 126
#define IDS_MISSED_TITLE 127
#define IDS_MISSED_TEXT 128
#define IDS_MISSED_DATE 129
// What a screen reader says of controls that show a picture instead of a text.
#define IDS_SLOT_OFF 150
#define IDS_TODAY_ROW 151
#define IDS_PLAY 152
#define IDS_STOP 153
// The notice of an alarm the alarm service holds but cannot write to its disk: its title, and its
// text for a full disk and for another write error.
#define IDS_NOT_DURABLE_TITLE 160
#define IDS_NOT_DURABLE_DISK_FULL 161
#define IDS_NOT_DURABLE_WRITE_FAULT 162
// The settings store: a save that did not land, a damaged file.
#define IDS_SAVE_FAILED 163
#define IDS_STORE_DAMAGED_TITLE 164
#define IDS_STORE_DAMAGED_TEXT 165
// An alarm that could not be set because the alarm service holds its place but does not answer
// (stopped, or its lock taken by a process that does not serve).
#define IDS_SERVICE_NO_ANSWER 170
// Help and the About dialog's web page when nothing on the desktop opens them: the guide's path or
// the page's address to open by hand (one %s each), and a guide that is not installed.
#define IDS_HELP_NO_VIEWER 180
#define IDS_HELP_MISSING 181
#define IDS_WEB_NO_BROWSER 182
// The marker of today's band, in capitals, drawn upwards: a short word, as few letters as the
// language allows. Where it is the word the marker picture spells (IDB_TODAY), the picture shows.
#define IDS_TODAY_MARKER 200

// Bitmaps and icons.
#define IDB_TODAY 130
#define IDB_TOD 131
#define IDB_CORNER_LINE 132
#define IDB_CORNER_WEDGE 133
#define IDB_LOGO 134
// Each bitmap drawn for twice its size, at its number plus IDB_DOUBLE: the source of the picture
// on a screen above 96 DPI, scaled to the DPI so that it keeps its size and stays sharp.
#define IDB_DOUBLE 100
#define IDB_TODAY_2X 230
#define IDB_TOD_2X 231
#define IDB_CORNER_LINE_2X 232
#define IDB_CORNER_WEDGE_2X 233
#define IDB_LOGO_2X 234
#define IDI_ALVORA 101
#define IDI_ALERT 143

// Controls without a number of their own.
#define IDC_STATIC -1

// Main dialog 103: checkbox of column c and row r is IDC_CHECK_FIRST + 7·c + r, its time cell
// IDC_CELL_FIRST + 7·c + r.
#define IDC_HEADING_WEEKLY 201
#define IDC_HEADING_THIS_WEEK 202
#define IDC_CHECK_FIRST 1000
#define IDC_CHECK_LAST 1013
#define IDC_CELL_FIRST 1014
#define IDC_CELL_LAST 1027
#define IDC_TIME_EDITOR 1033

// About dialog 105.
#define IDC_ABOUT_ICON 1037
#define IDC_ABOUT_MAKER 1038
#define IDC_ABOUT_PRODUCT 1039
#define IDC_ABOUT_LOGO 1040
#define IDC_ABOUT_VERSION_LABEL 1041
#define IDC_ABOUT_VERSION 1042
#define IDC_ABOUT_WEB 1043
#define IDC_ABOUT_WEB_LABEL 1044
#define IDC_ABOUT_AUTHOR 1045
#define IDC_ABOUT_AUTHOR_LABEL 1070
#define IDC_ABOUT_LICENCE_LABEL 1046
#define IDC_ABOUT_LICENCE 1047

// Options dialog 135.
#define IDC_OPTIONS_TIMES 1059
#define IDC_OPTIONS_EVERY 1060
#define IDC_OPTIONS_SNOOZE_ADJ 1061
#define IDC_OPTIONS_VIBRA 1062
#define IDC_OPTIONS_FLIGHT 1063
#define IDC_OPTIONS_SNOOZE 1064

// Set-All dialog 136.
#define IDC_SET_ALL_OK 1050
#define IDC_SET_ALL_CANCEL 1051
#define IDC_SET_ALL_TIME 1052

// Sound dialog 137.
#define IDC_SOUND_VOLUME 1064
#define IDC_SOUND_LIST 1065
#define IDC_SOUND_PLAY 1068
#define IDC_SOUND_STOP 1069
#define IDC_SOUND_LINK 1071

// The input-panel control of the Options and Set-All dialogs.
#define IDC_SIPPREF 1067

// Menu and soft-key commands.
#define CMD_ABOUT 32779
#define CMD_SOUND 32780
#define CMD_OPTIONS 32781
#define CMD_SET_ALL 32782
#define CMD_SOUND_DEFAULT 32783
#define CMD_SOUND_BROWSE 32784
#define CMD_ACTIVATE 32785
#define CMD_DEACTIVATE 32786
#define CMD_MENU 32787
#define CMD_MORE 32788
#define CMD_DISMISS 32795
#define CMD_SNOOZE 32796
#define CMD_SNOOZE_FIRST 32797
#define CMD_SNOOZE_LAST 32810
#define CMD_HELP 32813
