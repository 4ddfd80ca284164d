/*
 * Turns the result of a check into one line of TSV, CSV or JSON. MakeOutputRow() picks the texts
 * out of a CheckResult, and FormatOutputRow() joins them, passing the text fields through the
 * escaper of the chosen format. The three escapers read UTF-8 bytes and differ in what becomes of
 * separators and control characters: TSV escapes them reversibly, CSV quotes or replaces them,
 * JSON uses its own escapes. FormatHeaderRow() must be given the same columns as the rows for the
 * headings to line up.
 */
#include "check/rowformat.h"

#include <iterator>

#include "check/rowtext.h"
#include "text/answertext.h"
#include "text/codepage.h"

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

bool IsControl(unsigned char c) {
    // Bytes of 0x80 and above are not counted, or the parts of UTF-8 characters would be escaped;
    // C1ControlAt() looks after the controls among them.
    return c < 0x20 || c == 0x7f;
}

void AppendHexByte(QByteArray &out, unsigned char c) {
    // High digit first, and always two digits: 0x1b gives "1b", 0x07 gives "07".
    out += kHexDigits[c >> 4];
    out += kHexDigits[c & 0x0f];
}

// The C1 controls U+0080-U+009F, CSI (U+009B) among them, steer a terminal as ESC sequences
// do; in UTF-8 each is 0xC2 followed by 0x80-0x9F. Returns the code point's low byte at i, or
// 0 when no C1 control starts there.
unsigned char C1ControlAt(const QByteArray &utf8, qsizetype i) {
    // 0xC2 is a lead byte and never a continuation byte, so a match cannot begin inside another
    // character. As the last byte of the text it has no partner and is no control.
    if (static_cast<unsigned char>(utf8.at(i)) != 0xC2 || i + 1 >= utf8.size())
        return 0;
    const auto next = static_cast<unsigned char>(utf8.at(i + 1));
    // 0 cannot be mistaken for a find, which is at least 0x80. A no-break space, C2 A0, lies just
    // past the range and gives 0.
    return next >= 0x80 && next <= 0x9F ? next : 0;
}

bool IsFormulaStart(char c) {
    return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
}

// In the order of RecordColumn.
constexpr const char *kColumnNames[] = {"created",     "expires",         "updated",
                                        "registrar",   "registrarIanaId", "status",
                                        "nameservers", "dnssec",          "drop"};
// The order must stay that of the fields FormatOutputRow() writes for TSV and CSV.
constexpr const char *kBaseColumnNames[] = {"no",      "time",     "domain",
                                            "verdict", "response", "reason"};

QString IsoDate(QDate date) {
    return date.toString(Qt::ISODate);
}

void AppendJsonMember(QByteArray &out, const char *key, const QByteArray &json) {
    // out starts as "{", so a size of 1 means that no member has been written and no comma is due.
    // The key and the value go in as they are: the value must already be JSON.
    out += out.size() > 1 ? ",\"" : "\"";
    out += key;
    out += "\":";
    out += json;
}

QByteArray JsonStrings(const QStringList &values) {
    QByteArray out = "[";
    for (const QString &value : values) {
        // As in AppendJsonMember(), only the opening bracket is there before the first value. An
        // empty list gives "[]".
        if (out.size() > 1)
            out += ',';
        out += JsonString(value.toUtf8());
    }
    return out + ']';
}

}  // namespace

QString RecordColumnName(RecordColumn column) {
    // The enum value is the index, so a new column needs its name at the same position in the
    // table, and a case in RecordColumnText().
    return QString::fromLatin1(kColumnNames[static_cast<int>(column)]);
}

std::optional<RecordColumn> RecordColumnNamed(QStringView name) {
    for (int i = 0; i < static_cast<int>(std::size(kColumnNames)); ++i) {
        // The match is exact, letter case included: "registrarIanaId" is found, "registrarianaid"
        // is not.
        if (name == QLatin1String(kColumnNames[i]))
            return static_cast<RecordColumn>(i);
    }
    return std::nullopt;
}

QStringList RecordColumnNames() {
    QStringList names;
    for (const char *name : kColumnNames)
        names.append(QString::fromLatin1(name));
    return names;
}

QString RecordColumnText(const RecordFields &record, RecordColumn column) {
    switch (column) {
        case RecordColumn::Created:
            return record.created;
        case RecordColumn::Expires:
            return record.expires;
        case RecordColumn::Updated:
            return record.updated;
        case RecordColumn::Registrar:
            return record.registrar;
        case RecordColumn::RegistrarIanaId:
            return record.registrarIanaId;
        case RecordColumn::Status:
            // The comma is plain text here. In a CSV row CsvField() then quotes a list of two or
            // more, so that it stays one field.
            return record.status.join(QLatin1Char(','));
        case RecordColumn::Nameservers:
            return record.nameservers.join(QLatin1Char(','));
        case RecordColumn::Dnssec:
            // Unknown is an empty field, which keeps it apart from a known "false".
            if (!record.dnssec)
                return QString();
            return QString::fromLatin1(*record.dnssec ? "true" : "false");
        case RecordColumn::Drop:
            if (!record.drop)
                return QString();
            return IsoDate(record.drop->from) + QStringLiteral("..") + IsoDate(record.drop->to);
    }
    return QString();
}

