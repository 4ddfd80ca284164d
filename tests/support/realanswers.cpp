#include "support/realanswers.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

RealAnswers::RealAnswers(RealAnswerSet set)
    : m_dir(QString::fromUtf8(set == RealAnswerSet::TwoRegistries ? FELDARIN_REALWORLD_DIR
                                                                  : FELDARIN_REALWORLD_TLDS_DIR)) {
    QFile manifest(manifestPath());
    m_found = manifest.open(QIODevice::ReadOnly);
    if (!m_found)
        return;
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(manifest.readAll(), &parse);
    if (parse.error != QJsonParseError::NoError) {
        m_error = parse.errorString();
        return;
    }
    m_fixtures = document.object().value(QLatin1StringView("fixtures")).toArray();
    if (m_fixtures.isEmpty())
        m_error = QStringLiteral("no fixtures listed");
}

QString RealAnswers::answerPath(const QJsonObject &fixture) const {
    return m_dir.filePath(fixture.value(QLatin1StringView("file")).toString());
}
