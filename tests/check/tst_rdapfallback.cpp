/*
 * Checks which move follows a finished step of a lookup plan of one or two steps, and how the
 * failure reasons of two steps are joined into one. Each table row gives the kinds of step, the
 * step that ended, its result and whether a connection was made; moveAfterStep builds the plan
 * from them and compares the answer of MoveAfterStep. The test of the reasons uses no table and no
 * plan.
 */
#include <QTest>

#include "check/rdapfallback.h"

namespace {

// None is no step: it tells moveAfterStep to leave the second one out. Make must not get it, as it
// would return an RDAP step.
enum Step { None, Whois, Listed, Supplemental };

// Listed and Supplemental are both RDAP and differ in the confirmation flag alone, which decides
// whether a 404 ends the plan.
PlanStep Make(Step step) {
    PlanStep made;
    made.protocol = step == Whois ? PlanProtocol::Whois : PlanProtocol::Rdap;
    made.notFoundNeedsConfirmation = step == Supplemental;
    return made;
}

}  // namespace

Q_DECLARE_METATYPE(PlanMove)

class TestRdapFallback : public QObject {
    Q_OBJECT
private slots:
    void moveAfterStep_data();
    void moveAfterStep();
    void reasons();
};

void TestRdapFallback::moveAfterStep_data() {
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<int>("stepIndex");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("anyConnected");
    QTest::addColumn<PlanMove>("move");

    const int error = RESULT_ERROR;
    const int free = RESULT_NO_MATCH;
    const int taken = RESULT_MATCH;
    QTest::newRow("WHOIS never reached, RDAP next: fallback")
        << int(Whois) << int(Listed) << 0 << error << false << PlanMove::Fallback;
    // Only anyConnected differs from the row before, and it alone turns Fallback into Finish.
    QTest::newRow("WHOIS reached but failed: its verdict stands")
        << int(Whois) << int(Listed) << 0 << error << true << PlanMove::Finish;
    QTest::newRow("WHOIS timed out after connecting: its verdict stands")
        << int(Whois) << int(Listed) << 0 << int(RESULT_TIMEOUT) << true << PlanMove::Finish;
    QTest::newRow("WHOIS never reached, nothing next")
        << int(Whois) << int(None) << 0 << error << false << PlanMove::Finish;
    QTest::newRow("WHOIS settled")
        << int(Whois) << int(Listed) << 0 << free << true << PlanMove::Finish;
    QTest::newRow("RDAP never answered, WHOIS next: fallback")
        << int(Listed) << int(Whois) << 0 << error << false << PlanMove::Fallback;
    QTest::newRow("a listed service's 404 is final")
        << int(Listed) << int(Whois) << 0 << free << true << PlanMove::Finish;
    QTest::newRow("a listed service's error after an answer is final")
        << int(Listed) << int(Whois) << 0 << error << true << PlanMove::Finish;
    // The listed service's 404 above has the same second step, result and connection; the flag set
    // by Make is what asks for WHOIS.
    QTest::newRow("a supplemental 404 with WHOIS next: confirm")
        << int(Supplemental) << int(Whois) << 0 << free << true << PlanMove::Confirm;
    QTest::newRow("a supplemental 404 alone: unconfirmed")
        << int(Supplemental) << int(None) << 0 << free << true << PlanMove::Unconfirmed;
    QTest::newRow("a supplemental record needs no confirmation")
        << int(Supplemental) << int(Whois) << 0 << taken << true << PlanMove::Finish;
    QTest::newRow("a supplemental service never reached: fallback")
        << int(Supplemental) << int(Whois) << 0 << error << false << PlanMove::Fallback;
    // At index 0 the same error without a connection means Fallback; index 1 is the last step, so
    // nothing is left to try.
    QTest::newRow("the second step's answer is final")
        << int(Supplemental) << int(Whois) << 1 << error << false << PlanMove::Finish;
}

void TestRdapFallback::moveAfterStep() {
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(int, stepIndex);
    QFETCH(int, result);
    QFETCH(bool, anyConnected);
    QFETCH(PlanMove, move);

    CheckPlan plan;
    plan.steps.append(Make(Step(first)));
    if (second != None)
        plan.steps.append(Make(Step(second)));
    QCOMPARE(MoveAfterStep(plan, stepIndex, result, anyConnected), move);
}

void TestRdapFallback::reasons() {
    const ErrorReason refused(ReasonCode::ConnectionRefused);
    const ErrorReason status(ReasonCode::HttpStatus, {QStringLiteral("500")});
    QCOMPARE(BothProtocolsReason(refused, status).text(),
             QStringLiteral("WHOIS: connection refused; RDAP: HTTP 500"));
    QCOMPARE(StepsReason(PlanProtocol::Whois, refused, status).text(),
             QStringLiteral("WHOIS: connection refused; RDAP: HTTP 500"));
    // The reasons are passed in the order of the steps, so with RDAP first the TLS failure is
    // labelled RDAP.
    const ErrorReason rdapFirst = StepsReason(
        PlanProtocol::Rdap, ErrorReason(ReasonCode::TlsFailure, {QStringLiteral("x")}), refused);
    QCOMPARE(rdapFirst.text(), QStringLiteral("RDAP: TLS failure: x; WHOIS: connection refused"));
    QCOMPARE(rdapFirst.code, ReasonCode::RdapThenWhois);
    QCOMPARE(rdapFirst.parts.value(1).code, ReasonCode::ConnectionRefused);
    QVERIFY(UnconfirmedNotFoundReason().text().contains(UnconfirmedNotFoundText()));
}

QTEST_GUILESS_MAIN(TestRdapFallback)
#include "tst_rdapfallback.moc"
