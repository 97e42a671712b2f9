/*
 * Gives every message the framework sends to its own controls a fixed number, by two different
 * schemes. A CM_* number is an offset assigned by hand from CM_BASE, so it means nothing outside
 * this list and must be unique in it. A CN_* number is computed from the system message it
 * mirrors, so adding CN_BASE turns the original into the reflected form and subtracting it gives
 * the original back. Because the two ranges do not meet, one switch in a window procedure can
 * handle both kinds beside ordinary WM_* messages.
 */
#pragma once
// The framework's own window messages. Notifications (CM_*) tell a control that one of its properties or
// its surroundings changed; reflected messages (CN_*) are the notifications a parent window receives from a
// child window (WM_COMMAND, WM_NOTIFY, WM_DRAWITEM...) handed back to the child control that caused them.
//
// Both ranges live in the application band (WM_APP..0xBFFF) and stay clear of the private numbers the
// program's own windows use there (0xA100, 0xA400, 0xB3E8, 0xB3E9, 0xB7D0, 0xB7D5, 0xBCB3, 0xBCB4) and of
// those below WM_APP (0x2420, 0x2423, 0x8020 is WM_APP + 0x20, also left alone).

#include <cstdint>

// The block runs from here to CM_LAST, 0xB000 to 0xB07F, and ends well below 0xB3E8, the nearest
// private number above it. Moving the base means checking both ends again.
constexpr unsigned CM_BASE = 0xB000;

