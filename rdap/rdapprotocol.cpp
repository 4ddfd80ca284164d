#include "rdap/rdapprotocol.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <algorithm>
#include <iterator>
#include <string_view>

#include "rdap/rdaptext.h"

namespace {

// A text from the server, fit for a one-line reason: control characters made spaces, cut at a
// length a row can show.
QString ServerText(const QString &text) {
    constexpr qsizetype kMaxChars = 120;
    QString clean = text.left(kMaxChars);
    for (QChar &c : clean) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    return clean.trimmed();
}

LookupOutcome Error(ErrorReason reason, const QByteArray &body) {
    LookupOutcome outcome;
    outcome.nResult = RESULT_ERROR;
    outcome.reason = std::move(reason);
    outcome.received = body;
    outcome.bConnected = true;
    return outcome;
}

// "HTTP 500", with the title of an RDAP error object when the body is one.
ErrorReason StatusReason(int httpStatus, const QByteArray &body) {
    const QJsonObject error = QJsonDocument::fromJson(body).object();
    const QString title = ServerText(error.value(QLatin1String("title")).toString());
    QStringList args{QString::number(httpStatus)};
    if (!title.isEmpty())
        args.append(title);
    return ErrorReason(ReasonCode::HttpStatus, args);
}

// A domain name as compared: its ACE form in lower case. QUrl::toAce gives nothing for a
// name it cannot convert; the name is then compared as it stands.
QString ComparableName(const QString &name) {
    // "EXAMPLE.COM." is the same name: the root's dot is no label.
    const QString bare = name.endsWith(QLatin1Char('.')) ? name.chopped(1) : name;
    const QByteArray ace = QUrl::toAce(bare);
    return (ace.isEmpty() ? bare : QString::fromLatin1(ace)).toLower();
}

// What the body of a 404 says. It is "no such object" in RDAP's terms only when empty, or a
// JSON object with errorCode 404, or one without errorCode that carries RDAP's members
// (rdapConformance, notices, description) and no outage or limit wording. "{}", problem+json
// (RFC 9457, a web framework's answer to a wrong base URL), an error object of another code
// and a web server's page say nothing about the name.
struct NotFoundBody {
    bool notFound = false;
    ErrorReason why;  // after !notFound, for the reason; null: not an RDAP answer
};

bool SaysOutageOrLimit(const QJsonObject &object) {
    QString words;
    for (const char *key : {"title", "description"}) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isString())
            words += value.toString() + QLatin1Char(' ');
        for (const QJsonValue &line : value.toArray())
            words += line.toString() + QLatin1Char(' ');
    }
    words = words.toLower();
    for (const char *word : {"unavailable", "temporar", "limit", "too many", "quota", "exceeded",
                             "try again", "maintenance", "busy", "internal", "error", "denied",
                             "refused", "timeout", "timed out"}) {
        if (words.contains(QLatin1String(word)))
            return true;
    }
    return false;
}

NotFoundBody JudgeNotFoundBody(const QByteArray &body, const QByteArray &contentType) {
    NotFoundBody judged;
    if (body.trimmed().isEmpty()) {
        judged.notFound = true;
        return judged;
    }
    if (contentType.toLower().contains("problem+json"))
        return judged;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject() || document.object().isEmpty())
        return judged;
    const QJsonObject object = document.object();
    const QJsonValue code = object.value(QLatin1String("errorCode"));
    if (!code.isUndefined()) {
        if (code.isDouble() && code.toDouble() == 404) {
            judged.notFound = true;
        } else {
            judged.why = ErrorReason(ReasonCode::ErrorCode404,
                                     {code.isDouble() ? QString::number(code.toDouble())
                                                      : ServerText(code.toVariant().toString())});
        }
        return judged;
    }
    const bool rdap = object.contains(QLatin1String("rdapConformance")) ||
                      object.contains(QLatin1String("notices")) ||
                      object.contains(QLatin1String("description"));
    if (!rdap)
        return judged;
    if (SaysOutageOrLimit(object)) {
        judged.why = ErrorReason(ReasonCode::Notice404);
        return judged;
    }
    judged.notFound = true;
    return judged;
}

// What a free name's row holds: the status and what the server sent, then the source line.
QByteArray NotFoundText(const QByteArray &body, const QUrl &source) {
    const QByteArray trimmed = body.trimmed();
    QByteArray text = trimmed.isEmpty() ? QByteArrayLiteral("HTTP 404, no body")
                                        : QByteArrayLiteral("HTTP 404\r\n") + trimmed;
    return text + "\r\n" + RdapSourceLine(source);
}

// The three-letter month of an HTTP date, 1 to 12; 0 for anything else. The names are
// case-sensitive, as the date is.
int MonthOf(std::string_view text) {
    static constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i) {
        if (text == kMonths[i])
            return i + 1;
    }
    return 0;
}

