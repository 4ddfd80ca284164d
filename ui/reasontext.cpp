/*
 * Turns an error reason, which is a code with text arguments and sometimes nested reasons, into a
 * sentence in the window's language. The pattern for the code is looked up first, and its numbered
 * markers are then filled from the arguments. Some codes have an argument converted on the way,
 * such as milliseconds or bytes into a figure with its unit, and two codes join the finished
 * sentences of two nested reasons. Nothing is stored between calls, so a text follows the
 * translator installed at the moment it is asked for.
 */
#include "ui/reasontext.h"

#include <QCoreApplication>

namespace {

// The translation's context of every reason.
class ReasonTexts {
    // Gives the class a static tr() without making it a QObject. The class name given here is the
    // context under which translations are looked up, so renaming it would cut the strings off
    // from their existing translations.
    Q_DECLARE_TR_FUNCTIONS(ReasonTexts)

public:
    static QString pattern(ReasonCode code);
    static QString duration(qlonglong ms);
    static QString seconds(qlonglong ms);
    static QString size(qlonglong bytes);
    static QString noContentType() { return tr("Content-Type なし"); }
    static QString comOrNet() { return tr("com または .net"); }
    // This and title() are tails that ReasonText appends only when the reason carries the optional
    // argument. They have a %1 of their own, filled separately from the pattern's.
    static QString retryAfter() { return tr("、Retry-After: %1"); }
    static QString title() { return tr("（%1）"); }
};

// The literals are both the text shown without a translation and the key by which a translation is
// found, so rewording one also orphans its translation. The markers are numbered by argument
// position, which lets a translation put them in another order.
QString ReasonTexts::pattern(ReasonCode code) {
    // Without a default: a code added to the catalogue warns here until it is rendered.
    switch (code) {
        case ReasonCode::None:
            return QString();
        case ReasonCode::EmptyAnswer:
            return tr("応答が空です");
        case ReasonCode::BinaryAnswer:
            return tr("応答がテキストではなくバイナリです（%1 バイト）");
        case ReasonCode::RateLimited:
            return tr("回数制限を受けました: %1");
        case ReasonCode::Unavailable:
            return tr("サービス停止中です: %1");
        case ReasonCode::Refused:
            return tr("拒否されました: %1");
        case ReasonCode::Reserved:
            return tr("登録できない名前です（%1）: %2");
        case ReasonCode::RecordAndNotFound:
            return tr("応答にレコードと「見つからない」の行が両方あります");
        case ReasonCode::OtherName:
            return tr("レコードは別の名前のものです: %1");
        case ReasonCode::NotRecord:
            return tr("レコードではありません: %1");
        case ReasonCode::NoWhoisServer:
            return tr("この名前の WHOIS ｻｰﾊﾞｰがありません");
        // No unit follows %1 here, because duration() supplies the figure together with its unit.
        case ReasonCode::ConnectTimeout:
            return tr("%1以内に接続できませんでした");
        case ReasonCode::AnswerTimeout:
            return tr("%1以内に応答が揃いませんでした");
        case ReasonCode::ClosedWithoutAnswer:
            return tr("ｻｰﾊﾞｰが応答せずに接続を閉じました");
        case ReasonCode::HostNotFound:
            return tr("ホストが見つかりません: %1");
        case ReasonCode::ConnectionRefused:
            return tr("接続を拒否されました");
        case ReasonCode::ConnectionFailed:
            return tr("接続が切れました: %1");
        case ReasonCode::CannotConnect:
            return tr("接続できません: %1");
        // The unit is part of this pattern, since the argument is inserted as it stands and must
        // already be a number of seconds.
        case ReasonCode::ServerPause:
            return tr("回数制限を受けました: ｻｰﾊﾞｰが %1 秒待つよう求めています");
        case ReasonCode::NoRdapService:
            return tr("この名前の RDAP サービスがありません");
        case ReasonCode::RdapUrlRefused:
            return tr("HTTPS でもループバックでもない RDAP サービスは使いません: %1");
        // Worded like AnswerTimeout but kept apart, because ReasonText formats the time
        // differently: 2500 ms reads "2.5 秒" here and "2500 ミリ秒" there.
        case ReasonCode::RdapTimeout:
            return tr("%1以内に応答が揃いませんでした");
        case ReasonCode::AnswerTooLarge:
            return tr("応答が %1 を超えています");
        case ReasonCode::RedirectWithoutTarget:
            return tr("転送先のないリダイレクトです");
        case ReasonCode::TooManyRedirects:
            return tr("リダイレクトが %1 回を超えました");
        case ReasonCode::RedirectRefused:
            return tr("HTTPS でないリダイレクトは使いません: %1");
        case ReasonCode::NetworkError:
            return tr("ネットワークのエラー（%1）");
        case ReasonCode::TlsFailure:
            return tr("TLS のエラー（%1）");
        case ReasonCode::NoHttpAnswer:
            return tr("HTTP の応答がありません");
        case ReasonCode::HttpRateLimited:
            return tr("回数制限を受けました: HTTP 429");
        case ReasonCode::HttpStatus:
            return tr("HTTP %1 のエラー");
        case ReasonCode::NotRdap404:
            return tr("RDAP の応答ではない 404 です（%1）");
        case ReasonCode::ErrorCode404:
            return tr("エラーコード %1 の 404 です");
        case ReasonCode::Notice404:
            return tr("停止または制限の通知がある 404 です");
        // The markers stand in reverse: the first argument is what went wrong and the second the
        // byte position, which the sentence mentions first.
        case ReasonCode::NotJson:
            return tr("応答が JSON ではありません: %2 バイト目で %1");
        case ReasonCode::NotJsonObject:
            return tr("応答が JSON のオブジェクトではありません");
        case ReasonCode::NotDomain:
            return tr("応答はドメインではなく「%1」のものです");
        case ReasonCode::NoObjectClass:
            return tr("応答に objectClassName がありません");
        case ReasonCode::NoLdhName:
            return tr("応答に ldhName がありません");
        // The first argument is the name the answer is about, the second the name it should have
        // been about, although %2 comes first in the sentence.
        case ReasonCode::OtherRdapName:
            return tr("応答は「%2」ではなく「%1」のものです");
        case ReasonCode::NameEmpty:
            return tr("名前を受け付けません: 空です");
        case ReasonCode::NameBlank:
            return tr("名前を受け付けません: 中に空白があります");
        case ReasonCode::NameControl:
            return tr("名前を受け付けません: 制御文字があります");
        case ReasonCode::NameInvalid:
            return tr("名前を受け付けません: 正しいホスト名ではありません");
        case ReasonCode::LabelTooLong:
            return tr("名前を受け付けません: 63 バイトを超えるラベルがあります");
        case ReasonCode::NameTooLong:
            return tr("名前を受け付けません: %1 バイトを超えています");
        case ReasonCode::NameIdna:
            return tr("名前を受け付けません（IDNA2008: %1）");
        case ReasonCode::NoSuchTld:
            return tr("そのトップレベルドメインはありません: .%1");
        case ReasonCode::PublicSuffix:
            return tr(
                "名前を受け付けません: "
                "ﾊﾟﾌﾞﾘｯｸｻﾌｨｯｸｽそのもので、その下の名前ではありません");
        case ReasonCode::NotDirectlyUnder:
            return tr("名前を受け付けません: 登録できるのは .%1 の直下の名前だけです");
        case ReasonCode::NoLookupService:
            return tr("%1 のﾚｼﾞｽﾄﾘは照会サービスを提供していません");
        case ReasonCode::TldNoWhois:
            return tr("%1 のﾚｼﾞｽﾄﾘには WHOIS ｻｰﾊﾞｰがありません");
        case ReasonCode::TldNoRdap:
            return tr("%1 のﾚｼﾞｽﾄﾘには RDAP サービスがありません");
        case ReasonCode::NoRdapForReplacedServer:
            return tr("WHOIS ｻｰﾊﾞｰが差し替えられた名前に RDAP サービスが指定されていません");
        case ReasonCode::NoServerGiven:
            return tr("この名前のｻｰﾊﾞｰが指定されていません");
        case ReasonCode::InputLineTooLong:
            return tr("名前が長すぎます");
        case ReasonCode::WindowClosed:
            return tr("ウィンドウが閉じられたためﾁｪｯｸを終えました");
        case ReasonCode::CheckAborted:
            return tr("ﾁｪｯｸを中止しました");
        case ReasonCode::RdapNotFoundToConfirm:
            return tr(
                "見つかりません。ただしこのﾚｼﾞｽﾄﾘの RDAP "
                "サービスは登録済みの名前にもそう答えることがあります");
        case ReasonCode::UnconfirmedNotFound:
            return tr(
                "RDAP: 見つかりません。ただしこのﾚｼﾞｽﾄﾘの RDAP "
                "サービスは登録済みの名前にもそう答えることがあり、確かめる WHOIS "
                "ｻｰﾊﾞｰがありません");
        case ReasonCode::WhoisThenRdap:
            return tr("WHOIS: %1、RDAP: %2");
        case ReasonCode::RdapThenWhois:
            return tr("RDAP: %1、WHOIS: %2");
    }
    // The cases above all return, so this is reached only by a value that has no case.
    return QString();
}

// "10 s" for whole seconds, "250 ms" otherwise, as the companion writes them.
QString ReasonTexts::duration(qlonglong ms) {
    // Zero also counts as whole seconds and gives "0 秒", while 1500 stays "1500 ミリ秒" and is not
    // turned into a fraction.
    if (ms % 1000 == 0)
        return tr("%1 秒").arg(ms / 1000);
    return tr("%1 ミリ秒").arg(ms);
}

// Always in seconds, with up to four significant digits and no trailing zeros: 1500 gives "1.5 秒"
// and 20000 gives "20 秒".
QString ReasonTexts::seconds(qlonglong ms) {
    return tr("%1 秒").arg(QString::number(double(ms) / 1000.0, 'g', 4));
}

// Uses MiB only where nothing is lost by it: 2097152 gives "2 MiB", 1500000 stays in bytes. The
// lower bound keeps 0, which divides evenly too, from reading "0 MiB".
QString ReasonTexts::size(qlonglong bytes) {
    constexpr qlonglong kMiB = qlonglong(1) << 20;
    if (bytes >= kMiB && bytes % kMiB == 0)
        return tr("%1 MiB").arg(bytes / kMiB);
    return tr("%1 バイト").arg(bytes);
}

}  // namespace

