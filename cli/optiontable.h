#pragma once

#include <QString>

#include "check/checkrules.h"
#include "whois/whoistransaction.h"

// Every option of the two programs, once: the companion's parser and --help, both man pages'
// OPTIONS sections, the shell completions and the README's option list are made from this
// table (cli/optiongen.cpp writes the files when the program is built). A new option is one
// entry here; its effect is the parser's (cli/clioptions.cpp).

inline constexpr int kMinTimeoutMs = 1;
inline constexpr int kMaxTimeoutMs = 600000;
inline constexpr int kDefaultJobs = 1;
inline constexpr int kMaxJobs = 16;
inline constexpr int kDefaultIntervalMs = 0;
inline constexpr int kMaxIntervalMs = 600000;
inline constexpr int kDefaultMaxPauseSeconds = 120;
inline constexpr int kMaxMaxPauseSeconds = 86400;
// The delegation lane's pace: authoritative servers commonly limit one client's responses to
// a few dozen a second (response-rate limiting), so 20 a second stays under them.
inline constexpr int kDefaultDnsRate = 20;
inline constexpr int kMaxDnsRate = 100000;
inline constexpr qint64 kDefaultZoneMaxAgeSeconds = 2 * 86400;
inline constexpr qint64 kMaxZoneMaxAgeSeconds = 3650LL * 86400;

enum class OptionGroup {
    Companion,   // feldarin-cli, read by its QCommandLineParser
    Watch,       // feldarin-cli's watch list, taken out first by TakeWatchOptions
    Gen,         // feldarin-cli gen, read by its own parser (cli/gencommand.cpp)
    Zone,        // feldarin-cli zone fetch, read by its own parser (cli/zonefetch.cpp)
    Window,      // feldarin
    QtStandard,  // feldarin: Qt's own options, with one dash
};

// What an option's value is, for the completions.
enum class OptionValue {
    None,       // a switch
    Number,     // a whole number from min to max
    Choice,     // one of choices
    FieldList,  // a comma-separated list of record field names
    File,
    Text,
};

struct OptionSpec {
    OptionGroup group;
    const char *name;      // without its dashes
    const char *argument;  // the value's name ("MS"); nullptr for a switch
    OptionValue value;
    const char *choices;  // Choice: the values, separated by spaces
    int min;              // Number: the range
    int max;
    int defaultNumber;        // Number: the default, or kNoDefault
    const char *defaultText;  // Choice: the default
    // One paragraph for --help and the README, plain text.
    const char *help;
    // The man page's paragraphs, troff, after the line that names the option.
    const char *manual;
    // In both texts {min}, {max} and {default} stand for the bounds and the default,
    // {fields} for the record field names and {version} for the program's version.

    static constexpr int kNoDefault = -2147483647 - 1;
    bool takesValue() const { return argument != nullptr; }
};

constexpr OptionSpec Switch(OptionGroup group, const char *name, const char *help,
                            const char *manual) {
    return {group,   name, nullptr, OptionValue::None, nullptr, 0, 0, OptionSpec::kNoDefault,
            nullptr, help, manual};
}
constexpr OptionSpec Number(OptionGroup group, const char *name, const char *argument, int min,
                            int max, int defaultNumber, const char *help, const char *manual) {
    return {group,   name, argument, OptionValue::Number, nullptr, min, max, defaultNumber,
            nullptr, help, manual};
}
constexpr OptionSpec Choice(OptionGroup group, const char *name, const char *argument,
                            const char *choices, const char *defaultText, const char *help,
                            const char *manual) {
    return {group,       name, argument, OptionValue::Choice, choices, 0, 0, OptionSpec::kNoDefault,
            defaultText, help, manual};
}
constexpr OptionSpec Valued(OptionGroup group, const char *name, const char *argument,
                            OptionValue value, const char *help, const char *manual) {
    return {group,   name, argument, value, nullptr, 0, 0, OptionSpec::kNoDefault,
            nullptr, help, manual};
}

// The table, in the order --help and the man pages list the options.
extern const OptionSpec kOptionTable[];
extern const int kOptionTableSize;

// The entry of a name in a group; nullptr when there is none.
const OptionSpec *FindOption(OptionGroup group, QStringView name);

// Whether the companion's command line takes the argument after "--NAME" as its value.
bool CompanionOptionTakesValue(QStringView dashedName);

// A text of an entry with its {placeholders} filled in.
QString OptionText(const OptionSpec &entry, const char *text);

// The options of a group as --help lists them: two spaces, the name and its <ARGUMENT>, and
// the text beside it, wrapped to 79 columns.
QString OptionHelpLines(OptionGroup group);

// watch's subcommands, in order, each with a few words for the completions.
struct WatchSubcommand {
    const char *name;
    const char *summary;
};
extern const WatchSubcommand kWatchSubcommands[];
extern const int kWatchSubcommandCount;
