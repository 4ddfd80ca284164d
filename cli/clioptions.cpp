/*
 * Turns the command line into a CliOptions or an error message, and builds the help text from the
 * same option table. ParseCliArguments drives: Qt splits the arguments, help and version are
 * answered, then small parsers take the values, writing a result on success and an error on
 * failure. Registry data is settled first, as the suffix parsers look names up in it, and the time
 * limits are copied to RDAP once they are final. Checks that compare options come after the
 * options they compare.
 */
#include "cli/clioptions.h"
#include "cli/gencommand.h"
#include "cli/watchcommand.h"
#include "cli/zonefetch.h"

#include <algorithm>
#include <optional>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QUrl>

#include "check/delegationlane.h"
#include "rdap/rdapprotocol.h"
#include "registry/registrydata.h"

namespace {

// Ties a suffix option's name to the flag it sets, as a pointer to member, so that
// ParseCliArguments can set the flags in a loop. A new row needs an option of the same name in the
// option table, or TableOption ends the program.
struct SuffixOption {
    const char *name;
    bool SuffixFlags::*flag;
};
// The order matters: Parser::suffixes is filled in it and ParseCliArguments pairs the two by
// index, so index 3 is --co-jp in one and coJp in the other.
constexpr SuffixOption kSuffixOptions[] = {
    {"com", &SuffixFlags::com},    {"net", &SuffixFlags::net},    {"jp", &SuffixFlags::jp},
    {"co-jp", &SuffixFlags::coJp}, {"ne-jp", &SuffixFlags::neJp},
};

// Gives a QString, so that .arg() can be called on a literal. The text is read as Latin-1, one
// byte a character: a message or help line with a character outside ASCII, written in UTF-8, would
// come out as several characters.
QString L1(const char *text) {
    return QString::fromLatin1(text);
}

// The value name decides how Qt reads the option: with one, the next argument or the text after
// '=' is its value; without one it is a flag, and text after '=' is an error.
QCommandLineOption MakeOption(const OptionSpec &entry) {
    const QString help = OptionText(entry, entry.help);
    if (!entry.takesValue())
        return QCommandLineOption(L1(entry.name), help);
    return QCommandLineOption(L1(entry.name), help, L1(entry.argument));
}

// An option of the table, by name; the names below are all in it.
QCommandLineOption TableOption(const char *name) {
    const OptionSpec *entry = FindOption(OptionGroup::Companion, QString::fromLatin1(name));
    // A name missing from the table is a mistake in the program, not in the input: qFatal ends it
    // as soon as a Parser is made, whatever the user typed.
    if (!entry)
        qFatal("option --%s is not in the option table", name);
    return MakeOption(*entry);
}

// The parser and its options, shared by parsing and the help text. Every option of the table's
// companion group is added, in the table's order; the members are those the parsing reads.
struct Parser {
    // The option members below are not the objects added to this parser. Qt finds an option's
    // values by its name, so isSet() and values() take them as keys for the options of the same
    // name that the constructor adds.
    QCommandLineParser parser;
    // No -h: whois users type "-h HOST -p PORT", which must fail, not print help and exit 0.
    QCommandLineOption help = TableOption("help");
    QCommandLineOption version = TableOption("version");
    QCommandLineOption format = TableOption("format");
    QCommandLineOption server = TableOption("server");
    QCommandLineOption timeout = TableOption("timeout");
    QCommandLineOption connectTimeout = TableOption("connect-timeout");
    QCommandLineOption attempts = TableOption("attempts");
    QCommandLineOption jobs = TableOption("jobs");
    QCommandLineOption interval = TableOption("interval");
    QCommandLineOption maxPause = TableOption("max-pause");
    QCommandLineOption asListed = TableOption("as-listed");
    QCommandLineOption fields = TableOption("fields");
    QCommandLineOption header = TableOption("header");
    QCommandLineOption protocol = TableOption("protocol");
    QCommandLineOption rdap = TableOption("rdap");
    QCommandLineOption tld = TableOption("tld");
    QCommandLineOption plan = TableOption("plan");
    QCommandLineOption bootstrap = TableOption("bootstrap");
    QCommandLineOption noRefresh = TableOption("no-refresh");
    QCommandLineOption dns = TableOption("dns");
    QCommandLineOption dnsServer = TableOption("dns-server");
    QCommandLineOption dnsRate = TableOption("dns-rate");
    QCommandLineOption zone = TableOption("zone");
    QCommandLineOption zoneMaxAge = TableOption("zone-max-age");
    QList<QCommandLineOption> suffixes;
    QList<QCommandLineOption> all;

