#pragma once

#include <QDate>
#include <QString>
#include <QStringView>
#include <optional>

// The value forms of a record's fields, shared by the WHOIS and RDAP extraction. Each takes
// the text of one value as the answer gives it and returns the program's form, or an empty
// result when the text is not such a value: nothing is guessed.

// The order of day and month in a numeric date: what a registry is known to write, or what a
// date's own numbers tell.
enum class DateOrder { Unknown, DayFirst, MonthFirst, Ambiguous };

// No record of a domain name is older than this: an earlier year is a placeholder.
inline constexpr int kFirstRecordYear = 1985;

// A date or date and time as ISO 8601: "2019-10-04", "2019-10-04T05:05:04",
// "2019-10-04T05:05:04.25Z", "2019-10-04T05:05:04-07:00". The registry's offset is kept and
// none is added; jst says that a time without an offset is Japan time (+09:00), as the .jp
// registry's are. Read: year-first dates with '-', '/' or '.' (also "2012. 05. 19.",
// "2018-Oct-07"), YYYYMMDD, day-first dates with '.' ("15.12.2015"), month names in English,
// French, German, Spanish, Portuguese, Italian and Dutch, full or abbreviated, day first or
// month first ("22-Oct-2017", "21-March-2002", "7 Oct 2018", "7. Oktober 2018", "30th April
// 2003", "October 7, 2018"), after a weekday or not ("Sun Oct 7 2018"), and numeric day and
// month in either order ("27/07/2000", "03/27/2013"). Then an optional time after 'T', "-T",
// " at " or a blank, and an offset ("Z", "+03", "-0700", "+01:00", "UTC", "GMT", "(JST)",
// "(GMT+0:00)"). A numeric date whose order its numbers cannot tell ("01/03/2022") is read
// only in the order given; a year before kFirstRecordYear is a placeholder and not read. Text
// after the date and time, past a blank, is ignored.
QString NormalizeRecordDate(QStringView text, bool jst = false,
                            DateOrder order = DateOrder::Unknown);

// What a numeric "nn/nn/yyyy" or "nn-nn-yyyy" date's numbers tell of its order: DayFirst or
// MonthFirst when one number is over 12, Ambiguous when neither is; Unknown for any other text.
DateOrder NumericDateOrder(QStringView text);

// The calendar date of a value NormalizeRecordDate returned, in the registry's own offset.
QDate RecordDateOf(const QString &isoDate);

// One status: the EPP code when the text names one in any spelling
// ("clientTransferProhibited", "client transfer prohibited", "CLIENT_TRANSFER_PROHIBITED",
// "Transfer Prohibited by Registrar"), else the registry's word in lower case ("active",
// "connected"). A URL, a " - explanation" and a trailing "(...)" after the status are left
// out. Empty when nothing is left.
QString NormalizeRecordStatus(QStringView text);

// One status of an RDAP record (RFC 9083's values): mapped to its EPP code as RFC 8056 maps
// them ("client transfer prohibited" -> clientTransferProhibited, "active" -> ok), so that a
// name reads the same over WHOIS and RDAP; any other value as NormalizeRecordStatus gives it.
QString NormalizeRdapStatus(QStringView text);

// Whether code is one of EPP's domain status codes.
bool IsEppStatus(QStringView code);

// A name server's host name from a value that may carry addresses or marks after it
// ("ns1.example.net 192.0.2.1", "ns1.example.net. [OK]"): lower case, without the root dot.
// Empty when the first word is not a host name.
QString NormalizeNameserver(QStringView text);

// Whether a DNSSEC value says signed (true) or unsigned (false): "yes", "signedDelegation",
// "signed" / "no", "unsigned", "Unsigned delegation, ...", "Inactive". Empty when unclear.
std::optional<bool> ParseDnssecValue(QStringView text);

// The text with each control character turned into a blank, blanks squeezed and the ends
// trimmed: a value never holds a control character.
QString CleanRecordText(QStringView text);