constexpr unsigned CM_ACTIVATE = CM_BASE + 0;
constexpr unsigned CM_DEACTIVATE = CM_BASE + 1;
constexpr unsigned CM_GOTFOCUS = CM_BASE + 2;
constexpr unsigned CM_LOSTFOCUS = CM_BASE + 3;
constexpr unsigned CM_CANCELMODE = CM_BASE + 4;
constexpr unsigned CM_DIALOGKEY = CM_BASE + 5;
constexpr unsigned CM_DIALOGCHAR = CM_BASE + 6;
constexpr unsigned CM_FOCUSCHANGED = CM_BASE + 7;
constexpr unsigned CM_PARENTFONTCHANGED = CM_BASE + 8;
constexpr unsigned CM_PARENTCOLORCHANGED = CM_BASE + 9;
constexpr unsigned CM_HITTEST = CM_BASE + 10;
constexpr unsigned CM_VISIBLECHANGED = CM_BASE + 11;
constexpr unsigned CM_ENABLEDCHANGED = CM_BASE + 12;
constexpr unsigned CM_COLORCHANGED = CM_BASE + 13;
constexpr unsigned CM_FONTCHANGED = CM_BASE + 14;
constexpr unsigned CM_CURSORCHANGED = CM_BASE + 15;
// Offsets 16 and 17 are not assigned, and neither are 69 and 90 to 95. The offsets are written out
// one by one, so a gap shifts nothing after it.
constexpr unsigned CM_TEXTCHANGED = CM_BASE + 18;
constexpr unsigned CM_MOUSEENTER = CM_BASE + 19;
constexpr unsigned CM_MOUSELEAVE = CM_BASE + 20;
constexpr unsigned CM_MENUCHANGED = CM_BASE + 21;
constexpr unsigned CM_APPKEYDOWN = CM_BASE + 22;
constexpr unsigned CM_APPSYSCOMMAND = CM_BASE + 23;
constexpr unsigned CM_BUTTONPRESSED = CM_BASE + 24;
constexpr unsigned CM_SHOWINGCHANGED = CM_BASE + 25;
constexpr unsigned CM_ENTER = CM_BASE + 26;
constexpr unsigned CM_EXIT = CM_BASE + 27;
constexpr unsigned CM_DESIGNHITTEST = CM_BASE + 28;
constexpr unsigned CM_ICONCHANGED = CM_BASE + 29;
constexpr unsigned CM_WANTSPECIALKEY = CM_BASE + 30;
constexpr unsigned CM_INVOKEHELP = CM_BASE + 31;
constexpr unsigned CM_WINDOWHOOK = CM_BASE + 32;
constexpr unsigned CM_RELEASE = CM_BASE + 33;
constexpr unsigned CM_SHOWHINTCHANGED = CM_BASE + 34;
constexpr unsigned CM_PARENTSHOWHINTCHANGED = CM_BASE + 35;
constexpr unsigned CM_SYSCOLORCHANGE = CM_BASE + 36;
constexpr unsigned CM_WININICHANGE = CM_BASE + 37;
// One letter away from CM_FONTCHANGED but a different message: this is 0xB026, that one 0xB00E.
// Mixing them up still compiles.
constexpr unsigned CM_FONTCHANGE = CM_BASE + 38;
constexpr unsigned CM_TIMECHANGE = CM_BASE + 39;
constexpr unsigned CM_TABSTOPCHANGED = CM_BASE + 40;
constexpr unsigned CM_UIACTIVATE = CM_BASE + 41;
constexpr unsigned CM_UIDEACTIVATE = CM_BASE + 42;
constexpr unsigned CM_DOCWINDOWACTIVATE = CM_BASE + 43;
constexpr unsigned CM_CONTROLLISTCHANGE = CM_BASE + 44;
constexpr unsigned CM_GETDATALINK = CM_BASE + 45;
constexpr unsigned CM_CHILDKEY = CM_BASE + 46;
constexpr unsigned CM_DRAG = CM_BASE + 47;
constexpr unsigned CM_HINTSHOW = CM_BASE + 48;
constexpr unsigned CM_DIALOGHANDLE = CM_BASE + 49;
constexpr unsigned CM_ISTOOLCONTROL = CM_BASE + 50;
constexpr unsigned CM_RECREATEWND = CM_BASE + 51;
constexpr unsigned CM_INVALIDATE = CM_BASE + 52;
constexpr unsigned CM_SYSFONTCHANGED = CM_BASE + 53;
constexpr unsigned CM_CONTROLCHANGE = CM_BASE + 54;
constexpr unsigned CM_CHANGED = CM_BASE + 55;
constexpr unsigned CM_DOCKCLIENT = CM_BASE + 56;
constexpr unsigned CM_UNDOCKCLIENT = CM_BASE + 57;
constexpr unsigned CM_FLOAT = CM_BASE + 58;
constexpr unsigned CM_BORDERCHANGED = CM_BASE + 59;
constexpr unsigned CM_BIDIMODECHANGED = CM_BASE + 60;
constexpr unsigned CM_PARENTBIDIMODECHANGED = CM_BASE + 61;
constexpr unsigned CM_ALLCHILDRENFLIPPED = CM_BASE + 62;
constexpr unsigned CM_ACTIONUPDATE = CM_BASE + 63;
constexpr unsigned CM_ACTIONEXECUTE = CM_BASE + 64;
constexpr unsigned CM_HINTSHOWPAUSE = CM_BASE + 65;
constexpr unsigned CM_DOCKNOTIFICATION = CM_BASE + 66;
constexpr unsigned CM_MOUSEWHEEL = CM_BASE + 67;
constexpr unsigned CM_ISSHORTCUT = CM_BASE + 68;
constexpr unsigned CM_INVALIDATEDOCKHOST = CM_BASE + 70;
constexpr unsigned CM_SETACTIVECONTROL = CM_BASE + 71;
constexpr unsigned CM_POPUPHWNDDESTROY = CM_BASE + 72;
constexpr unsigned CM_CREATEPOPUP = CM_BASE + 73;
constexpr unsigned CM_DESTROYHANDLE = CM_BASE + 74;
constexpr unsigned CM_MOUSEACTIVATE = CM_BASE + 75;
constexpr unsigned CM_CONTROLLISTCHANGING = CM_BASE + 76;
constexpr unsigned CM_BUFFEREDPRINTCLIENT = CM_BASE + 77;
constexpr unsigned CM_UNTHEMECONTROL = CM_BASE + 78;
constexpr unsigned CM_DOUBLEBUFFEREDCHANGED = CM_BASE + 79;
constexpr unsigned CM_PARENTDOUBLEBUFFEREDCHANGED = CM_BASE + 80;
constexpr unsigned CM_THEMECHANGED = CM_BASE + 81;
constexpr unsigned CM_GESTURE = CM_BASE + 82;
constexpr unsigned CM_CUSTOMGESTURESCHANGED = CM_BASE + 83;
constexpr unsigned CM_GESTUREMANAGERCHANGED = CM_BASE + 84;
constexpr unsigned CM_STANDARDGESTURESCHANGED = CM_BASE + 85;
constexpr unsigned CM_INPUTLANGCHANGE = CM_BASE + 86;
constexpr unsigned CM_TABLETOPTIONSCHANGED = CM_BASE + 87;
constexpr unsigned CM_PARENTTABLETOPTIONSCHANGED = CM_BASE + 88;
constexpr unsigned CM_STYLECHANGED = CM_BASE + 89;
// Private to the framework's own plumbing.
constexpr unsigned CM_TRAYICON = CM_BASE + 96; // the tray icon's callback message
constexpr unsigned CM_APPLICATIONQUIT = CM_BASE + 97;
// Upper bound of the block, 0xB07F. New CM_* messages need an offset that is still free and no
// greater than 127.
constexpr unsigned CM_LAST = CM_BASE + 127;

