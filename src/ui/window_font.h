#pragma once
// The one font of the window: FormFontFamily at FormFontPoints, as designed.
#include <QFont>

// Where Debian's fonts-wine (installed wherever Wine is) keeps Wine's Tahoma.
inline constexpr char WineTahomaPath[] = "/usr/share/wine/fonts/tahoma.ttf";

// The designed font. Where the system has no Tahoma, Wine's is loaded for the
// program when it is installed; without either, the system's sans font
// stands in, fitted to the designed boxes (FittedToDesign).
QFont WindowFont();

// The font at the largest pixel size, up to its own, at which the captions
// of the controls that size to their text keep their designed widths: the controls
// stand at fixed places, and a wider font would run labels into their
// neighbours. Never below 8 pixels.
QFont FittedToDesign(QFont font);
