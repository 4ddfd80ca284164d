/*
 * Turns a check plan into text: one step for people, or a whole row in TSV, CSV or JSON.
 * DnsServersFor picks the DNS servers configured for a name's longest matching suffix, a list of
 * the kind a PlanLead carries. FormatPlanRow puts the DNS lane, if any, before the plan's own
 * steps and builds both a joined route text and, for JSON, a list of step objects. Nothing here
 * keeps state, so the calls can come in any order.
 */
#include "cli/planrow.h"

#include <QStringList>

namespace {

QString HostPortText(const QString &host, quint16 port) {
    // A colon in the host means an IPv6 literal; without brackets its last group would run into
    // the port. Host ::1 with port 53 gives [::1]:53.
    const QString shown =
        host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return shown + QLatin1Char(':') + QString::number(port);
}

QString ServerText(const PlanStep &step) {
    return HostPortText(QString::fromLatin1(step.host), step.port);
}

QStringList DnsServerTexts(const QList<DnsServerAddress> &servers) {
    QStringList texts;
    for (const DnsServerAddress &server : servers)
        texts.append(HostPortText(server.address.toString(), server.port));
    return texts;
}

}  // namespace

QList<DnsServerAddress> DnsServersFor(const QByteArray &nameAce,
                                      const QHash<QString, QList<DnsServerAddress>> &servers) {
    // The hash lookup is exact, so only lowercase keys can match.
    const QString name = QString::fromLatin1(nameAce).toLower();
    // From the whole name down to its last label: the first suffix found is the longest.
    for (qsizetype from = 0; from >= 0 && from < name.size();) {
        const auto found = servers.constFind(name.mid(from));
        if (found != servers.cend())
            return found.value();
        // Dropping one label at a time, a.example.org is tried whole, then as example.org, then
        // org. After a trailing dot, from equals the size and the loop ends, so an empty suffix is
        // never looked up.
        const qsizetype dot = name.indexOf(QLatin1Char('.'), from);
        from = dot < 0 ? -1 : dot + 1;
    }
    return {};
}

QString PlanStepText(const PlanStep &step) {
    if (step.protocol == PlanProtocol::Whois)
        return QStringLiteral("whois ") + ServerText(step);
    // toEncoded yields percent-encoded ASCII, so reading it as Latin-1 loses nothing.
    QString text = QStringLiteral("rdap ") + QString::fromLatin1(step.rdapBase.toEncoded());
    if (step.notFoundNeedsConfirmation)
        text += QStringLiteral(" (404 confirmed by WHOIS)");
    return text;
}

QByteArray FormatPlanRow(OutputFormat format, const CheckPlan &plan, const PlanLead &lead) {
    const QList<QByteArray> fields{plan.shown.toUtf8(), plan.sent, plan.publicSuffix.toUtf8(),
                                   plan.registry.toUtf8()};
    // A plan without steps asks nothing, so the lane is left out too, even when lead.dns is set.
    const bool dns = lead.dns && !plan.steps.isEmpty();
    const QStringList dnsServers = DnsServerTexts(lead.dnsServers);
    QStringList steps;
    if (dns)
        steps.append(dnsServers.isEmpty() ? QStringLiteral("dns (the suffix's servers)")
                                          : QStringLiteral("dns ") + dnsServers.join(u','));
    for (const PlanStep &step : plan.steps)
        steps.append(PlanStepText(step));
    const QByteArray route = steps.join(QLatin1String(" then ")).toUtf8();
    const QByteArray reason = plan.reason.text().toUtf8();

    QByteArray line;
    switch (format) {
        case OutputFormat::Tsv:
            // Each of the four fields brings its own separator, so route and reason keep their
            // columns when they are empty.
            for (const QByteArray &field : fields)
                line += TsvField(field) + '\t';
            line += TsvField(route) + '\t' + TsvField(reason) + '\n';
            break;
        case OutputFormat::Csv:
            for (const QByteArray &field : fields)
                line += CsvField(field) + ',';
            line += CsvField(route) + ',' + CsvField(reason) + "\r\n";
            break;
        case OutputFormat::Json: {
            QByteArray list;
            if (dns) {
                QByteArray servers;
                for (const QString &server : dnsServers)
                    servers += (servers.isEmpty() ? "" : ",") + JsonString(server.toUtf8());
                list = "{\"protocol\":\"dns\",\"servers\":[" + servers + "]}";
            }
            for (const PlanStep &step : plan.steps) {
                // The list already holds the lane's object when there is one, so the first plan
                // step may need a comma too.
                if (!list.isEmpty())
                    list += ',';
                if (step.protocol == PlanProtocol::Whois)
                    list += "{\"protocol\":\"whois\",\"server\":" +
                            JsonString(ServerText(step).toUtf8()) + '}';
                else
                    list +=
                        "{\"protocol\":\"rdap\",\"url\":" + JsonString(step.rdapBase.toEncoded()) +
                        ",\"confirm\":" + (step.notFoundNeedsConfirmation ? "true" : "false") + '}';
            }
            line = "{\"domain\":" + JsonString(fields.at(0)) +
                   ",\"sent\":" + JsonString(fields.at(1)) +
                   ",\"suffix\":" + JsonString(fields.at(2)) +
                   ",\"registry\":" + JsonString(fields.at(3)) + ",\"steps\":[" + list +
                   "],\"reason\":" + JsonString(reason);
            // The reason key is in every JSON row, but reasonCode only in a rejected name's.
            if (plan.isRejected())
                line += ",\"reasonCode\":" + JsonString(ReasonCodeName(plan.reason.code).toUtf8());
            line += "}\n";
            break;
        }
    }
    return line;
}
