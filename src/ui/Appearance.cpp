#include "Appearance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QStringList>
#include <QTranslator>
#include <QWidget>

#include <cmath>

namespace {

constexpr auto tahoma = QLatin1String("Tahoma");

bool hasTahoma() {
    // families() lists real fonts only; QFontDatabase::hasFamily() would also accept a
    // fontconfig substitute and hide that Tahoma itself is missing.
    return QFontDatabase::families().contains(tahoma, Qt::CaseInsensitive);
}

// Wine keeps its fonts in a folder of its own that fontconfig does not scan.
QStringList tahomaFolders() {
    return {QCoreApplication::applicationDirPath() + QStringLiteral("/fonts"),
            QStringLiteral("/usr/share/wine/fonts"), QStringLiteral("/usr/lib/wine/fonts"),
            QStringLiteral("/opt/wine/share/wine/fonts")};
}

} // namespace

bool installTahomaIfMissing() {
    if (hasTahoma())
        return true;
    // Only the regular face: Wine's tahomabd.ttf has bold advances but regular-weight outlines,
    // so its "bold" text looks like spaced-out regular text. Without it Qt emboldens the
    // regular outlines, which reads as bold and is narrower than real Tahoma Bold, so every
    // bold text still fits where it fits on Windows.
    for (const QString& folder : tahomaFolders()) {
        const QString file = QDir(folder).filePath(QStringLiteral("tahoma.ttf"));
        if (!QFileInfo::exists(file))
            continue;
        QFontDatabase::addApplicationFont(file);
        if (hasTahoma())
            return true;
    }
    return false;
}

bool installRussianQtTranslation(QCoreApplication& app) {
    // Owned by the application, so it stays installed until the application goes.
    auto* translator = new QTranslator(&app);
    // A copy beside the program first: the Windows zip carries it there, and Qt's own folder
    // is where the Qt kit was built, not on the operator's machine.
    const QStringList folders = {QCoreApplication::applicationDirPath() +
                                     QStringLiteral("/translations"),
                                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    for (const QString& folder : folders) {
        if (translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                             QStringLiteral("_"), folder))
            return QCoreApplication::installTranslator(translator);
    }
    delete translator;
    return false;
}

QFont defaultFont() {
    QFont font(tahoma);
    font.setPixelSize(11);
    return font;
}

void usePixelFontSizes(QWidget* form) {
    QList<QWidget*> widgets = form->findChildren<QWidget*>();
    // Parents first: a child whose own font names no size takes the pixel size of its parent.
    widgets.prepend(form);
    for (QWidget* widget : widgets) {
        if (!widget->testAttribute(Qt::WA_SetFont))
            continue;
        QFont font = widget->font();
        if (!(font.resolveMask() & QFont::SizeResolved) || font.pointSizeF() <= 0)
            continue;
        font.setPixelSize(static_cast<int>(std::lround(font.pointSizeF() * 96.0 / 72.0)));
        widget->setFont(font);
    }
}

void useCaptionsOnGroupFrames(QWidget* window) {
    window->setStyleSheet(QStringLiteral(
        "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 6px; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
        " left: 7px; padding: 0px 1px; }"));
}
