/*
 * Picks the window's language from the first entry of the user's list and swaps the application's
 * translators to match. The translators are held in statics, since the application keeps only
 * pointers to them, and a later call removes those of the earlier one first.
 */
#include "ui/uilanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

UiLanguage ChooseUiLanguage(const QStringList &uiLanguages) {
    if (uiLanguages.isEmpty())
        return UiLanguage::English;
    const QString first = uiLanguages.first();
    // The separator is part of the test: "ja", "ja-JP" and "JA_jp" are Japanese, while "jav" is
    // not.
    const bool japanese = first.compare(QLatin1String("ja"), Qt::CaseInsensitive) == 0 ||
                          first.startsWith(QLatin1String("ja-"), Qt::CaseInsensitive) ||
                          first.startsWith(QLatin1String("ja_"), Qt::CaseInsensitive);
    return japanese ? UiLanguage::Japanese : UiLanguage::English;
}

void InstallTranslations(UiLanguage language) {
    // Built into the program's resources from ui/translations.
    static const bool resources = [] {
        Q_INIT_RESOURCE(feldarin_translations);
        return true;
    }();
    Q_UNUSED(resources);
    static std::unique_ptr<QTranslator> own;
    static std::unique_ptr<QTranslator> qt;
    for (auto *translator : {&own, &qt}) {
        if (*translator)
            QCoreApplication::removeTranslator(translator->get());
        translator->reset();
    }
    // One translator is enough: the program's own texts are already Japanese and Qt's are already
    // English.
    if (language == UiLanguage::English) {
        own = std::make_unique<QTranslator>();
        if (own->load(QStringLiteral(":/i18n/feldarin_en.qm")))
            QCoreApplication::installTranslator(own.get());
    } else {
        qt = std::make_unique<QTranslator>();
        if (qt->load(QStringLiteral("qtbase_ja"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(qt.get());
    }
}