    // The parser accepts a companion option of the table even when no member stands for it, but
    // then nothing here reads it: a new option needs its table row, a member above and a place in
    // ParseCliArguments.
    Parser() {
        parser.setApplicationDescription(
            L1("Checks whether domain names are registered by asking each name's registry, under "
               "any top-level domain, over RDAP or WHOIS."));
        for (const SuffixOption &option : kSuffixOptions)
            suffixes.append(TableOption(option.name));
        // Rows of other groups are skipped, so an option that belongs to another command alone is
        // unknown here and ends in a usage error.
        for (int i = 0; i < kOptionTableSize; ++i) {
            if (kOptionTable[i].group != OptionGroup::Companion)
                continue;
            all.append(MakeOption(kOptionTable[i]));
            parser.addOption(all.last());
        }
        // This only describes the names for the help; it sets no count and checks nothing.
        // ParseCliArguments takes them from positionalArguments(), and CheckRun reads standard
        // input when there are none.
        parser.addPositionalArgument(
            L1("names"),
            L1("Full or bare names; none or - reads them from standard input, one per line."),
            L1("[NAME...]"));
    }
};

// The limits in this text are written out by hand, so a change of a constant has to be made here
// as well: 1,024 rows and 32 MiB are CheckRun's kMaxHeldRows and kMaxWaitingBytes, and the 5 s
// left to a fetch is its kRefreshGraceMs.
constexpr char kHelpEpilog[] =
    "\n"
    "A name of two or more labels (example.org, example.co.uk, EXAMPLE.COM) is a full name\n"
    "and is checked as typed; a name of one label is a bare name and is tried with each\n"
    "chosen suffix: those of --com, --net, --jp, --co-jp and --ne-jp in that order, then\n"
    "those of --tld in the order given; with no suffix option, the first five, and with\n"
    "--tld alone only its suffixes. A name is checked only when it is exactly one label\n"
    "below a public suffix (the ICANN section of the Public Suffix List): example.co.uk\n"
    "and example.jp are, www.example.com and x.github.io are not. A name in any script\n"
    "goes out in its IDNA (punycode) form. Spaces, tabs and ideographic spaces around a\n"
    "name are dropped. A name that still holds a blank or a control character, that no\n"
    "host name could be, that IDNA2008 does not allow (UTS #46 mapping, non-transitional;\n"
    "xn-- labels are decoded and checked too), that is longer than 253 bytes as sent, or\n"
    "whose last label is no delegated top-level domain is not sent: its row says ERROR,\n"
    "with the reason, after 0 attempts. A label that mixes scripts (a Cyrillic letter in\n"
    "a Latin name) is checked, and its JSON row says so in \"warning\". Standard input is\n"
    "read as UTF-8: LF, CR LF, a lone CR, NEL, U+2028 and U+2029 each end a line; empty\n"
    "and blank lines are skipped. Put -- before names that begin with a dash.\n"
    "\n"
    "Names are checked as they arrive, while more input comes. Each server is asked side by\n"
    "side with the others, by default over one connection at a time; --jobs allows more.\n"
    "The rows still come in the order of the names, each written as soon as it and every\n"
    "row before it are done. A slow reader of the output holds up no\n"
    "check under way: up to 1,024 rows and 32 MiB of row text wait for it; past either bound\n"
    "no more names are taken, nor checks started, until it reads on. A line longer than\n"
    "64 KiB gives one ERROR row, its name cut short. The registries limit how fast one\n"
    "address may ask, and their terms of use do not allow high-volume automated queries:\n"
    "for long lists, keep --jobs at 1 and set --interval to a second or more. A server\n"
    "that answers that it is limiting this client (a WHOIS rate-limit notice, RDAP 429)\n"
    "is sent nothing more for the time its Retry-After names (at most 10 minutes), else\n"
    "for 2 s, doubling up to 60 s while its notices go on, until an answer that is not a\n"
    "limit notice; the name is then asked again, within --attempts, and no row is lost.\n"
    "One name spends at most --max-pause seconds waiting out such pauses,\n"
    "over all its attempts: a name that would wait longer ends at once in ERROR \"rate\n"
    "limited: the server asks to wait N s\". watch run, which runs unattended, has no such\n"
    "bound unless --max-pause gives one.\n"
    "\n"
    "Which protocol asks, with --protocol auto (the default): .com, .net and the .jp family\n"
    "WHOIS first; a .com or .net name whose every WHOIS attempt failed before any answer\n"
    "(host not found, refused, connect timed out) is decided by one RDAP look-up. Any other\n"
    "registry: its RDAP service first, as IANA's bootstrap lists it, and its WHOIS server\n"
    "when RDAP failed before any answer. A service the registry runs but IANA does not list\n"
    "is asked first too, but its 404 alone is not NO MATCH: WHOIS confirms it, and without\n"
    "a WHOIS server the row is ERROR. A registry with neither gives ERROR. --protocol whois\n"
    "never asks RDAP, --protocol rdap asks only RDAP. A look-up asks {URL}domain/{NAME},\n"
    "checks the certificate, follows up to 3 redirects (never from HTTPS to plain HTTP),\n"
    "takes at most 1 MiB and ends within the connect limit plus --timeout. HTTP 200 with\n"
    "the record of the name is MATCH, its answer written in the WHOIS style; 404 is NO\n"
    "MATCH; anything else is ERROR. A name whose WHOIS server was replaced with --server\n"
    "asks only the RDAP services named with --rdap. The built-in RDAP services come from\n"
    "the program's snapshot of IANA's bootstrap, or the newer copy in its cache. When a\n"
    "name is asked over a service IANA's bootstrap lists and the cached copy is over 24\n"
    "hours old (or there is none), one fetch of it starts in the background: no check\n"
    "waits for it, this run keeps the copy it started with, and the next run plans with the\n"
    "new one. After the last row the run lets that fetch finish for at most 5 s, then\n"
    "abandons it. A failed, slow or malformed download changes nothing. --bootstrap, --plan\n"
    "and --no-refresh fetch nothing.\n"
    "A copy that lists under 90% of the snapshot's TLDs with a service IANA lists is\n"
    "refused (said once, on standard error). A copy changes a service only when it came\n"
    "over HTTPS from data.iana.org itself, never through a redirect off it; the cache\n"
    "records that with the copy's SHA-256, so a file put there changes nothing. No copy,\n"
    "nor --bootstrap's file, adds a TLD the snapshot does not delegate or replaces a\n"
    "registry's own service that IANA does not list.\n"
    "\n"
    "--plan writes, for each name, its plan in place of its check, in the chosen format:\n"
    "the name as typed, the name as sent, its public suffix, its registry, the protocols\n"
    "in the order they are asked, each with its server or URL (\"whois HOST:PORT then rdap\n"
    "URL\"), and for a name that is not sent the reason; JSON keys domain, sent, suffix,\n"
    "registry, steps (a list of objects with protocol and server or url) and reason.\n"
    "\n"
    "Output: one row per checked name, in UTF-8, with the cells number, time, name, verdict,\n"
    "answer and reason. The number runs from 1 across the whole run and has no padding; the\n"
    "time is HH:MM:SS, local time, when the check of the name ended; the verdict is MATCH\n"
    "(the name is taken), NO MATCH (it is free), ERROR or TIMEOUT. The answer is the\n"
    "server's, decoded from what it sent (UTF-8, ISO-2022-JP or code page 932) with its\n"
    "lines kept (--as-listed: through code page 932, as earlier versions listed it); it is\n"
    "empty after ERROR and TIMEOUT.\n"
    "The reason says why a name ended in ERROR or TIMEOUT and is empty otherwise.\n"
    "  tsv   fields separated by tabs, LF line ends; tab, CR, LF and backslash are\n"
    "        written as \\t, \\r, \\n and \\\\, other control characters as \\xHH.\n"
    "  csv   RFC 4180: comma-separated, CRLF line ends, a field holding a comma, a double\n"
    "        quote, CR or LF is quoted and its double quotes are doubled; other control\n"
    "        characters are written as U+FFFD. A field that begins with =, +, -, @, a tab\n"
    "        or CR is quoted after an apostrophe, so that a spreadsheet takes it as text.\n"
    "  json  JSON Lines: one object per line with the keys no (a number), time, domain,\n"
    "        sent (the name as it went out, empty when it was not sent), verdict,\n"
    "        response, attempts (the WHOIS attempts, up to --attempts each time WHOIS\n"
    "        is asked, and each RDAP look-up whose request went out), reason, source\n"
    "        (whois or rdap: the protocol whose answer decided the row; dns or zone: a\n"
    "        delegation found by --dns or --zone, whose record holds nameservers only,\n"
    "        and whose attempts are its DNS queries), warning (only\n"
    "        when there is one: a label mixes scripts), and for a taken name whose\n"
    "        record says any of them, record: an object of the fields it gives, created,\n"
    "        expires and updated (ISO 8601, with the registry's offset when it gave\n"
    "        one), registrar, registrarIanaId (digits), status and nameservers (arrays),\n"
    "        dnssec (a boolean) and drop (from, to, and source: registry when the\n"
    "        registry gives the date the name comes free, estimate when it is reckoned\n"
    "        from a gTLD record's statuses and dates).\n"
    "TSV and CSV rows have only the six fields unless --fields names more. No header row\n"
    "is written unless --header asks for one. On a terminal, progress (\"NAME k of n\")\n"
    "goes to standard error, cleared before each row and drawn again after it.\n"
    "\n"
    "Exit status:\n"
    "  0  every name ended in MATCH or NO MATCH (or there was no name);\n"
    "  1  any name ended in ERROR or TIMEOUT, or the output could not be written;\n"
    "  2  usage error;\n"
    "  under --plan, 0 when every name would be sent and 1 when any would not (its row\n"
    "     says why), as its check would end in ERROR;\n"
    "  130, 143  stopped by SIGINT or SIGTERM, within a second even when nobody reads the\n"
    "     output: rows not yet written are dropped whole, only a row the reader had begun\n"
    "     to take may be left cut; no connection is left open and none is started after\n"
    "     the signal.\n"
    "When the reader of the output goes away, the program ends at once, silently, as a\n"
    "process ended by SIGPIPE.\n";

// "-jp" is read as the short options -j and -p; a user who typed it meant "--jp".
QString SingleDashLongOption(const QStringList &arguments,
                             const QList<QCommandLineOption> &options) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == L1("--"))
            break;
        // Passed over are a lone -, which stands for standard input, a short form such as -j, and
        // arguments that already have two dashes.
        if (argument.size() < 3 || argument.at(0) != QLatin1Char('-') ||
            argument.at(1) == QLatin1Char('-'))
            continue;
        // The value is cut off before the look-up: -format=json gives the name format, while -j=2
        // gives j, which the length test below passes over.
        const QString name = argument.mid(1).section(QLatin1Char('='), 0, 0);
        for (const QCommandLineOption &option : options) {
            if (name.size() > 1 && option.names().contains(name))
                return L1("unknown option '%1' (long options take two dashes: --%2)")
                    .arg(argument, name);
        }
    }
    return QString();
}

