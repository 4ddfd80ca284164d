#pragma once

#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTemporaryDir>

// Certificates made at test time with the openssl command: a test certificate authority, and
// server identities that a client trusting that authority accepts or refuses.
class TestCertificates {
public:
    struct Identity {
        QSslCertificate certificate;
        QSslKey key;
    };

    // Makes them all; false (with error()) when openssl is missing or fails.
    bool generate();
    QString error() const { return m_error; }

    QSslCertificate authority() const { return m_authority; }
    // Issued by the authority for localhost and 127.0.0.1.
    Identity loopback() const { return m_loopback; }
    // Issued by the authority, but for another host only.
    Identity otherHost() const { return m_otherHost; }
    // For localhost and 127.0.0.1, but self-signed: no authority the client knows issued it.
    Identity untrusted() const { return m_untrusted; }

private:
    bool Run(const QStringList &arguments);
    bool Issue(const QString &name, const QString &altNames, bool selfSigned, Identity &out);

    QTemporaryDir m_dir;
    QString m_error;
    QSslCertificate m_authority;
    Identity m_loopback;
    Identity m_otherHost;
    Identity m_untrusted;
};
