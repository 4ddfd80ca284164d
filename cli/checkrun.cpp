#include "cli/checkrun.h"

#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <limits>

#include "check/checkrules.h"
#include "check/delegationlane.h"
#include "check/delegationresult.h"
#include "check/domainname.h"
#include "check/linesplitter.h"
#include "check/namecheckjob.h"
#include "check/rowformat.h"
#include "cli/planrow.h"
#include "cli/standardoutput.h"
#include "cli/stdinreader.h"
#include "cli/stopsignals.h"
#include "registry/bootstrapupkeep.h"
#include "registry/checkplan.h"
#include "text/codepage.h"
#include "whois/whoisserver.h"

namespace {

// The time the output has, at the end, to write what it holds and clear the progress line.
constexpr std::chrono::milliseconds kEndLimit(500);

constexpr std::size_t kMaxRowsPerName = std::size(kSuffixes);

// The record of a name cut short, which never leaves the program.
CheckResult Rejected(const QByteArray &domain, const QString &shownName, ErrorReason reason) {
    CheckResult result = RejectedCheckResult(domain, std::move(reason));
    result.strTypedDomain = shownName;
    return result;
}

void WriteError(const QString &message) {
    const QByteArray line = "feldarin-cli: " + message.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}

}  // namespace

QNetworkAccessManager *RunNetworkFor(const CheckPlan &plan, QNetworkAccessManager *&network,
                                     BootstrapUpkeep *upkeep, QObject *parent) {
    const bool asksRdap =
        std::any_of(plan.steps.cbegin(), plan.steps.cend(),
                    [](const PlanStep &step) { return step.protocol == PlanProtocol::Rdap; });
    if (asksRdap && !network) {
        network = new QNetworkAccessManager(parent);
        if (upkeep)
            upkeep->setNetwork(network);
    }
    // The check goes on with the data it was planned with, whatever the refresh brings.
    if (upkeep)
        upkeep->noteCheck(plan);
    return network;
}

CheckRun::CheckRun(const CliOptions &options, StandardOutput &output, QObject *parent)
    : QObject(parent),
      m_options(options),
      m_output(output),
      m_scheduler(options.jobs, options.intervalMs),
      m_suffixes(SuffixesToTry(options.suffixes, options.tlds)) {
    m_settings.maxAttempts = options.attempts;
    // Someone waits for a batch: one name is not held for many minutes by a server's pauses.
    m_scheduler.setMaxNamePauseMs(
        qint64(options.maxPauseSeconds < 0 ? kDefaultMaxPauseSeconds : options.maxPauseSeconds) *
        1000);
    m_settings.whois = options.config;
    m_settings.rdap = options.rdap;
    // A given bootstrap file, or a run that only plans, never fetches one.
    if (options.refresh && !options.planOnly && options.bootstrapFile.isEmpty()) {
        m_upkeep = new BootstrapUpkeep(this);
        // A copy refused is told of once, by the run that fetched it.
        connect(m_upkeep, &BootstrapUpkeep::finished, this,
                [](BootstrapRefresh::Outcome outcome, const QString &reason) {
                    if (outcome == BootstrapRefresh::Outcome::Refused)
                        WriteError(reason);
                });
    }
    // A delegation gives the name servers and nothing else of a record: columns of other
    // fields are the registry's to fill, so every name is asked of it.
    m_useDelegations = !options.planOnly && !ColumnsNeedRegistryRecord(options.fields);
    if (m_useDelegations && options.dns) {
        DelegationLaneSettings lane;
        lane.ratePerSecond = options.dnsRate;
        lane.servers = options.dnsServers;
        m_lane = new DelegationLane(std::move(lane), this);
        connect(
            m_lane, &DelegationLane::suffixOff, this,
            [this](const QString &suffix, const QString &why) {
                if (m_ended || m_laneOff.contains(suffix))
                    return;
                m_laneOff.insert(suffix);
                WriteNotice(
                    QStringLiteral("--dns: %1; its names are asked of their registry").arg(why));
            });
    }
    // A signal may come between two events, before the loop has heard of it.
    m_scheduler.setStartAllowed([] { return StopSignals::received() == 0; });
    // Written rows make room for more names, and the last one ends the run.
    connect(&m_output, &StandardOutput::rowsWritten, this, [this] {
        LimitStarts();
        Fill();
    });
    connect(&m_output, &StandardOutput::failed, this, [this] {
        if (m_ended)
            return;
        stop();
        WriteError(QStringLiteral("cannot write the output"));
        emit finished(1);
    });
}

