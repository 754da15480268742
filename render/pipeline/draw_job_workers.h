#pragma once
// The passes that record their draws in jobs split them over this many workers.

#include <cstdint>

// The job queue's workers (at least one) when the pass records in parallel and a queue exists;
// else 1, and the pass records on its own thread.
uint32_t DrawJobWorkerCount(bool parallel);
