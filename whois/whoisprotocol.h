#pragma once

// Longest name, in bytes, that a request may carry.
inline constexpr int kMaxWhoisNameBytes = 1022;
