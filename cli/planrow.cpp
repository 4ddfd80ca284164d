#include "cli/planrow.h"

#include <QStringList>

namespace {

QString ServerText(const PlanStep &step) {
    const QString host = QString::fromLatin1(step.host);
    const QString shown =
        host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return shown + QLatin1Char(':') + QString::number(step.port);
}

}  // namespace

QString PlanStepText(const PlanStep &step) {
    if (step.protocol == PlanProtocol::Whois)
        return QStringLiteral("whois ") + ServerText(step);
    QString text = QStringLiteral("rdap ") + QString::fromLatin1(step.rdapBase.toEncoded());
    if (step.notFoundNeedsConfirmation)
        text += QStringLiteral(" (404 confirmed by WHOIS)");
    return text;
}

QByteArray FormatPlanRow(OutputFormat format, const CheckPlan &plan) {
    const QList<QByteArray> fields{plan.shown.toUtf8(), plan.sent, plan.publicSuffix.toUtf8(),
                                   plan.registry.toUtf8()};
    QStringList steps;
    for (const PlanStep &step : plan.steps)
        steps.append(PlanStepText(step));
    const QByteArray route = steps.join(QLatin1String(" then ")).toUtf8();
    const QByteArray reason = plan.reason.text().toUtf8();

    QByteArray line;
    switch (format) {
        case OutputFormat::Tsv:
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
            for (const PlanStep &step : plan.steps) {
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
            if (plan.isRejected())
                line += ",\"reasonCode\":" + JsonString(ReasonCodeName(plan.reason.code).toUtf8());
            line += "}\n";
            break;
        }
    }
    return line;
}
