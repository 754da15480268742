#pragma once
// The two allocation hooks of the 2D engine: every heap block the engine takes comes from
// Physics2DAlloc and goes back through Physics2DFree, under LabelPhysics2D with alignment 16.

#include <cstddef>

// Null when the memory manager could not serve the request (or the test gate refused it);
// every caller passes null on and undoes what it took.
void* Physics2DAlloc(size_t size);
// Accepts null.
void Physics2DFree(void* block);

// Test seam: while a gate is installed, Physics2DAlloc asks it first and answers null when it
// says no, standing in for a memory manager that ran out. Null removes the gate.
using Physics2DAllocGate = bool (*)(size_t size);
void SetPhysics2DAllocGate(Physics2DAllocGate gate);