// A whole number from min to max in plain digits; what names it ("milliseconds" or nothing)
// goes into the message.
bool ParseBoundedNumber(const QString &option, const QString &text, const char *unit, int min,
                        int max, int &number, QString &error) {
    bool ok = false;
    const int value = text.toInt(&ok);
    // toInt() alone would take a sign, so +5 would pass as 5; the digit test refuses it. A number
    // too large for int makes ok false, and leading zeros are allowed: 007 is 7.
    const bool digitsOnly = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
    if (!ok || !digitsOnly || value < min || value > max) {
        error = L1("--%1: '%2' is not a number %3from %4 to %5")
                    .arg(option, text, *unit ? L1(unit) + QLatin1Char(' ') : QString())
                    .arg(min)
                    .arg(max);
        return false;
    }
    // Written only now, so a refused value leaves the number as it was.
    number = value;
    return true;
}

bool ParseTimeout(const QString &text, int &timeoutMs, QString &error) {
    return ParseBoundedNumber(L1("timeout"), text, "of milliseconds", kMinTimeoutMs, kMaxTimeoutMs,
                              timeoutMs, error);
}

// The comparison is exact, so JSON in capitals is refused, and format then keeps its earlier
// value.
bool ParseFormat(const QString &text, OutputFormat &format, QString &error) {
    if (text == L1("tsv")) {
        format = OutputFormat::Tsv;
    } else if (text == L1("csv")) {
        format = OutputFormat::Csv;
    } else if (text == L1("json")) {
        format = OutputFormat::Json;
    } else {
        error = L1("--format: unknown format '%1' (use tsv, csv or json)").arg(text);
        return false;
    }
    return true;
}

