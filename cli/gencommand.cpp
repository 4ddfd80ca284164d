#include "cli/gencommand.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <csignal>
#include <limits>
#include <optional>

#include "check/domainname.h"
#include "check/rowtext.h"
#include "cli/clioptions.h"
#include "cli/optiontable.h"
#include "cli/standardoutput.h"
#include "gen/candidatenames.h"
#include "gen/lookalikes.h"
#include "gen/presets.h"
#include "gen/sendablenames.h"
#include "registry/checkplan.h"
#include "registry/registrydata.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// Names are handed to the descriptor in blocks of about this size.
constexpr qsizetype kBlockBytes = 64 * 1024;

QLatin1String L1(const char *text) {
    return QLatin1String(text);
}

// How the names are written: one a line (the default), or rows of a format with the kind of a
// lookalike beside its name.
enum class GenFormat { Lines, Tsv, Csv, Json };

// Names into blocks, and blocks whole to the descriptor.
class BlockWriter {
public:
    explicit BlockWriter(int fd) : m_fd(fd) { m_block.reserve(kBlockBytes + 1024); }
    bool add(const QByteArray &row) {
        m_block += row;
        return m_block.size() < kBlockBytes || flush();
    }
    bool flush() {
        if (m_failed)
            return false;
        if (!m_block.isEmpty() && !WriteWhole(m_fd, m_block))
            m_failed = true;
        m_block.clear();
        return !m_failed;
    }

private:
    int m_fd;
    QByteArray m_block;
    bool m_failed = false;
};

QByteArray Row(GenFormat format, const QString &name, const QString &kind, bool withKind) {
    const QByteArray utf8 = name.toUtf8();
    switch (format) {
        case GenFormat::Lines:
            return utf8 + '\n';
        case GenFormat::Tsv:
            return TsvField(utf8) + (withKind ? '\t' + TsvField(kind.toUtf8()) : QByteArray()) +
                   '\n';
        case GenFormat::Csv:
            return CsvField(utf8) + (withKind ? ',' + CsvField(kind.toUtf8()) : QByteArray()) +
                   "\r\n";
        case GenFormat::Json:
            return "{\"name\":" + JsonString(utf8) +
                   (withKind ? ",\"kind\":" + JsonString(kind.toUtf8()) : QByteArray()) + "}\n";
    }
    return utf8 + '\n';
}

// 1234567 as "1,234,567".
QString Grouped(quint64 number) {
    QString digits = QString::number(number);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(','));
    return digits;
}

QCommandLineOption MakeOption(const OptionSpec &entry) {
    const QString help = OptionText(entry, entry.help);
    if (!entry.takesValue())
        return QCommandLineOption(L1(entry.name), help);
    return QCommandLineOption(L1(entry.name), help, L1(entry.argument));
}

QCommandLineOption TableOption(OptionGroup group, const char *name) {
    const OptionSpec *entry = FindOption(group, QString::fromLatin1(name));
    if (!entry)
        qFatal("option --%s is not in the option table", name);
    return MakeOption(*entry);
}

// The batch's options gen takes too: the suffix options and --format.
constexpr const char *kBatchOptions[] = {"help",  "com",   "net", "jp",
                                         "co-jp", "ne-jp", "tld", "format"};
struct SuffixOption {
    const char *name;
    bool SuffixFlags::*flag;
};
constexpr SuffixOption kSuffixOptions[] = {
    {"com", &SuffixFlags::com},    {"net", &SuffixFlags::net},    {"jp", &SuffixFlags::jp},
    {"co-jp", &SuffixFlags::coJp}, {"ne-jp", &SuffixFlags::neJp},
};

struct Parser {
    QCommandLineParser parser;
    QList<QCommandLineOption> options;

    Parser() {
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        for (const char *name : kBatchOptions)
            options.append(TableOption(OptionGroup::Companion, name));
        for (int i = 0; i < kOptionTableSize; ++i) {
            if (kOptionTable[i].group == OptionGroup::Gen)
                options.append(MakeOption(kOptionTable[i]));
        }
        for (const QCommandLineOption &option : options)
            parser.addOption(option);
        parser.addPositionalArgument(L1("patterns"), L1("Patterns of names."), L1("[PATTERN...]"));
    }
    const QCommandLineOption &option(const char *name) const {
        for (const QCommandLineOption &o : options) {
            if (o.names().constFirst() == L1(name))
                return o;
        }
        qFatal("gen has no option --%s", name);
    }
    bool isSet(const char *name) const { return parser.isSet(option(name)); }
    QStringList values(const char *name) const { return parser.values(option(name)); }
};

