#pragma once

// The verdict on a name, and how one look-up (WHOIS or RDAP) ended. The values are the
// program's fixed result codes, kept in saved lists and in CheckResult::nResult as plain ints.
enum LookupVerdict : int {
    RESULT_ERROR = 0,
    RESULT_TIMEOUT = 100,
    RESULT_MATCH = 200,     // the server returned a record: the name is taken
    RESULT_NO_MATCH = 300,  // the name is free
};

// The verdict of a stored result code; anything unknown is RESULT_ERROR, never a verdict.
constexpr LookupVerdict LookupVerdictOfResult(int nResult) {
    switch (nResult) {
        case RESULT_TIMEOUT:
        case RESULT_MATCH:
        case RESULT_NO_MATCH:
            return static_cast<LookupVerdict>(nResult);
        default:
            return RESULT_ERROR;
    }
}