// Auto can be named too, so that a later --protocol auto takes back an earlier whois or rdap.
bool ParseProtocol(const QString &text, CheckProtocol &protocol, QString &error) {
    if (text == L1("whois")) {
        protocol = CheckProtocol::Whois;
    } else if (text == L1("rdap")) {
        protocol = CheckProtocol::Rdap;
    } else if (text == L1("auto")) {
        protocol = CheckProtocol::Auto;
    } else {
        error = L1("--protocol: unknown protocol '%1' (use whois, rdap or auto)").arg(text);
        return false;
    }
    return true;
}

// The list is built aside and replaces columns as a whole once every name is known: a second
// --fields does not add to the first, and an unknown name leaves columns as they were. Order and
// repeats are kept as typed.
bool ParseFields(const QString &text, QList<RecordColumn> &columns, QString &error) {
    QList<RecordColumn> parsed;
    for (const QString &name : text.split(QLatin1Char(','))) {
        const std::optional<RecordColumn> column = RecordColumnNamed(name);
        if (!column) {
            error = L1("--fields: unknown field '%1' (use %2)")
                        .arg(name, RecordColumnNames().join(QLatin1Char(',')));
            return false;
        }
        parsed.append(*column);
    }
    columns = parsed;
    return true;
}

// The code point tests take in tab, CR, LF, the blank and DEL; the category adds the control
// characters from U+0080 to U+009F. The callers ask this of the text as typed, not of what Qt's
// host or URL parsing made of it.
bool HasSpaceOrControl(const QString &text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        return c.unicode() <= 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control;
    });
}

// Every server named, as the lane's rule takes them; none named: the suffixes' own servers,
// which are never on loopback.
bool DnsRateAllowedFor(int rate, const QHash<QString, QList<DnsServerAddress>> &servers) {
    // The sets of all suffixes are joined because one rate holds for the whole lane: with a
    // loopback server for one suffix and a remote one for another, a rate of 0 is judged against
    // both.
    QList<DnsServerAddress> all;
    for (const QList<DnsServerAddress> &set : servers)
        all += set;
    return DnsRateAllowed(rate, all);
}

bool ParseDnsOptions(const Parser &p, CliOptions &options, QString &error);

}  // namespace