// What one gen command line asks.
struct GenRequest {
    GenFormat format = GenFormat::Lines;
    std::optional<quint64> limit;
    CandidateParts parts;
    QString lookalikesOf;  // --lookalikes: the name; empty for patterns
    LookalikeOptions lookalikes;
};

bool ParseAffixes(const char *option, const QStringList &values, QStringList &affixes,
                  QString &error) {
    for (const QString &value : values) {
        for (const QString &item : value.split(QLatin1Char(','))) {
            const QString fault = AffixFault(item);
            if (!fault.isEmpty()) {
                error = QStringLiteral("--%1: %2").arg(L1(option), fault);
                return false;
            }
            // Each once: a repeated item would only repeat names.
            if (!affixes.contains(item))
                affixes.append(item);
        }
    }
    return true;
}

bool ParseKinds(const QStringList &values, QList<LookalikeKind> &kinds, QString &error) {
    for (const QString &value : values) {
        for (const QString &item : value.split(QLatin1Char(','))) {
            const std::optional<LookalikeKind> kind = LookalikeKindFromName(item);
            if (!kind) {
                QStringList names;
                for (const LookalikeKind each : AllLookalikeKinds())
                    names.append(LookalikeKindName(each));
                error = QStringLiteral("--kinds: unknown kind '%1' (use %2)")
                            .arg(item, names.join(QLatin1Char(',')));
                return false;
            }
            if (!kinds.contains(*kind))
                kinds.append(*kind);
        }
    }
    return true;
}

