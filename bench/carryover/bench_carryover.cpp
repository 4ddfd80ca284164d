// Judges every answer of the shared collections of real answers with its TLD's own rules
// switched off (the generic and platform rules only), and reads its fields, to show whether
// the rules carry over to registries that no rule was written for. Prints, per collection and
// in all, the verdicts right, the wrong MATCH, the wrong NO MATCH and the ERROR where a
// verdict was expected, and the fields right, missing and wrong.
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdio>

#include "outcome/verdict.h"
#include "record/whoisfields.h"
#include "text/answertext.h"
#include "whois/whoisverdict.h"

namespace {

// Each fixture in a collection's manifest names an answer file, which is judged once and, where
// the fixture lists expected fields, read once for them. The outcomes are tallied in one Counts
// per collection; main prints that as a row and adds it into a total for the last row. The
// comparison helpers bring both sides to a common form first, so that spelling differences between
// registries do not count as errors. The exit status depends on the wrong MATCH and wrong NO MATCH
// totals alone.
struct Counts {
    int answers = 0;
    int right = 0;
    int wrongMatch = 0;
    int wrongNoMatch = 0;
    int errorForVerdict = 0;
    int wrongError = 0;  // ERROR expected, a verdict given
    int fields = 0;
    int fieldsRight = 0;
    int fieldsMissing = 0;
    int fieldsWrong = 0;

    void add(const Counts &other) {
        answers += other.answers;
        right += other.right;
        wrongMatch += other.wrongMatch;
        wrongNoMatch += other.wrongNoMatch;
        errorForVerdict += other.errorForVerdict;
        wrongError += other.wrongError;
        fields += other.fields;
        fieldsRight += other.fieldsRight;
        fieldsMissing += other.fieldsMissing;
        fieldsWrong += other.fieldsWrong;
    }
};

// Text other than the two verdicts, a missing "expected" included, counts as an expected ERROR.
int ResultOf(const QString &expected) {
    if (expected == QLatin1String("MATCH"))
        return RESULT_MATCH;
    if (expected == QLatin1String("NO MATCH"))
        return RESULT_NO_MATCH;
    return RESULT_ERROR;
}

const char *NameOf(int result) {
    return result == RESULT_MATCH ? "MATCH" : result == RESULT_NO_MATCH ? "NO MATCH" : "ERROR";
}

// A date and time as written: the date, and the time of day to the second when both give one.
bool SameDate(const QString &expected, const QString &given) {
    // Not anchored at the end, so seconds' fractions and a zone suffix are ignored rather than
    // compared or converted. Group 2 stays empty when no time follows the date.
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})(?:[T ](\\d{2}:\\d{2}(?::\\d{2})?))?"));
    const QRegularExpressionMatch a = form.match(expected);
    const QRegularExpressionMatch b = form.match(given);
    // Text that does not begin with a year-month-day date can only match letter for letter.
    if (!a.hasMatch() || !b.hasMatch())
        return expected == given;
    if (a.captured(1) != b.captured(1))
        return false;
    const QString ta = a.captured(2);
    const QString tb = b.captured(2);
    // A side that gives the date alone cannot contradict the other's time of day.
    if (ta.isEmpty() || tb.isEmpty())
        return true;
    // Hours and minutes must agree; seconds count only if both sides have them. "10:20" equals
    // "10:20:30", because the first is 5 characters long, but "10:20:31" does not equal
    // "10:20:30".
    return ta.left(5) == tb.left(5) && (ta.size() < 8 || tb.size() < 8 || ta == tb);
}

// Names and EPP codes as compared: lower case, without a root dot, and without the
// separators some registries write codes with ("CLIENT_TRANSFER_PROHIBITED").
QSet<QString> LowerSet(const QJsonArray &values) {
    QSet<QString> set;
    for (const QJsonValue &value : values) {
        QString text = value.toString().trimmed().toLower();
        // Must come before the test for a dot below, or a single label written with a root dot
        // would be taken for a dotted host name.
        while (text.endsWith(u'.'))
            text.chop(1);
        // Text with a dot left in it is a host name, whose underscores are significant. Without
        // one, "CLIENT_TRANSFER_PROHIBITED" and "clientTransferProhibited" both become
        // "clienttransferprohibited".
        if (!text.contains(u'.'))
            text.remove(u'_').remove(u' ');
        set.insert(text);
    }
    // As a set, the order of the values and any repeats have no effect on the comparison.
    return set;
}