CheckRun::~CheckRun() {
    m_scheduler.stop();
    // No look-up calls back into rows that are going.
    if (m_lane)
        m_lane->stop();
    for (const std::unique_ptr<Row> &row : m_rows)
        delete row->check;
}

void CheckRun::start() {
    if (m_useDelegations && !m_options.zones.isEmpty()) {
        // Every name first, then each zone file once against them; no row before that.
        m_readingAll = true;
        QMetaObject::invokeMethod(this, &CheckRun::ReadAllNames, Qt::QueuedConnection);
        return;
    }
    if (m_options.header)
        m_output.write(FormatHeaderRow(m_options.format, m_options.fields));
    QMetaObject::invokeMethod(this, &CheckRun::Fill, Qt::QueuedConnection);
}

void CheckRun::stop() {
    if (m_ended)
        return;
    m_ended = true;
    m_scheduler.stop();
    if (m_lane)
        m_lane->stop();
    for (const std::unique_ptr<Row> &row : m_rows) {
        if (row->check)
            row->check->abort();
    }
    if (m_upkeep)
        m_upkeep->abort();
    m_output.showProgress(QByteArray());
}

std::size_t CheckRun::waitingBytes() const {
    return m_doneBytes + m_output.pendingBytes();
}

void CheckRun::Fill() {
    if (m_filling || m_ended || m_readingAll)
        return;
    m_filling = true;
    while (!m_inputDone &&
           m_rows.size() + m_output.pendingRows() + kMaxRowsPerName <= kMaxHeldRows &&
           waitingBytes() <= kMaxWaitingBytes) {
        Input input;
        const Take took = TakeInput(input);
        if (took == Take::Wait)
            break;  // linesReady() calls again
        if (took == Take::End) {
            m_inputDone = true;
            break;
        }
        AddInput(input);
    }
    m_filling = false;
    WriteDoneRows();
}

void CheckRun::OnLinesReady() {
    if (m_readingAll)
        ReadAllNames();
    else
        Fill();
}

CheckRun::Take CheckRun::TakeInput(Input &input) {
    if (m_replaying) {
        if (m_allNames.empty())
            return Take::End;
        input = std::move(m_allNames.front());
        m_allNames.pop_front();
        return Take::Got;
    }
    const QStringList arguments =
        m_options.names.isEmpty() ? QStringList{QStringLiteral("-")} : m_options.names;
    for (;;) {
        if (m_readingStdin) {
            LineSplitter::Line line;
            if (m_stdin->take(line)) {
                if (line.tooLong) {
                    input.tooLong = true;
                    input.bytes = line.bytes;
                    return Take::Got;
                }
                input.name = NameFromLine(line.bytes);
                if (IsBlankLine(input.name))
                    continue;
                return Take::Got;
            }
            if (!m_stdin->atEnd())
                return Take::Wait;
            m_inputError = m_stdin->error();
            m_readingStdin = false;
            continue;
        }
        if (m_nextArgument >= arguments.size())
            return Take::End;
        const QString &argument = arguments.at(m_nextArgument++);
        if (argument == QLatin1String("-")) {
            m_stdin = new StdinReader(this);
            connect(m_stdin, &StdinReader::linesReady, this, &CheckRun::OnLinesReady);
            m_stdin->start();
            m_readingStdin = true;
            continue;
        }
        input.name = argument;
        return Take::Got;
    }
}

void CheckRun::AddInput(const Input &input) {
    if (input.tooLong)
        AddLongLine(input.bytes);
    else
        AddTypedName(input.name);
}

void CheckRun::ReadAllNames() {
    if (m_ended || !m_readingAll || m_zoneLoad)
        return;
    if (!m_wantedLoad)
        m_wantedLoad = std::make_shared<ZoneLoad>();
    for (;;) {
        Input input;
        const Take took = TakeInput(input);
        if (took == Take::Wait)
            return;  // linesReady() calls again
        if (took == Take::End)
            break;
        if (!input.tooLong) {
            for (const QString &fullName : NamesToCheck(input.name, m_suffixes)) {
                const CheckPlan plan = PlanCheck(fullName, m_options.registries,
                                                 m_options.overrides, m_options.protocol);
                if (!plan.isRejected())
                    m_wantedLoad->wanted.insert(plan.sent.toLower());
            }
        }
        m_allNames.push_back(std::move(input));
    }
    m_zoneLoad = std::move(m_wantedLoad);
    m_zoneLoad->files = m_options.zones;
    m_zoneLoad->maxAgeSeconds = m_options.zoneMaxAgeSeconds;
    // The thread has no parent: a run stopped meanwhile leaves it to finish on its own, and it
    // deletes itself when it does.
    QThread *const thread = QThread::create([load = m_zoneLoad] { LoadZoneFiles(*load); });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(thread, &QThread::finished, this, &CheckRun::ZonesLoaded);
    thread->start();
}

