#include "ui/window_font.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QString>

#include <algorithm>
#include <iterator>

namespace {

// Texts whose width Tahoma fixes in the design, with that width.
struct TDesignedText {
    const char* text;
    int width;
};
const TDesignedText DesignedTexts[] = {
    {"Target Folder(s) to randomise mp3 files", 188},
    {"MUGEN application file", 106},
    {"Randomise Interval", 93},
    {"Seconds", 40},
    {"Note : If you use SSD, too short interval may cause shortening your disk's life. ", 379},
    {"Visit website", 63},
};

const QString Tahoma = QStringLiteral("Tahoma");

bool Resolves(const QFont& font) {
    return QFontInfo(font).family().compare(Tahoma, Qt::CaseInsensitive) == 0;
}

} // namespace

QFont WindowFont() {
    QFont font(Tahoma);
    font.setPointSize(8);
    font.setStyleHint(QFont::SansSerif);
    if (Resolves(font))
        return font;
    // Loaded once for the whole program; a file that isn't there or can't
    // be read leaves the system's fonts as they are.
    static const bool loaded =
        QFontDatabase::addApplicationFont(QString::fromUtf8(WineTahomaPath)) >= 0;
    if (loaded && Resolves(font))
        return font;
    return FittedToDesign(font);
}

QFont FittedToDesign(QFont font) {
    auto fits = [](const QFont& f) {
        const QFontMetrics metrics(f);
        return std::all_of(
            std::begin(DesignedTexts), std::end(DesignedTexts), [&](const TDesignedText& t) {
                return metrics.horizontalAdvance(QString::fromUtf8(t.text)) <= t.width;
            });
    };
    const int designed = QFontInfo(font).pixelSize();
    const int smallest = 8;
    for (int px = designed; px > smallest && !fits(font); --px)
        font.setPixelSize(px - 1);
    return font;
}