// A registrar's name without the link some registries put after it in brackets.
QString RegistrarName(QString name) {
    // Only a bracket at the very end that opens with a web link is dropped; other bracketed text
    // stays part of the name.
    static const QRegularExpression link(QStringLiteral("\\s*\\(\\s*https?://[^)]*\\)\\s*$"));
    return name.remove(link).trimmed();
}

// The extracted value as text for the --list output. A key that is none of those tested is read as
// the name servers, the same fallback CompareField uses.
QString Given(const QString &key, const RecordFields &fields) {
    if (key == QLatin1String("created"))
        return fields.created;
    if (key == QLatin1String("expires"))
        return fields.expires;
    if (key == QLatin1String("updated"))
        return fields.updated;
    if (key == QLatin1String("registrar"))
        return fields.registrar;
    return (key == QLatin1String("status") ? fields.status : fields.nameservers).join(u',');
}

// The manifest's value in the same comma-joined form as Given, so that the two can be read side by
// side in a "wrong" line.
QString Expected(const QJsonValue &value) {
    if (!value.isArray())
        return value.toString();
    QStringList list;
    for (const QJsonValue &item : value.toArray())
        list.append(item.toString());
    return list.join(u',');
}

// Goes through a JSON array so that extracted values get exactly the normalisation applied to the
// expected ones.
QSet<QString> LowerSet(const QStringList &values) {
    QJsonArray array;
    for (const QString &value : values)
        array.append(value);
    return LowerSet(array);
}

enum class FieldResult { Right, Missing, Wrong };

// An empty extracted value is Missing before anything is compared; Wrong therefore means that
// something was extracted and it disagrees.
FieldResult CompareField(const QString &key, const QJsonValue &expected,
                         const RecordFields &fields) {
    if (key == QLatin1String("created") || key == QLatin1String("expires") ||
        key == QLatin1String("updated")) {
        const QString given = key == QLatin1String("created")   ? fields.created
                              : key == QLatin1String("expires") ? fields.expires
                                                                : fields.updated;
        if (given.isEmpty())
            return FieldResult::Missing;
        return SameDate(expected.toString(), given) ? FieldResult::Right : FieldResult::Wrong;
    }
    if (key == QLatin1String("registrar")) {
        if (fields.registrar.isEmpty())
            return FieldResult::Missing;
        return RegistrarName(fields.registrar)
                           .compare(RegistrarName(expected.toString()), Qt::CaseInsensitive) == 0
                   ? FieldResult::Right
                   : FieldResult::Wrong;
    }
    const QStringList &given = key == QLatin1String("status") ? fields.status : fields.nameservers;
    if (given.isEmpty())
        return FieldResult::Missing;
    // The whole sets must be equal: one name server too many or too few makes the field Wrong,
    // with no partial credit.
    return LowerSet(expected.toArray()) == LowerSet(given) ? FieldResult::Right
                                                           : FieldResult::Wrong;
}

