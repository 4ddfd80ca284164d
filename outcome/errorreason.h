/*
 * Defines the reasons a check can end without a verdict, with one list of rows as their single
 * source. The list is expanded here into the enum and in the implementation into the catalogue, so
 * a code's number and its row's place always agree. A reason carries a code and raw arguments, and
 * becomes words only when text() looks up the row's pattern and fills it in. Programs that need a
 * fixed key use the stable name, which the two name functions translate to and from the code.
 */
#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

// Why a name got no verdict, as a code with its arguments, so that each front end renders it
// in its own language. The code names are stable: the companion's JSON rows carry them as
// reasonCode, and scripts match them in place of the English texts. Arguments are plain
// strings: numbers in decimal, other texts as the server, the system or the user gave them.
//
// Each row: the code, its stable name, its English text (%1, %2: the arguments) and what the
// arguments are. A front end that renders reasons itself covers every row of this list.
#define FELDARIN_REASON_CODES(X)                                                                   \
    /* What a WHOIS answer said */                                                                 \
    X(EmptyAnswer, "empty_answer", "empty answer", "")                                             \
    X(BinaryAnswer, "binary_answer", "the answer is binary, not text (%1 bytes)",                  \
      "%1 the answer's size in bytes")                                                             \
    X(RateLimited, "rate_limited", "rate limited: %1",                                             \
      "%1 the server's line that says so, or the answer's first line")                             \
    X(Unavailable, "unavailable", "unavailable: %1", "%1 the server's outage line")                \
    X(Refused, "refused", "refused: %1", "%1 the server's refusal line")                           \
    X(Reserved, "reserved", "%1: %2",                                                              \
      "%1 what the registry's rules call the status (reserved, blocked, premium, ...), %2 its "    \
      "line")                                                                                      \
    X(RecordAndNotFound, "record_and_not_found",                                                   \
      "the answer holds both a record and a not-found line", "")                                   \
    X(OtherName, "other_name", "the record is of another name: %1",                                \
      "%1 the name the record is of")                                                              \
    X(NotRecord, "not_a_record", "not a record: %1", "%1 the answer's first line")                 \
    /* The WHOIS exchange */                                                                       \
    X(NoWhoisServer, "no_whois_server", "no WHOIS server for this name", "")                       \
    X(ConnectTimeout, "connect_timeout", "connect timed out after %1",                             \
      "%1 the time allowed, in milliseconds (shown as \"10 s\" or \"250 ms\")")                    \
    X(AnswerTimeout, "answer_timeout", "no complete answer within %1",                             \
      "%1 the time allowed, in milliseconds (shown as \"2 s\" or \"250 ms\")")                     \
    X(ClosedWithoutAnswer, "closed_without_answer", "server closed without an answer", "")         \
    X(HostNotFound, "host_not_found", "host not found: %1", "%1 the server's host name")           \
    X(ConnectionRefused, "connection_refused", "connection refused", "")                           \
    X(ConnectionFailed, "connection_failed", "connection failed: %1",                              \
      "%1 the system's message (after the connection was made)")                                   \
    X(CannotConnect, "cannot_connect", "cannot connect: %1", "%1 the system's message")            \
    X(ServerPause, "server_pause", "rate limited: the server asks to wait %1 s",                   \
      "%1 the wait the server asked for, in seconds")                                              \
    /* The RDAP exchange */                                                                        \
    X(NoRdapService, "no_rdap_service", "no RDAP service serves this name", "")                    \
    X(RdapUrlRefused, "rdap_url_refused", "RDAP service refused, neither HTTPS nor loopback: %1",  \
      "%1 the URL")                                                                                \
    X(RdapTimeout, "rdap_timeout", "no complete answer within %1",                                 \
      "%1 the time allowed, in milliseconds (shown in seconds: \"12 s\")")                         \
    X(AnswerTooLarge, "answer_too_large", "answer larger than %1",                                 \
      "%1 the limit in bytes (shown as \"1 MiB\" or \"512 bytes\")")                               \
    X(RedirectWithoutTarget, "redirect_without_target", "redirect without a target", "")           \
    X(TooManyRedirects, "too_many_redirects", "more than %1 redirects", "%1 the limit")            \
    X(RedirectRefused, "redirect_refused", "redirect refused, not HTTPS: %1", "%1 the URL")        \
    X(NetworkError, "network_error", "%1", "%1 the network library's message")                     \
    X(TlsFailure, "tls_failure", "TLS failure: %1", "%1 the TLS library's messages, \"; \" apart") \
    X(NoHttpAnswer, "no_http_answer", "no HTTP answer", "")                                        \
    X(HttpRateLimited, "http_rate_limited", "rate limited: HTTP 429",                              \
      "%1 the Retry-After header, when sent: \", Retry-After: %1\" follows")                       \
    X(HttpStatus, "http_status", "HTTP %1",                                                        \
      "%1 the HTTP status, %2 the error object's title, when sent: \" (%2)\" follows")             \
    X(NotRdap404, "not_rdap_404", "404 that is not an RDAP answer (%1)",                           \
      "%1 the content type (\"no content type\" when none)")                                       \
    X(ErrorCode404, "error_code_404", "404 with error code %1", "%1 the body's errorCode")         \
    X(Notice404, "notice_404", "404 with an outage or limit notice", "")                           \
    X(NotJson, "not_json", "answer is not JSON: %1 at byte %2",                                    \
      "%1 the JSON parser's message, %2 the offset")                                               \
    X(NotJsonObject, "not_json_object", "answer is not a JSON object", "")                         \
    X(NotDomain, "not_domain", "answer describes \"%1\", not a domain", "%1 its objectClassName")  \
    X(NoObjectClass, "no_object_class", "answer names no objectClassName", "")                     \
    X(NoLdhName, "no_ldh_name", "answer names no ldhName", "")                                     \
    X(OtherRdapName, "other_rdap_name", "answer is for \"%1\", not \"%2\"",                        \
      "%1 the name the answer is for, %2 the name asked")                                          \
    /* Names that never leave the program */                                                       \
    X(NameEmpty, "name_empty", "name rejected: empty", "")                                         \
    X(NameBlank, "name_blank", "name rejected: blank inside", "")                                  \
    X(NameControl, "name_control", "name rejected: control character", "")                         \
    X(NameInvalid, "name_invalid", "name rejected: not a valid host name", "")                     \
    X(LabelTooLong, "label_too_long", "name rejected: a label longer than 63 bytes", "")           \
    X(NameTooLong, "name_too_long", "name rejected: longer than %1 bytes", "%1 the limit")         \
    X(NameIdna, "name_idna", "name rejected: %1",                                                  \
      "%1 why IDNA2008 forbids the name (libidn2's words, or the context rule broken)")            \
    X(NoSuchTld, "no_such_tld", "no such top-level domain: .%1", "%1 the TLD as typed")            \
    X(PublicSuffix, "public_suffix", "name rejected: a public suffix, not a name under one", "")   \
    X(NotDirectlyUnder, "not_directly_under",                                                      \
      "name rejected: only a name directly under .%1 can be registered",                           \
      "%1 the public suffix (for com and net: \".com or .net\")")                                  \
    X(NoLookupService, "no_lookup_service", "the registry of %1 offers no look-up service",        \
      "%1 the TLD, with its dot")                                                                  \
    X(TldNoWhois, "tld_no_whois", "the %1 registry has no WHOIS server",                           \
      "%1 the TLD, with its dot")                                                                  \
    X(TldNoRdap, "tld_no_rdap", "the %1 registry has no RDAP service", "%1 the TLD, with its dot") \
    X(NoRdapForReplacedServer, "no_rdap_for_replaced_server",                                      \
      "no RDAP service named for a name whose WHOIS server was replaced", "")                      \
    X(NoServerGiven, "no_server_given", "no server given for this name", "")                       \
    X(InputLineTooLong, "input_line_too_long", "name too long", "") /* an input line too long */   \
    /* The check */                                                                                \
    X(WindowClosed, "window_closed", "check ended: the window was closed", "")                     \
    X(CheckAborted, "check_aborted", "check aborted", "")                                          \
    X(RdapNotFoundToConfirm, "rdap_not_found_unconfirmed",                                         \
      "not found, which this registry's RDAP service also says of some registered names", "")      \
    X(UnconfirmedNotFound, "unconfirmed_not_found",                                                \
      "RDAP: not found, which this registry's RDAP service also says of some registered names; "   \
      "no WHOIS server to confirm it",                                                             \
      "")                                                                                          \
    X(WhoisThenRdap, "whois_then_rdap", "WHOIS: %1; RDAP: %2",                                     \
      "two parts: the reason of each protocol, in the order asked")                                \
    X(RdapThenWhois, "rdap_then_whois", "RDAP: %1; WHOIS: %2",                                     \
      "two parts: the reason of each protocol, in the order asked")

