// Times ConvertJisResponse on a 1 MiB ISO-2022-JP answer beside ICU's conversion of the same
// text to Shift_JIS (decode from ISO-2022-JP, encode to Shift_JIS), best of N rounds each.
// Then times Cp932FromUnicode on 1 MiB UTF-8 answers with characters code page 932 lacks,
// beside the character-by-character encoding it used before.
// Usage: bench_jisconvert [ROUNDS]

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>

#include "text/codepage.h"
#include "text/jisconvert.h"

namespace {

constexpr qsizetype kAnswerBytes = qsizetype(1) << 20;

// Deterministic, so that every run times the same text.
class Lcg {
public:
    quint32 Next(quint32 bound) {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<quint32>(state_ >> 33) % bound;
    }

private:
    quint64 state_ = 20050501;
};

QString Pick(Lcg &lcg, const QStringList &list) {
    return list.at(static_cast<qsizetype>(lcg.Next(static_cast<quint32>(list.size()))));
}

// One record shaped like the .jp registry's answers: a bracketed English notice, then fields
// whose labels and values mix Japanese runs with ASCII, padded with spaces.
QString Record(Lcg &lcg, int n) {
    static const QStringList kinds = {QStringLiteral(u"株式会社"), QStringLiteral(u"有限会社"),
                                      QStringLiteral(u"合同会社"), QStringLiteral(u"一般社団法人")};
    static const QStringList names = {QStringLiteral(u"山田"), QStringLiteral(u"佐藤"),
                                      QStringLiteral(u"鈴木"), QStringLiteral(u"高橋"),
                                      QStringLiteral(u"田中"), QStringLiteral(u"伊藤"),
                                      QStringLiteral(u"渡辺"), QStringLiteral(u"中村"),
                                      QStringLiteral(u"小林"), QStringLiteral(u"加藤")};
    static const QStringList trades = {
        QStringLiteral(u"商事"), QStringLiteral(u"電機"),         QStringLiteral(u"製作所"),
        QStringLiteral(u"工業"), QStringLiteral(u"情報システム"), QStringLiteral(u"ネットワークス"),
        QStringLiteral(u"印刷"), QStringLiteral(u"運輸")};
    static const QStringList places = {
        QStringLiteral(u"東京都千代田区"),       QStringLiteral(u"大阪府大阪市北区"),
        QStringLiteral(u"北海道札幌市中央区"),   QStringLiteral(u"福岡県福岡市博多区"),
        QStringLiteral(u"愛知県名古屋市中村区"), QStringLiteral(u"宮城県仙台市青葉区")};
    static const QStringList states = {QStringLiteral(u"Connected"), QStringLiteral(u"Registered"),
                                       QStringLiteral(u"To be deleted")};

    QString text;
    const QString org = Pick(lcg, kinds) + Pick(lcg, names) + Pick(lcg, trades);
    const QString year = QString::number(1995 + lcg.Next(30));
    text += QStringLiteral(
        u"[ JPRS database provides information on network administration. Its use is    ]\n"
        u"[ restricted to network administration purposes. For further information,     ]\n"
        u"[ use 'whois -h whois.jprs.jp help'. To suppress Japanese output, add'/e'     ]\n"
        u"[ at the end of command, e.g. 'whois -h whois.jprs.jp xxx/e'.                  ]\n"
        u"\n"
        u"Domain Information: [ドメイン情報]\n");
    text += QStringLiteral(u"a. [ドメイン名]                 EXAMPLE%1.CO.JP\n").arg(n);
    text += QStringLiteral(u"e. [そしきめい]                 ") + org + u'\n';
    text += QStringLiteral(u"f. [組織名]                     ") + org + u'\n';
    text += QStringLiteral(u"g. [Organization]               Example %1 Co., Ltd.\n").arg(n);
    text += QStringLiteral(u"k. [組織種別]                   ") + Pick(lcg, kinds) + u'\n';
    text += QStringLiteral(u"m. [登録担当者]                 KW%1JP\n").arg(n * 7 % 100000);
    text += QStringLiteral(u"p. [ネームサーバ]               ns%1.example.co.jp\n").arg(n % 4);
    text += QStringLiteral(u"[状態]                          ") + Pick(lcg, states) +
            QStringLiteral(u" (%1/03/31)\n").arg(year);
    text += QStringLiteral(u"[登録年月日]                    %1/04/01\n").arg(year);
    text += QStringLiteral(u"[住所]                          ") + Pick(lcg, places) +
            QStringLiteral(u"%1丁目%2番%3号\n")
                .arg(1 + lcg.Next(9))
                .arg(1 + lcg.Next(30))
                .arg(1 + lcg.Next(20));
    text += QStringLiteral(u"[最終更新]                      %1/04/01 01:05:%2 (JST)\n\n")
                .arg(year)
                .arg(10 + lcg.Next(50));
    return text;
}

// The same flattening on decoded text. It equals the byte rule here because in these records
// no space touches an escape sequence.
QString Flatten(const QString &text) {
    QString out;
    out.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\n') {
            out += QStringLiteral(u"  ");
        } else if (c == u' ' && i + 1 < text.size() && text.at(i + 1) == u' ') {
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

// Cp932FromUnicode as it was: once a character was missing, a new encoder for every
// character of the text. Kept here as the baseline.
QByteArray PerCharacterCp932(const QString &text) {
    QStringEncoder encoder("windows-31j");
    QByteArray out = encoder.encode(text);
    if (!encoder.hasError())
        return out;
    out.clear();
    out.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size();) {
        qsizetype len = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            len = 2;
        QStringEncoder one("windows-31j");
        const QByteArray bytes = one.encode(QStringView(text).mid(i, len));
        out += one.hasError() ? QByteArray(1, '?') : bytes;
        i += len;
    }
    return out;
}

qint64 BestNs(int rounds, const std::function<void()> &work) {
    qint64 best = std::numeric_limits<qint64>::max();
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed());
    }
    return best;
}

