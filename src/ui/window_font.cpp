#include "ui/window_font.h"

#include "commands/form_design.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QString>
#include <QStringList>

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

// Whether the font database has Tahoma at all: a font resolves only to a
// family the database lists (under its name, or with its foundry after it
// where several have it), and asking QFontInfo for a family the database
// lacks loads a whole fallback font, at start-up, to be thrown away.
bool Listed() {
    const QString withFoundry = Tahoma + QStringLiteral(" [");
    const QStringList families = QFontDatabase::families();
    return std::any_of(families.begin(), families.end(), [&](const QString& family) {
        return family.compare(Tahoma, Qt::CaseInsensitive) == 0 ||
               family.startsWith(withFoundry, Qt::CaseInsensitive);
    });
}

} // namespace

QFont WindowFont() {
    QFont font(Tahoma);
    font.setPointSize(FormFontPoints);
    font.setStyleHint(QFont::SansSerif);
    if (Listed() && Resolves(font))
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
