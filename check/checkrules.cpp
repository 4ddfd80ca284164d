#include "check/checkrules.h"

#include <algorithm>

#include "check/domainname.h"
#include "record/dropforecast.h"
#include "record/rdapfields.h"
#include "record/whoisfields.h"
#include "text/answertext.h"
#include "text/codepage.h"
#include "text/jisconvert.h"

bool IsSettled(int nResult) {
    return nResult == RESULT_MATCH || nResult == RESULT_NO_MATCH;
}

// With a maximum of 6, an unsettled attempt 5 is followed by another and attempt 6 is not.
bool WantsAnotherAttempt(int nResult, int nAttempts, int maxAttempts) {
    return !IsSettled(nResult) && nAttempts < maxAttempts;
}

bool WantsAnotherStepAttempt(PlanProtocol protocol, const LookupOutcome &outcome, int nAttempts,
                             int maxAttempts, bool retryRateLimited) {
    if (outcome.bRateLimited)
        return retryRateLimited && !IsSettled(outcome.nResult) && nAttempts < maxAttempts;
    return protocol == PlanProtocol::Whois &&
           WantsAnotherAttempt(outcome.nResult, nAttempts, maxAttempts);
}

CheckResult FinishCheckResult(const QByteArray &domain, const LookupOutcome &last, int nAttempts) {
    CheckResult result;
    result.nResult = last.nResult;
    result.strDomain = domain;
    result.nAttempts = nAttempts;
    result.setReason(last.reason);
    result.strReceived = last.received;
    if (IsSettled(last.nResult)) {
        result.strResponse = RecodeUtf8Response(last.received, Cp932ToUnicode(domain));
        if (last.nResult == RESULT_MATCH && IsJpFamily(domain))
            ConvertJisResponse(result.strResponse);
    }
    // After the last attempt and the conversion: the time the check ended.
    result.stTime = QDateTime::currentDateTime();
    return result;
}

CheckResult RejectedCheckResult(const QByteArray &domain, ErrorReason reason) {
    LookupOutcome rejected;
    rejected.reason = std::move(reason);
    return FinishCheckResult(domain, rejected, 0);
}

RecordFields ReadRecordFields(const LookupOutcome &last, AnswerSource source, const QString &tld,
                              bool gtld, QDate today) {
    // An RDAP record's fields come from its JSON; its WHOIS-style text is for the eye only.
    RecordFields fields = source == AnswerSource::Rdap
                              ? ExtractRdapFields(last.rdapJson)
                              : ExtractWhoisFields(DecodeAnswer(last.received, tld), tld);
    fields.drop = ForecastDrop(fields, gtld, today);
    return fields;
}

CheckResult FinishCheckResult(const CheckPlan &plan, const LookupOutcome &last, int nAttempts,
                              AnswerSource source) {
    // Most names are ASCII, which code page 932 holds as it is: no converter is opened then.
    const bool ascii = std::all_of(plan.shown.cbegin(), plan.shown.cend(),
                                   [](QChar c) { return c.unicode() < 0x80; });
    bool lossless = ascii;
    const QByteArray domain =
        ascii ? plan.shown.toLatin1() : Cp932FromUnicode(plan.shown, &lossless);
    CheckResult result;
    result.nResult = last.nResult;
    result.strDomain = domain;
    if (!lossless)
        result.strTypedDomain = plan.shown;
    result.strSent = plan.sent;
    result.strWarning = plan.warning;
    result.nAttempts = nAttempts;
    result.setReason(last.reason);
    result.strReceived = last.received;
    result.source = source;
    if (IsSettled(last.nResult)) {
        result.strResponse = RecodeUtf8Response(last.received, plan.tld);
        if (last.nResult == RESULT_MATCH && source == AnswerSource::Whois &&
            plan.tld == QLatin1String("jp"))
            ConvertJisResponse(result.strResponse);
    }
    result.stTime = QDateTime::currentDateTime();
    // Once, here: neither the list nor the answer view reads the answer again for its fields.
    if (last.nResult == RESULT_MATCH)
        result.record = ReadRecordFields(last, source, plan.tld, plan.gtld, result.stTime.date());
    return result;
}

CheckResult RejectedCheckResult(const CheckPlan &plan) {
    LookupOutcome rejected;
    rejected.reason = plan.reason;
    CheckResult result = FinishCheckResult(plan, rejected, 0, AnswerSource::Whois);
    // The row of a name that never left shows it as typed, whatever the code page holds.
    result.strTypedDomain = plan.shown;
    result.strSent.clear();
    return result;
}