// Works in stages: the suffix is resolved against the registries, the address is cut into host and
// port text, then each is checked. overrides gains its entry only when all of them pass, and a
// repeated option adds another. Every error begins with "--server", which ParseDnsServerOption
// relies on to put its own name there.
bool ParseServerOption(const QString &value, const RegistryData &registries,
                       PlanOverrides &overrides, QString &error) {
    const qsizetype equals = value.indexOf(QLatin1Char('='));
    if (equals < 0) {
        error = L1("--server: '%1' is not SUFFIX=HOST[:PORT] (SUFFIX is a public suffix such as "
                   "com or co.uk, or com-net)")
                    .arg(value);
        return false;
    }
    const QString registry = value.left(equals);
    const QString address = value.mid(equals + 1);
    QString why;
    // An empty suffix means refusal, with the reason in why. Messages name the suffix as typed;
    // the entry holds the one returned here.
    const QString suffix = OverrideSuffix(registry, OverrideKind::Server, registries, &why);
    if (suffix.isEmpty()) {
        error = L1("--server: %1").arg(why);
        return false;
    }
    const QString prefix = L1("--server %1: ").arg(registry);

    QString host;
    QString portText;
    // Kept apart from portText, because a colon with nothing after it, as in jp=host:, is an
    // error, while no colon at all means the default port.
    bool hasPort = false;
    bool isIpv6 = false;
    // Brackets show where an IPv6 address ends, as its own colons look like the one before a port.
    // For [::1]:4343, close is 4, host is ::1 and rest is :4343.
    if (address.startsWith(QLatin1Char('['))) {
        const qsizetype close = address.indexOf(QLatin1Char(']'));
        if (close < 0) {
            error = prefix + L1("missing ']' after the IPv6 address in '%1'").arg(address);
            return false;
        }
        host = address.mid(1, close - 1);
        const QString rest = address.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':'))) {
                error = prefix + L1("unexpected '%1' after ']'").arg(rest);
                return false;
            }
            hasPort = true;
            portText = rest.mid(1);
        }
        QHostAddress parsed;
        // Empty brackets skip this test and are reported below as an empty host. setAddress()
        // takes IPv4 too, so the protocol is compared as well: an IPv4 address in brackets is
        // refused.
        if (!host.isEmpty() &&
            (!parsed.setAddress(host) || parsed.protocol() != QAbstractSocket::IPv6Protocol)) {
            error = prefix + L1("'%1' is not an IPv6 address").arg(host);
            return false;
        }
        isIpv6 = true;
    } else {
        // Two colons or more cannot be a host and one port, so ::1 without brackets is refused
        // rather than cut at a guess. With one colon the cut is plain: host:4343 gives host and
        // 4343.
        const qsizetype colons = address.count(QLatin1Char(':'));
        if (colons > 1) {
            error = prefix + L1("write an IPv6 address in brackets, as [%1]:PORT").arg(address);
            return false;
        }
        const qsizetype colon = address.indexOf(QLatin1Char(':'));
        host = colon < 0 ? address : address.left(colon);
        if (colon >= 0) {
            hasPort = true;
            portText = address.mid(colon + 1);
        }
    }

    // Catches com-net=, com-net=:43 and com-net=[]:43 alike, as each form above leaves host empty.
    if (host.isEmpty()) {
        error = prefix + L1("the host is empty");
        return false;
    }
    QByteArray hostBytes;
    if (isIpv6) {
        hostBytes = host.toLatin1();
    } else {
        if (HasSpaceOrControl(host)) {
            error = prefix + L1("the host holds a space or control character");
            return false;
        }
        // Non-ASCII host names go to the resolver in their ASCII-compatible form.
        hostBytes = QUrl::toAce(host);
        if (hostBytes.isEmpty()) {
            error = prefix + L1("'%1' is not a valid host name").arg(host);
            return false;
        }
    }

    // The WHOIS port stands unless one was typed. The entry does not tell the two cases apart,
    // which is why ParseDnsServerOption looks at the text again.
    quint16 port = WHOIS_PORT;
    if (hasPort) {
        if (portText.isEmpty()) {
            error = prefix + L1("the port after ':' is empty");
            return false;
        }
        bool ok = false;
        const uint number = portText.toUInt(&ok);
        const bool digitsOnly =
            !portText.isEmpty() && std::all_of(portText.begin(), portText.end(), [](QChar c) {
                return c >= QLatin1Char('0') && c <= QLatin1Char('9');
            });
        // The digit test refuses the leading plus sign that toUInt() takes. The range refuses 0
        // and keeps the narrowing to quint16 below from changing the number: 65536 would become 0.
        if (!ok || !digitsOnly || number < 1 || number > 65535) {
            error = prefix + L1("bad port '%1' (use 1 to 65535)").arg(portText);
            return false;
        }
        port = static_cast<quint16>(number);
    }
    overrides.servers.append({suffix, hostBytes, port});
    return true;
}

// Refuses in turn text that is no URL of a service, a URL with user information, and a URL
// IsPermittedRdapUrl does not take. As with --server, the entry is added last, so a refused value
// adds none, and repeated options add up.
bool ParseRdapOption(const QString &value, const RegistryData &registries, PlanOverrides &overrides,
                     QString &error) {
    // Only the first = divides the value, so a further one in the URL stays part of it.
    const qsizetype equals = value.indexOf(QLatin1Char('='));
    if (equals < 0) {
        error = L1("--rdap: '%1' is not SUFFIX=URL (SUFFIX is a public suffix such as com or "
                   "co.uk)")
                    .arg(value);
        return false;
    }
    const QString given = value.left(equals);
    QString why;
    const QString suffix = OverrideSuffix(given, OverrideKind::Rdap, registries, &why);
    if (suffix.isEmpty()) {
        error = L1("--rdap: %1").arg(why);
        return false;
    }
    const QString text = value.mid(equals + 1);
    // StrictMode makes a malformed URL invalid where Qt's tolerant mode would repair it, so the
    // checks below judge what was typed.
    const QUrl url(text, QUrl::StrictMode);
    // A look-up adds domain/NAME to this URL, so a query or fragment is refused: the added path
    // would land behind it.
    if (HasSpaceOrControl(text) || !url.isValid() || url.host().isEmpty() || url.hasQuery() ||
        url.hasFragment()) {
        error = L1("--rdap %1: '%2' is not a URL of an RDAP service").arg(given, text);
        return false;
    }
    // A user name or password would go out with every look-up and show in every plan row: the
    // text is not repeated, as it holds a secret.
    const qsizetype slashes = text.indexOf(L1("//"));
    // userInfo() is empty when nothing stands before the @, so the loop below looks for the @
    // itself.
    bool userInfo = !url.userInfo().isEmpty();
    // Walks the authority only, from behind // to the next /, ? or #, so an @ later in the path is
    // allowed. Without // the start is the end of the text and the loop does not run.
    for (qsizetype i = slashes < 0 ? text.size() : slashes + 2; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#'))
            break;
        userInfo = userInfo || c == QLatin1Char('@');
    }
    if (userInfo) {
        error = L1("--rdap %1: a URL with a user name or password is refused").arg(given);
        return false;
    }
    if (!IsPermittedRdapUrl(url)) {
        error = L1("--rdap %1: '%2' is neither HTTPS nor plain HTTP to a loopback address")
                    .arg(given, text);
        return false;
    }
    overrides.rdap.append({suffix, url});
    return true;
}