QByteArray RecordJson(const RecordFields &record) {
    // Gives no bytes at all rather than "{}", so a caller must test the record before it writes a
    // key in front.
    if (record.isEmpty())
        return QByteArray();
    QByteArray out = "{";
    const auto text = [&out](const char *key, const QString &value) {
        // An empty text leaves its key out, where a TSV or CSV row would show an empty field.
        if (!value.isEmpty())
            AppendJsonMember(out, key, JsonString(value.toUtf8()));
    };
    text("created", record.created);
    text("expires", record.expires);
    text("updated", record.updated);
    text("registrar", record.registrar);
    text("registrarIanaId", record.registrarIanaId);
    if (!record.status.isEmpty())
        AppendJsonMember(out, "status", JsonStrings(record.status));
    if (!record.nameservers.isEmpty())
        AppendJsonMember(out, "nameservers", JsonStrings(record.nameservers));
    // Tests whether the value is known, not whether it is true: a known false is written.
    if (record.dnssec)
        AppendJsonMember(out, "dnssec", *record.dnssec ? "true" : "false");
    if (record.drop) {
        const DropForecast &drop = *record.drop;
        AppendJsonMember(
            out, "drop",
            "{\"from\":" + JsonString(IsoDate(drop.from).toUtf8()) +
                ",\"to\":" + JsonString(IsoDate(drop.to).toUtf8()) + ",\"source\":" +
                (drop.source == DropForecast::Source::Registry ? "\"registry\"" : "\"estimate\"") +
                '}');
    }
    return out + '}';
}

OutputRow MakeOutputRow(int number, const CheckResult &result, ResponseText response) {
    OutputRow row;
    row.number = number;
    row.time = QString::fromLatin1(FormatRowTime(result.stTime.time()));
    row.domain = DomainCellText(result);
    row.sent = QString::fromLatin1(result.strSent);
    row.verdict = QString::fromLatin1(VerdictText(result.nResult));
    // Decides two things below: whether the whole answer is shown, and whether a reason is.
    const bool settled = result.nResult == RESULT_MATCH || result.nResult == RESULT_NO_MATCH;
    // The listed form fills the response for any verdict. Otherwise only a settled name shows its
    // answer, and the response of an unsettled one stays empty. DecodeAnswer() is given
    // row.domain, which must be set by then.
    if (response == ResponseText::AsListed)
        row.response = Cp932ToUnicode(ResponseCellText(result));
    else if (settled)
        row.response = DecodeAnswer(result.strReceived, row.domain);
    row.attempts = result.nAttempts;
    // A settled row carries neither reason nor code, and FormatOutputRow() then leaves out the
    // reasonCode key.
    if (!settled) {
        row.reason = result.strReason;
        row.reasonCode = ReasonCodeName(result.reason.code);
    }
    row.warning = result.strWarning;
    row.source = AnswerSourceName(result.source);
    row.record = result.record;
    return row;
}

QByteArray TsvField(const QByteArray &utf8) {
    QByteArray out;
    out.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char ch = utf8.at(i);
        const auto c = static_cast<unsigned char>(ch);
        // Looked for before the switch, which would pass 0xC2 and the byte after it through as
        // ordinary text.
        if (const unsigned char c1 = C1ControlAt(utf8, i)) {
            // Both bytes escaped, so that undoing the escapes gives the UTF-8 back.
            out += "\\xc2\\x";
            AppendHexByte(out, c1);
            // The second byte is written already; without this step it would come out again on its
            // own.
            ++i;
            continue;
        }
        switch (c) {
            case '\\':
                // Doubled so that the escapes stay unambiguous: a real tab becomes \t, while a
                // typed backslash and t become \\t.
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                // Other control bytes, ESC above all, would steer a terminal the rows are
                // shown on; they are written as \xHH, which the escaped backslash keeps apart.
                if (IsControl(c)) {
                    // ESC comes out as \x1b.
                    out += "\\x";
                    AppendHexByte(out, c);
                } else {
                    out += ch;
                }
        }
    }
    return out;
}