bool ParseRequest(const QStringList &arguments, const RegistryData &registries, GenRequest &request,
                  bool &help, QString &error) {
    Parser p;
    if (!p.parser.parse(arguments)) {
        error = p.parser.errorText().simplified();
        if (error.endsWith(QLatin1Char('.')))
            error.chop(1);
        error += L1(" (try gen --help)");
        return false;
    }
    help = p.isSet("help");
    if (help)
        return true;

    for (const QString &value : p.values("format")) {
        if (value == L1("tsv"))
            request.format = GenFormat::Tsv;
        else if (value == L1("csv"))
            request.format = GenFormat::Csv;
        else if (value == L1("json"))
            request.format = GenFormat::Json;
        else {
            error =
                QStringLiteral("--format: unknown format '%1' (use tsv, csv or json)").arg(value);
            return false;
        }
    }
    const OptionSpec *limit = FindOption(OptionGroup::Gen, u"limit");
    for (const QString &value : p.values("limit")) {
        bool ok = false;
        const int n = value.toInt(&ok);
        const bool digits =
            !value.isEmpty() && std::all_of(value.begin(), value.end(), [](QChar c) {
                return c >= QLatin1Char('0') && c <= QLatin1Char('9');
            });
        if (!ok || !digits || n < limit->min || n > limit->max) {
            error = QStringLiteral("--limit: '%1' is not a number from %2 to %3")
                        .arg(value)
                        .arg(limit->min)
                        .arg(limit->max);
            return false;
        }
        request.limit = quint64(n);
    }

    // The suffixes, as the batch takes them; a preset is a suffix option too.
    QStringList tlds;
    for (const QString &value : p.values("tld")) {
        if (!ParseTldOption(value, registries, tlds, error))
            return false;
    }
    QStringList presetTlds;
    for (const QString &value : p.values("preset")) {
        const TldPreset *preset = FindTldPreset(value);
        if (!preset) {
            error = QStringLiteral("--preset: unknown preset '%1' (use %2)")
                        .arg(value, TldPresetNames().join(QLatin1String(", ")));
            return false;
        }
        presetTlds += preset->tlds;
    }
    bool anyFlag = false;
    for (const SuffixOption &option : kSuffixOptions)
        anyFlag = anyFlag || p.isSet(option.name);
    const QStringList patterns = p.parser.positionalArguments();

    request.lookalikesOf = p.values("lookalikes").value(0);
    if (p.values("lookalikes").size() > 1) {
        error = L1("--lookalikes: one name at a time");
        return false;
    }
    if (!request.lookalikesOf.isEmpty() || p.isSet("lookalikes")) {
        const char *other = !patterns.isEmpty() ? "a pattern"
                            : p.isSet("prefix") ? "--prefix"
                            : p.isSet("suffix") ? "--suffix"
                            : anyFlag           ? "--com, --net, --jp, --co-jp or --ne-jp"
                                                : nullptr;
        if (other) {
            error = QStringLiteral("--lookalikes goes with no %1: it varies the name it is given")
                        .arg(L1(other));
            return false;
        }
        const CheckPlan plan = PlanCheck(request.lookalikesOf, registries, {}, CheckProtocol::Auto);
        if (!IsFullName(request.lookalikesOf) || plan.isRejected()) {
            error = QStringLiteral("--lookalikes: '%1' is not a name to check (%2)")
                        .arg(request.lookalikesOf,
                             plan.isRejected() ? plan.reason.text()
                                               : QStringLiteral("give its TLD: example.com"));
            return false;
        }
        request.lookalikesOf = plan.shown;
        const QString why = LookalikeInputError(request.lookalikesOf);
        if (!why.isEmpty()) {
            error = QStringLiteral("--lookalikes: '%1' has no lookalikes (%2)")
                        .arg(request.lookalikesOf, why);
            return false;
        }
        if (!ParseKinds(p.values("kinds"), request.lookalikes.kinds, error))
            return false;
        request.lookalikes.mixedScripts = p.isSet("mixed-scripts");
        QStringList swap =
            SuffixesToTry(SuffixFlags{false, false, false, false, false}, tlds + presetTlds);
        if (swap.isEmpty())
            swap = FindTldPreset(u"popular")->tlds;
        request.lookalikes.swapTlds = swap;
        return true;
    }
    for (const char *option : {"kinds", "mixed-scripts"}) {
        if (p.isSet(option)) {
            error = QStringLiteral("--%1 is for --lookalikes").arg(L1(option));
            return false;
        }
    }
    if (patterns.isEmpty()) {
        error = L1("a PATTERN or --lookalikes NAME is needed (try gen --help)");
        return false;
    }

    SuffixFlags flags;
    if (anyFlag || !tlds.isEmpty() || !presetTlds.isEmpty()) {
        for (const SuffixOption &option : kSuffixOptions)
            flags.*option.flag = p.isSet(option.name);
    }
    request.parts.tlds = SuffixesToTry(flags, tlds + presetTlds);
    if (!ParseAffixes("prefix", p.values("prefix"), request.parts.prefixes, error) ||
        !ParseAffixes("suffix", p.values("suffix"), request.parts.suffixes, error))
        return false;
    for (const QString &text : patterns) {
        std::optional<NamePattern> pattern = NamePattern::parse(text, &error);
        if (!pattern)
            return false;
        request.parts.patterns.append(std::move(*pattern));
    }
    return true;
}

// Names the batch would not send are left out, and counted.
struct Skipped {
    quint64 count = 0;
    QString first;
    QString firstReason;

    void add(const QString &name, const QString &reason) {
        if (count++ == 0) {
            first = name;
            firstReason = reason;
        }
    }
};

}  // namespace

bool IsGenCommand(const QStringList &arguments) {
    return arguments.size() > 1 && arguments.at(1) == L1("gen");
}