// Takes a list such as com,co.uk and appends its suffixes in the order given, after those of
// earlier --tld options. Items before a bad one have been appended by then, so on failure tlds may
// hold part of the list.
bool ParseTldOption(const QString &value, const RegistryData &registries, QStringList &tlds,
                    QString &error) {
    const QStringList items = value.split(QLatin1Char(','));
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString &item = items.at(i);
        // An empty item is reported by its place, counted from 1: com,,net names item 2.
        if (item.trimmed().isEmpty()) {
            error = L1("--tld: item %1 of '%2' is empty").arg(i + 1).arg(value);
            return false;
        }
        QString why;
        const QString suffix = OverrideSuffix(item, OverrideKind::Rdap, registries, &why);
        if (suffix.isEmpty()) {
            error = L1("--tld: %1").arg(why);
            return false;
        }
        tlds.append(suffix);
    }
    return true;
}

// Turns one value into addresses the DNS lane can ask. ParseServerOption supplies the host and
// port rules; what differs is the default port, the kind of suffix, and that a host name is
// resolved here, which blocks until the resolver answers. Repeated options for one suffix add to
// one set.
bool ParseDnsServerOption(const QString &value, const RegistryData &registries,
                          QHash<QString, QList<DnsServerAddress>> &servers, QString &error) {
    const qsizetype equals = value.indexOf(QLatin1Char('='));
    if (equals < 0) {
        error = L1("--dns-server: '%1' is not SUFFIX=HOST[:PORT] (SUFFIX is a public suffix "
                   "such as com or co.uk)")
                    .arg(value);
        return false;
    }
    const QString given = value.left(equals);
    QString why;
    // Each suffix has a zone of its own: .com and .net are never one set.
    const QString suffix = OverrideSuffix(given, OverrideKind::Rdap, registries, &why);
    if (suffix.isEmpty()) {
        error = L1("--dns-server: %1").arg(why);
        return false;
    }
    // The same HOST[:PORT] rules as --server's, the port 53 by default.
    PlanOverrides parsed;
    // The value is put together again with the suffix as typed, so that messages name what the
    // user wrote. The result goes to a scratch PlanOverrides, as in options.overrides it would
    // stand as a WHOIS server.
    if (!ParseServerOption(given + QLatin1Char('=') + value.mid(equals + 1), registries, parsed,
                           error)) {
        error.replace(0, 8, L1("--dns-server"));  // "--server" as the user wrote it
        return false;
    }
    const PlanOverrides::Server &server = parsed.servers.constLast();
    const QString rest = value.mid(equals + 1);
    // server.port is the WHOIS port when none was typed, so the text decides: [::1] holds no ]:
    // and gets 53, [::1]:5353 keeps 5353, and without brackets any colon means a port.
    const bool hasPort = rest.startsWith(QLatin1Char('[')) ? rest.contains(L1("]:"))
                                                           : rest.contains(QLatin1Char(':'));
    const quint16 port = hasPort ? server.port : quint16(53);
    QList<QHostAddress> addresses;
    // The constructor leaves the address null for text that is no literal address; that text is
    // then resolved as a name.
    const QHostAddress literal(QString::fromLatin1(server.host));
    if (!literal.isNull()) {
        addresses.append(literal);
    } else {
        // Once, here: the lane asks these addresses for the whole run.
        const QHostInfo info = QHostInfo::fromName(QString::fromLatin1(server.host));
        addresses = info.addresses();
        if (addresses.isEmpty()) {
            error =
                L1("--dns-server %1: cannot resolve '%2'%3")
                    .arg(given, QString::fromLatin1(server.host),
                         info.errorString().isEmpty() ? QString() : L1(": ") + info.errorString());
            return false;
        }
    }
    // Indexing creates the suffix's set, so it is done only now that there is an address to put
    // in: a failed option leaves no empty set behind.
    QList<DnsServerAddress> &set = servers[suffix];
    for (const QHostAddress &address : addresses) {
        const DnsServerAddress entry{address, port};
        // An address and port already in the set, say from a repeated option, are not added again.
        if (!set.contains(entry))
            set.append(entry);
    }
    return true;
}

// Gives seconds, or nothing for text that is no duration or is out of range. The last character
// picks the unit and is cut off: 90m becomes 90 times 60, so 5400, and 36h gives 129600. Without a
// unit letter the whole text has to be digits and counts seconds.
std::optional<qint64> ParseDuration(const QString &text) {
    if (text.isEmpty())
        return std::nullopt;
    qint64 unit = 1;
    QString digits = text;
    // Capitals and other letters fall to the default and stay in digits, where the digit test
    // refuses them.
    switch (text.back().toLatin1()) {
        case 's':
            digits.chop(1);
            break;
        case 'm':
            unit = 60;
            digits.chop(1);
            break;
        case 'h':
            unit = 3600;
            digits.chop(1);
            break;
        case 'd':
            unit = 86400;
            digits.chop(1);
            break;
        default:
            break;
    }
    // At most twelve digits keep the product within qint64: 999999999999 days is about 8.6e16
    // seconds, and the limit is near 9.2e18. A unit alone, such as h, leaves no digits and is
    // refused.
    if (digits.isEmpty() || digits.size() > 12 ||
        !std::all_of(digits.begin(), digits.end(),
                     [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }))
        return std::nullopt;
    const qint64 seconds = digits.toLongLong() * unit;
    if (seconds < 1 || seconds > kMaxZoneMaxAgeSeconds)
        return std::nullopt;
    return seconds;
}

