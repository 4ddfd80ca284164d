// Times DecodeAnswer on 1 MiB answers in the encodings registries send: UTF-8, code page 932,
// Latin-1 and KOI8-R, with and without the registry's TLD, and Cp932ToUnicode beside ICU's
// decoder alone. Usage: bench_answertext [ROUNDS] (default 30); the best round counts.
#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QStringDecoder>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "text/answertext.h"
#include "text/codepage.h"

namespace {

QByteArray Repeated(const char *hexLine) {
    const QByteArray line = QByteArray::fromHex(hexLine);
    QByteArray bytes;
    while (bytes.size() + line.size() <= (1 << 20))
        bytes += line;
    return bytes;
}

double BestMs(int rounds, const std::function<qsizetype()> &work) {
    double best = 1e300;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        volatile qsizetype sink = work();
        (void)sink;
        best = std::min(best, static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

}  // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    // Made-up record lines: "Owner: 山田株式会社　説明", "Registrar: Müller Domänen GmbH" and
    // "org: ООО Ромашка", each with its line end.
    const QByteArray cp932 = Repeated("4f776e65723a208e5293638a94ae89ef8ed0814090e096be0d0a");
    const QByteArray latin1 =
        Repeated("5265676973747261723a204dfc6c6c657220446f6de46e656e20476d62480a");
    const QByteArray koi8 = Repeated("6f72673a20efefef20f2cfcdc1dbcbc10a");
    const QByteArray utf8 = Cp932ToUnicode(cp932).toUtf8();

    std::printf("best of %d rounds, inputs of about 1 MiB\n", rounds);
    const auto row = [rounds](const char *what, const std::function<qsizetype()> &work) {
        std::printf("  %-40s %8.2f ms\n", what, BestMs(rounds, work));
    };
    row("ICU windows-31j decoder alone", [&] {
        QStringDecoder decoder("windows-31j");
        return QString(decoder.decode(cp932)).size();
    });
    row("Cp932ToUnicode", [&] { return Cp932ToUnicode(cp932).size(); });
    row("DecodeAnswer UTF-8", [&] { return DecodeAnswer(utf8).size(); });
    row("DecodeAnswer UTF-8, .de", [&] { return DecodeAnswer(utf8, u"de").size(); });
    row("DecodeAnswer code page 932", [&] { return DecodeAnswer(cp932).size(); });
    row("DecodeAnswer code page 932, .jp", [&] { return DecodeAnswer(cp932, u"jp").size(); });
    row("DecodeAnswer code page 932, .com", [&] { return DecodeAnswer(cp932, u"com").size(); });
    row("DecodeAnswer Latin-1, .de", [&] { return DecodeAnswer(latin1, u"de").size(); });
    row("DecodeAnswer Latin-1, .com", [&] { return DecodeAnswer(latin1, u"com").size(); });
    row("DecodeAnswer KOI8-R, .ru", [&] { return DecodeAnswer(koi8, u"ru").size(); });
    return 0;
}
