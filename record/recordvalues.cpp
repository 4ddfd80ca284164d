/*
 * Brings the many spellings found in records to one form for each kind of value: ISO dates, EPP
 * codes, lower-case host names and a yes or no for DNSSEC. A date is read by one cursor handed
 * from ReadDate to the time part of NormalizeRecordDate and on to ReadZone; each starts where the
 * last stopped, so their order is fixed and an optional step that fails has to put the index back.
 * Statuses and DNSSEC values are compared through a key of lower-case letters and digits. A date
 * or host that cannot be read gives an empty string, not an error.
 */
#include "record/recordvalues.h"

#include <QHash>
#include <array>

namespace {

// A cursor over a value: the scanners below read it left to right, once.
struct Scan {
    // A view, not a copy: the text has to outlive the cursor.
    QStringView s;
    qsizetype i = 0;

    bool atEnd() const { return i >= s.size(); }
    // Past the end this gives a null QChar, which equals none of the characters the scanners look
    // for, so they can look ahead without a length check.
    QChar peek(qsizetype k = 0) const { return i + k < s.size() ? s[i + k] : QChar(); }
    bool isDigitAt(qsizetype k = 0) const {
        // ASCII digits only, because number() gets the value by subtracting '0'.
        const QChar c = peek(k);
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    }
    // Up to maxDigits digits, at least minDigits; -1 when fewer.
    int number(int minDigits, int maxDigits) {
        // Digits read stay consumed even when the result is -1, and digits beyond maxDigits are
        // left: number(1, 2) on "2019" gives 20 and stops before "19". That is why callers test
        // isDigitAt() afterwards. The callers ask for at most four digits, so value cannot
        // overflow.
        int value = 0;
        int n = 0;
        while (n < maxDigits && isDigitAt()) {
            value = value * 10 + (s[i].unicode() - '0');
            ++i;
            ++n;
        }
        return n >= minDigits ? value : -1;
    }
    bool take(char c) {
        if (peek() == QLatin1Char(c)) {
            ++i;
            return true;
        }
        return false;
    }
    void skipBlanks() {
        while (!atEnd() && (s[i] == QLatin1Char(' ') || s[i] == QLatin1Char('\t')))
            ++i;
    }
    bool takeWord(QLatin1StringView word) {
        // Matches a prefix, not a whole word: on "GMT+9" it takes "GMT" and leaves "+9" for the
        // offset.
        if (s.mid(i).startsWith(word, Qt::CaseInsensitive)) {
            i += word.size();
            return true;
        }
        return false;
    }
};

// Gives 1 to 12, or 0 when the name is neither the three-letter nor the full English form; "Sept"
// and an empty name give 0.
int MonthFromName(QStringView name) {
    static const char *const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                          "jul", "aug", "sep", "oct", "nov", "dec"};
    static const char *const kFull[] = {"january",   "february", "march",    "april",
                                        "may",       "june",     "july",     "august",
                                        "september", "october",  "november", "december"};
    for (int m = 0; m < 12; ++m) {
        if (name.compare(QLatin1StringView(kMonths[m]), Qt::CaseInsensitive) == 0 ||
            name.compare(QLatin1StringView(kFull[m]), Qt::CaseInsensitive) == 0)
            return m + 1;
    }
    return 0;
}

// Stops at the first character that is not an ASCII letter. The result points into the scanned
// text and is empty when no letter stands at the cursor.
QStringView Letters(Scan &sc) {
    const qsizetype start = sc.i;
    while (!sc.atEnd() && sc.s[sc.i].isLetter() && sc.s[sc.i].unicode() < 0x80)
        ++sc.i;
    return sc.s.mid(start, sc.i - start);
}