void CheckRun::LoadZoneFiles(ZoneLoad &load) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QString &file : load.files) {
        LoadedZone zone;
        zone.file = file;
        const ZoneScanResult scan = ScanZoneFile(
            file, [&load](const QByteArray &owner) { return load.wanted.contains(owner); },
            [&zone](const QByteArray &owner, const QByteArray &nameserver) {
                zone.delegations[owner].append(nameserver);
            });
        const std::optional<QString> refusal =
            scan.ok ? ZoneAgeRefusal(scan.facts, load.maxAgeSeconds, now)
                    : std::optional<QString>(scan.error);
        if (refusal) {
            load.refusal = QStringLiteral("--zone %1: %2").arg(file, *refusal);
            load.zones.clear();
            return;
        }
        zone.facts = scan.facts;
        load.zones.push_back(std::move(zone));
    }
}

void CheckRun::ZonesLoaded() {
    const std::shared_ptr<ZoneLoad> load = std::move(m_zoneLoad);
    if (m_ended)
        return;
    m_readingAll = false;
    if (!load->refusal.isEmpty()) {
        // Before any row: a zone that cannot be trusted would call names taken wrongly.
        WriteError(load->refusal);
        End(2);
        return;
    }
    m_zones = std::move(load->zones);
    m_replaying = true;
    if (m_options.header)
        m_output.write(FormatHeaderRow(m_options.format, m_options.fields));
    Fill();
}

std::optional<CheckResult> CheckRun::ZoneRowFor(const CheckPlan &plan) const {
    const QByteArray name = plan.sent.toLower();
    for (const LoadedZone &zone : m_zones) {
        const auto found = zone.delegations.constFind(name);
        if (found == zone.delegations.cend())
            continue;
        std::optional<CheckResult> row =
            ZoneCheckResult(plan, ZoneDelegation{zone.file, zone.facts, found.value()});
        if (row)
            return row;
    }
    return std::nullopt;
}

void CheckRun::AddTypedName(const QString &typed) {
    for (const QString &fullName : NamesToCheck(typed, m_suffixes)) {
        CheckPlan plan =
            PlanCheck(fullName, m_options.registries, m_options.overrides, m_options.protocol);
        Row &row = NewRow(plan.shown);
        if (m_options.planOnly) {
            PlanLead lead;
            lead.dns = m_options.dns;
            if (lead.dns)
                lead.dnsServers = DnsServersFor(plan.sent, m_options.dnsServers);
            row.planText = FormatPlanRow(m_options.format, plan, lead);
            CheckResult planned;
            planned.nResult = plan.isRejected() ? RESULT_ERROR : RESULT_MATCH;
            Settle(row, std::move(planned));
            continue;
        }
        if (plan.isRejected()) {
            CheckResult rejected = RejectedCheckResult(plan);
            // Under --protocol rdap a name that could go out but has no service: RDAP said no.
            if (m_options.protocol == CheckProtocol::Rdap && !plan.sent.isEmpty())
                rejected.source = AnswerSource::Rdap;
            Settle(row, std::move(rejected));
            continue;
        }
        if (std::optional<CheckResult> zoneRow = ZoneRowFor(plan)) {
            Settle(row, std::move(*zoneRow));
            continue;
        }
        if (m_lane) {
            LookUpDelegation(row, std::move(plan));
            continue;
        }
        StartCheck(row, std::move(plan));
    }
}

void CheckRun::LookUpDelegation(Row &row, CheckPlan plan) {
    Row *const target = &row;
    const QByteArray name = plan.sent.toLower();
    const QByteArray suffix = plan.publicSuffix.toLatin1();
    row.lookTicket = m_lane->look(
        name, suffix, quint64(row.number),
        [this, target, plan = std::move(plan)](const DelegationLookup &found) mutable {
            target->lookTicket = 0;
            if (std::optional<CheckResult> delegated = DelegatedCheckResult(plan, found)) {
                Settle(*target, std::move(*delegated));
                return;
            }
            // No evidence either way: the registry decides, as without --dns.
            StartCheck(*target, std::move(plan));
        });
}

