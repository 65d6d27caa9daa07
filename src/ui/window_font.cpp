#include "ui/window_font.h"

#include "commands/form_design.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QString>

#include <algorithm>
#include <iterator>
#include <string_view>

namespace {

QString Shown(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

const QString Tahoma = Shown(FormFontFamily);

bool Resolves(const QFont& font) {
    return QFontInfo(font).family().compare(Tahoma, Qt::CaseInsensitive) == 0;
}

} // namespace

QFont WindowFont() {
    QFont font(Tahoma);
    font.setPointSize(FormFontPoints);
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
        return std::all_of(std::begin(FormControls), std::end(FormControls),
                           [&](const TControlDesign& c) {
                               return !c.SizesToText ||
                                      metrics.horizontalAdvance(Shown(c.Caption)) <= c.Place.Width;
                           });
    };
    const int designed = QFontInfo(font).pixelSize();
    const int smallest = 8;
    for (int px = designed; px > smallest && !fits(font); --px)
        font.setPixelSize(px - 1);
    return font;
}
