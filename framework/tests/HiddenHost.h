#pragma once
// A hidden top-level window holding the controls a test makes: they are its children and go with it.

#include "framework/Controls.h"

struct THiddenHost {
    TWinControl Host{nullptr};
    explicit THiddenHost(TColor Color = clWindow)
    {
        Host.ControlStyle |= csAcceptsControls;
        Host.SetVisible(false);
        Host.SetBounds(0, 0, 300, 200);
        Host.SetColor(Color);
        Host.HandleNeeded();
    }
};
