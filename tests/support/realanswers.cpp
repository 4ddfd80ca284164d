/*
 * Opens a collection's manifest.json once, in the constructor, and turns the outcome into state
 * that callers test in order: found(), then error(), then fixtures(). The set only chooses the
 * folder, and both the manifest and the answers are resolved against it. The free functions
 * translate one fixture's verdict and read the environment, so they need no RealAnswers object.
 */
#include "support/realanswers.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

#include "outcome/verdict.h"

static const char *RealAnswerDir(RealAnswerSet set) {
    switch (set) {
        case RealAnswerSet::TwoRegistries:
            return FELDARIN_REALWORLD_DIR;
        case RealAnswerSet::ManyTlds:
            return FELDARIN_REALWORLD_TLDS_DIR;
        // Shares the return after the switch, so every path yields a folder.
        case RealAnswerSet::MoreTlds:
            break;
    }
    return FELDARIN_REALWORLD_PEER_DIR;
}

RealAnswers::RealAnswers(RealAnswerSet set) : m_dir(QString::fromUtf8(RealAnswerDir(set))) {
    QFile manifest(manifestPath());
    m_found = manifest.open(QIODevice::ReadOnly);
    // m_error stays empty here, so error() alone cannot tell an absent manifest from a good one.
    if (!m_found)
        return;
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(manifest.readAll(), &parse);
    if (parse.error != QJsonParseError::NoError) {
        m_error = parse.errorString();
        return;
    }
    // A root that is no object, a missing key and a value that is no array all give an empty
    // array, and so end in the same error.
    m_fixtures = document.object().value(QLatin1StringView("fixtures")).toArray();
    if (m_fixtures.isEmpty())
        m_error = QStringLiteral("no fixtures listed");
}

int ExpectedResult(const QJsonObject &fixture) {
    const QString expected = fixture.value(QLatin1StringView("expected")).toString();
    if (expected == QLatin1String("MATCH"))
        return RESULT_MATCH;
    if (expected == QLatin1String("NO MATCH"))
        return RESULT_NO_MATCH;
    if (expected == QLatin1String("ERROR"))
        return RESULT_ERROR;
    return -1;
}

bool RealAnswersRequired() {
    return qEnvironmentVariable("CI") == QLatin1String("true");
}

QString RealAnswers::answerPath(const QJsonObject &fixture) const {
    return m_dir.filePath(fixture.value(QLatin1StringView("file")).toString());
}
