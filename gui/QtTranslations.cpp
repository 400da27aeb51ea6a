#include "gui/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

bool LoadQtTranslations(const QLocale& locale) {
    static QTranslator* translator = nullptr;
    if (translator) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
        translator = nullptr;
    }
    // Qt's own texts are English: an English desktop needs no catalogue.
    if (locale.language() == QLocale::C || locale.language() == QLocale::English)
        return false;
    auto loaded = std::make_unique<QTranslator>();
    // "qt" is the catalogue that takes in qtbase and the other modules' files of the language.
    if (!loaded->load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    translator = loaded.release();
    QCoreApplication::installTranslator(translator);
    return true;
}