namespace {

// Reads the options of the delegation look-ups. The servers come before the rate, as the rate is
// judged against them, and the zone files keep the order given: CheckRun::ZoneRowFor takes the
// first that yields a row.
bool ParseDnsOptions(const Parser &p, CliOptions &options, QString &error) {
    // Only --dns sets this; --dns-server and --dns-rate are checked without it but do not turn the
    // look-ups on.
    options.dns = p.parser.isSet(p.dns);
    for (const QString &value : p.parser.values(p.dnsServer)) {
        if (!ParseDnsServerOption(value, options.registries, options.dnsServers, error))
            return false;
    }
    // Each value is checked for its range, but only the last is held against the servers below, so
    // a 0 replaced by a later rate is no error.
    for (const QString &value : p.parser.values(p.dnsRate)) {
        if (!ParseBoundedNumber(L1("dns-rate"), value, "", 0, kMaxDnsRate, options.dnsRate, error))
            return false;
    }
    // Unpaced queries are for a local copy of a zone, never for a registry's servers.
    if (!DnsRateAllowedFor(options.dnsRate, options.dnsServers)) {
        error =
            L1("--dns-rate: 0 (no pacing) is allowed only when every --dns-server is a "
               "loopback address");
        return false;
    }
    for (const QString &value : p.parser.values(p.zone)) {
        // The test looks at the path and reads nothing: bytes taken from a pipe here would be
        // missing when CheckRun scans it later.
        const QFileInfo file(value);
        // A pipe is a zone too: --zone <(xzcat com.zone.xz).
        if (!file.exists() || file.isDir() || !file.isReadable()) {
            error = L1("--zone: cannot read '%1'%2")
                        .arg(value, file.exists() ? QString() : L1(": no such file"));
            return false;
        }
        options.zones.append(value);
    }
    for (const QString &value : p.parser.values(p.zoneMaxAge)) {
        const std::optional<qint64> seconds = ParseDuration(value);
        if (!seconds) {
            error = L1("--zone-max-age: '%1' is not a duration from 1s to 3650d (seconds, or a "
                       "whole number and s, m, h or d: 90m, 36h, 2d)")
                        .arg(value);
            return false;
        }
        options.zoneMaxAgeSeconds = *seconds;
    }
    return true;
}

}  // namespace

