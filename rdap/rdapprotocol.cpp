#include "rdap/rdapprotocol.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include "rdap/rdaptext.h"
#include "whois/whoisresult.h"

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

WhoisOutcome Error(const QString &reason, const QByteArray &body) {
    WhoisOutcome outcome;
    outcome.nResult = RESULT_ERROR;
    outcome.strReason = reason;
    outcome.received = body;
    outcome.bConnected = true;
    return outcome;
}

// "HTTP 500", with the title of an RDAP error object when the body is one.
QString StatusReason(int httpStatus, const QByteArray &body) {
    QString reason = QStringLiteral("HTTP %1").arg(httpStatus);
    const QJsonObject error = QJsonDocument::fromJson(body).object();
    const QString title = ServerText(error.value(QLatin1String("title")).toString());
    if (!title.isEmpty())
        reason += QStringLiteral(" (%1)").arg(title);
    return reason;
}

// A domain name as compared: its ACE form in lower case. QUrl::toAce gives nothing for a
// name it cannot convert; the name is then compared as it stands.
QString ComparableName(const QString &name) {
    const QByteArray ace = QUrl::toAce(name);
    return (ace.isEmpty() ? name : QString::fromLatin1(ace)).toLower();
}

// The body of a 404 that says "no such object" in RDAP's terms: nothing, or a JSON error
// object. A web server's error page says only that the URL is wrong.
bool IsRdapNotFoundBody(const QByteArray &body) {
    if (body.trimmed().isEmpty())
        return true;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return false;
    const QJsonObject object = document.object();
    return object.isEmpty() || object.contains(QLatin1String("errorCode")) ||
           object.contains(QLatin1String("title")) || object.contains(QLatin1String("description"));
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
    // An HTTP date ("Fri, 18 Dec 2026 14:00:00 GMT") is an RFC 2822 date whose zone is the
    // name GMT, which Qt reads only as a numeric offset.
    QString date = QString::fromLatin1(value);
    if (date.endsWith(QLatin1String(" GMT")) || date.endsWith(QLatin1String(" UTC")))
        date = date.chopped(3) + QLatin1String("+0000");
    const QDateTime at = QDateTime::fromString(date, Qt::RFC2822Date);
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

WhoisOutcome JudgeRdapAnswer(int httpStatus, const QByteArray &retryAfter,
                             const QByteArray &contentType, const QByteArray &body,
                             const QByteArray &asciiName, const QUrl &answeredUrl) {
    if (httpStatus == 404 && !IsRdapNotFoundBody(body)) {
        const QString type = ServerText(QString::fromLatin1(contentType));
        return Error(QStringLiteral("404 that is not an RDAP answer (%1)")
                         .arg(type.isEmpty() ? QStringLiteral("no content type") : type),
                     body);
    }
    if (httpStatus == 404) {
        WhoisOutcome outcome;
        outcome.nResult = RESULT_NO_MATCH;
        outcome.received = RdapNoMatchText(asciiName, answeredUrl);
        outcome.bConnected = true;
        return outcome;
    }
    if (httpStatus == 429) {
        QString reason = QStringLiteral("rate limited: HTTP 429");
        const QString after = ServerText(QString::fromLatin1(retryAfter));
        if (!after.isEmpty())
            reason += QStringLiteral(", Retry-After: %1").arg(after);
        WhoisOutcome outcome = Error(reason, body);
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
        return Error(QStringLiteral("answer is not JSON: %1 at byte %2")
                         .arg(parseError.errorString())
                         .arg(parseError.offset),
                     body);
    if (!document.isObject())
        return Error(QStringLiteral("answer is not a JSON object"), body);

    const QJsonObject object = document.object();
    const QJsonValue objectClass = object.value(QLatin1String("objectClassName"));
    if (objectClass.toString() != QLatin1String("domain"))
        return Error(objectClass.isString()
                         ? QStringLiteral("answer describes \"%1\", not a domain")
                               .arg(ServerText(objectClass.toString()))
                         : QStringLiteral("answer names no objectClassName"),
                     body);

    const QString ldhName = object.value(QLatin1String("ldhName")).toString();
    const QString unicodeName = object.value(QLatin1String("unicodeName")).toString();
    const QString queried = ComparableName(QString::fromUtf8(asciiName));
    // The ldhName decides when there is one; unicodeName only stands in for a missing one.
    const QString &named = ldhName.isEmpty() ? unicodeName : ldhName;
    if (named.isEmpty() || ComparableName(named) != queried)
        return Error(named.isEmpty() ? QStringLiteral("answer names no ldhName")
                                     : QStringLiteral("answer is for \"%1\", not \"%2\"")
                                           .arg(ServerText(named), QLatin1String(asciiName)),
                     body);

    // The record's text names the domain in the form that was asked, whichever form the
    // service wrote.
    QJsonObject shown = object;
    shown.insert(QLatin1String("ldhName"), QString::fromLatin1(asciiName));
    WhoisOutcome outcome;
    outcome.nResult = RESULT_MATCH;
    outcome.received = RdapRecordText(shown, answeredUrl);
    outcome.bConnected = true;
    return outcome;
}
