/*
 * Keeps one shared record of clock functions and reads each clock through it, with zero for an
 * empty slot.
 */
#include "objects/time_source_slots.h"

TimeSourceSlots& GetTimeSourceSlots()
{
    // Built on first use, so it can be filled even during static initialisation.
    static TimeSourceSlots slots;
    return slots;
}

double ReadFixedStepTime() { return GetTimeSourceSlots().FixedStepTime != nullptr ? GetTimeSourceSlots().FixedStepTime() : 0.0; }
double ReadFrameTime() { return GetTimeSourceSlots().FrameTime != nullptr ? GetTimeSourceSlots().FrameTime() : 0.0; }
double ReadActiveTime() { return GetTimeSourceSlots().ActiveTime != nullptr ? GetTimeSourceSlots().ActiveTime() : 0.0; }
int32_t ReadFrameCount() { return GetTimeSourceSlots().FrameCount != nullptr ? GetTimeSourceSlots().FrameCount() : 0; }
