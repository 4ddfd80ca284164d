/*
 * Brings the loosely written values of registry answers into one form each: dates to ISO 8601,
 * statuses to EPP codes, name servers to lower-case hosts, other texts to a single line. A date is
 * read through one Scan cursor that ReadDate, the time code in NormalizeRecordDate and ReadZone
 * move along in turn, so each has to leave it where the next one expects to start. Statuses are
 * reduced to a key of letters and digits and looked up in a table that is built on first use and
 * constant afterwards. A date, host or DNSSEC word that cannot be read gives an empty result,
 * while an unknown status is kept as cleaned text.
 */
#include "record/recordvalues.h"

#include <QHash>
#include <array>

namespace {

// A cursor over a value: the scanners below read it left to right, once.
struct Scan {
    // Only a view: the text scanned must outlive the Scan and every view taken from it.
    QStringView s;
    qsizetype i = 0;

    bool atEnd() const { return i >= s.size(); }
    // Past the end this is a null character, which equals no digit, sign or separator, so callers
    // can look ahead without a bounds check.
    QChar peek(qsizetype k = 0) const { return i + k < s.size() ? s[i + k] : QChar(); }
    bool isDigitAt(qsizetype k = 0) const {
        // ASCII digits only: number() subtracts '0', which would give nonsense for the digits of
        // other scripts.
        const QChar c = peek(k);
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    }
    // Up to maxDigits digits, at least minDigits; -1 when fewer.
    int number(int minDigits, int maxDigits) {
        // Digits are used up even when there are too few, so a caller that wants to try another
        // form must restore i itself. It also stops at maxDigits without looking further:
        // number(4, 4) on "20181" gives 2018 and leaves the "1", which is why callers test
        // isDigitAt() afterwards.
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

// Month names, full and abbreviated, in the languages registries write: English, French,
// German, Spanish, Portuguese, Italian and Dutch. Lower case, accents as written and without.
int MonthFromName(QStringView name) {
    struct Name {
        const char16_t *text;
        int month;
    };
    static const Name kNames[] = {
        {u"jan", 1},        {u"january", 1},   {u"janvier", 1},    {u"janv", 1},
        {u"januar", 1},     {u"enero", 1},     {u"ene", 1},        {u"janeiro", 1},
        {u"gennaio", 1},    {u"gen", 1},       {u"januari", 1},    {u"feb", 2},
        {u"february", 2},   {u"février", 2},   {u"fevrier", 2},    {u"févr", 2},
        {u"fevr", 2},       {u"februar", 2},   {u"febrero", 2},    {u"fevereiro", 2},
        {u"fev", 2},        {u"febbraio", 2},  {u"februari", 2},   {u"mar", 3},
        {u"march", 3},      {u"mars", 3},      {u"märz", 3},       {u"maerz", 3},
        {u"mär", 3},        {u"marzo", 3},     {u"março", 3},      {u"marco", 3},
        {u"maart", 3},      {u"mrt", 3},       {u"apr", 4},        {u"april", 4},
        {u"avril", 4},      {u"avr", 4},       {u"abril", 4},      {u"abr", 4},
        {u"aprile", 4},     {u"may", 5},       {u"mai", 5},        {u"mayo", 5},
        {u"maio", 5},       {u"maggio", 5},    {u"mag", 5},        {u"mei", 5},
        {u"jun", 6},        {u"june", 6},      {u"juin", 6},       {u"juni", 6},
        {u"junio", 6},      {u"junho", 6},     {u"giugno", 6},     {u"giu", 6},
        {u"jul", 7},        {u"july", 7},      {u"juillet", 7},    {u"juil", 7},
        {u"juli", 7},       {u"julio", 7},     {u"julho", 7},      {u"luglio", 7},
        {u"lug", 7},        {u"aug", 8},       {u"august", 8},     {u"août", 8},
        {u"aout", 8},       {u"agosto", 8},    {u"ago", 8},        {u"augustus", 8},
        {u"sep", 9},        {u"sept", 9},      {u"september", 9},  {u"septembre", 9},
        {u"septiembre", 9}, {u"setiembre", 9}, {u"setembro", 9},   {u"set", 9},
        {u"settembre", 9},  {u"oct", 10},      {u"october", 10},   {u"octobre", 10},
        {u"oktober", 10},   {u"okt", 10},      {u"octubre", 10},   {u"outubro", 10},
        {u"out", 10},       {u"ottobre", 10},  {u"ott", 10},       {u"nov", 11},
        {u"november", 11},  {u"novembre", 11}, {u"noviembre", 11}, {u"novembro", 11},
        {u"dec", 12},       {u"december", 12}, {u"décembre", 12},  {u"decembre", 12},
        {u"déc", 12},       {u"dezember", 12}, {u"dez", 12},       {u"diciembre", 12},
        {u"dic", 12},       {u"dezembro", 12}, {u"dicembre", 12},
    };
    // The shortest name in the table has three letters and the longest, "septiembre", ten. Other
    // lengths, among them the empty text Letters gives before a digit, skip the search.
    if (name.size() < 3 || name.size() > 10)
        return 0;
    for (const Name &n : kNames) {
        if (name.compare(QStringView(n.text), Qt::CaseInsensitive) == 0)
            return n.month;
    }
    return 0;
}

// Weekday names that may open a date ("Sun Oct 7 2018", "Sunday, 7 October 2018").
bool IsWeekdayName(QStringView name) {
    // "mar" must stay out of this list: as a weekday it would be skipped at the start of "Mar 7
    // 2018" and the month would be lost.
    static const char16_t *const kDays[] = {
        u"mon",      u"tue",      u"tues",     u"wed",    u"thu",      u"thur",      u"thurs",
        u"fri",      u"sat",      u"sun",      u"monday", u"tuesday",  u"wednesday", u"thursday",
        u"friday",   u"saturday", u"sunday",   u"lundi",  u"mardi",    u"mercredi",  u"jeudi",
        u"vendredi", u"samedi",   u"dimanche", u"montag", u"dienstag", u"mittwoch",  u"donnerstag",
        u"freitag",  u"samstag",  u"sonntag",  u"lunes",  u"martes",   u"miércoles", u"miercoles",
        u"jueves",   u"viernes",  u"sábado",   u"sabado", u"domingo",
    };
    if (name.size() < 3)
        return false;
    for (const char16_t *day : kDays) {
        if (name.compare(QStringView(day), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Takes the run of letters at the cursor, which may be empty, and always moves past it; callers
// that cannot use the word put the cursor back.
QStringView Letters(Scan &sc) {
    const qsizetype start = sc.i;
    while (!sc.atEnd() && sc.s[sc.i].isLetter())
        ++sc.i;
    return sc.s.mid(start, sc.i - start);
}

// A month name and the '.' that may close its abbreviation ("Oct.").
int MonthName(Scan &sc) {
    // Kept so that a word that is no month is given back whole and the caller can try another
    // form.
    const qsizetype start = sc.i;
    const int m = MonthFromName(Letters(sc));
    if (m == 0) {
        sc.i = start;
        return 0;
    }
    sc.take('.');
    return m;
}

// A numeric date of day and month in either order, "nn/nn/yyyy" or "nn-nn-yyyy": the two
// numbers and the year; false when the text does not start so.
bool ReadNumericPair(Scan &sc, int &a, int &b, int &y) {
    // Every failure puts the cursor back here, because ReadDate goes on to try the day-first
    // forms: "22-Oct-2017" passes the first separator, fails at "Oct" and is then read again from
    // "22". The outputs mean something only when the result is true.
    const qsizetype start = sc.i;
    a = sc.number(1, 2);
    const QChar sep = sc.peek();
    if (a < 0 || (sep != QLatin1Char('/') && sep != QLatin1Char('-'))) {
        sc.i = start;
        return false;
    }
    ++sc.i;
    b = sc.number(1, 2);
    // Both separators must be the same, so "10/07-2018" is refused.
    if (b < 0 || sc.peek() != sep) {
        sc.i = start;
        return false;
    }
    ++sc.i;
    y = sc.number(4, 4);
    if (y < 0 || sc.isDigitAt()) {
        sc.i = start;
        return false;
    }
    return true;
}

// The date at the start of the value, as year, month and day; false when there is none or
// when its day and month order cannot be told and order does not tell it. timeAt is where
// the time is when it stands before the year, as in C's "Tue Feb 10 09:42:42 2004"; -1
// otherwise.
bool ReadDate(Scan &sc, DateOrder order, int &y, int &m, int &d, qsizetype &timeAt) {
    // The forms are tried from the most to the least distinctive: four digits, a month name, two
    // numbers with a year, then a day. Only the shape is checked here; whether the day exists in
    // that month is left to NormalizeRecordDate.
    timeAt = -1;
    // A weekday first: "Sun Oct 7 2018", "Sunday, 7 October 2018".
    {
        const qsizetype start = sc.i;
        if (IsWeekdayName(Letters(sc))) {
            sc.take('.');
            sc.take(',');
            sc.skipBlanks();
        } else {
            // The word may be a month, so it is given back for the month-first form.
            sc.i = start;
        }
    }
    const qsizetype start = sc.i;
    // Year first: 2019-10-04, 2019/10/04, 2019.10.04, "2012. 05. 19.", 20191004.
    if (sc.isDigitAt(0) && sc.isDigitAt(1) && sc.isDigitAt(2) && sc.isDigitAt(3)) {
        // A fifth digit means there are no separators: "20191004" splits as 4, 2 and 2 digits.
        // Fewer than eight digits or more than eight are refused.
        if (sc.isDigitAt(4)) {
            y = sc.number(4, 4);
            m = sc.number(2, 2);
            d = sc.number(2, 2);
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
        // Blanks may follow a separator, as in "2012. 05. 19."; the second separator must still
        // equal the first.
        sc.skipBlanks();
        m = sc.number(1, 2);
        if (m < 0) {
            // "2018-Oct-07".
            m = MonthName(sc);
            if (m == 0)
                return false;
        }
        if (sc.peek() != sep)
            return false;
        ++sc.i;
        sc.skipBlanks();
        d = sc.number(1, 2);
        if (d < 0 || sc.isDigitAt())
            return false;
        if (sep == QLatin1Char('.'))
            sc.take('.');  // "2012. 05. 19."
        return true;
    }
    // Month name first: "Oct 7 2018", "October 7, 2018", "Feb 10 09:42:42 2004".
    if (const int month = MonthName(sc)) {
        sc.skipBlanks();
        d = sc.number(1, 2);
        if (d < 0)
            return false;
        sc.take(',');
        if (!sc.take(' '))
            return false;
        sc.skipBlanks();
        // A colon after one or two digits tells a time from a year: "09:42:42" has one at offset
        // 2, "2004" has none.
        if (sc.isDigitAt() && (sc.peek(1) == QLatin1Char(':') || sc.peek(2) == QLatin1Char(':'))) {
            // The time, then the year.
            timeAt = sc.i;
            // The time is only stepped over here. NormalizeRecordDate comes back to timeAt to read
            // and check it once the year is known.
            while (!sc.atEnd() && (sc.isDigitAt() || sc.peek() == QLatin1Char(':')))
                ++sc.i;
            sc.skipBlanks();
        }
        y = sc.number(4, 4);
        m = month;
        return y >= 0 && !sc.isDigitAt();
    }
    // Day and month in digits: the form tells the order only when one of them is over 12.
    int a = 0, b = 0;
    if (ReadNumericPair(sc, a, b, y)) {
        // A number over 12 can only be the day and overrides order: 22/10/2018 is 22 October even
        // with MonthFirst. For 07/10/2018 order decides: DayFirst gives 7 October, MonthFirst 10
        // July, and with anything else the date is refused rather than guessed.
        if (a > 12 || (b <= 12 && order == DateOrder::DayFirst)) {
            d = a;
            m = b;
        } else if (b > 12 || order == DateOrder::MonthFirst) {
            m = a;
            d = b;
        } else {
            return false;
        }
        return true;
    }
    // Day first: 15.12.2015, 22-Oct-2017, 21-March-2002, 30th April 2003, "7. Oktober 2018".
    d = sc.number(1, 2);
    if (d < 0)
        return false;
    if (sc.take('.')) {
        // Without a digit here number() moves nothing, so the blank of "7. Oktober 2018" is still
        // there for the month name form below.
        m = sc.number(1, 2);
        if (m >= 0) {
            if (!sc.take('.'))
                return false;
            y = sc.number(4, 4);
            return y >= 0 && !sc.isDigitAt();
        }
        if (!sc.take(' '))
            return false;
        sc.skipBlanks();
        m = MonthName(sc);
        if (m == 0 || !sc.take(' '))
            return false;
        y = sc.number(4, 4);
        return y >= 0 && !sc.isDigitAt();
    }
    const QChar sep = sc.peek();
    const bool joined = sep == QLatin1Char('-') || sep == QLatin1Char('/');
    if (joined) {
        ++sc.i;
    } else {
        // An ordinal suffix, then a blank.
        if (sc.takeWord(QLatin1StringView("st")) || sc.takeWord(QLatin1StringView("nd")) ||
            sc.takeWord(QLatin1StringView("rd")) || sc.takeWord(QLatin1StringView("th"))) {
        }
        // The ordinal suffix is optional and not compared with the day, but the blank is required:
        // "7 October 2018" and "7th October 2018" pass, "7October 2018" does not.
        if (!sc.take(' '))
            return false;
        sc.skipBlanks();
    }
    m = MonthName(sc);
    if (m == 0)
        return false;
    // The month must be closed the way it was opened: "22-Oct-2017" passes, "22-Oct/2017" does
    // not.
    if (joined ? !sc.take(sep.toLatin1()) : !sc.take(' '))
        return false;
    if (!joined)
        sc.skipBlanks();
    y = sc.number(4, 4);
    return y >= 0 && !sc.isDigitAt();
}

// An offset: "Z", "+03", "+0300", "+03:00", "UTC", "GMT", "(JST)", "(GMT+9:00)". Writes the
// ISO form to zone ("Z" or "+03:00"); false when what follows is not an offset.
bool ReadZone(Scan &sc, QString &zone) {
    // Tries an offset right at the cursor first, then one after blanks or in a parenthesis, then
    // the zone names.
    const qsizetype start = sc.i;
    // Writes zone only on success but may leave the cursor halfway through a failed offset, so a
    // caller that goes on must restore it. shortHour admits a single hour digit, as in "GMT+9",
    // which becomes "+09:00".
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
            // Minutes may follow with or without a colon or be missing: "+03:30", "+0330" and
            // "+03" give "+03:30", "+03:30" and "+03:00".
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
    if (signedOffset(false))
        return true;
    sc.i = start;
    sc.skipBlanks();
    const bool paren = sc.take('(');
    if (!paren && signedOffset(false))
        return true;
    if (sc.takeWord(QLatin1StringView("JST"))) {
        zone = QStringLiteral("+09:00");
    } else if (sc.takeWord(QLatin1StringView("UTC")) || sc.takeWord(QLatin1StringView("GMT"))) {
        zone = QStringLiteral("Z");
        // An offset after the name replaces the plain "Z": "GMT+9:00" gives "+09:00". When what
        // follows is no offset, the cursor returns to just after the name and "Z" stands.
        const qsizetype before = sc.i;
        if (!signedOffset(true)) {
            sc.i = before;
            zone = QStringLiteral("Z");
        }
    } else {
        sc.i = start;
        return false;
    }
    if (paren && !sc.take(')')) {
        sc.i = start;
        // Must be emptied: NormalizeRecordDate appends zone even after a false result, and the
        // name has already set it.
        zone.clear();
        return false;
    }
    return true;
}

bool IsControl(QChar c) {
    // The C0 and C1 controls with DEL, and Unicode's line and paragraph separators, which could
    // break a value over two lines.
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7f && u < 0xa0) || u == 0x2028 || u == 0x2029;
}

// The EPP domain status codes by their letters in lower case: every spelling of a code
// (camel case, RFC 8056's spaced form, upper case with underscores) has the same key.
const QHash<QString, QString> &EppCodes() {
    // Maps the lower-case key to the code in EPP's own spelling, so a look-up also restores the
    // capitals: "clienthold" gives "clientHold".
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

QString StatusKey(QStringView text) {
    // Allocated at full length, written through a pointer and cut at the end. It cannot overrun,
    // because a character of the text adds at most one to the key. "CLIENT_HOLD" and "client hold"
    // both become "clienthold".
    QString key(text.size(), Qt::Uninitialized);
    QChar *out = key.data();
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80) {
            if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9'))
                *out++ = c;
            else if (u >= u'A' && u <= u'Z')
                *out++ = QChar(static_cast<char16_t>(u + 32));
        } else if (c.isLetterOrNumber()) {
            *out++ = c.toLower();
        }
    }
    key.truncate(out - key.constData());
    return key;
}

}  // namespace

QString NormalizeRecordDate(QStringView text, bool jst, DateOrder order) {
    // Reads date, time and offset in turn and writes them in ISO order. For "Tue Feb 10 09:42:42
    // 2004" ReadDate ends after the year with timeAt at "09"; the cursor goes back for the time,
    // then on to afterYear for an offset, giving "2004-02-10T09:42:42".
    Scan sc{text.trimmed()};
    int y = 0, m = 0, d = 0;
    // Years before the domain name system's first registrations are placeholders
    // ("0001-01-01T00:00:00Z"), never a record's date.
    qsizetype timeAt = -1;
    if (!ReadDate(sc, order, y, m, d, timeAt) || y < kFirstRecordYear || !QDate(y, m, d).isValid())
        return {};
    const qsizetype afterYear = sc.i;
    if (timeAt >= 0)
        sc.i = timeAt;
    // Written into a buffer and made a string once.
    char out[48];
    // The longest result takes 35 of the 48 bytes: 10 for the date, 9 for "T" and the time, 10 for
    // the fraction with its point and 6 for the offset. Nothing checks n, so a new part has to be
    // counted in.
    int n = 0;
    // Takes values from 0 to 99 only, which is why the year is written in halves: 2018 as 20 and
    // 18.
    auto two = [&](int v) {
        out[n++] = static_cast<char>('0' + v / 10);
        out[n++] = static_cast<char>('0' + v % 10);
    };
    two(y / 100);
    two(y % 100);
    out[n++] = '-';
    two(m);
    out[n++] = '-';
    two(d);

    // The time: after 'T', "-T", " at " or blanks.
    const qsizetype afterDate = sc.i;
    if (!sc.take('T')) {
        // A '-' without a 'T' behind it is given back, and the text is then treated as having no
        // marker.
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
    // Text after the date that does not start like a time is ignored, not an error. No offset is
    // added on this path, even with jst set.
    if (h < 0 || !sc.take(':')) {
        sc.i = timeStart;
        return QString::fromLatin1(out, n);  // a date alone
    }
    const int mi = sc.number(2, 2);
    int s = 0;
    qsizetype fractionStart = 0;
    qsizetype fractionEnd = 0;
    // Seconds may be missing and are then written as 00, but a second colon must have two digits
    // behind it.
    if (mi >= 0 && sc.take(':')) {
        s = sc.number(2, 2);
        // A decimal comma is accepted as well and written as a point. Without a digit behind it
        // the mark is not taken for a fraction.
        if (s >= 0 && (sc.peek() == QLatin1Char('.') || sc.peek() == QLatin1Char(',')) &&
            sc.isDigitAt(1)) {
            ++sc.i;
            fractionStart = sc.i;
            while (sc.isDigitAt())
                ++sc.i;
            fractionEnd = sc.i;
        }
    }
    // Second 60 is let through, since a leap second is written so.
    if (mi < 0 || s < 0 || h > 23 || mi > 59 || s > 60)
        return {};  // a broken time: no value rather than half of one
    if (timeAt >= 0)
        sc.i = afterYear;  // the offset, if any, follows the year
    out[n++] = 'T';
    two(h);
    out[n++] = ':';
    two(mi);
    out[n++] = ':';
    two(s);
    if (fractionEnd > fractionStart) {
        out[n++] = '.';
        // At most nanoseconds: the rest is no registry's.
        for (qsizetype i = fractionStart; i < fractionEnd && i < fractionStart + 9; ++i)
            out[n++] = static_cast<char>(sc.s[i].unicode());
    }
    QString zone;
    // jst only fills in for an offset the text does not give; one that was read stays as it is.
    if (!ReadZone(sc, zone) && jst)
        zone = QStringLiteral("+09:00");
    for (const QChar c : zone)
        out[n++] = static_cast<char>(c.unicode());  // "Z" or "+hh:mm"
    return QString::fromLatin1(out, n);
}

DateOrder NumericDateOrder(QStringView text) {
    Scan sc{text.trimmed()};
    int a = 0, b = 0, y = 0;
    // Only the shape and the two numbers count, and text after the year is ignored. 22/10/2018 is
    // DayFirst, 10/22/2018 MonthFirst and 07/10/2018 Ambiguous; a zero, or two numbers over 12,
    // can be no date and gives Unknown.
    if (!ReadNumericPair(sc, a, b, y) || a == 0 || b == 0 || (a > 12 && b > 12))
        return DateOrder::Unknown;
    if (a > 12)
        return DateOrder::DayFirst;
    if (b > 12)
        return DateOrder::MonthFirst;
    return DateOrder::Ambiguous;
}

QDate RecordDateOf(const QString &isoDate) {
    // Expects the output of NormalizeRecordDate, whose first ten characters are the date. The day
    // is taken as written, without converting the offset; an empty text gives an invalid date.
    return QDate::fromString(isoDate.left(10), Qt::ISODate);
}

QString NormalizeRecordStatus(QStringView text) {
    QStringView t = text.trimmed();
    // What follows the status: a URL, " - explanation", "(...)".
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t[i] != QLatin1Char(' ') && t[i] != QLatin1Char('\t'))
            continue;
        // Tested at each blank, since a status may itself have several words: "pending delete -
        // waiting" is cut to "pending delete". A hyphen inside a word has no blank before it and
        // cuts nothing.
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
    // The plain spelling is looked up before the "by ..." forms, and the text itself is used only
    // when both fail.
    QString key = StatusKey(t);
    if (const auto it = codes.constFind(key); it != codes.constEnd())
        return *it;
    // "Delete Prohibited by Registrar": the client's lock; "... by Registry": the server's.
    static const QString kByRegistrar = QStringLiteral("byregistrar");
    static const QString kByRegistry = QStringLiteral("byregistry");
    QString code;
    // "Transfer Prohibited by Registrar" has the key "transferprohibitedbyregistrar"; without its
    // ending and with "client" in front it is "clienttransferprohibited", which the table knows. A
    // made-up code counts only if it is found there: "Locked by Registry" gives "serverlocked",
    // fails and stays "locked by registry".
    if (key.endsWith(kByRegistrar))
        code = QStringLiteral("client") + key.left(key.size() - kByRegistrar.size());
    else if (key.endsWith(kByRegistry))
        code = QStringLiteral("server") + key.left(key.size() - kByRegistry.size());
    if (const auto it = codes.constFind(code); !code.isEmpty() && it != codes.constEnd())
        return *it;
    return CleanRecordText(t).toLower();
}

QString NormalizeRdapStatus(QStringView text) {
    // RFC 8056 writes EPP's "ok" as "active"; every other code is its spaced form.
    if (text.trimmed().compare(QLatin1StringView("active"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("ok");
    // "active" is mapped above and not in NormalizeRecordStatus, so a caller that goes there
    // directly gets "active" back unchanged.
    return NormalizeRecordStatus(text);
}

bool IsEppStatus(QStringView code) {
    // Found in any letter case, then compared exactly: "clientHold" is a code, "clienthold" is
    // not.
    const auto it = EppCodes().constFind(code.toString().toLower());
    return it != EppCodes().constEnd() && *it == code;
}

QString NormalizeNameserver(QStringView text) {
    QStringView t = text.trimmed();
    // Only the first word is the host; whatever follows a blank, such as an IP address, is
    // dropped.
    qsizetype end = 0;
    while (end < t.size() && !t[end].isSpace())
        ++end;
    t = t.left(end);
    while (t.endsWith(QLatin1Char('.')))
        t.chop(1);
    // Checked after the root dot is gone, so "com." fails for want of a dot inside. 253 characters
    // is the longest a DNS name can be in text form.
    if (t.isEmpty() || t.size() > 253 || !t.contains(QLatin1Char('.')) ||
        t.startsWith(QLatin1Char('.')) || t.startsWith(QLatin1Char('-')))
        return {};
    // Filled in place without a final cut: each character either writes exactly one or ends the
    // function, so a returned host is always complete.
    QString host(t.size(), Qt::Uninitialized);
    QChar *out = host.data();
    for (const QChar c : t) {
        if (c.unicode() < 0x80) {
            const char16_t u = c.unicode();
            if (u >= u'A' && u <= u'Z')
                *out++ = QChar(static_cast<char16_t>(u + 32));
            else if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'-' ||
                     u == u'.' || u == u'_')
                *out++ = c;
            else
                return {};
        } else if (c.isLetterOrNumber()) {
            *out++ = c.toLower();
        } else {
            return {};
        }
    }
    return host;
}

std::optional<bool> ParseDnssecValue(QStringView text) {
    // The answers are short words, so the first 64 characters are enough and a long value costs no
    // more.
    const QString key = StatusKey(text.left(64));
    static const char16_t *const kNo[] = {u"unsigned",  u"no",       u"inactive", u"false",
                                          u"notsigned", u"disabled", u"미서명"};
    static const char16_t *const kYes[] = {u"signed", u"yes",     u"active",
                                           u"true",   u"enabled", u"서명"};
    // Compared from the start of the key, so that words may follow: "signed delegation" is true. A
    // search anywhere in the key would find "signed" inside "unsigned".
    for (const char16_t *word : kNo) {
        if (key.startsWith(QStringView(word)))
            return false;
    }
    for (const char16_t *word : kYes) {
        if (key.startsWith(QStringView(word)))
            return true;
    }
    // An unknown word is no answer, which callers can tell from an explicit "unsigned".
    return std::nullopt;
}

QString CleanRecordText(QStringView text) {
    QString out;
    out.reserve(text.size());
    // Starting as if a blank had just been written also makes each run of blanks, line breaks and
    // controls a single blank.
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
    // Runs are already single, so at most one blank can be left at the end.
    if (out.endsWith(QLatin1Char(' ')))
        out.chop(1);
    return out;
}