int RunGenCommand(const QStringList &arguments, int outputFd, int errorFd) {
#ifdef SIGPIPE
    // An inherited "ignore" would turn a closed pipe into an error message.
    std::signal(SIGPIPE, SIG_DFL);
#endif
    const auto say = [errorFd](const QString &message) {
        WriteWhole(errorFd, "feldarin-cli: gen: " + message.toUtf8() + '\n');
    };
    QStringList rest = arguments;
    rest.removeAt(1);  // "gen"
    const RegistryData registries = RegistryData::withCachedBootstrap();
    GenRequest request;
    bool help = false;
    QString error;
    if (!ParseRequest(rest, registries, request, help, error)) {
        say(error);
        return kExitUsage;
    }
    if (help)
        return WriteWhole(outputFd, GenHelpText().toUtf8()) ? kExitOk : kExitFailed;

    BlockWriter out(outputFd);
    Skipped skipped;
    quint64 written = 0;
    const quint64 limit = request.limit.value_or(std::numeric_limits<quint64>::max());
    // A name goes out only when the batch would send it.
    SendableNames check(registries);
    const auto sendable = [&](const QString &name) {
        const QString refusal = check.refusal(name);
        if (refusal.isEmpty())
            return true;
        skipped.add(name, refusal);
        return false;
    };
    bool ok = true;
    if (!request.lookalikesOf.isEmpty()) {
        for (const Lookalike &lookalike :
             MakeLookalikes(request.lookalikesOf, request.lookalikes)) {
            if (written >= limit)
                break;
            if (!sendable(lookalike.name))
                continue;
            ok = out.add(
                Row(request.format, lookalike.name, LookalikeKindName(lookalike.kind), true));
            ++written;
            if (!ok)
                break;
        }
    } else {
        CandidateNames names(std::move(request.parts));
        const quint64 count = names.count();
        if (count > kGenCountNotice) {
            const QString total = count == std::numeric_limits<quint64>::max()
                                      ? QStringLiteral("over ") + Grouped(count)
                                      : Grouped(count);
            say(QStringLiteral("the patterns make %1 names%2")
                    .arg(total, request.limit && *request.limit < count
                                    ? QStringLiteral("; --limit writes at most %1")
                                          .arg(Grouped(*request.limit))
                                    : QString()));
        }
        QString name;
        while (written < limit && names.next(&name)) {
            if (!sendable(name))
                continue;
            ok = out.add(Row(request.format, name, QString(), false));
            ++written;
            if (!ok)
                break;
        }
    }
    ok = ok && out.flush();
    if (skipped.count > 0)
        say(QStringLiteral("%1 %2 left out, as a check would not send %3 (the first, %4: %5)")
                .arg(Grouped(skipped.count),
                     skipped.count == 1 ? QStringLiteral("name") : QStringLiteral("names"),
                     skipped.count == 1 ? QStringLiteral("it") : QStringLiteral("them"),
                     skipped.first, skipped.firstReason));
    if (!ok) {
        say(QStringLiteral("the names could not be written"));
        return kExitFailed;
    }
    return kExitOk;
}

QString GenHelpText() {
    return QStringLiteral(
               "\n"
               "Candidate names: feldarin-cli gen PATTERN... [options]\n"
               "                 feldarin-cli gen --lookalikes NAME [options]\n"
               "writes names, one a line in UTF-8 and their Unicode form, for a batch or watch\n"
               "add to read; nothing connects. In a PATTERN, \\w is a letter (a to z), \\d a\n"
               "digit, ? a letter or a digit, [abc] one character of a set (ranges as in\n"
               "[a-f0-9]; \\w and \\d in it too; a hyphen first, last or as \\-), \\\\ \\? \\[ "
               "\\]\n"
               "the character itself, anything else itself, in any script. Each word takes\n"
               "each --prefix and --suffix item and then each suffix the batch would give a\n"
               "bare name (--com ... --ne-jp, --tld, --preset; the five by default); a\n"
               "pattern of two or more labels (shop\\d.io) is a full name and takes none. The\n"
               "names come pattern by pattern, each word in the pattern's order (the last\n"
               "position turning fastest), then each prefix, each suffix and each TLD in\n"
               "their order. A name a check would not send (IDNA2008 refuses it, its TLD is\n"
               "not delegated or has no look-up service, it is not one label below its\n"
               "public suffix) is left out, and standard error says how many were at the end.\n"
               "More than 100,000 names: standard error says how many before the first one.\n"
               "--format tsv, csv or json writes rows, a lookalike's with its kind (tsv: name\n"
               "TAB kind; json: {\"name\":...,\"kind\":...}). Exit status: 0 done, 1 the output\n"
               "could not be written, 2 usage error. \"gen\" must be the first argument\n"
               "(feldarin-cli -- gen checks the name gen); patterns that begin with a dash go\n"
               "after --, the options before it.\n"
               "Example: feldarin-cli gen 'shop\\d' --com | feldarin-cli\n"
               "\n"
               "gen options (and --com, --net, --jp, --co-jp, --ne-jp, --tld, --format):\n") +
           OptionHelpLines(OptionGroup::Gen);
}
