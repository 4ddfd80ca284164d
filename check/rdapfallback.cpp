/*
 * Decides whether a plan's second protocol is asked after the first, and words the reasons for
 * names where that mattered. NameCheckJob calls MoveAfterStep() when the first step ends, and
 * StepsReason() when the second settles nothing.
 */
#include "check/rdapfallback.h"

#include "check/checkrules.h"

ErrorReason BothProtocolsReason(ErrorReason whoisReason, ErrorReason rdapReason) {
    return ErrorReason::twoSteps(ReasonCode::WhoisThenRdap, std::move(whoisReason),
                                 std::move(rdapReason));
}

PlanMove MoveAfterStep(const CheckPlan &plan, int stepIndex, int nResult, bool anyConnected) {
    if (stepIndex != 0 || stepIndex >= plan.steps.size())
        return PlanMove::Finish;  // a second step's answer is final
    const PlanStep &step = plan.steps.at(stepIndex);
    const bool hasNext = stepIndex + 1 < plan.steps.size();
    // Tested before the fallback, so such a NO MATCH never ends in Fallback. RDAP then WHOIS gives
    // Confirm; RDAP alone gives Unconfirmed.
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

ErrorReason StepsReason(PlanProtocol first, ErrorReason firstReason, ErrorReason secondReason) {
    // The code, not just the order of the reasons, depends on which protocol came first.
    if (first == PlanProtocol::Whois)
        return BothProtocolsReason(std::move(firstReason), std::move(secondReason));
    return ErrorReason::twoSteps(ReasonCode::RdapThenWhois, std::move(firstReason),
                                 std::move(secondReason));
}

ErrorReason UnconfirmedNotFoundPart() {
    return ErrorReason(ReasonCode::RdapNotFoundToConfirm);
}

QString UnconfirmedNotFoundText() {
    return UnconfirmedNotFoundPart().text();
}

ErrorReason UnconfirmedNotFoundReason() {
    return ErrorReason(ReasonCode::UnconfirmedNotFound);
}
