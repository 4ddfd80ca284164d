/*
 * Fills a Qt Test data table in which each row pairs a sequence of checks on one name with the
 * events they should raise. A step's first argument is its time in days, fractions allowed, while
 * an expected event starts with the index of its step, then gives the kind and the values as
 * before>after. Each check is judged against what the earlier ones left behind, so the order of
 * steps matters. A status or registrar that an answer leaves out keeps its last known value, and a
 * check that changes nothing adds no event.
 */
#include "watchsequences.h"

#include <QTest>

void AddWatchSequenceRows() {
    // Both columns must exist before the first row. Rows stream their values in this order and
    // with exactly these types, which is why even a single expected event is wrapped in a
    // QStringList.
    QTest::addColumn<WatchSteps>("steps");
    QTest::addColumn<QStringList>("events");

    // Far enough that no expiry day is reached: the rows using it end by day 9, with more than 390
    // days left.
    const QString far = ExpiresAfter(400);
    // Status, registrar and id are all set, so repeating this record shows that none of them
    // raises an event while it stays the same.
    const RecordFields plain = Fields(far, {QStringLiteral("clienttransferprohibited")},
                                      QStringLiteral("Registrar A"), QStringLiteral("100"));

    // The first settled check has nothing before it, so the left side of its event is blank.
    QTest::newRow("first taken") << WatchSteps{Taken(0, plain)}
                                 << QStringList{QStringLiteral("0 first >MATCH")};
    QTest::newRow("first free") << WatchSteps{Free(0)}
                                << QStringList{QStringLiteral("0 first >NO MATCH")};
    QTest::newRow("nothing changes")
        << WatchSteps{Taken(0, plain), Taken(1, plain), Taken(2, plain)}
        << QStringList{QStringLiteral("0 first >MATCH")};
    // Only the step where the answer turns is reported; the second free answer at step 3 adds
    // nothing.
    QTest::newRow("freed") << WatchSteps{Taken(0, plain), Taken(1, plain), Free(2), Free(3)}
                           << QStringList{QStringLiteral("0 first >MATCH"),
                                          QStringLiteral("2 freed MATCH>NO MATCH")};
    QTest::newRow("taken by someone") << WatchSteps{Free(0), Free(1), Taken(2, plain)}
                                      << QStringList{QStringLiteral("0 first >NO MATCH"),
                                                     QStringLiteral("2 taken NO MATCH>MATCH")};
    // A new holder's record is a new baseline, not a change of registrar or status.
    QTest::newRow("freed and taken again")
        << WatchSteps{Taken(0, plain), Free(1),
                      Taken(2, Fields(ExpiresAfter(367), {QStringLiteral("ok")},
                                      QStringLiteral("Registrar B"), QStringLiteral("200"))),
                      Taken(3, Fields(ExpiresAfter(367), {QStringLiteral("ok")},
                                      QStringLiteral("Registrar B"), QStringLiteral("200")))}
        << QStringList{QStringLiteral("0 first >MATCH"), QStringLiteral("1 freed MATCH>NO MATCH"),
                       QStringLiteral("2 taken NO MATCH>MATCH")};

    RecordFields dropping =
        Fields(far, {QStringLiteral("pendingdelete"), QStringLiteral("redemptionperiod")});
    // The forecast is set by hand on top of the fields. Its two dates come out in the status event
    // as the range after "drop".
    dropping.drop =
        DropForecast{QDate(2026, 3, 20), QDate(2026, 3, 25), DropForecast::Source::Estimate};
    // The last step repeats the same statuses and forecast, and so must stay silent.
    QTest::newRow("status with forecast")
        << WatchSteps{Taken(0, Fields(far, {QStringLiteral("ok")})), Taken(1, dropping),
                      Taken(2, dropping)}
        << QStringList{QStringLiteral("0 first >MATCH"),
                       QStringLiteral("1 status ok>pendingdelete redemptionperiod drop "
                                      "2026-03-20..2026-03-25")};
    // The same statuses in another order, or an answer without any, change nothing.
    QTest::newRow("status order and absence")
        << WatchSteps{Taken(0, Fields(far, {QStringLiteral("b"), QStringLiteral("a")})),
                      Taken(1, Fields(far, {QStringLiteral("a"), QStringLiteral("b")})),
                      Taken(2, Fields(far)), Taken(3, Fields(far, {QStringLiteral("a")}))}
        << QStringList{QStringLiteral("0 first >MATCH"), QStringLiteral("3 status a b>a")};

    // Days left at each step: 40, 31, 28, 20, 6, 5, half a day, a tenth, and then past the expiry.
    // The marks at 30, 7 and 1 are therefore first reached at steps 2, 4 and 6.
    const QString at40 = ExpiresAfter(40);
    // The numbers in these events are step indexes, not days: step 2 is the check on day 12.
    QTest::newRow("expiry 30, 7 and 1 days away, each once")
        << WatchSteps{Taken(0, Fields(at40)),    Taken(9, Fields(at40)),    Taken(12, Fields(at40)),
                      Taken(20, Fields(at40)),   Taken(34, Fields(at40)),   Taken(35, Fields(at40)),
                      Taken(39.5, Fields(at40)), Taken(39.9, Fields(at40)), Taken(41, Fields(at40))}
        << QStringList{QStringLiteral("0 first >MATCH"), QStringLiteral("2 expiry 30>") + at40,
                       QStringLiteral("4 expiry 7>") + at40, QStringLiteral("6 expiry 1>") + at40};
    // On day 38 two days are left, so the marks at 30 and 7 have both been passed since the last
    // check. Only the 7 is reported, and the 30 does not follow later.
    QTest::newRow("expiry: days skipped give the nearest once")
        << WatchSteps{Taken(0, Fields(at40)), Taken(38, Fields(at40)), Taken(39.5, Fields(at40))}
        << QStringList{QStringLiteral("0 first >MATCH"), QStringLiteral("1 expiry 7>") + at40,
                       QStringLiteral("2 expiry 1>") + at40};
    // A name added near its expiry: the first check gives the nearest of the days already
    // reached, once, and the nearer ones still come.
    const QString at5 = ExpiresAfter(5);
    // Five days left is within 7, so step 0 raises two events, the first answer before the expiry.
    // Half a day is left at step 2, which reaches the last mark.
    QTest::newRow("expiry within reach at the baseline")
        << WatchSteps{Taken(0, Fields(at5)), Taken(1, Fields(at5)), Taken(4.5, Fields(at5))}
        << QStringList{QStringLiteral("0 first >MATCH"), QStringLiteral("0 expiry 7>") + at5,
                       QStringLiteral("2 expiry 1>") + at5};
    // Twenty days left reaches only the mark at 30. At step 1 nineteen are left and nothing new is
    // due; on day 14 six are left, which gives the 7.
    QTest::newRow("expiry 30 days reached at the baseline")
        << WatchSteps{Taken(0, Fields(ExpiresAfter(20))), Taken(1, Fields(ExpiresAfter(20))),
                      Taken(14, Fields(ExpiresAfter(20)))}
        << QStringList{QStringLiteral("0 first >MATCH"),
                       QStringLiteral("0 expiry 30>") + ExpiresAfter(20),
                       QStringLiteral("2 expiry 7>") + ExpiresAfter(20)};
    // Twelve hours left goes straight to the mark at 1, skipping 30 and 7. Six hours left adds
    // nothing, nor does the check made after the expiry has passed.
    QTest::newRow("expiry hours away at the baseline, once")
        << WatchSteps{Taken(0, Fields(ExpiresAfter(0.5))), Taken(0.25, Fields(ExpiresAfter(0.5))),
                      Taken(1, Fields(ExpiresAfter(0.5)))}
        << QStringList{QStringLiteral("0 first >MATCH"),
                       QStringLiteral("0 expiry 1>") + ExpiresAfter(0.5)};
    // A free name has no record to expire; the first check of a far expiry says nothing more.
    QTest::newRow("first free after a record near expiry")
        << WatchSteps{Free(0), Taken(1, Fields(at5))}
        << QStringList{QStringLiteral("0 first >NO MATCH"),
                       QStringLiteral("1 taken NO MATCH>MATCH")};
    // An expiry without a time of day must still be counted down. No mark is reached on day 0, the
    // one at 30 is by day 31, and the event repeats the date as it was given.
    QTest::newRow("expiry given by a date alone")
        << WatchSteps{Taken(0, Fields(QStringLiteral("2026-04-30"))),
                      Taken(31, Fields(QStringLiteral("2026-04-30")))}
        << QStringList{QStringLiteral("0 first >MATCH"), QStringLiteral("1 expiry 30>2026-04-30")};

    const QString at20 = ExpiresAfter(20);
    const QString renewedTo = ExpiresAfter(20 + 365);
    // Reported marks belong to one expiry. The 30 is given for the old date at step 0 and again
    // for the new one at step 4, on day 360, when 25 of the 385 days are left. A move to an
    // earlier date is called renewed as well, as the row that changes everything at once expects.
    QTest::newRow("renewed, and its days counted anew")
        << WatchSteps{Taken(0, Fields(at20)), Taken(14, Fields(at20)), Taken(15, Fields(renewedTo)),
                      Taken(16, Fields(renewedTo)), Taken(20 + 365 - 25, Fields(renewedTo))}
        << QStringList{QStringLiteral("0 first >MATCH"), QStringLiteral("0 expiry 30>") + at20,
                       QStringLiteral("1 expiry 7>") + at20,
                       QStringLiteral("2 renewed %1>%2").arg(at20, renewedTo),
                       QStringLiteral("4 expiry 30>") + renewedTo};
    // Expiries are compared as instants and not as text: 13:00 at +09:00 is 04:00 UTC, and added
    // milliseconds of zero change nothing. The last answer, which gives no expiry, is no change
    // either.
    QTest::newRow("expiry in another spelling of the same instant")
        << WatchSteps{Taken(0, Fields(QStringLiteral("2027-08-13T04:00:00Z"))),
                      Taken(1, Fields(QStringLiteral("2027-08-13T04:00:00.000Z"))),
                      Taken(2, Fields(QStringLiteral("2027-08-13T13:00:00+09:00"))),
                      Taken(3, Fields(QString()))}
        << QStringList{QStringLiteral("0 first >MATCH")};

    // With no id given, the name decides. The change of case at step 1 is silent but still updates
    // the known spelling, so the later event shows REGISTRAR A on its left. Step 2 names no
    // registrar and leaves that value in place.
    QTest::newRow("registrar by name, letter case ignored")
        << WatchSteps{Taken(0, Fields(far, {}, QStringLiteral("Registrar A"))),
                      Taken(1, Fields(far, {}, QStringLiteral("REGISTRAR A"))),
                      Taken(2, Fields(far)),
                      Taken(3, Fields(far, {}, QStringLiteral("Registrar B")))}
        << QStringList{QStringLiteral("0 first >MATCH"),
                       QStringLiteral("3 registrar REGISTRAR A>Registrar B")};
    // Where both answers carry an id, it outweighs the name: a new name under id 100 is silent,
    // while 100 to 292 is a change although the name stays. Events print names, so both sides read
    // the same here.
    QTest::newRow("registrar by IANA id")
        << WatchSteps{Taken(0,
                            Fields(far, {}, QStringLiteral("Registrar A"), QStringLiteral("100"))),
                      Taken(1, Fields(far, {}, QStringLiteral("Registrar A, Inc."),
                                      QStringLiteral("100"))),
                      Taken(2, Fields(far, {}, QStringLiteral("Registrar A, Inc."),
                                      QStringLiteral("292")))}
        << QStringList{QStringLiteral("0 first >MATCH"),
                       QStringLiteral("2 registrar Registrar A, Inc.>Registrar A, Inc.")};

    // Everything at once comes in one order: status, expiry days, renewal, registrar.
    QTest::newRow("all in one check, in order")
        << WatchSteps{Taken(0, plain),
                      Taken(1, Fields(ExpiresAfter(5), {QStringLiteral("serverhold")},
                                      QStringLiteral("Registrar B"), QStringLiteral("200")))}
        << QStringList{QStringLiteral("0 first >MATCH"),
                       QStringLiteral("1 status clienttransferprohibited>serverhold"),
                       QStringLiteral("1 expiry 7>") + ExpiresAfter(5),
                       QStringLiteral("1 renewed %1>%2").arg(far, ExpiresAfter(5)),
                       QStringLiteral("1 registrar Registrar A>Registrar B")};

    // One failure short of the three in a row that make a name unreachable. The good answer after
    // them matches the record from before, so it is silent too.
    QTest::newRow("two failures report nothing")
        << WatchSteps{Taken(0, plain), Failed(1, QStringLiteral("connection refused")),
                      Failed(2, QStringLiteral("timed out"), RESULT_TIMEOUT), Taken(3, plain)}
        << QStringList{QStringLiteral("0 first >MATCH")};
    // Steps 1 to 3 fail, a timeout counting like the others, and the third raises the event with
    // its own error text. Steps 4 and 5 prolong the same run and stay silent. The answer at step 6
    // starts the count anew, so steps 7 to 9 are needed for the second event.
    QTest::newRow("unreachable once after three, again after a settled check")
        << WatchSteps{Taken(0, plain),
                      Failed(1, QStringLiteral("a")),
                      Failed(2, QStringLiteral("b"), RESULT_TIMEOUT),
                      Failed(3, QStringLiteral("connection refused")),
                      Failed(4, QStringLiteral("d")),
                      Failed(5, QStringLiteral("e")),
                      Taken(6, plain),
                      Failed(7, QStringLiteral("f")),
                      Failed(8, QStringLiteral("g")),
                      Failed(9, QStringLiteral("host not found"))}
        << QStringList{QStringLiteral("0 first >MATCH"),
                       QStringLiteral("3 unreachable >connection refused"),
                       QStringLiteral("9 unreachable >host not found")};
    // Failures leave the baseline for the first settled check, and the record's fields alone.
    QTest::newRow("failures before the baseline")
        << WatchSteps{Failed(0, QStringLiteral("a")), Failed(1, QStringLiteral("b")),
                      Failed(2, QStringLiteral("c")), Taken(3, plain),
                      Failed(4, QStringLiteral("d")), Free(5)}
        << QStringList{QStringLiteral("2 unreachable >c"), QStringLiteral("3 first >MATCH"),
                       QStringLiteral("5 freed MATCH>NO MATCH")};
}
