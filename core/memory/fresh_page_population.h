#pragma once
// Fresh memory faults once per 4 KB page when it is first written, and on the virtual machines
// this runs on that fault costs several times the write itself. For a large block that is about
// to be written whole, the pages wholly inside it are populated writable in one request to the
// kernel instead: the same zeroed pages, without a fault each. The request changes no contents.
// A block whose first whole page is already resident is taken to be in use and left alone
// (populating resident pages walks them for nothing), as is a block below
// FreshPagePopulationMinimum; a kernel without the request faults as before.

#include <cstddef>

inline constexpr size_t FreshPagePopulationMinimum = size_t(64) << 10;

// True when the pages inside the block were populated by this call.
bool PopulateFreshPages(void* data, size_t bytes);