// The numbers follow the order of the rows: None is 0, EmptyAnswer 1, BinaryAnswer 2. A row
// inserted in the middle shifts every later number, so a number kept outside the program would
// change its meaning, while the stable name would not. The quint8 base leaves room for 255 rows
// besides None.
enum class ReasonCode : quint8 {
    // Must stay first and keep the value 0: the catalogue has no row for it, and a code's row is
    // found at its number minus one.
    None,  // no reason: a verdict was reached
// Takes only the first column of each row; the other three must still be named, as each row passes
// four arguments. The macro is undefined again after use, so that it does not reach the files that
// include this header.
#define FELDARIN_REASON_ENUM(code, name, english, arguments) code,
    FELDARIN_REASON_CODES(FELDARIN_REASON_ENUM)
#undef FELDARIN_REASON_ENUM
};

// Holds what is needed to render the reason later, not the rendered text. For example,
// ConnectTimeout with the argument "10000" keeps the milliseconds, and text() makes "connect timed
// out after 10 s" of them; another front end can phrase the same data its own way. A default-made
// reason means that there is nothing to explain.
struct ErrorReason {
    // Decides how args and parts are read: the two-protocol codes render from parts and ignore
    // args, the others render from args and ignore parts.
    ReasonCode code = ReasonCode::None;
    // In marker order, so index 0 fills %1 and index 1 fills %2. Numbers must be plain decimal
    // strings without a unit, since text() parses the times and sizes and adds the unit itself:
    // "250" becomes "250 ms", whereas "250 ms" would not parse and would count as 0.
    QStringList args;
    // For the two-protocol codes: each protocol's own reason, in the order asked.
    QList<ErrorReason> parts;

