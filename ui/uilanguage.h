#pragma once

#include <QStringList>

// The language of the window. Its texts are written in Japanese; every other language gets
// the English translation. Verdicts, row formats and the title "FELDARIN" are the same in both.
enum class UiLanguage { Japanese, English };

// The first of the user's languages decides (QLocale::system().uiLanguages(), which follows
// LANGUAGE, then LC_ALL, LC_MESSAGES and LANG): Japanese there is Japanese, anything else, an
// empty list included, English.
UiLanguage ChooseUiLanguage(const QStringList &uiLanguages);

// Puts the program's translation and Qt's own (its dialogs, buttons and error texts) for
// language into the application, in place of any installed before. Qt's Japanese comes from
// its translations folder (Debian's qt6-translations-l10n); where it is missing Qt stays in
// English and the program's own texts are still translated.
void InstallTranslations(UiLanguage language);