// Reflected notifications: CN_BASE plus the original message number.
constexpr unsigned CN_BASE = 0xBC00;
// A system number must stay below 0x0400 to be mirrored this way: 0xBC00 + 0x03FF is 0xBFFF, the
// last application number, and one more would fall among the registered messages. 0x00B3 and
// 0x00B4 are also out, since they would give the private numbers 0xBCB3 and 0xBCB4.
constexpr unsigned CN_CHARTOITEM = CN_BASE + 0x002F;  // WM_CHARTOITEM
// 0xBC00 + 0x0111 = 0xBD11. WM_COMMAND also comes from menus and accelerators, with a zero lParam;
// only one sent by a control names a child window it could be handed back to.
constexpr unsigned CN_COMMAND = CN_BASE + 0x0111;     // WM_COMMAND
constexpr unsigned CN_COMPAREITEM = CN_BASE + 0x0039; // WM_COMPAREITEM
// The WM_CTLCOLOR* numbers are consecutive, 0x0132 to 0x0138, so this group fills 0xBD32 to
// 0xBD38. Windows takes the answer to the original message as a brush handle, so here the result
// matters as well as the delivery.
constexpr unsigned CN_CTLCOLORBTN = CN_BASE + 0x0135;
constexpr unsigned CN_CTLCOLORDLG = CN_BASE + 0x0136;
constexpr unsigned CN_CTLCOLOREDIT = CN_BASE + 0x0133;
constexpr unsigned CN_CTLCOLORLISTBOX = CN_BASE + 0x0134;
constexpr unsigned CN_CTLCOLORMSGBOX = CN_BASE + 0x0132;
constexpr unsigned CN_CTLCOLORSCROLLBAR = CN_BASE + 0x0137;
constexpr unsigned CN_CTLCOLORSTATIC = CN_BASE + 0x0138;
constexpr unsigned CN_DELETEITEM = CN_BASE + 0x002D;
constexpr unsigned CN_DRAWITEM = CN_BASE + 0x002B;
// A window's own scroll bar sends WM_HSCROLL and WM_VSCROLL with a zero lParam; only a scroll bar
// control gives its window there, and only then is there a child to reflect to.
constexpr unsigned CN_HSCROLL = CN_BASE + 0x0114;
constexpr unsigned CN_MEASUREITEM = CN_BASE + 0x002C;
constexpr unsigned CN_PARENTNOTIFY = CN_BASE + 0x0210;
constexpr unsigned CN_VKEYTOITEM = CN_BASE + 0x002E;
constexpr unsigned CN_VSCROLL = CN_BASE + 0x0115;
// Windows delivers key messages to the focused window, not to its parent, so the key group from
// here to CN_SYSCHAR shares the numbering of the reflected notifications but not their origin.
constexpr unsigned CN_KEYDOWN = CN_BASE + 0x0100;
constexpr unsigned CN_KEYUP = CN_BASE + 0x0101;
constexpr unsigned CN_CHAR = CN_BASE + 0x0102;
constexpr unsigned CN_SYSKEYDOWN = CN_BASE + 0x0104;
constexpr unsigned CN_SYSCHAR = CN_BASE + 0x0106;
constexpr unsigned CN_NOTIFY = CN_BASE + 0x004E; // WM_NOTIFY
