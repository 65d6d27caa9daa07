/*
 * Reads the embedded PNG with format detection off; a failed read gives a null icon.
 */
#include "ui/window_icon.h"

#include <QImageReader>
#include <QPixmap>

QIcon WindowIcon() {
    QImageReader reader(QStringLiteral(":/icons/vintorel.png"), QByteArrayLiteral("png"));
    reader.setAutoDetectImageFormat(false);
    return QIcon(QPixmap::fromImage(reader.read()));
}
