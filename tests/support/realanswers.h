#pragma once

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QTest>

// The collections of real registry answers kept beside the source tree. They belong to other
// projects: the tests read them where they are (never copied in) and skip when they are absent.
enum class RealAnswerSet {
    TwoRegistries,  // the .com/.net and .jp registries' answers (FELDARIN_REALWORLD_DIR)
    ManyTlds,       // answers of many TLDs, with each record's fields (FELDARIN_REALWORLD_TLDS_DIR)
    MoreTlds,  // answers of more TLDs and platforms, in the same form (FELDARIN_REALWORLD_PEER_DIR)
};

// One collection as its manifest.json lists it.
class RealAnswers {
public:
    explicit RealAnswers(RealAnswerSet set);

    QString manifestPath() const { return m_dir.filePath(QStringLiteral("manifest.json")); }
    // The manifest could be opened.
    bool found() const { return m_found; }
    // Why a manifest that was found cannot be used (not JSON, no fixtures); empty otherwise.
    QString error() const { return m_error; }
    // Its "fixtures", in the manifest's order.
    const QJsonArray &fixtures() const { return m_fixtures; }
    // Where the answer of a fixture is, by its "file".
    QString answerPath(const QJsonObject &fixture) const;

private:
    QDir m_dir;
    bool m_found = false;
    QString m_error;
    QJsonArray m_fixtures;
};

// A fixture's "expected" verdict as a result code (RESULT_MATCH, RESULT_NO_MATCH or
// RESULT_ERROR), or -1 when the manifest gives none of the three.
int ExpectedResult(const QJsonObject &fixture);

// Whether a missing collection fails the test rather than skipping it: in CI, where the
// collections are always laid beside the clone, their absence is a fault of the run.
bool RealAnswersRequired();

// In a test function or its _data function: reads the collection into a RealAnswers named
// var, skips the test when the collection is not there (fails it in CI), and fails it when
// its manifest cannot be used.
#define REAL_ANSWERS_OR_SKIP(var, set)                                                 \
    const RealAnswers var(set);                                                        \
    if (!var.found() && RealAnswersRequired())                                         \
        QFAIL(qPrintable(QStringLiteral("no real answers at ") + var.manifestPath())); \
    if (!var.found())                                                                  \
        QSKIP(qPrintable(QStringLiteral("no real answers at ") + var.manifestPath())); \
    QVERIFY2(var.error().isEmpty(),                                                    \
             qPrintable(var.manifestPath() + QStringLiteral(": ") + var.error()))
