/*
 * Turns the text of a TSIG key file into a checked key or an error message. The text is cut into
 * tokens, and the first one picks the form: the bare word key leads to the BIND reader, anything
 * else to the one-line reader, which goes back to the raw text. Both hand three strings to
 * MakeKey, where name, algorithm and secret are checked and normalized, so both forms obey the
 * same rules. A failure travels as a TsigKeyRead with error set and key empty. Messages carry line
 * numbers and fixed texts instead of the file's words, as a misplaced word could be the secret.
 */
#include "dns/tsigkey.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

namespace {

// Messages are QStrings: QLatin1String::arg takes no numbers.
QString L1(const char *text) {
    return QString::fromLatin1(text);
}

constexpr qint64 kMaxKeyFileBytes = 64 * 1024;
constexpr int kMaxNameBytes = 253;
constexpr int kMaxLabelBytes = 63;

// The algorithms a key may name, as RFC 8945 lists them; the others are refused.
enum class AlgorithmUse { Read, ReadWithNote, Refused };
struct Algorithm {
    const char *name;  // as in a key file, lower case, no trailing dot
    AlgorithmUse use;
};
// Refused algorithms are listed so that the message can name them; a name absent from the table
// gets a general message. The short and the long name of HMAC-MD5 both stand here, as a key file
// may use either.
constexpr Algorithm kAlgorithms[] = {
    {"hmac-sha256", AlgorithmUse::Read},    {"hmac-sha384", AlgorithmUse::Read},
    {"hmac-sha512", AlgorithmUse::Read},    {"hmac-sha1", AlgorithmUse::ReadWithNote},
    {"hmac-md5", AlgorithmUse::Refused},    {"hmac-md5.sig-alg.reg.int", AlgorithmUse::Refused},
    {"hmac-sha224", AlgorithmUse::Refused}, {"gss-tsig", AlgorithmUse::Refused},
};

TsigKeyRead Failure(const QString &error) {
    TsigKeyRead read;
    read.error = error;
    return read;
}

// A key name: a domain name of letters, digits, '-' and '_', lower-cased, trailing dot dropped.
std::optional<QByteArray> KeyName(QByteArray name) {
    // One dot only is dropped: "example.com.." keeps a dot at its end, which gives an empty label
    // below and is refused. "." alone becomes empty and is refused too.
    if (name.endsWith('.'))
        name.chop(1);
    if (name.isEmpty() || name.size() > kMaxNameBytes)
        return std::nullopt;
    for (const QByteArray &label : name.split('.')) {
        if (label.isEmpty() || label.size() > kMaxLabelBytes)
            return std::nullopt;
        for (const char c : label) {
            const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '_';
            if (!ok)
                return std::nullopt;
        }
    }
    return name.toLower();
}

// The key from its three parts, each checked; errors name the part, never the secret's text.
TsigKeyRead MakeKey(const QByteArray &name, const QByteArray &algorithm, const QByteArray &secret) {
    const std::optional<QByteArray> keyName = KeyName(name);
    if (!keyName)
        return Failure(L1("the key's name is not a domain name"));
    // Case and one trailing dot are forgiven, so "HMAC-SHA256." finds the entry "hmac-sha256"; the
    // normalized name is also what the key stores.
    QByteArray algorithmName = algorithm.toLower();
    if (algorithmName.endsWith('.'))
        algorithmName.chop(1);
    const Algorithm *known = nullptr;
    for (const Algorithm &entry : kAlgorithms) {
        if (algorithmName == entry.name)
            known = &entry;
    }
    // Only a name from the list is quoted: a line with its fields out of order would
    // otherwise put the secret in the message.
    if (!known)
        return Failure(
            L1("unknown TSIG algorithm (hmac-sha256, hmac-sha384, hmac-sha512 or hmac-sha1)"));
    if (known->use == AlgorithmUse::Refused)
        return Failure(L1("TSIG algorithm %1 is not accepted (RFC 8945: use hmac-sha256, "
                          "hmac-sha384 or hmac-sha512)")
                           .arg(L1(known->name)));
    // Without the abort option Qt skips characters outside the base64 alphabet, and a mistyped
    // secret would decode to other bytes without an error.
    const auto decoded =
        QByteArray::fromBase64Encoding(secret, QByteArray::AbortOnBase64DecodingErrors);
    // Base64 pads to whole groups of four; a secret cut short is not a secret.
    if (!decoded || decoded.decoded.isEmpty() || secret.size() % 4 != 0)
        return Failure(L1("the key's secret is not base64"));
    TsigKeyRead read;
    // Encoding the decoded bytes again gives each secret one spelling, whatever unused bits the
    // file's last group held.
    read.key = TsigKey{*keyName, algorithmName, decoded.decoded.toBase64()};
    if (known->use == AlgorithmUse::ReadWithNote)
        read.note = L1("the key uses hmac-sha1, which RFC 8945 no longer recommends");
    return read;
}

// The BIND form's words: quoted strings (quotes dropped), braces, semicolons and bare words,
// comments skipped.
struct Token {
    QByteArray text;
    bool quoted = false;
    int line = 1;
};

// Appends to tokens and returns true, or sets error and returns false at the first comment or
// string left open. Line numbers start at 1 and are kept in each token for later messages.
bool Tokenize(const QByteArray &text, QList<Token> &tokens, QString &error) {
    int line = 1;
    for (qsizetype i = 0; i < text.size();) {
        const char c = text.at(i);
        if (c == '\n') {
            ++line;
            ++i;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#' || (c == '/' && text.mid(i, 2) == "//")) {
            while (i < text.size() && text.at(i) != '\n')
                ++i;
        } else if (c == '/' && text.mid(i, 2) == "/*") {
            const qsizetype end = text.indexOf("*/", i + 2);
            if (end < 0) {
                error = L1("line %1: a comment is not closed").arg(line);
                return false;
            }
            // Newlines inside the comment are counted here, since the jump to its end passes over
            // them.
            line += int(text.mid(i, end - i).count('\n'));
            i = end + 2;
        } else if (c == '"') {
            const qsizetype end = text.indexOf('"', i + 1);
            // A string must close on its own line; otherwise one missing quote would swallow the
            // statements that follow.
            if (end < 0 || text.mid(i, end - i).contains('\n')) {
                error = L1("line %1: a quoted string is not closed").arg(line);
                return false;
            }
            tokens.append({text.mid(i + 1, end - i - 1), true, line});
            i = end + 1;
        } else if (c == '{' || c == '}' || c == ';') {
            tokens.append({QByteArray(1, c), false, line});
            ++i;
        } else {
            qsizetype end = i;
            // A slash does not end a bare word, because base64 uses it: "ab//cd" stays one token.
            // A '#' does end it, so a comment may follow a word directly.
            while (end < text.size() && !QByteArray(" \t\r\n{};\"#").contains(text.at(end)))
                ++end;
            tokens.append({text.mid(i, end - i), false, line});
            i = end;
        }
    }
    return true;
}

// Quoted tokens never match, so a key named "{" or "key" in quotes is not mistaken for syntax.
bool Is(const Token &token, const char *word) {
    return !token.quoted && token.text == word;
}

// key "NAME" { algorithm ALGORITHM; secret "BASE64"; }; repeated statements are an error.
TsigKeyRead ReadBindForm(const QList<Token> &tokens) {
    QByteArray name;
    QByteArray algorithm;
    QByteArray secret;
    int keys = 0;
    qsizetype i = 0;
    // Past the end this yields an empty token that equals no word, so the grammar checks below can
    // look ahead without testing the size first.
    const auto at = [&tokens](qsizetype index) {
        return index < tokens.size() ? tokens.at(index) : Token{QByteArray(), false, -1};
    };
    const auto expected = [&](qsizetype index, const char *what) {
        // When the text ends too early, the last token's line is reported. That needs at least one
        // token, which ReadTsigKeyText makes sure of before it calls ReadBindForm.
        const int line = index < tokens.size() ? tokens.at(index).line : tokens.constLast().line;
        return Failure(L1("line %1: %2 expected").arg(line).arg(L1(what)));
    };
    while (i < tokens.size()) {
        if (!Is(at(i), "key"))
            return expected(i, "\"key\"");
        // A second key is an error rather than a choice, as nothing here could tell which of them
        // belongs to the zone.
        if (++keys > 1)
            return Failure(L1("line %1: the file holds more than one key; give a file with the "
                              "one key of the zone")
                               .arg(at(i).line));
        if (i + 1 >= tokens.size() || at(i + 1).text.isEmpty() || Is(at(i + 1), "{"))
            return expected(i + 1, "the key's name");
        name = at(i + 1).text;
        if (!Is(at(i + 2), "{"))
            return expected(i + 2, "\"{\"");
        i += 3;
        while (i < tokens.size() && !Is(at(i), "}")) {
            const Token &field = at(i);
            // A statement is three tokens: word, value, semicolon. Finding the semicolon two
            // places on proves that the value between them exists, so at(i + 1) below is a real
            // token.
            if (!Is(at(i + 2), ";"))
                return expected(i + 2, "\";\"");
            if (Is(field, "algorithm")) {
                algorithm = at(i + 1).text;
            } else if (Is(field, "secret")) {
                secret = at(i + 1).text;
            } else {
                // The unknown word is not quoted, since it might be a secret that lost its
                // keyword.
                return Failure(
                    L1("line %1: a key holds only an algorithm and a secret").arg(field.line));
            }
            i += 3;
        }
        if (!Is(at(i), "}"))
            return expected(i, "\"}\"");
        if (!Is(at(i + 1), ";"))
            return expected(i + 1, "\";\"");
        i += 2;
    }
    if (algorithm.isEmpty())
        return Failure(L1("the key names no algorithm"));
    if (secret.isEmpty())
        return Failure(L1("the key has no secret"));
    return MakeKey(name, algorithm, secret);
}

// One line: NAME ALGORITHM BASE64, or dig's [ALGORITHM:]NAME:BASE64.
TsigKeyRead ReadLineForm(const QByteArray &line) {
    // Runs of blanks and tabs shrink to one space, so the number of words alone tells the forms
    // apart.
    const QList<QByteArray> words = line.simplified().split(' ');
    if (words.size() == 3)
        return MakeKey(words.at(0), words.at(1), words.at(2));
    if (words.size() == 1) {
        // Base64 has no colon, so the number of parts is unambiguous: "name:c2Vj" has two and gets
        // hmac-sha256, "hmac-sha512:name:c2Vj" has three and names its algorithm first.
        const QList<QByteArray> parts = words.constFirst().split(':');
        if (parts.size() == 2)
            return MakeKey(parts.at(0), "hmac-sha256", parts.at(1));
        if (parts.size() == 3)
            return MakeKey(parts.at(1), parts.at(0), parts.at(2));
    }
    return Failure(
        L1("not a key: give key \"NAME\" { algorithm ...; secret \"...\"; }; or one line NAME "
           "ALGORITHM SECRET or ALGORITHM:NAME:SECRET"));
}

}  // namespace

