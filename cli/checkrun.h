#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "check/checkresult.h"
#include "check/namecheckjob.h"
#include "check/serverlanes.h"
#include "cli/clioptions.h"
#include "cli/progressline.h"
#include "dns/zonefile.h"

class BootstrapUpkeep;
class DelegationLane;
class NameCheckJob;
class QNetworkAccessManager;
class StandardOutput;
class StdinReader;

// The network manager a run's look-ups share, so that they share its connections: made with
// the first plan that may ask RDAP (a run that never does needs no TLS) and handed to the
// bootstrap's upkeep, which is also told of the plan. Null while no plan has asked RDAP.
QNetworkAccessManager *RunNetworkFor(const CheckPlan &plan, QNetworkAccessManager *&network,
                                     BootstrapUpkeep *upkeep, QObject *parent);

// One run of the companion: takes the names from the arguments and standard input as they
// come, checks them side by side within each server's limits, and writes the rows in the
// order of the names, each as soon as it and every row before it are done. Only a bounded
// number of rows, and of bytes of row text, is held at a time, those the output has yet to
// write among them, so memory stays flat for any number of names, however large the answers
// and however slowly the output is read.
// A name is first looked for as a delegation in the zone files of its TLD (--zone), then in its
// TLD's servers (--dns), and asked of its registry unless one was found. With zone files every
// name is read first, as each file is read once against the set of them; memory then follows
// the number of names.
class CheckRun : public QObject {
    Q_OBJECT
public:
    // Rows held at most: those being checked, those done but waiting for an earlier one, and
    // those handed to the output but not yet written.
    static constexpr std::size_t kMaxHeldRows = 1024;
    // Bytes of row text that may wait, in done rows waiting for an earlier one and in rows
    // handed to the output. Past it no more names are taken, and no check starts but those of
    // the rows the others wait for.
    static constexpr std::size_t kMaxWaitingBytes = 32 * 1024 * 1024;

    CheckRun(const CliOptions &options, StandardOutput &output, QObject *parent = nullptr);
    ~CheckRun() override;

    // Begins; finished() follows from the event loop, never from inside this call.
    void start();
    // Ends at once: running attempts are aborted, their connections closed, nothing more is
    // started or written, and finished() never comes.
    void stop();

    // How long a refresh of IANA's bootstrap that the run started may go on after the last
    // row; then it is abandoned and the cached copy stays as it was.
    static constexpr int kRefreshGraceMs = 5000;

    // Bytes of row text waiting now, as kMaxWaitingBytes counts them.
    std::size_t waitingBytes() const;

    // What keeps IANA's bootstrap fresh (where it fetches from, whom it trusts); null under
    // --plan, --bootstrap and --no-refresh, which fetch nothing.
    BootstrapUpkeep *bootstrapUpkeep() const { return m_upkeep; }

signals:
    // Every row has been written out, or the output failed. The exit status of the run.
    void finished(int exitStatus);

private:
    struct Row {
        int number = 0;
        QString name;  // for the progress line
        bool done = false;
        QByteArray text;      // the row as written, once done
        QByteArray planText;  // --plan: the row written for the name
        NameCheckJob *check = nullptr;
        quint64 lookTicket = 0;  // the delegation lane's look-up under way, 0 when none
    };
    // One name's line of input.
    struct Input {
        bool tooLong = false;
        QString name;      // the name typed
        QByteArray bytes;  // tooLong: the line's first bytes
    };
    enum class Take { Got, Wait, End };
    // A zone file as the run holds it: the delegations of the run's names only.
    struct LoadedZone {
        QString file;
        ZoneFileFacts facts;
        QHash<QByteArray, QList<QByteArray>> delegations;  // sent name, lower case: its servers
    };
    // The reading of the zone files, in a thread of its own so that a signal still stops the
    // run at once: the names it looks for, and what it found or why it refused a file.
    struct ZoneLoad {
        QSet<QByteArray> wanted;  // the names sent, lower case
        QStringList files;
        qint64 maxAgeSeconds = 0;
        std::vector<LoadedZone> zones;
        QString refusal;  // a file refused, and why; empty when every file was read
    };
    static void LoadZoneFiles(ZoneLoad &load);

    void Fill();
    void OnLinesReady();
    Take TakeInput(Input &input);
    void AddInput(const Input &input);
    void ReadAllNames();
    void ZonesLoaded();
    std::optional<CheckResult> ZoneRowFor(const CheckPlan &plan) const;
    void LookUpDelegation(Row &row, CheckPlan plan);
    void StartCheck(Row &row, CheckPlan plan);
    void WriteNotice(const QString &message);
    void AddTypedName(const QString &typed);
    void AddLongLine(const QByteArray &firstBytes);
    Row &NewRow(const QString &name);
    void Settle(Row &row, CheckResult result);
    void WriteDoneRows();
    void ShowProgress();
    void LimitStarts();
    void End(int exitStatus);
    void EndAfterRefresh(int exitStatus);

    const CliOptions m_options;
    StandardOutput &m_output;
    ServerLanes m_scheduler;
    NameCheckSettings m_settings;                // the limits of every check
    QNetworkAccessManager *m_network = nullptr;  // the look-ups', once any may send
    BootstrapUpkeep *m_upkeep = nullptr;
    const QStringList m_suffixes;  // what bare names take, in order
    StdinReader *m_stdin = nullptr;
    std::deque<std::unique_ptr<Row>> m_rows;  // not yet written, in order
    std::size_t m_doneBytes = 0;              // text of the done rows among them
    int m_nextNumber = 1;
    qsizetype m_nextArgument = 0;
    bool m_readingStdin = false;
    bool m_inputDone = false;
    bool m_filling = false;
    bool m_writing = false;
    bool m_allSettled = true;
    bool m_ended = false;
    int m_progressShown = 0;  // number of the row the progress line shows
    QString m_inputError;

    // Delegations: zone files and the DNS lane; neither is asked when the rows' columns need
    // the registry's record.
    bool m_useDelegations = false;
    DelegationLane *m_lane = nullptr;        // --dns
    QSet<QString> m_laneOff;                 // suffixes the lane is off for, told once
    std::vector<LoadedZone> m_zones;         // --zone
    bool m_readingAll = false;               // reading every name before the zone files
    std::deque<Input> m_allNames;            // read before the zone files, checked in order after
    bool m_replaying = false;                // the names come from m_allNames
    std::shared_ptr<ZoneLoad> m_wantedLoad;  // while every name is read
    std::shared_ptr<ZoneLoad> m_zoneLoad;    // while the zone files are read
};