bool IsDayName(std::string_view text, bool longForm) {
    static constexpr std::string_view kShort[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static constexpr std::string_view kLong[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                 "Friday", "Saturday", "Sunday"};
    const auto &names = longForm ? kLong : kShort;
    return std::find(std::begin(names), std::end(names), text) != std::end(names);
}

// A number of exactly text.size() digits, or -1.
int Digits(std::string_view text) {
    if (text.empty())
        return -1;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// "hh:mm:ss"; invalid for anything else.
QTime TimeOfDay(std::string_view text) {
    if (text.size() != 8 || text[2] != ':' || text[5] != ':')
        return QTime();
    const int hour = Digits(text.substr(0, 2));
    const int minute = Digits(text.substr(3, 2));
    const int second = Digits(text.substr(6, 2));
    if (hour < 0 || minute < 0 || second < 0)
        return QTime();
    return QTime(hour, minute, second);
}

// Invalid for a part that Digits or MonthOf refused, and for a day the month lacks.
QDateTime Utc(int year, int month, int day, QTime time) {
    const QDate date(year, month, day);
    if (year < 0 || !date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

// An HTTP date in any of the three forms a recipient must accept: IMF-fixdate
// ("Sun, 06 Nov 1994 08:49:37 GMT"), the obsolete RFC 850 form ("Sunday, 06-Nov-94 08:49:37
// GMT") and asctime's ("Sun Nov  6 08:49:37 1994"), all in UTC. The two-digit year of the RFC
// 850 form is of now's century, or of the century before where that would put the date more
// than 50 years after now. Invalid for any other text.
QDateTime HttpDate(std::string_view text, const QDateTime &now) {
    const size_t comma = text.find(',');
    if (comma == 3 && text.size() == 29) {
        // Sun, 06 Nov 1994 08:49:37 GMT
        if (!IsDayName(text.substr(0, 3), false) || text[4] != ' ' || text[7] != ' ' ||
            text[11] != ' ' || text[16] != ' ' || text.substr(25) != " GMT")
            return QDateTime();
        return Utc(Digits(text.substr(12, 4)), MonthOf(text.substr(8, 3)),
                   Digits(text.substr(5, 2)), TimeOfDay(text.substr(17, 8)));
    }
    if (comma != std::string_view::npos) {
        // Sunday, 06-Nov-94 08:49:37 GMT
        const std::string_view rest = text.substr(comma + 1);
        if (!IsDayName(text.substr(0, comma), true) || rest.size() != 23 || rest[0] != ' ' ||
            rest[3] != '-' || rest[7] != '-' || rest[10] != ' ' || rest.substr(19) != " GMT")
            return QDateTime();
        const int twoDigits = Digits(rest.substr(8, 2));
        if (twoDigits < 0)
            return QDateTime();
        const int century = now.date().year() - now.date().year() % 100;
        const int month = MonthOf(rest.substr(4, 3));
        const int day = Digits(rest.substr(1, 2));
        const QTime time = TimeOfDay(rest.substr(11, 8));
        const QDateTime at = Utc(century + twoDigits, month, day, time);
        if (at.isValid() && at > now.addYears(50))
            return Utc(century - 100 + twoDigits, month, day, time);
        return at;
    }
    // Sun Nov  6 08:49:37 1994
    if (text.size() != 24 || !IsDayName(text.substr(0, 3), false) || text[3] != ' ' ||
        text[7] != ' ' || text[10] != ' ' || text[19] != ' ')
        return QDateTime();
    const std::string_view day = text[8] == ' ' ? text.substr(9, 1) : text.substr(8, 2);
    return Utc(Digits(text.substr(20, 4)), MonthOf(text.substr(4, 3)), Digits(day),
               TimeOfDay(text.substr(11, 8)));
}

}  // namespace

int RdapRetryAfterSeconds(const QByteArray &retryAfter, const QDateTime &now) {
    const QByteArray value = retryAfter.trimmed();
    if (value.isEmpty())
        return -1;
    bool digits = true;
    for (const char c : value)
        digits = digits && c >= '0' && c <= '9';
    if (digits) {
        // A number too long for any integer is a wait longer than the cap.
        bool ok = false;
        const qulonglong seconds = value.toULongLong(&ok);
        return !ok || seconds > qulonglong(kMaxRetryAfterSeconds) ? kMaxRetryAfterSeconds
                                                                  : int(seconds);
    }
    QDateTime at = HttpDate(std::string_view(value.constData(), size_t(value.size())), now);
    // Otherwise an RFC 2822 date as Qt reads it, as before (a numeric zone, or none for GMT):
    // one with its day name and a comma, or without a day name. Other text is not given to Qt,
    // which would read a broken asctime date ("Fri Dec 18 14:01:30 26") as of the year 26.
    const bool rfc2822Shape = value.contains(',') || (value.at(0) >= '0' && value.at(0) <= '9');
    if (!at.isValid() && rfc2822Shape) {
        // Its zone may be the name GMT or UTC, which Qt reads only as a numeric offset.
        QString date = QString::fromLatin1(value);
        if (date.endsWith(QLatin1String(" GMT")) || date.endsWith(QLatin1String(" UTC")))
            date = date.chopped(3) + QLatin1String("+0000");
        at = QDateTime::fromString(date, Qt::RFC2822Date);
    }
    if (!at.isValid())
        return -1;
    const qint64 seconds = now.secsTo(at);
    return int(qBound(qint64(0), seconds, qint64(kMaxRetryAfterSeconds)));
}

QUrl RdapDomainUrl(const QUrl &base, const QByteArray &ascii) {
    QUrl dir = base;
    if (!dir.path().endsWith(QLatin1Char('/')))
        dir.setPath(dir.path() + QLatin1Char('/'));
    return dir.resolved(QUrl(QLatin1String("domain/") + QLatin1String(ascii)));
}

bool IsPermittedRdapUrl(const QUrl &url) {
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && QHostAddress(url.host()).isLoopback();
}

bool IsPermittedRdapRedirect(const QUrl &from, const QUrl &to) {
    if (!IsPermittedRdapUrl(to))
        return false;
    const bool fromHttps = from.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    const bool toHttps = to.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    return toHttps || !fromHttps;
}

LookupOutcome JudgeRdapAnswer(int httpStatus, const QByteArray &retryAfter,
                              const QByteArray &contentType, const QByteArray &body,
                              const QByteArray &asciiName, const QUrl &answeredUrl) {
    if (httpStatus == 404) {
        const NotFoundBody judged = JudgeNotFoundBody(body, contentType);
        if (!judged.notFound) {
            if (!judged.why.isNull())
                return Error(judged.why, body);
            const QString type = ServerText(QString::fromLatin1(contentType));
            return Error(ErrorReason(ReasonCode::NotRdap404, {type}), body);
        }
        LookupOutcome outcome;
        outcome.nResult = RESULT_NO_MATCH;
        outcome.received = NotFoundText(body, answeredUrl);
        outcome.bConnected = true;
        return outcome;
    }
    if (httpStatus == 429) {
        const QString after = ServerText(QString::fromLatin1(retryAfter));
        LookupOutcome outcome =
            Error(ErrorReason(ReasonCode::HttpRateLimited,
                              after.isEmpty() ? QStringList() : QStringList{after}),
                  body);
        outcome.bRateLimited = true;
        outcome.nRetryAfterSeconds =
            RdapRetryAfterSeconds(retryAfter, QDateTime::currentDateTimeUtc());
        return outcome;
    }
    if (httpStatus != 200)
        return Error(StatusReason(httpStatus, body), body);

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return Error(ErrorReason(ReasonCode::NotJson,
                                 {parseError.errorString(), QString::number(parseError.offset)}),
                     body);
    if (!document.isObject())
        return Error(ErrorReason(ReasonCode::NotJsonObject), body);

    const QJsonObject object = document.object();
    const QJsonValue objectClass = object.value(QLatin1String("objectClassName"));
    if (objectClass.toString() != QLatin1String("domain"))
        return Error(objectClass.isString()
                         ? ErrorReason(ReasonCode::NotDomain, {ServerText(objectClass.toString())})
                         : ErrorReason(ReasonCode::NoObjectClass),
                     body);

    const QString ldhName = object.value(QLatin1String("ldhName")).toString();
    const QString unicodeName = object.value(QLatin1String("unicodeName")).toString();
    const QString queried = ComparableName(QString::fromUtf8(asciiName));
    // The ldhName decides when there is one; unicodeName only stands in for a missing one.
    const QString &named = ldhName.isEmpty() ? unicodeName : ldhName;
    if (named.isEmpty() || ComparableName(named) != queried)
        return Error(named.isEmpty()
                         ? ErrorReason(ReasonCode::NoLdhName)
                         : ErrorReason(ReasonCode::OtherRdapName,
                                       {ServerText(named), QString::fromLatin1(asciiName)}),
                     body);

    // The record's text names the domain in the form that was asked, whichever form the
    // service wrote.
    QJsonObject shown = object;
    shown.insert(QLatin1String("ldhName"), QString::fromLatin1(asciiName));
    LookupOutcome outcome;
    outcome.nResult = RESULT_MATCH;
    outcome.received = RdapRecordText(shown, answeredUrl);
    outcome.rdapJson = body;
    outcome.bConnected = true;
    return outcome;
}
