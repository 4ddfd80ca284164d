/*
 * Renders an error reason as English text and maps codes to their stable names and back. A static
 * catalogue, expanded from the header's list, backs both: text() takes a row's pattern and fills
 * in the arguments, formatting times and sizes on the way. Two-protocol reasons render each of
 * their parts by the same method.
 */
#include "outcome/errorreason.h"

#include <QHash>

namespace {

// "10 s" for whole seconds, "250 ms" otherwise.
QString Duration(qlonglong ms) {
    if (ms % 1000 == 0)
        return QStringLiteral("%1 s").arg(ms / 1000);
    return QStringLiteral("%1 ms").arg(ms);
}

// Keeps four significant digits: 12500 gives "12.5 s" and 1234567 gives "1235 s".
QString Seconds(qlonglong ms) {
    return QString::number(double(ms) / 1000.0, 'g', 4) + QLatin1String(" s");
}

// Only whole multiples become MiB: 1048576 gives "1 MiB", 1572864 stays "1572864 bytes".
QString Size(qlonglong bytes) {
    constexpr qlonglong kMiB = qlonglong(1) << 20;
    if (bytes >= kMiB && bytes % kMiB == 0)
        return QStringLiteral("%1 MiB").arg(bytes / kMiB);
    return QStringLiteral("%1 bytes").arg(bytes);
}

// None has no row, so the first code, 1, is at index 0. Callers must turn None away first, or the
// index is -1.
const ReasonCodeInfo &InfoOf(ReasonCode code) {
    return ReasonCodeCatalogue().at(int(code) - 1);
}

}  // namespace

const QList<ReasonCodeInfo> &ReasonCodeCatalogue() {
    static const QList<ReasonCodeInfo> catalogue{
#define FELDARIN_REASON_INFO(code, name, english, arguments) \
    {ReasonCode::code, name, english, arguments},
        FELDARIN_REASON_CODES(FELDARIN_REASON_INFO)
#undef FELDARIN_REASON_INFO
    };
    return catalogue;
}

QString ReasonCodeName(ReasonCode code) {
    if (code == ReasonCode::None)
        return QString();
    return QString::fromLatin1(InfoOf(code).name);
}

ReasonCode ReasonCodeFromName(QStringView name) {
    // Built once from the catalogue. Names must be unique there, as a later insert replaces an
    // earlier one.
    static const QHash<QString, ReasonCode> codes = [] {
        QHash<QString, ReasonCode> byName;
        for (const ReasonCodeInfo &info : ReasonCodeCatalogue())
            byName.insert(QString::fromLatin1(info.name), info.code);
        return byName;
    }();
    return codes.value(name.toString(), ReasonCode::None);
}

ErrorReason ErrorReason::twoSteps(ReasonCode order, ErrorReason first, ErrorReason second) {
    ErrorReason reason(order);
    reason.parts = {std::move(first), std::move(second)};
    return reason;
}

QString ErrorReason::text() const {
    if (code == ReasonCode::None)
        return QString();
    // value() gives an empty string for a missing argument, which number() turns into 0.
    const auto arg = [this](qsizetype i) { return args.value(i); };
    const auto number = [this](qsizetype i) { return args.value(i).toLongLong(); };
    const QString pattern = QString::fromLatin1(InfoOf(code).english);
    switch (code) {
        case ReasonCode::ConnectTimeout:
        case ReasonCode::AnswerTimeout:
            return pattern.arg(Duration(number(0)));
        case ReasonCode::RdapTimeout:
            return pattern.arg(Seconds(number(0)));
        case ReasonCode::AnswerTooLarge:
            return pattern.arg(Size(number(0)));
        case ReasonCode::HttpRateLimited:
            return arg(0).isEmpty() ? pattern
                                    : pattern + QStringLiteral(", Retry-After: %1").arg(arg(0));
        case ReasonCode::HttpStatus:
            return arg(1).isEmpty() ? pattern.arg(arg(0))
                                    : pattern.arg(arg(0)) + QStringLiteral(" (%1)").arg(arg(1));
        case ReasonCode::NotRdap404:
            return pattern.arg(arg(0).isEmpty() ? QStringLiteral("no content type") : arg(0));
        case ReasonCode::NotDirectlyUnder: {
            // The pattern already has a dot before its marker, so "com" reads ".com or .net".
            const bool comNet = arg(0) == QLatin1String("com") || arg(0) == QLatin1String("net");
            return pattern.arg(comNet ? QStringLiteral("com or .net") : arg(0));
        }
        case ReasonCode::WhoisThenRdap:
        case ReasonCode::RdapThenWhois:
            // Both texts go in with one call, so a "%2" inside the first part is left alone.
            return pattern.arg(parts.value(0).text(), parts.value(1).text());
        default:
            break;
    }
    // All arguments in one call, so that a "%2" inside a server's text is never read as a
    // marker.
    switch (args.size()) {
        case 0:
            return pattern;
        case 1:
            return pattern.arg(arg(0));
        default:
            return pattern.arg(arg(0), arg(1));
    }
}
