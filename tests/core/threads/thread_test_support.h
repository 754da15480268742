#pragma once
// Sequencing aids for thread tests: wait for conditions, never for durations.

#include <sched.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

// True while the kernel has the thread asleep in a blocking call (state 'S').
inline bool ThreadIsAsleep(uint32_t threadId)
{
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/self/task/%u/stat", threadId);
    FILE* file = std::fopen(path, "r");
    if (file == nullptr)
        return false;
    char text[512] = {};
    const size_t length = std::fread(text, 1, sizeof(text) - 1, file);
    std::fclose(file);
    text[length] = '\0';
    // The state follows the parenthesised name, which may itself hold spaces or ')'.
    const char* nameEnd = std::strrchr(text, ')');
    return nameEnd != nullptr && nameEnd[1] == ' ' && nameEnd[2] == 'S';
}

// Yields until the thread sleeps in a blocking call.
inline void WaitUntilAsleep(uint32_t threadId)
{
    while (!ThreadIsAsleep(threadId))
        sched_yield();
}

// Yields until predicate() holds.
template <class Predicate>
void WaitUntil(Predicate predicate)
{
    while (!predicate())
        sched_yield();
}
