#pragma once
// The one font of the Windows window: Tahoma 8 pt at the monitor's DPI, as
// designed.
#include <windows.h>

// Where Debian's fonts-wine (installed wherever Wine is) keeps Wine's Tahoma.
inline constexpr char WineTahomaPath[] = "/usr/share/wine/fonts/tahoma.ttf";

// Tahoma 8 pt at this DPI. Where GDI answers with another face (a Wine
// prefix without Tahoma), Wine's own Tahoma is loaded for the program when it
// is there; without it the system's dialog font stands in. A stand-in is made
// smaller where needed, so that the texts whose width Tahoma fixes in the
// design keep those widths: the controls stand at fixed places, and a wider
// font would run labels under their neighbours. Never below 8 pixels at
// 96 DPI. Windows ships Tahoma: there the designed font is all that is made.
// Throws Exception when no font can be made.
HFONT MakeWindowFont(UINT dpi);
