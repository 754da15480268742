#pragma once
// The engine's real-time clock: seconds of the monotonic clock (CLOCK_MONOTONIC), counted
// from process start, from any thread. Counting from process start keeps readings small, so
// that single-precision comparisons of two readings (the frame-rate pacing) stay meaningful.

double RealTimeSeconds();
