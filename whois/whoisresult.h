#pragma once

// Outcome of one WHOIS transaction, and the verdict of a domain check. The transport owns
// these codes; the checks above it only read them.
enum : int {
    RESULT_ERROR = 0,
    RESULT_TIMEOUT = 100,
    RESULT_MATCH = 200,     // the server returned a record: the name is taken
    RESULT_NO_MATCH = 300,  // the name is free
};
