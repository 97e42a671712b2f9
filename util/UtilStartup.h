#pragma once
// Start and end of the utility library, called by the program before any form exists and after the last
// one is gone. Start: the ANSI tables, the next-character step, the extra drag cursors, the system facts,
// then the version records of the library's units. End: the same in reverse.

// Identifiers of the extra drag cursors registered with the screen.
constexpr int crExtraDrag1 = 368;
constexpr int crExtraDrag2 = 369;
constexpr int crExtraDrag3 = 370;
constexpr int crExtraDrag4 = 371;

void InitUtilityLibrary();
void FinishUtilityLibrary();

// Registers the four extra cursor identifiers with the screen as copies of its drag cursors. Does nothing
// without a screen; never raises.
void RegisterExtraDragCursors();

// How many version records the library's units register.
int UtilityUnitVersionCount();
