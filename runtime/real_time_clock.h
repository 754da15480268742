#pragma once
// The engine's real-time clock: seconds of the monotonic clock, from any thread.

double RealTimeSeconds();