// The date at the start of the value, as year, month and day; false when there is none.
bool ReadDate(Scan &sc, int &y, int &m, int &d) {
    const qsizetype start = sc.i;
    // Year first: 2019-10-04, 2019/10/04, 2019.10.04, "2012. 05. 19.", 20191004.
    if (sc.isDigitAt(0) && sc.isDigitAt(1) && sc.isDigitAt(2) && sc.isDigitAt(3)) {
        if (sc.isDigitAt(4)) {
            y = sc.number(4, 4);
            m = sc.number(2, 2);
            d = sc.number(2, 2);
            // The compact form needs exactly eight digits; a ninth makes it some other number.
            if (d >= 0 && !sc.isDigitAt())
                return m >= 0;
            sc.i = start;
            return false;
        }
        y = sc.number(4, 4);
        const QChar sep = sc.peek();
        if (sep != QLatin1Char('-') && sep != QLatin1Char('/') && sep != QLatin1Char('.'))
            return false;
        ++sc.i;
        sc.skipBlanks();
        m = sc.number(1, 2);
        // Both separators have to be the same, so "2019-10/04" is no date.
        if (m < 0 || sc.peek() != sep)
            return false;
        ++sc.i;
        sc.skipBlanks();
        d = sc.number(1, 2);
        if (d < 0 || sc.isDigitAt())
            return false;
        // The closing dot is taken so that the search for a time starts after it.
        if (sep == QLatin1Char('.'))
            sc.take('.');  // "2012. 05. 19."
        return true;
    }
    // Day first: 15.12.2015, 22-Oct-2017, 30th April 2003.
    d = sc.number(1, 2);
    if (d < 0)
        return false;
    if (sc.take('.')) {
        m = sc.number(1, 2);
        if (m < 0 || !sc.take('.'))
            return false;
        y = sc.number(4, 4);
        return y >= 0 && !sc.isDigitAt();
    }
    const bool dashed = sc.take('-');
    if (!dashed) {
        // An ordinal suffix, then a blank.
        if (sc.takeWord(QLatin1StringView("st")) || sc.takeWord(QLatin1StringView("nd")) ||
            sc.takeWord(QLatin1StringView("rd")) || sc.takeWord(QLatin1StringView("th"))) {
        }
        if (!sc.take(' '))
            return false;
    }
    m = MonthFromName(Letters(sc));
    if (m == 0)
        return false;
    // The second separator has to match the first: "22-Oct-2017" and "22 Oct 2017" pass, "22-Oct
    // 2017" does not.
    if (dashed ? !sc.take('-') : !sc.take(' '))
        return false;
    y = sc.number(4, 4);
    return y >= 0 && !sc.isDigitAt();
}

// An offset: "Z", "+03", "+0300", "+03:00", "UTC", "GMT", "(JST)", "(GMT+9:00)". Writes the
// ISO form to zone ("Z" or "+03:00"); false when what follows is not an offset.
bool ReadZone(Scan &sc, QString &zone) {
    const qsizetype start = sc.i;
    // Reads a sign, hours and optional minutes, and writes zone only on success. A failure can
    // leave the cursor past the sign or digits. shortHour allows a single hour digit: "+9:00"
    // gives h = 9 and mi = 0, so zone becomes "+09:00".
    auto signedOffset = [&](bool shortHour) {
        const QChar sign = sc.peek();
        if (sign != QLatin1Char('+') && sign != QLatin1Char('-'))
            return false;
        ++sc.i;
        const int h = sc.number(shortHour ? 1 : 2, 2);
        if (h < 0 || h > 18)
            return false;
        int mi = 0;
        if (sc.take(':')) {
            mi = sc.number(2, 2);
        } else if (sc.isDigitAt()) {
            mi = sc.number(2, 2);
        }
        if (mi < 0 || mi > 59 || sc.isDigitAt())
            return false;
        zone = (h == 0 && mi == 0 && sign == QLatin1Char('+'))
                   ? QStringLiteral("+00:00")
                   : QString(sign) + QString::number(h).rightJustified(2, QLatin1Char('0')) +
                         QLatin1Char(':') + QString::number(mi).rightJustified(2, QLatin1Char('0'));
        return true;
    };
    if (sc.take('Z') || sc.take('z')) {
        zone = QStringLiteral("Z");
        return true;
    }
    // First an offset touching the time, as in "10:00+0300"; after the reset, one set off by
    // blanks.
    if (signedOffset(false))
        return true;
    sc.i = start;
    sc.skipBlanks();
    const bool paren = sc.take('(');
    // Inside brackets a bare offset is not accepted: JST, UTC or GMT has to come first.
    if (!paren && signedOffset(false))
        return true;
    if (sc.takeWord(QLatin1StringView("JST"))) {
        zone = QStringLiteral("+09:00");
    } else if (sc.takeWord(QLatin1StringView("UTC")) || sc.takeWord(QLatin1StringView("GMT"))) {
        zone = QStringLiteral("Z");
        // An offset after UTC or GMT replaces the "Z". If none can be read, the cursor returns to
        // just behind the word and "Z" stands.
        const qsizetype before = sc.i;
        if (!signedOffset(true)) {
            sc.i = before;
            zone = QStringLiteral("Z");
        }
    } else {
        sc.i = start;
        return false;
    }
    // An unclosed bracket discards the whole zone, including one already written.
    if (paren && !sc.take(')')) {
        sc.i = start;
        zone.clear();
        return false;
    }
    return true;
}

QString TwoDigits(int n) {
    return QString::number(n).rightJustified(2, QLatin1Char('0'));
}

bool IsControl(QChar c) {
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7f && u < 0xa0) || u == 0x2028 || u == 0x2029;
}

