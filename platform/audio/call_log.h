#pragma once
// The layer's call log, for tests of the code above the layer: while a log is installed, the
// sound and channel calls append their names to it in call order, a call may be given a
// forced answer (the next call of that name answers the code and does nothing else), and
// non-blocking opens can be held as still loading. Process-wide, like the output script; the
// test installs it on the main thread and removes it before it goes.

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace AudioEngine {

struct CallLog {
    std::vector<std::string> calls;
    // (call name, answer), each used once, the earliest first.
    std::vector<std::pair<std::string, int32_t>> answers;
    // While set, non-blocking opens stay loading.
    std::atomic<bool> holdOpens{false};

    void Clear() { calls.clear(); }
    // How many times name was called.
    int32_t Count(const char* name) const;
};

void SetCallLog(CallLog* log);
CallLog* GetCallLog();
// Records name when a log is installed; true with *answer set when a forced answer is due.
bool LogCall(const char* name, int32_t* answer);
// Whether non-blocking opens are held.
bool OpensHeld();

}  // namespace AudioEngine
