/*
 * Holds the option table as one static array and turns it into text. Each row carries its group,
 * its name, the kind of value it takes and two texts, a short help and a troff manual, whose
 * placeholders in braces are filled from the row's own limits and defaults. FindOption looks a row
 * up by group and name, and CompanionOptionTakesValue builds on it to judge an argument as typed.
 * OptionHelpLines picks the rows of a group, passes each help text through OptionText and wraps it
 * into two columns. Nothing here changes the tables, so the functions may be called in any order.
 */
#include "cli/optiontable.h"

#include <QStringList>
#include <algorithm>
#include <iterator>

#include "check/rowformat.h"

namespace {

// Short names for the two groups whose rows make up most of the table; rows of the other groups
// spell theirs out. They are local to this file through the unnamed namespace.
constexpr OptionGroup C = OptionGroup::Companion;
constexpr OptionGroup W = OptionGroup::Watch;

}  // namespace

// Rows of a group appear in help, man page, README and completions in the order they stand here. A
// name must be unique within its group, because FindOption stops at the first match, but may recur
// in another: help is in Companion and Window, preset in Watch and Gen. The manual texts are raw
// strings, so backslashes and quotes reach troff as written and a line that starts with a dot is a
// request. The start of each help text also serves as the completions' short description, so it
// should make sense when cut at its first sentence, colon, semicolon or bracket.
const OptionSpec kOptionTable[] = {
    // feldarin-cli
    Switch(C, "help", "Show this help and exit.",
           R"m(Show a summary of the options, the formats and the exit status, and exit.)m"),
    Switch(C, "version", "Show the version and exit.",
           R"m(Show the version,
.RB \(dq "feldarin-cli {version}" \(dq,
and exit.)m"),
    Switch(C, "com", "Try bare names with .com.", R"m(Try bare names with .com.)m"),
    Switch(C, "net", "Try bare names with .net.", R"m(Try bare names with .net.)m"),
    Switch(C, "jp", "Try bare names with .jp.", R"m(Try bare names with .jp.)m"),
    Switch(C, "co-jp", "Try bare names with .co.jp.", R"m(Try bare names with .co.jp.)m"),
    Switch(C, "ne-jp", "Try bare names with .ne.jp.", R"m(Try bare names with .ne.jp.
.IP
With none of the five suffix options, all five suffixes are used.
They do not affect full names.)m"),
    Choice(C, "format", "FORMAT", "tsv csv json", "tsv",
           "Output format: tsv (the default), csv or json.",
           R"m(Write the rows as
.B tsv
(the default),
.B csv
or
.BR json ;
see
.BR OUTPUT .)m"),
    Valued(C, "server", "SUFFIX=HOST[:PORT]", OptionValue::Text,
           "Ask the WHOIS server HOST (port PORT, 43 when left out) for names under the public "
           "suffix SUFFIX (com, co.uk, ...; com-net for .com and .net together, jp for the .jp "
           "family); the longest suffix that ends a name wins. May be given for each suffix; an "
           "IPv6 address goes in brackets.",
           R"m(Ask the WHOIS server
.I HOST
on
.I PORT
(43 when left out) for names under
.IR SUFFIX ,
a public suffix
.RB ( com ,
.BR org ,
.BR co.uk ,
.BR jp ...),
or
.B com\-net
for .com and .net together.
Of the suffixes given, the longest that ends a name wins, and
.B jp
takes in .co.jp and .ne.jp.
A name whose WHOIS server was replaced asks only the RDAP services named with
.BR \-\-rdap ,
never the built-in ones.
This is what
.B \-h
and
.B \-p
do for
.BR whois (1);
.B feldarin-cli
itself has no
.B \-h
or
.B \-p
option.
Given twice for the same suffix, the last one wins.
A
.I SUFFIX
that is not a public suffix (a private one such as github.io among them) is a usage error.
.I HOST
is a host name or an address; an IPv6 address is written in brackets, as
.BR [::1]:4343 .
The port must be a number from 1 to 65535.)m"),
    Number(C, "timeout", "MS", kMinTimeoutMs, kMaxTimeoutMs, kDefaultAnswerTimeoutMs,
           "Wait at most MS milliseconds for each answer after sending the name (default "
           "{default}).",
           R"m(Wait at most
.I MS
milliseconds ({min} to {max}; default {default}) for the server's answer after the name has
been sent.
An attempt that runs out of time counts as TIMEOUT and is retried like any other failed
attempt.)m"),
    Number(C, "connect-timeout", "MS", kMinTimeoutMs, kMaxTimeoutMs, kDefaultConnectTimeoutMs,
           "Give up connecting to a server after MS milliseconds, name look-up included "
           "(default {default}).",
           R"m(Give up connecting after
.I MS
milliseconds ({min} to {max}; default {default}), the look-up of the server's name included.
Such an attempt counts as ERROR and is retried like any other.)m"),
    Number(C, "attempts", "N", 1, kMaxCheckAttempts, kMaxCheckAttempts,
           "Ask up to N times ({min} to {max}, default {default}) while a name ends in ERROR or "
           "TIMEOUT.",
           R"m(Ask up to
.I N
times ({min} to {max}; default {default}) while a name ends in ERROR or TIMEOUT; an RDAP
look-up is asked again only after HTTP 429.
With the defaults, a server that drops connection attempts costs a minute per name;
.B "\-\-attempts 2 \-\-connect\-timeout 3000"
bounds that to six seconds.)m"),
    Number(C, "jobs", "N", 1, kMaxJobs, kDefaultJobs,
           "Keep up to N connections ({min} to {max}, default {default}) open at once to each "
           "server.",
           R"m(Keep up to
.I N
connections ({min} to {max}; default {default}) open at once to each server.
Two registries served by the same host and port share its limit.)m"),
    Number(C, "interval", "MS", 0, kMaxIntervalMs, kDefaultIntervalMs,
           "Start two connections to the same server at least MS milliseconds apart, retries "
           "included (default {default}).",
           R"m(Start two connections to the same server at least
.I MS
milliseconds apart ({min} to {max}; default {default}), retries included.)m"),
    Number(C, "max-pause", "SECONDS", 0, kMaxMaxPauseSeconds, kDefaultMaxPauseSeconds,
           "Let one name spend at most SECONDS ({min} to {max}; default {default}, none for "
           "watch run) waiting out its servers' limit pauses, over all its attempts; past it the "
           "name ends in ERROR.",
           R"m(Let one name spend at most
.I SECONDS
({min} to {max}; default {default}) waiting out its servers' limit pauses, over all its
attempts; a name that would wait longer ends in ERROR
.RB \(dq "rate limited: the server asks to wait" " N " s\(dq .
.B "watch run"
has no bound unless this option gives one.
.IP
Each option from
.B \-\-timeout
to here takes a whole number in plain digits; a value out of its range is a usage error.
Given more than once, every value is checked and the last one counts.)m"),
    Switch(
        C, "as-listed",
        "Write each answer as earlier versions listed it: through code page 932, and "
        "flattened to one line for a taken .jp-family name.",
        R"m(Write each answer as earlier versions of the window listed it: through code page 932, so that
characters it lacks become
.BR ? ,
and flattened to one line, with its Japanese text converted, for a taken .jp-family name.)m"),
    Valued(C, "fields", "LIST", OptionValue::FieldList,
           "After the six fields of each TSV or CSV row, write these fields of a taken name's "
           "record, in the order given: a comma-separated list of {fields}. Lists are joined by "
           "commas, dnssec is true or false, drop is FROM..TO; a field the record lacks is "
           "empty.",
           R"m(After the six cells of each TSV or CSV row, write these fields of a taken name's
record, in the order given:
.I LIST
is a comma-separated list of {fields}
(see
.BR OUTPUT ).
A list is written joined by commas,
.B dnssec
as
.B true
or
.BR false ,
.B drop
as
.IB FROM .. TO\c
; a field the record does not give is an empty cell.
Any other name is a usage error.
JSON Lines carry the whole record: the option is a usage error with
.BR "\-\-format json" ,
and with
.BR \-\-plan .)m"),
    Switch(C, "header",
           "Write a first row of column names (TSV and CSV): no, time, domain, verdict, "
           "response, reason and the --fields.",
           R"m(Write a first row of column names:
.BR no ,
.BR time ,
.BR domain ,
.BR verdict ,
.BR response ,
.B reason
and the names of the
.BR \-\-fields .
For the rows of a check in TSV and CSV only; a usage error with
.B "\-\-format json"
or
.BR \-\-plan .)m"),
    Choice(C, "protocol", "PROTOCOL", "whois rdap auto", "auto",
           "whois, rdap or auto (the default): auto asks each registry in its own order (see "
           "below).",
           R"m(Which protocols a name's registry is asked over:
.B whois
asks only the WHOIS servers;
.B rdap
asks only the RDAP services, so that a name whose registry runs none ends in ERROR;
.B auto
(the default) asks each registry in its own order (see
.BR PROTOCOLS ).
A server that took the request and then failed or kept silent keeps its verdict.)m"),
    Valued(C, "rdap", "SUFFIX=URL", OptionValue::Text,
           "Ask the RDAP service at URL for names under the public suffix SUFFIX: "
           "{URL}domain/{name}. HTTPS, or plain HTTP to a loopback address.",
           R"m(Ask the RDAP service at
.I URL
for names under the public suffix
.I SUFFIX
(the longest given that ends a name wins); a name is asked for at
.IB URL domain/ NAME\c
\&.
.I URL
is HTTPS, or plain HTTP to a loopback address (127.0.0.0/8 or ::1), for a local mirror.)m"),
    Valued(C, "tld", "LIST", OptionValue::Text,
           "Try bare names with each suffix of LIST (com,io,dev,co.uk), after those of "
           "--com ... --ne-jp, in the order given, each once. With no other suffix option, "
           "only these.",
           R"m(Try bare names with each suffix of the comma-separated
.I LIST
.RB ( com,io,dev,co.uk ),
after those of the five suffix options above, in the order given; a suffix given twice is
tried once.
With no other suffix option, bare names take only these suffixes, not the five defaults.
An empty item is a usage error.
Each must be a public suffix (see
.BR NAMES );
anything else is a usage error.)m"),
    Switch(C, "plan",
           "Write each name's plan instead of checking it: the name as sent, its public "
           "suffix, its registry and the protocols in order with their servers; nothing "
           "connects.",
           R"m(Write each name's plan in place of checking it, and connect nowhere: the name as
typed, the name as sent, its public suffix, its registry, and the protocols in the order they
would be asked, each with its server or URL
.RB ( "whois HOST:PORT then rdap URL" ;
an RDAP service whose 404 WHOIS must confirm is marked
.BR "(404 confirmed by WHOIS)" ),
or, for a name that would not be sent, the reason.
The rows follow
.BR \-\-format ;
in JSON the keys are
.BR domain ,
.BR sent ,
.BR suffix ,
.BR registry ,
.B steps
(objects with
.B protocol
and
.B server
or
.B url
and
.BR confirm ),
.B reason
and, for a name that would not be sent,
.BR reasonCode .
The exit status is 1 when any name would not be sent.)m"),
    Valued(C, "bootstrap", "FILE", OptionValue::File,
           "Take the RDAP services from FILE, an RDAP bootstrap file for DNS as IANA publishes "
           "it, instead of the built-in and cached copies.",
           R"m(Take the RDAP services IANA lists from
.IR FILE ,
an RDAP bootstrap file for DNS (RFC 9224) such as
.BR https://data.iana.org/rdap/dns.json ,
in place of the built-in snapshot and its cached copy; services that are not HTTPS are
dropped.
WHOIS servers and the services IANA does not list stay those of the snapshot, and TLDs the
snapshot does not delegate are ignored.
A file that cannot be read or is not such a file is a usage error.
Nothing is fetched.)m"),
    Switch(C, "no-refresh",
           "Never fetch IANA's RDAP bootstrap: check with the built-in and cached copies as they "
           "are.",
           R"m(Never fetch IANA's RDAP bootstrap: check with the built-in and cached copies as they
are.)m"),

    // The delegation lane and zone files.
    Switch(C, "dns",
           "Look for each name's delegation in its TLD's own servers first: a delegation is "
           "MATCH (source dns); any other answer says nothing, and the name is asked of its "
           "registry.",
           R"m(Before its registry, ask the servers of the zone that holds the name (its TLD's,
found once per suffix through the system's resolver, or those of
.BR \-\-dns\-server )
for the name's NS records, without recursion.
A delegation of the name itself is evidence that it is registered: the row is MATCH, with
source
.BR dns ,
the delegation as its answer and the name servers as its record.
Any other answer (NXDOMAIN, no data, a failure, silence) is no evidence: held, reserved and
redemption names are registered but not delegated, so the name is asked of its registry as
without this option.
DNS never gives NO MATCH.
A TLD whose servers answer a random name (a wildcard) is left out of the lane for the run, and
standard error says so once.
With
.B \-\-fields
naming a field other than
.BR nameservers ,
every name is asked of its registry, which alone holds those fields.
See
.BR "DELEGATIONS AND ZONE FILES" .)m"),
    Valued(C, "dns-server", "SUFFIX=HOST[:PORT]", OptionValue::Text,
           "With --dns: ask the DNS server HOST (port PORT, 53 when left out) for names under "
           "the public suffix SUFFIX instead of the TLD's servers. May be given again, for "
           "another suffix or another server of the same set; a host name is resolved once.",
           R"m(With
.BR \-\-dns :
ask the server
.I HOST
on
.I PORT
(53 when left out) for names under the public suffix
.I SUFFIX
in place of the servers found through the resolver; the longest suffix that ends a name wins.
Given again for the same suffix, the server joins that suffix's set, over which the queries
are spread.
.I HOST
is an address (an IPv6 address in brackets) or a host name, resolved once, when the options
are read; a name that does not resolve is a usage error.)m"),
    Number(C, "dns-rate", "N", 1, kMaxDnsRate, kDefaultDnsRate,
           "With --dns: send at most N queries a second ({min} to {max}, default {default}) to "
           "each suffix's server set; 0 for no pacing, only when every --dns-server is a "
           "loopback address.",
           R"m(With
.BR \-\-dns :
send at most
.I N
queries a second ({min} to {max}; default {default}) to each suffix's set of servers, retries
included.
The default stays below the response-rate limits authoritative servers commonly set for one
client.
.B 0
turns the pacing off, and is allowed only when every
.B \-\-dns\-server
is a loopback address (a local copy of the zone); otherwise it is a usage error.)m"),
    Valued(C, "zone", "FILE", OptionValue::File,
           "Look for each name's delegation first in the zone file FILE (an RFC 1035 master "
           "file, plain or gzip, its origin taken from the file): NS records of the name are "
           "MATCH (source zone). May be given for several zones.",
           R"m(Before the DNS lane and the registry, look for the names of the zone's TLD (or
public suffix) in
.IR FILE ,
an RFC 1035 master file, plain or gzip (as ICANN's zone data service and AXFR give it); the
zone's origin is the file's own.
NS records of the name are MATCH, with source
.BR zone ,
the zone, its SOA serial and the file's date in the answer.
A name the zone does not delegate goes on to
.B \-\-dns
or its registry.
Every name is read first, then each file once, as a stream: memory follows the number of
names, not the size of the zone.
A file that cannot be read, or that is older than
.BR \-\-zone\-max\-age ,
ends the run with status 2 before any row.
May be given once for each zone.)m"),
    Valued(C, "zone-max-age", "DURATION", OptionValue::Text,
           "Refuse a zone file older than DURATION (seconds, or a number and s, m, h or d: 90m, "
           "36h, 2d; default 2d), by its SOA serial's date or else the file's time.",
           R"m(Refuse a zone file older than
.IR DURATION :
a whole number of seconds, or a whole number and
.BR s ", " m ", " h " or " d
.RB ( 90m ", " 36h ", " 2d );
at least a second, at most 3650d; 2d by default.
Its age is reckoned from its SOA serial read as a date (YYYYMMDDnn, or seconds since 1970),
else from the file's modification time.
A zone is a snapshot: a stale one would call names released since then taken.)m"),

    // feldarin-cli watch
    Valued(W, "watch-db", "FILE", OptionValue::File,
           "Use the watch list FILE instead of watch.sqlite in the window's data folder.",
           R"m(Use the watch list
.I FILE
in place of
.I watch.sqlite
in the window's data folder
.RI ( ~/.local/share/feldarin/
on Linux).
It may stand before or after the subcommand.)m"),
    Valued(W, "every", "INTERVAL", OptionValue::Text,
           "With watch add: check the names every INTERVAL, a number and m, h, d or w (6h, 1d, "
           "2w): at least 1h, at most 10 years (3650d), 1d by default.",
           R"m(With
.BR "watch add" :
check the names every
.IR INTERVAL ,
a whole number and
.BR m ", " h ", " d " or " w
.RB ( 6h ", " 1d ", " 2w ):
at least an hour, at most ten years (3650d), a day by default.)m"),
    Valued(W, "note", "TEXT", OptionValue::Text, "With watch add: keep TEXT with the names.",
           R"m(With
.BR "watch add" :
keep
.I TEXT
with the names.)m"),
    Switch(W, "all", "With watch run: check every name, the ones not due yet too.",
           R"m(With
.BR "watch run" :
also check the names that are not due yet.)m"),
    Switch(W, "notify",
           "With watch run: also send each new event to the desktop's notification service.",
           R"m(With
.BR "watch run" :
also send each new event to the desktop's notification service
.RB ( org.freedesktop.Notifications
on the session bus). When it cannot be reached, the events are still written and kept, and a
line on standard error says so.)m"),
    // feldarin-cli watch: groups of lookalikes
    Valued(W, "lookalikes", "NAME.TLD", OptionValue::Text,
           "With watch add: watch the lookalikes of the registered name NAME.TLD in place of "
           "names, as a group named after it; names watched already are kept as they are. The "
           "TLD swap goes over the TLDs of --tld and --preset.",
           R"m(With
.BR "watch add" :
watch the lookalikes of the registered name
.I NAME.TLD
in place of names given, in one transaction, as a group named after it.
Names watched already are kept as they are; the counts are said on standard error.
The TLD swap goes over the TLDs of
.B \-\-tld
and
.BR \-\-preset .
A lookalike registered when it is added is the baseline of its first check; one registered
later is a
.B taken
event that names the group and the kind.)m"),
    Choice(W, "preset", "NAME", "popular tech startup legacy-gtlds new-gtlds country-codes",
           nullptr,
           "With watch add --lookalikes: the TLD swap also goes over the TLDs of the preset NAME "
           "(as gen's --preset); the popular ones when neither it nor --tld is given.",
           R"m(With
.BR "watch add \-\-lookalikes" :
the TLD swap also goes over the TLDs of the preset
.I NAME
(the presets of
.BR "gen \-\-preset" );
over the
.B popular
ones when neither it nor
.B \-\-tld
is given.
May be given more than once.)m"),
    Valued(W, "kinds", "LIST", OptionValue::Text,
           "With watch add --lookalikes: only the lookalikes of these kinds, comma-separated "
           "(omission, repetition, transposition, replacement, insertion, bitsquatting, "
           "hyphenation, vowel-swap, plural, homoglyph, tld-swap); all by default.",
           R"m(With
.BR "watch add \-\-lookalikes" :
only the lookalikes of the kinds in
.IR LIST ,
comma-separated:
.BR omission ", " repetition ", " transposition ", " replacement ", " insertion ,
.BR bitsquatting ", " hyphenation ", " vowel\-swap ", " plural ", " homoglyph ,
.BR tld\-swap ;
all by default.)m"),
    Valued(W, "group", "NAME.TLD", OptionValue::Text,
           "With watch list: only the names of the group NAME.TLD. With watch remove: remove "
           "them with their checks, asking nothing.",
           R"m(With
.BR "watch list" :
only the names of the group
.IR NAME.TLD .
With
.BR "watch remove" :
remove them with their checks and events, asking nothing; exit 1 when the group has none.)m"),

    // feldarin-cli gen
    Valued(OptionGroup::Gen, "prefix", "LIST", OptionValue::Text,
           "Put each item of the comma-separated LIST before each word: get,try gives getX and "
           "tryX only; an empty item keeps the bare word too (,get gives X and getX).",
           R"m(Put each item of the comma-separated
.I LIST
before each word:
.B get,try
makes getX and tryX, not X; an empty item stands for the bare word
.RB ( ,get
makes X and getX).
An item holding a dot, a blank or a control character is a usage error.
Given more than once, the lists add up; an item given twice counts once.)m"),
    Valued(OptionGroup::Gen, "suffix", "LIST", OptionValue::Text,
           "Put each item of the comma-separated LIST after each word (before its TLD), as "
           "--prefix does before it.",
           R"m(Put each item of the comma-separated
.I LIST
after each word, before its TLD
.RB ( hq,app
makes Xhq.com and Xapp.com), as
.B \-\-prefix
does before it.)m"),
    Choice(OptionGroup::Gen, "preset", "NAME",
           "popular tech startup legacy-gtlds new-gtlds country-codes", nullptr,
           "Add the TLDs of the list NAME: popular, tech, startup, legacy-gtlds, new-gtlds or "
           "country-codes. A suffix option like --tld; with --lookalikes, the TLDs of the TLD "
           "swap (popular when none is given).",
           R"m(Add the TLDs of the list
.IR NAME ,
after those of the suffix options and
.BR \-\-tld :
.B popular
(widely used TLDs),
.B tech
(TLDs of technology),
.B startup
(TLDs new companies take),
.B legacy\-gtlds
(ICANN's generic TLDs from before 2012),
.B new\-gtlds
(every other generic TLD) or
.B country\-codes
(every two-letter country-code TLD).
Every list holds only TLDs the built-in registry snapshot delegates with a WHOIS or RDAP
service; the chosen ones start from a short list of candidates, the others follow the
snapshot's TLD types.
Like
.BR \-\-tld ,
it is a suffix option: with no other, bare words take only its TLDs.
With
.BR \-\-lookalikes ,
the TLDs of the TLD swap
.RB ( popular
when neither it nor
.B \-\-tld
is given).
May be given more than once.)m"),
    Number(OptionGroup::Gen, "limit", "N", 1, 2147483647, OptionSpec::kNoDefault,
           "Write at most N names.",
           R"m(Write at most
.I N
names ({min} to {max}), the first in the order of the output.)m"),
    Valued(OptionGroup::Gen, "lookalikes", "NAME", OptionValue::Text,
           "Write the lookalikes of the full name NAME in place of a pattern's names: typos, "
           "homoglyphs, the TLD swap ...; with --format, each with its kind.",
           R"m(Write the lookalikes of the full name
.I NAME
.RB ( example.com )
in place of the names of patterns, sorted by kind, then by name; with
.BR \-\-format ,
each row holds the name and its kind.
No pattern, affix or suffix option but
.B \-\-tld
and
.B \-\-preset
goes with it.)m"),
    Valued(OptionGroup::Gen, "kinds", "LIST", OptionValue::Text,
           "With --lookalikes: only the kinds of the comma-separated LIST (omission, "
           "repetition, transposition, replacement, insertion, bitsquatting, hyphenation, "
           "vowel-swap, plural, homoglyph, tld-swap); all of them by default.",
           R"m(With
.BR \-\-lookalikes :
make only the kinds of the comma-separated
.IR LIST :
.BR omission ,
.BR repetition ,
.BR transposition ,
.B replacement
and
.B insertion
(by QWERTY neighbours),
.BR bitsquatting ,
.BR hyphenation ,
.BR vowel\-swap ,
.BR plural ,
.B homoglyph
and
.BR tld\-swap ;
all of them by default.)m"),
    Switch(OptionGroup::Gen, "mixed-scripts",
           "With --lookalikes: keep the IDN homoglyphs whose labels mix scripts, which most "
           "registries refuse.",
           R"m(With
.BR \-\-lookalikes :
keep the IDN homoglyphs whose labels mix scripts (a Cyrillic letter in a Latin name), which
most registries' script rules refuse; they are left out by default.)m"),

    // feldarin-cli zone fetch
    Valued(OptionGroup::Zone, "from", "HOST[:PORT]", OptionValue::Text,
           "With zone fetch: transfer the zone from the server HOST (a name or an address, "
           "[IPv6]:PORT with a port), port 53 unless given.",
           R"m(With
.BR "zone fetch" :
transfer the zone by AXFR over TCP from the server
.I HOST
(a name or an address;
.RI [ IPv6 ]: PORT
with a port), on port 53 unless
.I PORT
is given. Required.)m"),
    Valued(OptionGroup::Zone, "tsig-file", "FILE", OptionValue::File,
           "With zone fetch: sign the query and check every answer with the TSIG key in FILE "
           "(BIND's key statement, or one line NAME ALGORITHM SECRET).",
           R"m(With
.BR "zone fetch" :
sign the query with the TSIG key in
.I FILE
and check the signature of every answer (RFC 8945); a transfer whose signatures fail is
refused. The file holds one key, in BIND's form, as
.B tsig-keygen
writes it and registries publish it,
.RS
.EX
key "NAME" { algorithm hmac-sha256; secret "BASE64"; };
.EE
.RE
.IP
or as one line
.I "NAME ALGORITHM SECRET"
or
.IR ALGORITHM : NAME : SECRET
(as
.B dig \-y
takes it). The algorithms are hmac-sha256, hmac-sha512, hmac-sha384 where libldns computes it
(libldns 1.8 does not), and hmac-sha1 with a note; hmac-md5 is refused. The key is never
taken from the command line, where other users could see it; a file that other users may read
is warned of.)m"),
    Valued(OptionGroup::Zone, "output", "FILE", OptionValue::File,
           "With zone fetch: write the zone to FILE, replaced only by a complete, verified "
           "transfer (standard output by default).",
           R"m(With
.BR "zone fetch" :
write the zone to
.I FILE
as an RFC 1035 master file, which
.B \-\-zone
reads. The file is replaced only once the whole zone has come and been verified; after a
failed transfer it is as it was. Without it the zone goes to standard output, where a failed
transfer may leave part of it (the exit status says so).)m"),

    // feldarin
    Switch(OptionGroup::Window, "help", "Show a summary of the options and exit.",
           R"m(Show a summary of the options and exit.)m"),
    Switch(OptionGroup::Window, "version", "Show the version and exit.",
           R"m(Show the version,
.RB \(dq "feldarin {version}" \(dq,
and exit.)m"),
    Valued(OptionGroup::QtStandard, "style", "STYLE", OptionValue::Text,
           "Draw the window in the Qt widget style STYLE (Fusion, Windows).",
           R"m(Draw the window in the Qt widget style
.I STYLE
.RB ( Fusion ,
.BR Windows ,
or one of a style plugin).)m"),
    Valued(OptionGroup::QtStandard, "platform", "PLATFORM", OptionValue::Text,
           "Open the window through the Qt platform plugin PLATFORM (xcb, wayland, offscreen).",
           R"m(Open the window through the Qt platform plugin
.I PLATFORM
.RB ( xcb ,
.BR wayland ,
.BR offscreen ).)m"),
    Switch(OptionGroup::QtStandard, "reverse", "Lay the window out from right to left.",
           R"m(Lay the window out from right to left.)m"),
};
// Counted from the array, so a new row needs no change here. optiongen.cpp bounds its loop over
// the table with it. std::size of an array is a constant expression, so the value is there before
// any dynamic initialisation runs; the cast brings the unsigned size to the int of the loops that
// use it.
const int kOptionTableSize = int(std::size(kOptionTable));

// Name and summary of each subcommand, in the order the completions list them. A name must be one
// plain word: optiongen.cpp joins the names with spaces for bash and fish, writes each unquoted
// after fish's -a, and puts a colon between name and summary for zsh, as in 'add:watch the names',
// where a colon in the name would end it early.
const WatchSubcommand kWatchSubcommands[] = {
    {"add", "watch the names"},
    {"remove", "stop watching the names"},
    {"list", "the watched names"},
    {"history", "the checks of a name"},
    {"run", "check the names that are due"},
};
// Derived from the array like the table's size, and used by optiongen.cpp as the bound when it
// walks the subcommands for the three shells.
const int kWatchSubcommandCount = int(std::size(kWatchSubcommands));

// Searches the table from the top and returns the first row that agrees in both group and name, or
// nullptr when there is none, which the caller must test. The name comes without its dashes. The
// group is part of the key, since the same name can mean different rows: "help" has one text for
// Companion and another for Window. The pointer leads into the static table, so it never has to be
// freed and stays valid after the call.
const OptionSpec *FindOption(OptionGroup group, QStringView name) {
    // Taken by reference because the address of the entry is returned; with a copy the pointer
    // would lead to a loop variable that is gone after the return.
    for (const OptionSpec &entry : kOptionTable) {
        // The names are compared in full and case-sensitively: neither "Format" nor the shortened
        // "form" finds the row of format. The group is tested first, which spares the string
        // comparison for rows of other groups.
        if (entry.group == group && name == QLatin1String(entry.name))
            return &entry;
    }
    return nullptr;
}

// Tells whether an argument, written as on the command line, is an option whose value is still to
// come as the next argument. Only the Companion and Watch groups are asked: "--format" and
// "--watch-db" give true, the switch "--header" gives false, and a name found only in another
// group, such as "--limit" of Gen, gives false just as an unknown one does.
bool CompanionOptionTakesValue(QStringView dashedName) {
    // Turns away plain words, a lone "-" and single-dash options before any search. The argument
    // "--" passes this test, but leaves an empty name, which no row has, and so ends in false as
    // well.
    if (!dashedName.startsWith(u"--"))
        return false;
    // Removes the two dashes, as the table stores bare names. What follows an "=" stays in the
    // name: "--format=json" becomes "format=json", which matches no row. The answer is then false,
    // which is right for a value already attached, since the next argument does not belong to it.
    const QStringView name = dashedName.mid(2);
    for (const OptionGroup group : {OptionGroup::Companion, OptionGroup::Watch}) {
        // The first group that knows the name decides, also when the option is a switch. Companion
        // and Watch have no name in common, so the order of the two groups does not affect the
        // result.
        if (const OptionSpec *entry = FindOption(group, name))
            return entry->takesValue();
    }
    return false;
}

// Takes the text as a parameter so that one function serves both of a row's texts, entry.help and
// entry.manual. It must be UTF-8 and belong to the same entry, as the numbers come from there.
// Braces that are not one of the known placeholders stay as they are: the help of rdap keeps its
// "{URL}domain/{name}" literally. The replacements run one after another over the same string, so
// a value that itself contained a later placeholder would have that filled too.
QString OptionText(const OptionSpec &entry, const char *text) {
    QString out = QString::fromUtf8(text);
    // Only rows of this kind have limits to show; in any other row {min} and {max} would stay in
    // the text. For gen's limit, with 1 and 2147483647, "({min} to {max})" becomes "(1 to
    // 2147483647)".
    if (entry.value == OptionValue::Number) {
        out.replace(QLatin1String("{min}"), QString::number(entry.min));
        out.replace(QLatin1String("{max}"), QString::number(entry.max));
    }
    // kNoDefault marks a row without a numeric default, and such a row may have a default in
    // words, as format has "tsv". A numeric default takes precedence over one in words. A row with
    // neither, such as gen's limit or preset, leaves {default} in place, so its texts must not use
    // it.
    if (entry.defaultNumber != OptionSpec::kNoDefault)
        out.replace(QLatin1String("{default}"), QString::number(entry.defaultNumber));
    else if (entry.defaultText)
        out.replace(QLatin1String("{default}"), QLatin1String(entry.defaultText));
    // Filled for every row, whatever its kind. The names come from the same function that supplies
    // the completions' field names, so a column added there appears in the help, the man page and
    // the completions without a change to the table.
    out.replace(QLatin1String("{fields}"), RecordColumnNames().join(QLatin1String(", ")));
    // The macro must expand to a C string. It is put in here rather than in the table so that the
    // rows can name the version at any place in their text, as the manual of version does between
    // its troff quotes.
    out.replace(QLatin1String("{version}"), QLatin1String(FELDARIN_VERSION));
    return out;
}

// Works in two passes, because the help column can be placed only when the widest option is known:
// the first collects the left parts and their greatest length, the second writes each with its
// help text wrapped beside it. Every line ends with a newline, the last one too, and a group
// without rows gives an empty string.
QString OptionHelpLines(OptionGroup group) {
    // The longest line in characters, one short of the usual 80 columns of a terminal. It covers
    // the left part as well as the text, so a group with long option names leaves less room for
    // the help.
    constexpr int kWidth = 79;
    // heads and entries are filled together and share their index: heads.at(i) is the left part of
    // the row that entries.at(i) points to. A row skipped in one must be skipped in the other,
    // which the single continue at the top of the loop ensures.
    QStringList heads;
    QList<const OptionSpec *> entries;
    // Where the help text starts, counted from 0. In the Zone group the widest left part is "
    // --from <HOST[:PORT]>" with 22 characters, so the column is 24 and 79 - 24 = 55 characters
    // remain for the text on each line.
    qsizetype column = 0;
    for (const OptionSpec &entry : kOptionTable) {
        if (entry.group != group)
            continue;
        // Qt's own options are shown with one dash and the others with two, the same rule as
        // Dashed in optiongen.cpp. The two leading spaces indent the list and count towards the
        // column.
        QString head = QLatin1String(group == OptionGroup::QtStandard ? "  -" : "  --") +
                       QLatin1String(entry.name);
        // A switch shows its name alone; an option with a value shows what to put there in angle
        // brackets, as in "--output <FILE>".
        if (entry.takesValue())
            head += QLatin1String(" <") + QLatin1String(entry.argument) + QLatin1Char('>');
        // The 2 is the least gap between an option and its text. Because it is added to the widest
        // left part too, even that one does not touch its help.
        column = std::max(column, head.size() + 2);
        heads.append(head);
        entries.append(&entry);
    }
    QString out;
    // A separate loop, since column has its final value only after all rows of the group have been
    // seen; written in the first loop, the early rows would be set to a narrower column than the
    // later ones.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // Pads the left part with spaces up to the column. No left part is as long as the column,
        // so the text of every option begins at the same place.
        QString line = heads.at(i).leftJustified(column);
        // True while the current line holds no word of the help text yet; the left part or the
        // indent alone does not count. It controls both the wrapping and the space between words.
        bool empty = true;
        // The placeholders are filled before the text is split, so the wrapping goes by the real
        // lengths of the numbers and field names. The list that split returns owns its strings and
        // lives as long as the loop, although the text it was made from is gone by then. The break
        // points are single spaces, so two in a row would give an empty word and be kept as two.
        for (const QString &word : OptionText(*entries.at(i), entries.at(i)->help).split(u' ')) {
            // The 1 is the space that would go before the word. With 72 characters on the line a
            // word of 6 still fits, as 72 + 1 + 6 = 79, while one of 7 makes 80 and moves to the
            // next line. Without the test of empty, a word too long for the text column would
            // first write out a line with no text; as it is, such a word stands on its own line
            // and runs past the width.
            if (!empty && line.size() + 1 + word.size() > kWidth) {
                out += line + QLatin1Char('\n');
                // A continuation line starts with spaces up to the column, so the text stays in
                // one block under its first line.
                line = QString(column, QLatin1Char(' '));
                // Reset together with the line, so that the word about to be added gets no space
                // before it, which would shift the line one place to the right.
                empty = true;
            }
            if (!empty)
                line += QLatin1Char(' ');
            // The word goes on the line in either case: after a break it becomes the first word of
            // the new line, so none is lost at the edge.
            line += word;
            empty = false;
        }
        // Writes the line still being filled when the words run out; the loop writes a line only
        // when another word did not fit on it, so without this the end of each help text would be
        // missing.
        out += line + QLatin1Char('\n');
    }
    return out;
}
