#pragma once
// The skinned form's show sequence: a form whose manager asks for it fades in from a picture of its
// skinned window when it is shown. Stands on the provider's window procedure and the engine's animations.

#include <windows.h>

#include "framework/Controls.h"

class TsSkinProvider;

// The provider's handling of a form becoming shown (a form that will fade in is made nearly transparent
// before its window appears); true when the show animation was played here (the message passed on
// included), false when the form shows without it and the caller handles the message.
bool ShowSequenceMessage(TsSkinProvider* Provider, TMessage& Message);
