#pragma once
// Thread identities: the kernel thread id (32-bit), and the main thread's identity that
// the start-up step records and the memory manager, the log and the jobs compare against.

#include <cstdint>

uint32_t GetCurrentThreadIdentity();

void SetMainThreadIdentity(uint32_t identity);
uint32_t GetMainThreadIdentity();  // 0 until recorded
bool CurrentThreadIsMainThread();
