#pragma once
// Internals of the object system, for its own sources and tests; promise nothing.

#include <cstdint>

class BlockPool;

// The run-time instance-id counter: the last id handed out (the start value before the
// first). NextRuntimeInstanceId lowers it by 2.
constexpr int32_t RuntimeInstanceIdCounterStart = -2;
int32_t GetRuntimeInstanceIdCounter();
void SetRuntimeInstanceIdCounter(int32_t value);

// The listener pool, null until the first listener is added.
BlockPool* GetEventListenerPool();