// The records as the .jp registry sends them today, in UTF-8, with an emoji after the first
// line only, or at the end of every line; each cut at a line end to at most 1 MiB.
int BenchCp932(const QString &records) {
    const QString emoji = QStringLiteral(u"\U0001F600");
    const auto answer = [](QString text) {
        QByteArray utf8 = text.toUtf8();
        utf8.truncate(utf8.lastIndexOf('\n', kAnswerBytes - 1) + 1);
        return QString::fromUtf8(utf8);
    };
    const QString text = records.repeated(2);  // more than enough: UTF-8 is the shorter form
    QString oneEmoji = text;
    oneEmoji.insert(oneEmoji.indexOf(u'\n'), emoji);
    oneEmoji = answer(oneEmoji);
    QString everyLine = text;
    everyLine.replace(QStringLiteral(u"\n"), emoji + u'\n');
    everyLine = answer(everyLine);

    constexpr int kRounds = 20;
    constexpr int kBaselineRounds = 3;
    std::printf("\nCp932FromUnicode, %d rounds (baseline %d), best of each:\n", kRounds,
                kBaselineRounds);
    const struct {
        const char *name;
        const QString *text;
    } cases[] = {{"one emoji", &oneEmoji}, {"an emoji on every line", &everyLine}};
    for (const auto &c : cases) {
        const QString &answerText = *c.text;
        if (Cp932FromUnicode(answerText) != PerCharacterCp932(answerText)) {
            std::fprintf(stderr, "Cp932FromUnicode and the baseline disagree (%s)\n", c.name);
            return 1;
        }
        std::uint64_t sink = 0;
        const qint64 ours = BestNs(kRounds, [&] { sink += Cp932FromUnicode(answerText).size(); });
        const qint64 before =
            BestNs(kBaselineRounds, [&] { sink += PerCharacterCp932(answerText).size(); });
        std::printf("  %-24s %lld bytes UTF-8, %lld missing: %8.3f ms, before %8.1f ms (%.2f %%)\n",
                    c.name, static_cast<long long>(answerText.toUtf8().size()),
                    static_cast<long long>(answerText.count(emoji)),
                    static_cast<double>(ours) / 1e6, static_cast<double>(before) / 1e6,
                    100.0 * static_cast<double>(ours) / static_cast<double>(before));
        if (sink == 0)
            return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
    if (rounds < 1) {
        std::fprintf(stderr, "usage: %s [ROUNDS]\n", argv[0]);
        return 2;
    }

    // Records until their ISO-2022-JP form fills 1 MiB, cut at the last whole line. Each
    // record ends in one-byte text, so the records can be encoded one by one.
    Lcg lcg;
    QByteArray answer;
    for (int n = 1; answer.size() < kAnswerBytes; ++n) {
        QStringEncoder toJis("ISO-2022-JP");
        answer += toJis.encode(Record(lcg, n));
    }
    answer.truncate(answer.lastIndexOf('\n', kAnswerBytes - 1) + 1);
    QStringDecoder fromJis("ISO-2022-JP");
    const QString records = fromJis.decode(answer);

    // Both sides must produce the same characters, or the timings compare different work.
    QByteArray ours = answer;
    ConvertJisResponse(ours);
    QStringDecoder fromSjis("Shift_JIS");
    if (fromSjis.decode(ours) != Flatten(records)) {
        std::fprintf(stderr, "ConvertJisResponse and ICU disagree on the benchmark text\n");
        return 1;
    }

    // The two are timed in alternate rounds, so that a change of machine load hits both.
    std::uint64_t sink = 0;
    qint64 oursBest = std::numeric_limits<qint64>::max();
    qint64 icuBest = std::numeric_limits<qint64>::max();
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer timer;
        QByteArray text = answer;  // shared: the conversion only reads it
        timer.start();
        ConvertJisResponse(text);
        oursBest = std::min(oursBest, timer.nsecsElapsed());
        sink += static_cast<std::uint64_t>(text.size());

        timer.start();
        QStringDecoder decoder("ISO-2022-JP");
        QStringEncoder encoder("Shift_JIS");
        const QByteArray sjis = encoder.encode(decoder.decode(answer));
        icuBest = std::min(icuBest, timer.nsecsElapsed());
        sink += static_cast<std::uint64_t>(sjis.size());
    }
    const double oursSeconds = static_cast<double>(oursBest) / 1e9;
    const double icuSeconds = static_cast<double>(icuBest) / 1e9;

    const double mb = static_cast<double>(answer.size()) / 1e6;
    qsizetype runBytes = 0;
    for (qsizetype at = answer.indexOf("\x1b$B"); at >= 0; at = answer.indexOf("\x1b$B", at)) {
        qsizetype end = answer.indexOf('\x1b', at + 3);
        if (end < 0)
            end = answer.size();
        runBytes += end - at - 3;
        at = end;
    }
    std::printf("input: %lld bytes of ISO-2022-JP, %lld lines, %lld JIS runs holding %lld bytes\n",
                static_cast<long long>(answer.size()), static_cast<long long>(answer.count('\n')),
                static_cast<long long>(answer.count("\x1b$B")), static_cast<long long>(runBytes));
    std::printf("best of %d rounds each (MB = 10^6 bytes)\n", rounds);
    std::printf("ConvertJisResponse:          %8.3f ms  %8.1f MB/s\n", oursSeconds * 1e3,
                mb / oursSeconds);
    std::printf("ICU ISO-2022-JP -> Shift_JIS: %8.3f ms  %8.1f MB/s\n", icuSeconds * 1e3,
                mb / icuSeconds);
    std::printf("ratio (ours / ICU throughput): %.1fx\n", icuSeconds / oursSeconds);
    if (sink == 0)
        return 1;
    return BenchCp932(records);
}