QByteArray CsvField(const QByteArray &utf8) {
    // CSV has no escapes: a control character other than a tab or a line end, which a terminal
    // showing the rows would obey, becomes U+FFFD.
    QByteArray text;
    text.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8.at(i));
        if (C1ControlAt(utf8, i)) {
            // The three bytes of U+FFFD in UTF-8. One of them replaces both bytes of a C1 control,
            // hence the extra step of i.
            text += "\xEF\xBF\xBD";
            ++i;
        } else if (IsControl(c) && c != '\t' && c != '\r' && c != '\n') {
            text += "\xEF\xBF\xBD";
        } else {
            text += utf8.at(i);
        }
    }

    // A spreadsheet takes a field that begins with one of these as a formula (or, for a tab
    // or CR, trims its way to one): such a field is written quoted, after an apostrophe that
    // makes it text.
    const bool formula = !text.isEmpty() && IsFormulaStart(text.at(0));
    // "=1+1" holds no separator and would otherwise go out bare; it is written as "'=1+1" with its
    // quotes.
    bool needsQuotes = formula;
    for (const char c : text) {
        if (c == ',' || c == '"' || c == '\r' || c == '\n') {
            needsQuotes = true;
            break;
        }
    }
    if (!needsQuotes)
        return text;
    QByteArray out;
    // Room for the two quotes and the apostrophe; doubled quotes may make the buffer grow further.
    out.reserve(text.size() + 3);
    out += '"';
    if (formula)
        out += '\'';
    for (const char c : text) {
        // A quote inside the field is doubled, as CSV readers expect: a"b becomes "a""b".
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

QByteArray JsonString(const QByteArray &utf8) {
    QByteArray out;
    // The result carries its own quotes, so callers add none.
    out.reserve(utf8.size() + 2);
    out += '"';
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char ch = utf8.at(i);
        const auto c = static_cast<unsigned char>(ch);
        if (const unsigned char c1 = C1ControlAt(utf8, i)) {
            out += "\\u00";
            AppendHexByte(out, c1);
            ++i;
            continue;
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (IsControl(c)) {
                    out += "\\u00";
                    AppendHexByte(out, c);
                } else {
                    out += ch;  // UTF-8 passes through: every byte of a sequence is >= 0x80
                }
        }
    }
    out += '"';
    return out;
}

QByteArray FormatOutputRow(OutputFormat format, const OutputRow &row,
                           const QList<RecordColumn> &columns) {
    const QByteArray number = QByteArray::number(row.number);
    const QByteArray time = row.time.toUtf8();
    const QByteArray domain = row.domain.toUtf8();
    const QByteArray verdict = row.verdict.toUtf8();
    const QByteArray response = row.response.toUtf8();
    const QByteArray reason = row.reason.toUtf8();

    QByteArray line;
    switch (format) {
        case OutputFormat::Tsv:
            // The number goes in unescaped: it holds digits and at most a minus sign.
            line = number + '\t' + TsvField(time) + '\t' + TsvField(domain) + '\t' +
                   TsvField(verdict) + '\t' + TsvField(response) + '\t' + TsvField(reason);
            // The record columns follow the six fixed fields in the caller's order, and an unknown
            // value still takes its place as an empty field.
            for (const RecordColumn column : columns)
                line += '\t' + TsvField(RecordColumnText(row.record, column).toUtf8());
            line += '\n';
            break;
        case OutputFormat::Csv:
            line = number + ',' + CsvField(time) + ',' + CsvField(domain) + ',' +
                   CsvField(verdict) + ',' + CsvField(response) + ',' + CsvField(reason);
            for (const RecordColumn column : columns)
                line += ',' + CsvField(RecordColumnText(row.record, column).toUtf8());
            line += "\r\n";
            break;
        case OutputFormat::Json:
            // Written by hand to keep the keys in their documented order.
            line = "{\"no\":" + number + ",\"time\":" + JsonString(time) +
                   ",\"domain\":" + JsonString(domain) +
                   ",\"sent\":" + JsonString(row.sent.toUtf8()) +
                   ",\"verdict\":" + JsonString(verdict) + ",\"response\":" + JsonString(response) +
                   ",\"attempts\":" + QByteArray::number(row.attempts) +
                   ",\"reason\":" + JsonString(reason);
            if (!row.reasonCode.isEmpty())
                line += ",\"reasonCode\":" + JsonString(row.reasonCode.toUtf8());
            line += ",\"source\":" + JsonString(row.source.toUtf8());
            if (!row.warning.isEmpty())
                line += ",\"warning\":" + JsonString(row.warning.toUtf8());
            // The test is needed because RecordJson() gives nothing for an empty record, which
            // would leave the key without a value.
            if (!row.record.isEmpty())
                line += ",\"record\":" + RecordJson(row.record);
            line += "}\n";
            break;
    }
    return line;
}

QByteArray FormatHeaderRow(OutputFormat format, const QList<RecordColumn> &columns) {
    // Each JSON line names its own keys, so there is no header to write.
    if (format == OutputFormat::Json)
        return QByteArray();
    QList<QByteArray> names;
    for (const char *name : kBaseColumnNames)
        names.append(name);
    for (const RecordColumn column : columns)
        names.append(RecordColumnName(column).toLatin1());
    // The names are joined without escaping, which holds while they are plain letters. The line
    // ends match those of the rows: LF for TSV, CR LF for CSV.
    return names.join(format == OutputFormat::Tsv ? "\t" : ",") +
           (format == OutputFormat::Tsv ? "\n" : "\r\n");
}
