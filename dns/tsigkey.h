#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// A TSIG key (RFC 8945) as a zone's server shares it: its name, its algorithm and its secret.
// Keys are read from a file only, never from the command line, where other users of the
// machine could read them. No message of the program ever holds the secret.
struct TsigKey {
    QByteArray name;          // ASCII, lower case, without the trailing dot
    QByteArray algorithm;     // "hmac-sha256", "hmac-sha384", "hmac-sha512" or "hmac-sha1"
    QByteArray secretBase64;  // the secret, base64 as the file gave it, re-encoded canonically

    // The algorithm's name as it stands in a TSIG record ("hmac-sha256.").
    QByteArray algorithmDomain() const { return algorithm + '.'; }
};

struct TsigKeyRead {
    std::optional<TsigKey> key;
    QString error;  // why no key was read; never quotes the secret
    QString note;   // a key read, with a word of warning (an algorithm past its time)
};

// Reads a key file's text, in either of the two forms a registry publishes or a tool writes:
//   key "NAME" { algorithm ALGORITHM; secret "BASE64"; };   (BIND's, tsig-keygen's output;
//                                                             comments #, // and /* */)
//   NAME ALGORITHM BASE64  or  [ALGORITHM:]NAME:BASE64       (one line, as dig -y takes it;
//                                                             hmac-sha256 when not named)
// Exactly one key; hmac-sha256, hmac-sha384 and hmac-sha512, and hmac-sha1 with a note (RFC
// 8945 still asks servers to support it, and some publish such keys). hmac-md5 is refused:
// RFC 8945 says it must not be used.
TsigKeyRead ReadTsigKeyText(const QByteArray &text);

// ReadTsigKeyText of a file's contents; an error names the file (never its contents).
TsigKeyRead ReadTsigKeyFile(const QString &path);

// Whether users other than the owner may read the file (Unix mode & 077); false elsewhere.
bool TsigKeyFileIsOpenToOthers(const QString &path);