Counts RunSet(const QString &dir, WhoisScope scope, bool list) {
    Counts counts;
    QFile manifest(QDir(dir).filePath(QStringLiteral("manifest.json")));
    if (!manifest.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no manifest in %s\n", qPrintable(dir));
        return counts;
    }
    const QJsonArray fixtures = QJsonDocument::fromJson(manifest.readAll())
                                    .object()
                                    .value(QLatin1String("fixtures"))
                                    .toArray();
    for (const QJsonValue &value : fixtures) {
        const QJsonObject fixture = value.toObject();
        QFile file(QDir(dir).filePath(fixture.value(QLatin1String("file")).toString()));
        // Skipped before anything is counted, so an answer file that cannot be opened does not
        // lower the shares.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray answer = file.readAll();
        QString tld = fixture.value(QLatin1String("tld")).toString();
        // Fixtures without a "tld" give it under "suffix" instead.
        if (tld.isEmpty())
            tld = fixture.value(QLatin1String("suffix")).toString();
        const QByteArray name = fixture.value(QLatin1String("domain")).toString().toUtf8();
        const int expected = ResultOf(fixture.value(QLatin1String("expected")).toString());
        const WhoisVerdict verdict = JudgeWhois(answer, tld, name, scope);
        ++counts.answers;
        const int given = verdict.nResult;
        // The branches sort a mismatch by the verdict given, so an answer lands in at most one of
        // these four counts.
        if (given == expected)
            ++counts.right;
        else if (given == RESULT_MATCH)
            ++counts.wrongMatch;
        else if (given == RESULT_NO_MATCH)
            ++counts.wrongNoMatch;
        else if (expected != RESULT_ERROR)
            ++counts.errorForVerdict;
        // Overlaps the counts above: with ERROR expected and MATCH given, both wrongMatch and
        // wrongError go up.
        if (expected == RESULT_ERROR && given != RESULT_ERROR)
            ++counts.wrongError;
        if (list && given != expected) {
            std::printf("  verdict %s: %s, expected %s (%s)\n",
                        qPrintable(fixture.value(QLatin1String("id")).toString()), NameOf(given),
                        NameOf(expected), qPrintable(verdict.reason.text()));
        }

        const QJsonObject expectedFields = fixture.value(QLatin1String("fields")).toObject();
        // The verdict has already been counted; a fixture without expected fields just adds
        // nothing to the field counts.
        if (expectedFields.isEmpty())
            continue;
        // Fields are read from the decoded text, whereas JudgeWhois was handed the raw bytes. This
        // happens whatever the verdict was, so a misjudged answer can still score on its fields.
        const RecordFields fields = ExtractWhoisFields(DecodeAnswer(answer));
        for (auto it = expectedFields.begin(); it != expectedFields.end(); ++it) {
            ++counts.fields;
            switch (CompareField(it.key(), it.value(), fields)) {
                case FieldResult::Right:
                    ++counts.fieldsRight;
                    break;
                case FieldResult::Missing:
                    ++counts.fieldsMissing;
                    if (list)
                        std::printf("  field %s %s: missing\n",
                                    qPrintable(fixture.value(QLatin1String("id")).toString()),
                                    qPrintable(it.key()));
                    break;
                case FieldResult::Wrong:
                    ++counts.fieldsWrong;
                    if (list)
                        std::printf("  field %s %s: wrong, '%s' for '%s'\n",
                                    qPrintable(fixture.value(QLatin1String("id")).toString()),
                                    qPrintable(it.key()), qPrintable(Given(it.key(), fields)),
                                    qPrintable(Expected(it.value())));
                    break;
            }
        }
    }
    return counts;
}

// A percentage, 0 for an empty whole instead of a division by zero. Starting from 100.0 keeps the
// division in floating point: 3 of 8 gives 37.5.
double Share(int part, int whole) {
    return whole == 0 ? 0.0 : 100.0 * part / whole;
}

// The column widths mirror the heading printed in main and have to change together with it; each
// percentage takes 7 characters, 6 for the number and 1 for the sign.
void Print(const char *what, const Counts &c) {
    std::printf("%-16s %7d %6d %6.1f%% %7d %9d %9d %7d %6d %6.1f%% %7d %6d\n", what, c.answers,
                c.right, Share(c.right, c.answers), c.wrongMatch, c.wrongNoMatch, c.errorForVerdict,
                c.fields, c.fieldsRight, Share(c.fieldsRight, c.fields), c.fieldsMissing,
                c.fieldsWrong);
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const bool list = args.contains(QLatin1String("--list"));
    // With --own the TLDs' own rules stay on, which gives a baseline to hold the carry-over
    // figures against.
    const WhoisScope scope =
        args.contains(QLatin1String("--own")) ? WhoisScope::Own : WhoisScope::CarryOver;
    QString root = QString::fromUtf8(FELDARIN_SHARED_ANSWERS_DIR);
    // An argument without leading dashes replaces the built-in directory; if several are given,
    // the last one counts.
    for (const QString &arg : args) {
        if (!arg.startsWith(QLatin1String("--")))
            root = arg;
    }
    std::printf("rules: %s\n",
                scope == WhoisScope::Own ? "each TLD's own" : "generic and platform only");
    std::printf("%-16s %7s %6s %7s %7s %9s %9s %7s %6s %7s %7s %6s\n", "set", "answers", "right",
                "", "w.MATCH", "w.NOMATCH", "ERROR/vd", "fields", "right", "", "missing", "wrong");
    Counts all;
    for (const char *set : {"realworld", "realworld-tlds", "realworld-peer"}) {
        if (list)
            std::printf("%s:\n", set);
        const Counts counts = RunSet(QDir(root).filePath(QString::fromLatin1(set)), scope, list);
        Print(set, counts);
        // Adding counts rather than averaging shares weights each collection by its size: 90 of
        // 100 and 5 of 10 give 95 of 110, or 86.4%, not 70%.
        all.add(counts);
    }
    Print("all", all);
    // Fails only on a definite verdict that is wrong. An ERROR in place of a verdict, or a missing
    // or wrong field, shows in the table but leaves the status 0.
    return all.wrongMatch + all.wrongNoMatch == 0 ? 0 : 1;
}
