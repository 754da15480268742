#pragma once
// Fresh memory faults once per 4 KB page when it is first written, and on the virtual machines
// this runs on a fault costs more than writing the page. For a large block that is about to be
// written whole, the 2 MB-aligned part inside it is advised as transparent huge pages, so that
// the kernel backs it with one fault per 2 MB. The advice changes no contents; it is ignored
// where the kernel keeps huge pages off, and a block holding no whole huge page gets none.

#include <cstddef>

inline constexpr size_t HugePageBytes = size_t(2) << 20;

void AdviseHugePages(void* data, size_t bytes);
