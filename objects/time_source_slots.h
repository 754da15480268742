#pragma once
// The time manager's clocks as the object model reads them (the delayed-call scheduler).
// The application runtime fills the record at start-up from its time manager (global
// manager slot 7); tests fill it with a fake. With a slot empty its value reads 0.

#include <cstdint>

struct TimeSourceSlots {
    double (*FixedStepTime)() = nullptr;  // seconds
    double (*FrameTime)() = nullptr;      // seconds
    // The fixed-step time while a fixed step runs, the frame time otherwise (seconds).
    double (*ActiveTime)() = nullptr;
    int32_t (*FrameCount)() = nullptr;
};

TimeSourceSlots& GetTimeSourceSlots();

double ReadFixedStepTime();
double ReadFrameTime();
double ReadActiveTime();
int32_t ReadFrameCount();