// The markers stay unfilled, and the tails that ReasonText adds to some codes are not included.
QString ReasonPattern(ReasonCode code) {
    return ReasonTexts::pattern(code);
}

// Codes whose arguments need converting, or may be absent, are handled in the first switch and
// return there. The rest fall through to the second, which inserts the arguments unchanged.
QString ReasonText(const ErrorReason &reason) {
    if (reason.isNull())
        return QString();
    // value() gives an empty text for a position past the end, so a reason with too few arguments
    // can still be rendered.
    const auto arg = [&reason](qsizetype i) { return reason.args.value(i); };
    // A missing or non-numeric argument becomes 0, so a timeout without its figure reads "0 秒".
    const auto number = [&reason](qsizetype i) { return reason.args.value(i).toLongLong(); };
    const QString pattern = ReasonTexts::pattern(reason.code);
    switch (reason.code) {
        case ReasonCode::ConnectTimeout:
        case ReasonCode::AnswerTimeout:
            return pattern.arg(ReasonTexts::duration(number(0)));
        case ReasonCode::RdapTimeout:
            return pattern.arg(ReasonTexts::seconds(number(0)));
        case ReasonCode::AnswerTooLarge:
            return pattern.arg(ReasonTexts::size(number(0)));
        case ReasonCode::HttpRateLimited:
            // The tail is filled before it is joined on, so the pattern is never searched for
            // markers again. With "120" the sentence ends in "HTTP 429、Retry-After: 120".
            return arg(0).isEmpty() ? pattern : pattern + ReasonTexts::retryAfter().arg(arg(0));
        case ReasonCode::HttpStatus:
            // Arguments are the status and an optional title: "503" and "Busy" give "HTTP 503
            // のエラー（Busy）", and without a title the brackets go too.
            return arg(1).isEmpty() ? pattern.arg(arg(0))
                                    : pattern.arg(arg(0)) + ReasonTexts::title().arg(arg(1));
        case ReasonCode::NotRdap404:
            return pattern.arg(arg(0).isEmpty() ? ReasonTexts::noContentType() : arg(0));
        case ReasonCode::NotDirectlyUnder: {
            // Either of the two suffixes is answered with both. The inserted text starts without a
            // dot because the pattern has one before %1, giving ".com または .net".
            const bool comNet = arg(0) == QLatin1String("com") || arg(0) == QLatin1String("net");
            return pattern.arg(comNet ? ReasonTexts::comOrNet() : arg(0));
        }
        case ReasonCode::WhoisThenRdap:
        case ReasonCode::RdapThenWhois:
            // Each part is rendered by this same function, so a part may itself be a joined
            // reason. A part without a code contributes an empty text.
            return pattern.arg(ReasonText(reason.parts.value(0)),
                               ReasonText(reason.parts.value(1)));
        default:
            break;
    }
    // All arguments in one call, so that a "%2" inside a server's text is never read as a
    // marker.
    switch (reason.args.size()) {
        // The choice goes by the number of arguments given, not by the markers in the pattern, so
        // whoever builds a reason must supply as many as its pattern has. Arguments after the
        // second are ignored.
        case 0:
            return pattern;
        case 1:
            return pattern.arg(arg(0));
        default:
            return pattern.arg(arg(0), arg(1));
    }
}

QString ReasonText(const ErrorReason &reason, const QString &english) {
    return reason.isNull() ? english : ReasonText(reason);
}
