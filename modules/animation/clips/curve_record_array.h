#pragma once
// CurveRecordArray: the contiguous array of one curve-record family that a clip keeps: a
// standard vector over MemAlloc under Label25, 16-byte aligned, records kept in order. The
// field lists carry it as a Sequence (u32 count, then the records); a stream read resizes it
// to the stored count once that count is known to fit. Growth follows the standard library
// (doubling); an allocation failure is fatal (the memory manager's report).

#include "core/memory/memory_label.h"
#include "core/memory/stl_allocator.h"

#include <vector>

template <class R>
using CurveRecordArray = std::vector<R, StlAllocator<R, Label25>>;