void CheckRun::StartCheck(Row &row, CheckPlan plan) {
    RunNetworkFor(plan, m_network, m_upkeep, this);
    auto *const check = new NameCheckJob(std::move(plan), m_settings, m_scheduler,
                                         quint64(row.number), m_network, this);
    row.check = check;
    Row *const target = &row;
    connect(check, &NameCheckJob::finished, this,
            [this, target](const CheckResult &result) { Settle(*target, result); });
    check->start();
}

void CheckRun::WriteNotice(const QString &message) {
    // The progress line is drawn again with the next row.
    m_output.showProgress(QByteArray());
    m_progressShown = 0;
    WriteError(message);
}

void CheckRun::AddLongLine(const QByteArray &firstBytes) {
    const QString name = LongLineName(firstBytes);
    Row &row = NewRow(name);
    Settle(row, Rejected(Cp932FromUnicode(name), name, ErrorReason(ReasonCode::InputLineTooLong)));
}

CheckRun::Row &CheckRun::NewRow(const QString &name) {
    auto row = std::make_unique<Row>();
    row->number = m_nextNumber++;
    row->name = name;
    m_rows.push_back(std::move(row));
    return *m_rows.back();
}

void CheckRun::Settle(Row &row, CheckResult result) {
    if (row.check) {
        row.check->deleteLater();
        row.check = nullptr;
    }
    if (result.nResult != RESULT_MATCH && result.nResult != RESULT_NO_MATCH)
        m_allSettled = false;
    // Only the row's text is kept: the answer it holds is not kept twice while it waits.
    row.text = m_options.planOnly
                   ? std::move(row.planText)
                   : FormatOutputRow(m_options.format,
                                     MakeOutputRow(row.number, result, m_options.response),
                                     m_options.fields);
    row.done = true;
    m_doneBytes += static_cast<std::size_t>(row.text.size());
    if (m_filling)
        return;  // Fill writes when it is done adding
    WriteDoneRows();
    Fill();
}

void CheckRun::WriteDoneRows() {
    if (m_writing || m_ended)
        return;
    m_writing = true;
    while (!m_rows.empty() && m_rows.front()->done) {
        // The line names the row at the front of the output, also the rows that were done
        // before they got there.
        ShowProgress();
        const std::unique_ptr<Row> row = std::move(m_rows.front());
        m_rows.pop_front();
        m_doneBytes -= static_cast<std::size_t>(row->text.size());
        m_output.write(std::move(row->text));
    }
    m_writing = false;
    LimitStarts();
    // The run ends once the last row is out; rowsWritten() comes back here until then.
    if (m_inputDone && m_rows.empty() && m_output.pendingRows() == 0) {
        End(m_allSettled && m_inputError.isEmpty() ? 0 : 1);
        return;
    }
    ShowProgress();
}

void CheckRun::ShowProgress() {
    if (!m_output.progressEnabled() || m_rows.empty() || m_rows.front()->number == m_progressShown)
        return;
    const Row &head = *m_rows.front();
    m_output.showProgress(
        ProgressLine::text(head.name, head.number, m_nextNumber - 1, !m_inputDone));
    m_progressShown = head.number;
}

void CheckRun::LimitStarts() {
    if (m_ended)
        return;
    // Over the bound nothing starts, as the reader drains what the output holds; but done rows
    // that wait for the first row not done would never leave without it, so its checks may.
    quint64 limit = std::numeric_limits<quint64>::max();
    if (waitingBytes() > kMaxWaitingBytes)
        limit = m_doneBytes > 0 && !m_rows.empty() ? quint64(m_rows.front()->number) : 0;
    m_scheduler.setStartLimit(limit);
}

void CheckRun::End(int exitStatus) {
    m_ended = true;
    // The line is gone before any message below.
    m_output.finish(kEndLimit);
    if (!m_inputError.isEmpty())
        WriteError(QStringLiteral("cannot read standard input: %1").arg(m_inputError));
    if (!m_upkeep || !m_upkeep->isRunning()) {
        emit finished(exitStatus);
        return;
    }
    EndAfterRefresh(exitStatus);
}

void CheckRun::EndAfterRefresh(int exitStatus) {
    // Every row is out: the refresh may finish, within its grace, for the next run's sake.
    // Its outcome never changes the exit status.
    auto *const grace = new QTimer(this);
    grace->setSingleShot(true);
    const auto done = [this, grace, exitStatus] {
        grace->stop();
        disconnect(m_upkeep, nullptr, this, nullptr);
        m_upkeep->abort();
        emit finished(exitStatus);
    };
    connect(grace, &QTimer::timeout, this, done);
    connect(m_upkeep, &BootstrapUpkeep::finished, this, done);
    grace->start(kRefreshGraceMs);
}
