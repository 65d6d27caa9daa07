#pragma once
// The one font of the window: "Tahoma" 8 pt, as designed.
#include <QFont>

// Where Debian's fonts-wine (installed wherever Wine is) keeps Wine's Tahoma.
inline constexpr char WineTahomaPath[] = "/usr/share/wine/fonts/tahoma.ttf";

// "Tahoma" 8 pt. Where the system has no Tahoma, Wine's is loaded for the
// program when it is installed; without either, the system's sans font
// stands in, fitted to the designed boxes (FittedToDesign).
QFont WindowFont();

// The font at the largest pixel size, up to its own, at which the texts
// whose width Tahoma fixes in the design keep those widths: the controls
// stand at fixed places, and a wider font would run labels into their
// neighbours. Never below 8 pixels.
QFont FittedToDesign(QFont font);
