#pragma once
// The archiver's built-in prompts: a confirmation message box and the password dialog. Both are
// replaceable (tests answer them without windows), and on any thread but the main one they answer
// Cancel, or Abort where Cancel is not offered, instead of opening a window.

#include <functional>

#include "framework/Strings.h"

enum TZFMsgDlgBtn : unsigned {
    zbYes = 1u << 0,
    zbNo = 1u << 1,
    zbOK = 1u << 2,
    zbCancel = 1u << 3,
    zbAbort = 1u << 4,
    zbRetry = 1u << 5,
    zbIgnore = 1u << 6,
    zbNoToAll = 1u << 7,
    zbYesToAll = 1u << 8,
};
using TZFMsgDlgButtons = unsigned;

enum TZFModalResult {
    zrNone,
    zrOk,
    zrCancel,
    zrAbort,
    zrRetry,
    zrIgnore,
    zrYes,
    zrNo,
    zrNoToAll,
    zrYesToAll
};

using TZFMessagePrompt = std::function<TZFModalResult(const String& Text, TZFMsgDlgButtons Buttons)>;
// Returns true for OK with the entered text in Value.
using TZFPasswordPrompt = std::function<bool(const String& Title, const String& Prompt, String& Value)>;

// The prompts in force; set to nullptr to get the built-in ones back.
void SetZFMessagePrompt(TZFMessagePrompt Prompt);
void SetZFPasswordPrompt(TZFPasswordPrompt Prompt);

TZFModalResult ZFMessagePrompt(const String& Text, TZFMsgDlgButtons Buttons);
bool ZFPasswordPrompt(const String& Title, const String& Prompt, String& Value);

// The built-in implementations (modal windows on the main thread).
TZFModalResult ZFDefaultMessagePrompt(const String& Text, TZFMsgDlgButtons Buttons);
bool ZFDefaultPasswordPrompt(const String& Title, const String& Prompt, String& Value);
