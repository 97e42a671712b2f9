#pragma once
// FwSkin1: the program's stored skin "FwSkin1 (internal)" (packed bytes composed at build time by
// tools/skingen.py and packed by tools/skinpack.py) and the settings of the main window's skin manager.

#include <cstdint>
#include <span>

std::span<const uint8_t> FwSkin1Data();

class TsSkinManager;
// Gives a new manager the main window's settings: inactive, the stored skin, its directory and name, third
// party class lists, no glowing, no skinned pop-ups and most animations off.
void SetUpMainSkinManager(TsSkinManager* Manager);