TsigKeyRead ReadTsigKeyText(const QByteArray &text) {
    QList<Token> tokens;
    QString error;
    if (!Tokenize(text, tokens, error))
        return Failure(error);
    if (tokens.isEmpty())
        return Failure(L1("the file holds no key"));
    if (Is(tokens.constFirst(), "key"))
        return ReadBindForm(tokens);
    // The line form: the one line that is not blank or a comment.
    QByteArray found;
    // The raw lines are read again instead of the tokens, because a secret that begins with "//"
    // after a blank was dropped by Tokenize as a comment.
    for (const QByteArray &raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#') || line.startsWith("//"))
            continue;
        if (!found.isEmpty())
            return Failure(
                L1("the file holds more than one line; give a file with the one key "
                   "of the zone"));
        found = line;
    }
    return ReadLineForm(found);
}

TsigKeyRead ReadTsigKeyFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure(L1("TSIG key file %1: %2").arg(path, file.errorString()));
    // One byte more than the limit is asked for: getting it proves the file too large without
    // reading the rest.
    const QByteArray text = file.read(kMaxKeyFileBytes + 1);
    if (text.size() > kMaxKeyFileBytes)
        return Failure(L1("TSIG key file %1: too large to be a key file").arg(path));
    TsigKeyRead read = ReadTsigKeyText(text);
    // Both texts go into one arg call, so a "%2" within the path is not taken for a placeholder.
    if (!read.key)
        read.error = L1("TSIG key file %1: %2").arg(path, read.error);
    return read;
}

bool TsigKeyFileIsOpenToOthers(const QString &path) {
#ifdef Q_OS_UNIX
    const QFileDevice::Permissions permissions = QFileInfo(path).permissions();
    // Write and execute bits count as well as read: mode 0600 gives false, 0640 and 0620 give
    // true.
    return permissions & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                          QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
#else
    Q_UNUSED(path);
    return false;
#endif
}
