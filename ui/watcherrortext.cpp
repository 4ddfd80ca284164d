/*
 * Turns a failure of the watch list into one translated sentence with the file's path in front.
 * WatchErrorText() asks the helper class for the sentence that fits the error's kind, adds the
 * library's own words in parentheses when there are any, and puts the result into the file
 * pattern.
 */
#include "ui/watcherrortext.h"

#include <QCoreApplication>
#include <QDir>

namespace {

// The class name is the translation context that tr() looks its texts up under, so renaming the
// class detaches the existing translations.
class WatchErrorTexts {
    Q_DECLARE_TR_FUNCTIONS(WatchErrorTexts)

public:
    static QString sentence(const WatchStoreError &error);
    static QString file() { return tr("ウォッチリストのファイル %1: %2"); }
    static QString withLibrary() { return tr("%1 (%2)"); }
};

QString WatchErrorTexts::sentence(const WatchStoreError &error) {
    using Kind = WatchStoreError::Kind;
    switch (error.kind) {
        case Kind::None:
            return QString();
        case Kind::NotOpen:
            return tr("開かれていません");
        case Kind::Missing:
            return tr("ファイルがありません");
        case Kind::NotAFile:
            return tr("ファイルではありません");
        case Kind::CannotMake:
            return tr("ファイルまたはそのフォルダーを作れません");
        case Kind::ReadOnly:
            return tr("ここでは読むことしかできません");
        case Kind::NotSqlite:
            return tr("SQLite のデータベースではありません。そのままにしてあります");
        case Kind::OtherProgram:
            return tr("ほかのプログラムのデータベースです。そのままにしてあります");
        case Kind::Newer:
            return tr("このプログラムより新しいウォッチリストです。そのままにしてあります");
        case Kind::CutShort:
            return tr("ファイルが途中で切れています。そのままにしてあります");
        case Kind::BadHeader:
            return tr("ファイルのヘッダーが壊れています。そのままにしてあります");
        case Kind::NoSchemaVersion:
            return tr("ウォッチリストの版がありません。そのままにしてあります");
        case Kind::TableMissing:
            return tr("表 %1 がありません。そのままにしてあります").arg(error.argument);
        case Kind::Unreadable:
            return tr("読めません");
        case Kind::Damaged:
            return tr("壊れています。そのままにしてあります");
        case Kind::NoRequestForm:
            return tr("問い合わせに使う名前の形がない名前があります");
        case Kind::DiskFull:
            return tr("ディスクがいっぱいです");
        case Kind::Busy:
            return tr("ほかのプロセスが使っています");
        case Kind::Failed:
            return tr("読み書きに失敗しました");
    }
    // Reached for a value that matches no enumerator above.
    return QString();
}

}  // namespace

QString WatchErrorText(const WatchStoreError &error, const QString &path) {
    if (!error.isError())
        return QString();
    QString sentence = WatchErrorTexts::sentence(error);
    // Library text made of blanks alone counts as none, so no empty parentheses appear.
    if (!error.library.trimmed().isEmpty())
        sentence = WatchErrorTexts::withLibrary().arg(sentence, error.library.trimmed());
    // Both values go in through one arg() call, which replaces the markers in a single pass: a
    // folder named "a%2b" keeps its name, where chained calls would put the sentence into it.
    return WatchErrorTexts::file().arg(QDir::toNativeSeparators(path), sentence);
}
