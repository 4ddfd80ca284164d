#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

// When a taken name may come free: a range of dates, either the registry's own date or an
// estimate from the record's statuses and dates. Never a verdict.
struct DropForecast {
    enum class Source { Registry, Estimate };
    QDate from;
    QDate to;
    Source source = Source::Estimate;
};

// No registry sends more than a few dozen name servers or statuses, nor a registrar's name
// or status of more than a line: longer lists and values in an answer are cut to these, so
// that a hostile answer cannot make a record large.
inline constexpr qsizetype kMaxRecordListItems = 40;
inline constexpr qsizetype kMaxRecordValueChars = 255;

// What a record says, each field taken from the answer's own text and absent when the answer
// does not give it. Dates are ISO 8601 as the registry gave them: with its offset when it gave
// one, without when it gave none, a date alone when it gave only a date.
struct RecordFields {
    QString created;
    QString expires;
    QString updated;
    QString registrar;
    QString registrarIanaId;  // digits
    QStringList status;       // EPP codes where one exists, else the registry's word, lower case
    QStringList nameservers;  // lower case
    std::optional<bool> dnssec;
    std::optional<DropForecast> drop;

    bool isEmpty() const {
        return created.isEmpty() && expires.isEmpty() && updated.isEmpty() && registrar.isEmpty() &&
               registrarIanaId.isEmpty() && status.isEmpty() && nameservers.isEmpty() && !dnssec &&
               !drop;
    }
};