// The EPP domain status codes by their letters in lower case: every spelling of a code
// (camel case, RFC 8056's spaced form, upper case with underscores) has the same key.
const QHash<QString, QString> &EppCodes() {
    // Built on the first call and constant afterwards; C++ makes the initialisation of a local
    // static thread-safe. The names hold letters only, so toLower() gives the same key as
    // StatusKey.
    static const QHash<QString, QString> codes = [] {
        static const char *const kCodes[] = {
            "ok",
            "inactive",
            "clientDeleteProhibited",
            "clientHold",
            "clientRenewProhibited",
            "clientTransferProhibited",
            "clientUpdateProhibited",
            "serverDeleteProhibited",
            "serverHold",
            "serverRenewProhibited",
            "serverTransferProhibited",
            "serverUpdateProhibited",
            "pendingCreate",
            "pendingDelete",
            "pendingRenew",
            "pendingRestore",
            "pendingTransfer",
            "pendingUpdate",
            "addPeriod",
            "autoRenewPeriod",
            "renewPeriod",
            "transferPeriod",
            "redemptionPeriod",
        };
        QHash<QString, QString> map;
        for (const char *code : kCodes) {
            const QString name = QString::fromLatin1(code);
            map.insert(name.toLower(), name);
        }
        return map;
    }();
    return codes;
}

// "client transfer prohibited" and "CLIENT_TRANSFER_PROHIBITED" both become
// "clienttransferprohibited". Letters of any script are kept, which the Korean words in
// ParseDnssecValue need.
QString StatusKey(QStringView text) {
    QString key;
    key.reserve(text.size());
    for (const QChar c : text) {
        if (c.isLetterOrNumber())
            key += c.toLower();
    }
    return key;
}

}  // namespace

// "2019-10-04T12:30:05,25+0900" becomes "2019-10-04T12:30:05.25+09:00". jst matters only for a
// value that has a time but no readable offset: with it "22-Oct-2017 10:15" becomes
// "2017-10-22T10:15:00+09:00", without it the offset is left out.
QString NormalizeRecordDate(QStringView text, bool jst) {
    Scan sc{text.trimmed()};
    int y = 0, m = 0, d = 0;
    if (!ReadDate(sc, y, m, d) || !QDate(y, m, d).isValid())
        return {};
    QString out = QString::number(y).rightJustified(4, QLatin1Char('0')) + QLatin1Char('-') +
                  TwoDigits(m) + QLatin1Char('-') + TwoDigits(d);

    // The time: after 'T', "-T", " at " or blanks.
    const qsizetype afterDate = sc.i;
    if (!sc.take('T')) {
        // A '-' not followed by 'T' is given back. An index equal to afterDate then means that
        // neither marker was found, and blanks or "at " may lead to the time.
        if (sc.take('-') && !sc.take('T'))
            sc.i = afterDate;
        if (sc.i == afterDate) {
            sc.skipBlanks();
            if (sc.takeWord(QLatin1StringView("at ")))
                sc.skipBlanks();
        }
    }
    const qsizetype timeStart = sc.i;
    const int h = sc.number(1, 2);
    // Text after the date that does not begin like a time is ignored, along with any zone in it.
    if (h < 0 || !sc.take(':')) {
        sc.i = timeStart;
        return out;  // a date alone
    }
    const int mi = sc.number(2, 2);
    int s = 0;
    QString fraction;
    // Seconds are optional and count as 0 when absent.
    if (mi >= 0 && sc.take(':')) {
        s = sc.number(2, 2);
        if (s >= 0 && (sc.peek() == QLatin1Char('.') || sc.peek() == QLatin1Char(',')) &&
            sc.isDigitAt(1)) {
            ++sc.i;
            const qsizetype f = sc.i;
            while (sc.isDigitAt())
                ++sc.i;
            // f counts from the start of the trimmed text that the cursor views, so the digits
            // have to be cut from the trimmed text too. A decimal comma comes out as a point.
            fraction = QLatin1Char('.') + text.trimmed().mid(f, sc.i - f).toString();
        }
    }
    // 60 is let through for a leap second.
    if (mi < 0 || s < 0 || h > 23 || mi > 59 || s > 60)
        return out.left(0);  // a broken time: no value rather than half of one
    out += QLatin1Char('T') + TwoDigits(h) + QLatin1Char(':') + TwoDigits(mi) + QLatin1Char(':') +
           TwoDigits(s) + fraction;

    QString zone;
    if (ReadZone(sc, zone))
        out += zone;
    else if (jst)
        out += QStringLiteral("+09:00");
    return out;
}

