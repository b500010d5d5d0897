// Numeric ids of the program's resources, controls, commands and timers.
// They are the ids the templates, menus, accelerators and string table of
// this folder use, and the ids by which the windows find their controls.
#pragma once

namespace Res {

// Menu 128, accelerator table 128, icon 128 and document string 128.
inline constexpr int IDR_MAINFRAME = 128;
// The main form, the about box and the two option dialogs.
inline constexpr int IDD_ORMALIN_FORM = 130;
inline constexpr int IDD_DEVICE_OPTIONS = 132;
inline constexpr int IDD_DTS_OPTIONS = 170;
inline constexpr int IDD_ABOUTBOX = 212;

// Bitmaps with numeric ids; the transport images are named ("HOMEU" ...).
inline constexpr int IDB_SILENT = 167;
inline constexpr int IDB_AUDIBLE = 168;
inline constexpr int IDB_SOLO_UP = 171;
inline constexpr int IDB_SOLO_DOWN = 172;
inline constexpr int IDB_CLEAR = 180;
inline constexpr int IDB_BACKGROUND = 204;
inline constexpr int IDB_SOLO_AUDIBLE = 206;
inline constexpr int IDB_PANEL = 211;      // drawn with key colour RGB(155, 155, 155)
inline constexpr int IDB_LOGO = 221;       // copied unchanged
inline constexpr int IDB_TITLE = 222;      // drawn with key colour white

// Standard commands (the framework's numbering).
inline constexpr int ID_FILE_NEW = 57600;
inline constexpr int ID_FILE_OPEN = 57601;
inline constexpr int ID_FILE_SAVE = 57603;
inline constexpr int ID_FILE_SAVE_AS = 57604;
inline constexpr int ID_FILE_MRU_FILE1 = 57616;  // up to 57631; four are used
inline constexpr int ID_EDIT_COPY = 57634;
inline constexpr int ID_EDIT_CUT = 57635;
inline constexpr int ID_EDIT_PASTE = 57637;
inline constexpr int ID_EDIT_UNDO = 57643;
inline constexpr int ID_APP_ABOUT = 57664;
inline constexpr int ID_APP_EXIT = 57665;
inline constexpr int ID_NEXT_PANE = 57680;
inline constexpr int ID_PREV_PANE = 57681;
// String 57344: the application title.
inline constexpr int AFX_IDS_APP_TITLE = 57344;

// The program's own commands.
inline constexpr int ID_PLAY_TOGGLE = 101;  // the Space key
inline constexpr int ID_DEVICE_OPTIONS = 32771;
inline constexpr int ID_ENCODER_OPTIONS = 32772;
inline constexpr int ID_WEB_SITE = 32773;
inline constexpr int ID_HELP_MANUAL = 32774;
inline constexpr int ID_LEGAL = 32775;

// Dialog buttons.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// Controls of the main form (template 130).
inline constexpr int IDC_NAME_LEFT_FRONT = 1002;
inline constexpr int IDC_NAME_RIGHT_FRONT = 1003;
inline constexpr int IDC_NAME_LEFT_REAR = 1004;
inline constexpr int IDC_NAME_RIGHT_REAR = 1005;
inline constexpr int IDC_NAME_CENTER = 1006;
inline constexpr int IDC_NAME_SUB_BASS = 1007;
inline constexpr int IDC_DESTINATION_BROWSE = 1025;
inline constexpr int IDC_REWIND = 1026;
inline constexpr int IDC_FAST_FORWARD = 1027;
inline constexpr int IDC_STOP = 1028;
inline constexpr int IDC_PLAY = 1029;
inline constexpr int IDC_DESTINATION = 1030;
inline constexpr int IDC_CLEAR_LEFT_FRONT = 1031;
inline constexpr int IDC_CLEAR_RIGHT_FRONT = 1033;
inline constexpr int IDC_CLEAR_LEFT_REAR = 1034;
inline constexpr int IDC_MUTE_LEFT_FRONT = 1035;
inline constexpr int IDC_SOLO_LEFT_FRONT = 1036;
inline constexpr int IDC_SOLO_RIGHT_FRONT = 1037;
inline constexpr int IDC_MUTE_RIGHT_FRONT = 1038;
inline constexpr int IDC_MUTE_LEFT_REAR = 1039;
inline constexpr int IDC_SOLO_LEFT_REAR = 1040;
inline constexpr int IDC_MUTE_RIGHT_REAR = 1041;
inline constexpr int IDC_SOLO_RIGHT_REAR = 1042;
inline constexpr int IDC_MUTE_CENTER = 1043;
inline constexpr int IDC_SOLO_CENTER = 1044;
inline constexpr int IDC_CLEAR_RIGHT_REAR = 1045;
inline constexpr int IDC_MUTE_SUB_BASS = 1046;
inline constexpr int IDC_SOLO_SUB_BASS = 1047;
inline constexpr int IDC_CLEAR_CENTER = 1048;
inline constexpr int IDC_PLAY_TIME = 1049;
inline constexpr int IDC_ENCODE = 1050;
inline constexpr int IDC_START_TIME = 1051;
inline constexpr int IDC_END_TIME = 1052;
inline constexpr int IDC_SET_START_FROM_PLAY = 1053;
inline constexpr int IDC_SET_END_FROM_PLAY = 1054;
inline constexpr int IDC_RESET_START = 1055;
inline constexpr int IDC_RESET_END = 1056;
inline constexpr int IDC_CLEAR_SUB_BASS = 1057;
inline constexpr int IDC_HOME = 1061;
inline constexpr int IDC_CODING_MODE = 1069;
inline constexpr int IDC_LEFT_FRONT = 1071;
inline constexpr int IDC_RIGHT_FRONT = 1072;
inline constexpr int IDC_LEFT_REAR = 1073;
inline constexpr int IDC_RIGHT_REAR = 1074;
inline constexpr int IDC_CENTER = 1075;
inline constexpr int IDC_SUB_BASS = 1076;
inline constexpr int IDC_PLAYBACK_BOX = 1077;
inline constexpr int IDC_SAMPLE_RATE = 1087;
inline constexpr int IDC_STOP_ENCODE = 1103;
inline constexpr int IDC_SOURCE_MODE = 1108;
inline constexpr int IDC_DESTINATION_MODE = 1109;
inline constexpr int IDC_CODING_MODE_LABEL = 1121;
inline constexpr int IDC_SAMPLE_RATE_LABEL = 1124;

// The about box's version line.
inline constexpr int IDC_VERSION_TEXT = 1123;

// Device Options (template 132).
inline constexpr int IDC_DEVICES_LABEL = 1001;
inline constexpr int IDC_FRONT_LABEL = 1002;
inline constexpr int IDC_SURROUND_LABEL = 1003;
inline constexpr int IDC_CENTER_LFE_LABEL = 1004;
inline constexpr int IDC_PREVIEW_LABEL = 1005;
inline constexpr int IDC_DEVICE_FRONT = 1008;
inline constexpr int IDC_DEVICE_SURROUND = 1009;
inline constexpr int IDC_DEVICE_CENTER_LFE = 1010;
inline constexpr int IDC_DEVICE_PREVIEW = 1011;

// DTS Encode Options (template 170).
inline constexpr int IDC_DATA_RATE = 1094;
inline constexpr int IDC_DTS_SAMPLE_RATE = 1106;
inline constexpr int IDC_ATTENUATE_REAR = 1117;

// Timers of the main form.
inline constexpr int TIMER_PLAY = 100;
inline constexpr int TIMER_REWIND = 101;
inline constexpr int TIMER_FFWD = 102;
inline constexpr int TIMER_ENCODE = 103;

}  // namespace Res
