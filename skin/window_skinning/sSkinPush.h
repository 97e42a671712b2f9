#pragma once
// Live skin push from a skin editor: in preview mode a form announces itself to the editor's window and
// then takes whole skins pushed to it with WM_COPYDATA (read by the skin engine's bounded reader).
// Stands on the form skin provider's window procedure.

#include <windows.h>

#include "framework/Controls.h"

class TsSkinProvider;

// The message exchanged with the editor, and the editor's window caption.
constexpr UINT SkinEditorMessage = 0xA400;
inline constexpr const wchar_t* SkinEditorCaption = L"Skins Editor";
// WParam values of SkinEditorMessage.
constexpr WPARAM sePleaseClose = 1, seAnnounce = 3, sePresent = 4;
// How often an editor that does not accept the announcement is asked.
constexpr int SkinEditorAttempts = 101;

// The window announced to the editor (nullptr: none yet); only it takes pushes.
extern HWND PreviewWindow;
// A push is being applied: one arriving meanwhile (the reload handles messages) is ignored.
extern bool CopyDataBusy;

// Announces Wnd to the editor once, while the program was started as a preview and nothing was announced.
void NotifySkinEditor(HWND Wnd);
// The skinned provider's handling of the editor's messages and of pushes; true when the message was
// handled (passed on included). A form being shown is announced on the way, without handling the message.
bool SkinPushMessage(TsSkinProvider* Provider, TMessage& Message);

// Whether the provider's form plays the show animation when it is shown: a top-level form or an MDI child,
// with the manager's show animation on, and never the window a skin editor previews in (every push would
// fade it in again).
bool FormShowAnimates(TsSkinProvider* Provider);
