/*
 * Decides what follows the first step of a plan and words the reasons when two protocols were
 * involved. MoveAfterStep looks only at its arguments and keeps no state; the text functions build
 * on one another, so that the same wording appears wherever an unconfirmed 404 is explained.
 */
#include "check/rdapfallback.h"

#include "check/checkrules.h"

QString BothProtocolsReason(const QString &whoisReason, const QString &rdapReason) {
    return QStringLiteral("WHOIS: %1; RDAP: %2").arg(whoisReason, rdapReason);
}

PlanMove MoveAfterStep(const CheckPlan &plan, int stepIndex, int nResult, bool anyConnected) {
    // The size test also covers a plan without steps, where index 0 would be out of range for
    // at().
    if (stepIndex != 0 || stepIndex >= plan.steps.size())
        return PlanMove::Finish;  // a second step's answer is final
    const PlanStep &step = plan.steps.at(stepIndex);
    const bool hasNext = stepIndex + 1 < plan.steps.size();
    // Tested before the fallback, since such a 404 came from a server that answered. With WHOIS
    // next it gives Confirm; with no next step, or another RDAP step, Unconfirmed.
    if (step.protocol == PlanProtocol::Rdap && step.notFoundNeedsConfirmation &&
        nResult == RESULT_NO_MATCH) {
        const bool whoisNext =
            hasNext && plan.steps.at(stepIndex + 1).protocol == PlanProtocol::Whois;
        return whoisNext ? PlanMove::Confirm : PlanMove::Unconfirmed;
    }
    if (!anyConnected && hasNext)
        return PlanMove::Fallback;
    return PlanMove::Finish;
}

QString StepsReason(PlanProtocol first, const QString &firstReason, const QString &secondReason) {
    if (first == PlanProtocol::Whois)
        return BothProtocolsReason(firstReason, secondReason);
    return QStringLiteral("RDAP: %1; WHOIS: %2").arg(firstReason, secondReason);
}

QString UnconfirmedNotFoundText() {
    // Names no protocol itself, because the callers put "RDAP: " in front of it.
    return QStringLiteral(
        "not found, which this registry's RDAP service also says of some "
        "registered names");
}

QString UnconfirmedNotFoundReason() {
    return QStringLiteral("RDAP: %1; no WHOIS server to confirm it").arg(UnconfirmedNotFoundText());
}