// Help and Version are returned before any option value is looked at, so --help wins over a bad
// --format value; only arguments Qt cannot parse come before them. options is filled as the
// parsing goes on, so after UsageError it may be set in part, and error holds the message.
ParseOutcome ParseCliArguments(const QStringList &arguments, CliOptions &options, QString &error) {
    Parser p;
    if (!p.parser.parse(arguments)) {
        // Three messages are tried, the most specific first: -jp gets the hint about two dashes,
        // -h or -p the hint about --server, and anything else Qt's own text with a pointer to
        // --help.
        error = SingleDashLongOption(arguments, p.all);
        const QStringList unknown = p.parser.unknownOptionNames();
        if (error.isEmpty() && (unknown.contains(L1("h")) || unknown.contains(L1("p")))) {
            error = L1("unknown option '-%1' (choose a server with --server com-net=HOST[:PORT] "
                       "or --server jp=HOST[:PORT]; for help, --help)")
                        .arg(unknown.contains(L1("h")) ? L1("h") : L1("p"));
        }
        if (error.isEmpty()) {
            // Qt's text is brought onto one line and loses its full stop, so that the hint can
            // follow it.
            error = p.parser.errorText().simplified();
            if (error.endsWith(QLatin1Char('.')))
                error.chop(1);
            error += L1(" (try --help)");
        }
        return ParseOutcome::UsageError;
    }
    if (p.parser.isSet(p.help))
        return ParseOutcome::Help;
    if (p.parser.isSet(p.version))
        return ParseOutcome::Version;

    // --tld is a suffix option too: with it alone, bare names take its suffixes only.
    bool anySuffix = p.parser.isSet(p.tld);
    for (const QCommandLineOption &option : p.suffixes)
        anySuffix = anySuffix || p.parser.isSet(option);
    // Without a suffix option the defaults in options.suffixes stand. With one, every flag is
    // written, so those not named are turned off: --jp alone leaves only jp set, and --tld alone
    // clears all five.
    if (anySuffix) {
        for (qsizetype i = 0; i < p.suffixes.size(); ++i)
            options.suffixes.*kSuffixOptions[i].flag = p.parser.isSet(p.suffixes.at(i));
    }

    // Of options given more than once, every value is checked and the last one wins.
    for (const QString &value : p.parser.values(p.format)) {
        if (!ParseFormat(value, options.format, error))
            return ParseOutcome::UsageError;
    }
    // The registry data first: the suffixes of --server, --rdap and --tld are checked
    // against it.
    for (const QString &value : p.parser.values(p.bootstrap)) {
        // Read into a local first, so that a file that cannot be used leaves options.registries as
        // it was. With several files the data of the last one stays.
        std::optional<RegistryData> data = RegistryData::withBootstrapFile(value, &error);
        if (!data) {
            error = L1("--bootstrap: %1").arg(error);
            return ParseOutcome::UsageError;
        }
        // CheckRun looks at this name as well: with a file given it starts no refresh.
        options.bootstrapFile = value;
        options.registries = std::move(*data);
    }
    // The cached copy is loaded only when no file was given, and before the loops below, which
    // hand registries to OverrideSuffix.
    if (options.bootstrapFile.isEmpty())
        options.registries = RegistryData::withCachedBootstrap();
    // Unlike --format, these add up: each --server appends an override, as --tld and --rdap append
    // theirs.
    for (const QString &value : p.parser.values(p.server)) {
        if (!ParseServerOption(value, options.registries, options.overrides, error))
            return ParseOutcome::UsageError;
    }
    for (const QString &value : p.parser.values(p.tld)) {
        if (!ParseTldOption(value, options.registries, options.tlds, error))
            return ParseOutcome::UsageError;
    }
    options.planOnly = p.parser.isSet(p.plan);
    options.refresh = !p.parser.isSet(p.noRefresh);
    for (const QString &value : p.parser.values(p.timeout)) {
        if (!ParseTimeout(value, options.config.answerTimeoutMs, error))
            return ParseOutcome::UsageError;
    }
    // One row for each option that is a plain bounded number. number refers to the field in
    // options, so an accepted value lands there directly; a new option of this kind needs only its
    // range and its field in the list.
    struct NumberOption {
        const QCommandLineOption &option;
        const char *unit;
        int min;
        int max;
        int &number;
    };
    const NumberOption numberOptions[] = {
        {p.connectTimeout, "of milliseconds", kMinTimeoutMs, kMaxTimeoutMs,
         options.config.connectTimeoutMs},
        {p.attempts, "", 1, kMaxCheckAttempts, options.attempts},
        {p.jobs, "", 1, kMaxJobs, options.jobs},
        {p.interval, "of milliseconds", 0, kMaxIntervalMs, options.intervalMs},
        {p.maxPause, "of seconds", 0, kMaxMaxPauseSeconds, options.maxPauseSeconds},
    };
    for (const NumberOption &n : numberOptions) {
        for (const QString &value : p.parser.values(n.option)) {
            if (!ParseBoundedNumber(n.option.names().constFirst(), value, n.unit, n.min, n.max,
                                    n.number, error))
                return ParseOutcome::UsageError;
        }
    }

    if (p.parser.isSet(p.asListed))
        options.response = ResponseText::AsListed;
    for (const QString &value : p.parser.values(p.fields)) {
        if (!ParseFields(value, options.fields, error))
            return ParseOutcome::UsageError;
    }
    // The two checks below need the final format, fields and planOnly, so they stand after the
    // code that reads those. Each names --header when both options were given.
    options.header = p.parser.isSet(p.header);
    // JSON Lines carry the whole record and no header row: the two options would be ignored
    // without a word.
    if (options.format == OutputFormat::Json && (options.header || !options.fields.isEmpty())) {
        error = L1("--%1 is for tsv and csv: JSON Lines carry the whole record and no header")
                    .arg(options.header ? L1("header") : L1("fields"));
        return ParseOutcome::UsageError;
    }
    // A plan's rows have cells of their own.
    if (options.planOnly && (options.header || !options.fields.isEmpty())) {
        error = L1("--%1 is for the rows of a check, not for --plan")
                    .arg(options.header ? L1("header") : L1("fields"));
        return ParseOutcome::UsageError;
    }

    for (const QString &value : p.parser.values(p.protocol)) {
        if (!ParseProtocol(value, options.protocol, error))
            return ParseOutcome::UsageError;
    }
    for (const QString &value : p.parser.values(p.rdap)) {
        if (!ParseRdapOption(value, options.registries, options.overrides, error))
            return ParseOutcome::UsageError;
    }
    // One time limit for a whole RDAP exchange: connecting and the answer together.
    options.rdap.connectTimeoutMs = options.config.connectTimeoutMs;
    // Copied after --timeout and --connect-timeout have been read; any earlier, RDAP would keep
    // the defaults while WHOIS took the user's limits.
    options.rdap.answerTimeoutMs = options.config.answerTimeoutMs;

    if (!ParseDnsOptions(p, options, error))
        return ParseOutcome::UsageError;

    // Qt counts a lone - among the names, not the options. CheckRun::TakeInput starts a reader for
    // each one it meets, so a second would find standard input already read to its end.
    options.names = p.parser.positionalArguments();
    if (options.names.count(L1("-")) > 1) {
        error = L1("standard input ('-') can be read only once");
        return ParseOutcome::UsageError;
    }
    return ParseOutcome::Run;
}

// Builds the help from a Parser of its own, so the options listed are those the parsing accepts.
// The epilog follows Qt's list, then the texts of the other commands.
QString CliHelpText() {
    Parser p;
    // The parser names the program by the path it was started with; the help names it plainly.
    QString text = p.parser.helpText();
    // Qt's help opens with a usage line; only that line is replaced, and its line end stays to
    // part it from the description.
    const qsizetype firstLineEnd = text.indexOf(QLatin1Char('\n'));
    text.replace(0, firstLineEnd, L1("Usage: feldarin-cli [options] [NAME...]"));
    return text + L1(kHelpEpilog) + WatchHelpText() + GenHelpText() + ZoneHelpText();
}
