#pragma once
// Sleeping in seconds. Callers that think in milliseconds convert.

// Sleeps for seconds truncated toward zero to whole milliseconds. A span that truncates to
// 0 (and a negative or not-a-number span) only yields the rest of the time slice. A signal
// does not shorten the sleep: the remaining time is slept.
void SleepSeconds(double seconds);