QDate RecordDateOf(const QString &isoDate) {
    // The first ten characters are the date part, "2019-10-04". The offset is dropped without
    // converting the day to another zone; an empty or broken text gives an invalid QDate.
    return QDate::fromString(isoDate.left(10), Qt::ISODate);
}

QString NormalizeRecordStatus(QStringView text) {
    QStringView t = text.trimmed();
    // What follows the status: a URL, " - explanation", "(...)".
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t[i] != QLatin1Char(' ') && t[i] != QLatin1Char('\t'))
            continue;
        const QStringView rest = t.mid(i).trimmed();
        if (rest.startsWith(QLatin1StringView("http://"), Qt::CaseInsensitive) ||
            rest.startsWith(QLatin1StringView("https://"), Qt::CaseInsensitive) ||
            rest.startsWith(QLatin1StringView("(http"), Qt::CaseInsensitive) ||
            rest.startsWith(QLatin1Char('-')) || rest.startsWith(QLatin1Char('('))) {
            t = t.left(i).trimmed();
            break;
        }
    }
    while (t.endsWith(QLatin1Char('.')))
        t.chop(1);
    t = t.trimmed();
    if (t.isEmpty())
        return {};

    const auto &codes = EppCodes();
    QString key = StatusKey(t);
    if (const auto it = codes.constFind(key); it != codes.constEnd())
        return *it;
    // "Delete Prohibited by Registrar": the client's lock; "... by Registry": the server's.
    static const QString kByRegistrar = QStringLiteral("byregistrar");
    static const QString kByRegistry = QStringLiteral("byregistry");
    QString code;
    // "Delete Prohibited by Registrar" has the key "deleteprohibitedbyregistrar"; without its
    // ending and with "client" in front it is "clientdeleteprohibited", which the table maps to
    // clientDeleteProhibited. A result not in the table falls through to the plain text below.
    if (key.endsWith(kByRegistrar))
        code = QStringLiteral("client") + key.left(key.size() - kByRegistrar.size());
    else if (key.endsWith(kByRegistry))
        code = QStringLiteral("server") + key.left(key.size() - kByRegistry.size());
    if (const auto it = codes.constFind(code); !code.isEmpty() && it != codes.constEnd())
        return *it;
    return CleanRecordText(t).toLower();
}

bool IsEppStatus(QStringView code) {
    const auto it = EppCodes().constFind(code.toString().toLower());
    // The look-up ignores letter case but the comparison does not: "clientHold" is a code,
    // "clienthold" is not.
    return it != EppCodes().constEnd() && *it == code;
}

QString NormalizeNameserver(QStringView text) {
    QStringView t = text.trimmed();
    qsizetype end = 0;
    // Only the first word counts, so an address written after the host is dropped.
    while (end < t.size() && !t[end].isSpace())
        ++end;
    t = t.left(end);
    while (t.endsWith(QLatin1Char('.')))
        t.chop(1);
    // 253 characters is the longest a DNS name can be in text form. Requiring a dot turns away
    // single words such as "none".
    if (t.isEmpty() || t.size() > 253 || !t.contains(QLatin1Char('.')) ||
        t.startsWith(QLatin1Char('.')) || t.startsWith(QLatin1Char('-')))
        return {};
    for (const QChar c : t) {
        if (!(c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('.') ||
              c == QLatin1Char('_')))
            return {};
    }
    return t.toString().toLower();
}

std::optional<bool> ParseDnssecValue(QStringView text) {
    const QString key = StatusKey(text);
    static const std::array<const char *, 7> kNo = {"unsigned",  "no",       "inactive", "false",
                                                    "notsigned", "disabled", "미서명"};
    static const std::array<const char *, 6> kYes = {"signed", "yes",     "active",
                                                     "true",   "enabled", "서명"};
    // Words are matched at the start of the key, so "signedDelegation" means yes, while "unsigned"
    // cannot match "signed". A key that starts with no listed word, an empty one included, gives
    // no value.
    for (const char *word : kNo) {
        if (key.startsWith(QString::fromUtf8(word)))
            return false;
    }
    for (const char *word : kYes) {
        if (key.startsWith(QString::fromUtf8(word)))
            return true;
    }
    return std::nullopt;
}

QString CleanRecordText(QStringView text) {
    QString out;
    out.reserve(text.size());
    bool blank = true;  // drops leading blanks
    for (const QChar c : text) {
        if (c.isSpace() || IsControl(c)) {
            if (!blank)
                out += QLatin1Char(' ');
            blank = true;
        } else {
            out += c;
            blank = false;
        }
    }
    // Runs of blanks were already reduced to one space, so a single chop is enough: "  A \r\n B "
    // becomes "A B".
    if (out.endsWith(QLatin1Char(' ')))
        out.chop(1);
    return out;
}
