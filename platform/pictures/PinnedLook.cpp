#include "platform/pictures/PinnedLook.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QStyle>
#include <QStyleFactory>

namespace pictures {

std::string PinPictureLook() {
    std::string problem;
    for (const char* file : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"}) {
        const QString path = QString::fromUtf8(PinnedFontFolder) + '/' + QString::fromUtf8(file);
        if (QFontDatabase::addApplicationFont(path) < 0 && problem.empty()) {
            problem = "The pinned font " + path.toStdString() +
                      " could not be loaded; pictures use the machine's fonts.";
        }
    }
    QFont font(QString::fromUtf8(PinnedFontFamily));
    // FreeType's hinting follows the machine's font configuration; unhinted glyphs are the
    // same everywhere.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    QApplication::setFont(font);
    // A blinking text cursor would be in one picture and not in the next.
    QApplication::setCursorFlashTime(0);
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"))) {
        QApplication::setStyle(style);
        QApplication::setPalette(style->standardPalette());
    }
    return problem;
}

} // namespace pictures