    // Needed beside the constructor below, whose code has no default; it leaves the reason null,
    // with both lists empty.
    ErrorReason() = default;
    // Explicit, so that a bare code does not turn into a reason unnoticed. The number of arguments
    // is not checked against the row: with none given, a pattern's "%1" stays in the text as it
    // is. TooManyRedirects with "5" gives "more than 5 redirects".
    explicit ErrorReason(ReasonCode reasonCode, QStringList arguments = {})
        : code(reasonCode), args(std::move(arguments)) {}
    // WhoisThenRdap or RdapThenWhois of the two protocols' reasons.
    static ErrorReason twoSteps(ReasonCode order, ErrorReason first, ErrorReason second);

    // Looks at the code alone, as text() does when it returns an empty string for None; arguments
    // or parts left beside None change neither.
    bool isNull() const { return code == ReasonCode::None; }
    // The companion's English text, which its outputs, Save and Copy write.
    QString text() const;

    // Compares the data and not the wording. AnswerTimeout and RdapTimeout, both with "2000", read
    // "no complete answer within 2 s" and are still unequal, because their codes differ.
    friend bool operator==(const ErrorReason &a, const ErrorReason &b) {
        // Comparing parts calls this operator again for each nested reason, so two-protocol
        // reasons are equal only if both halves match in the same order.
        return a.code == b.code && a.args == b.args && a.parts == b.parts;
    }
    // Defined through == so that a field added there is covered here too.
    friend bool operator!=(const ErrorReason &a, const ErrorReason &b) { return !(a == b); }
};

// Lets a QVariant carry a reason. It has to stand after the complete struct and outside any
// namespace.
Q_DECLARE_METATYPE(ErrorReason)

// What the catalogue above says of one code.
struct ReasonCodeInfo {
    // The four fields are filled by position from a row of the list, so their order here must
    // match the order of the row's columns.
    ReasonCode code;
    // Read as Latin-1 and matched exactly. It need not follow the enumerator's spelling:
    // RdapNotFoundToConfirm is "rdap_not_found_unconfirmed". Changing it breaks scripts that match
    // on it.
    const char *name;       // stable, as in the JSON rows
    // Read as Latin-1 too, so other characters would come out wrong. Some codes add text beyond
    // the pattern: HttpStatus has only %1 here, and text() appends the title in brackets, so "503"
    // and "Busy" give "HTTP 503 (Busy)".
    const char *english;    // the text pattern
    // A description for people who write a front end or a translation; text() does not use it, so
    // a change here alters no rendered reason.
    const char *arguments;  // what %1, %2 are; empty when none
};

// Every code but None, in the order listed above.
const QList<ReasonCodeInfo> &ReasonCodeCatalogue();
// The stable name of a code; empty for None.
QString ReasonCodeName(ReasonCode code);
// The code of a stable name; None for an unknown one.
ReasonCode ReasonCodeFromName(QStringView name);
