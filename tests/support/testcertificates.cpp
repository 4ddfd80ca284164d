/*
 * Runs the openssl command in a temporary directory to make a short-lived authority and three
 * server identities, then loads the PEM files into Qt's certificate and key objects. generate()
 * makes the authority first, because Issue() signs with the ca.pem and ca.key it leaves there. The
 * commands go through Run(), whose working directory lets them name files without a path.
 */
#include "support/testcertificates.h"

#include <QFile>
#include <QProcess>

namespace {

// An unreadable file gives empty bytes, which load as a null certificate or key; the callers'
// isNull() checks then report it.
QByteArray ReadAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

bool TestCertificates::Run(const QStringList &arguments) {
    QProcess openssl;
    openssl.setWorkingDirectory(m_dir.path());
    // openssl writes its diagnostics to standard error; merging the channels lets readAll() below
    // put them into m_error.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    // A program that cannot start also makes waitForFinished() return false. The exit code has
    // meaning only after a normal exit, so that is tested first.
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        m_error = QStringLiteral("openssl %1: %2 %3")
                      .arg(arguments.join(QLatin1Char(' ')), openssl.errorString(),
                           QString::fromLocal8Bit(openssl.readAll()));
        return false;
    }
    return true;
}

bool TestCertificates::Issue(const QString &name, const QString &altNames, bool selfSigned,
                             Identity &out) {
    const QString key = name + QLatin1String(".key");
    const QString pem = name + QLatin1String(".pem");
    const QString ext = m_dir.filePath(name + QLatin1String(".ext"));
    QFile extFile(ext);
    if (!extFile.open(QIODevice::WriteOnly))
        return false;
    extFile.write(
        "basicConstraints=CA:FALSE\n"
        "keyUsage=critical,digitalSignature\n"
        "extendedKeyUsage=serverAuth\n"
        "subjectAltName=" +
        altNames.toLatin1() + "\n");
    // Closing writes out the buffered text before openssl reads the file.
    extFile.close();

    const QStringList common = {QStringLiteral("-days"),    QStringLiteral("2"),
                                QStringLiteral("-extfile"), ext,
                                QStringLiteral("-out"),     pem};
    // -nodes leaves the key unencrypted, so neither openssl nor QSslKey needs a passphrase.
    if (!Run({QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-newkey"),
              QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
              QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
              QStringLiteral("-keyout"), key, QStringLiteral("-subj"),
              QStringLiteral("/CN=") + name, QStringLiteral("-out"), name + QLatin1String(".csr")}))
        return false;
    QStringList sign = {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                        name + QLatin1String(".csr")};
    // Signing with its own key makes the certificate its own issuer, so no chain leads to ca.pem.
    // In the other branch -CAcreateserial makes the authority's serial file if there is none yet.
    if (selfSigned)
        sign += {QStringLiteral("-signkey"), key};
    else
        sign += {QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"),
                 QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial")};
    if (!Run(sign + common))
        return false;

    out.certificate = QSslCertificate(ReadAll(m_dir.filePath(pem)), QSsl::Pem);
    // The algorithm must match the "ec" key requested above, or the key loads as null.
    out.key = QSslKey(ReadAll(m_dir.filePath(key)), QSsl::Ec, QSsl::Pem);
    if (out.certificate.isNull() || out.key.isNull()) {
        m_error = QStringLiteral("could not load %1").arg(pem);
        return false;
    }
    return true;
}

bool TestCertificates::generate() {
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary directory");
        return false;
    }
    if (!Run({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
              QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
              QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
              QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
              QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("2"),
              QStringLiteral("-subj"), QStringLiteral("/CN=FELDARIN test authority"),
              QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
              QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")}))
        return false;
    m_authority = QSslCertificate(ReadAll(m_dir.filePath(QStringLiteral("ca.pem"))), QSsl::Pem);
    if (m_authority.isNull()) {
        m_error = QStringLiteral("could not load ca.pem");
        return false;
    }
    const QString loopbackNames = QStringLiteral("DNS:localhost,IP:127.0.0.1");
    // The && chain stops at the first failure, so m_error is not overwritten by a later identity
    // and the remaining ones stay empty.
    return Issue(QStringLiteral("loopback"), loopbackNames, false, m_loopback) &&
           Issue(QStringLiteral("other"), QStringLiteral("DNS:rdap.other.example"), false,
                 m_otherHost) &&
           Issue(QStringLiteral("untrusted"), loopbackNames, true, m_untrusted);
}
