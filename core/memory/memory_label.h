#pragma once
// Memory labels: the category every allocation names and the matching free repeats.
// Labels 0 to 128 route through a fixed table, 129 to 640 through run-time slots.

#include <cstdint>

using MemoryLabel = int32_t;

constexpr MemoryLabel LabelCount = 129;             // fixed table entries, labels 0..128
constexpr MemoryLabel RuntimeLabelFirst = 129;
constexpr MemoryLabel RuntimeLabelLast = 640;
constexpr int32_t RuntimeLabelSlotCount = 512;

// Labels with a fixed role in the core.
constexpr MemoryLabel LabelDefault = 0;
constexpr MemoryLabel LabelTempThread = 1;          // per-thread stack-like temporaries
constexpr MemoryLabel LabelTempShared = 2;          // cross-thread temporaries, freed within four frames
constexpr MemoryLabel LabelTempFallback = 3;        // temporaries that fit nowhere else
constexpr MemoryLabel LabelCoreRecords = 5;
constexpr MemoryLabel LabelMessages = 6;
constexpr MemoryLabel LabelLog = 7;
constexpr MemoryLabel LabelNewDelete = 8;
constexpr MemoryLabel LabelJobs = 10;
constexpr MemoryLabel LabelMemoryManager = 12;
constexpr MemoryLabel LabelBackgroundWorker = 42;
constexpr MemoryLabel LabelObjectDeletion = 44;
constexpr MemoryLabel LabelTypeRecords = 50;
constexpr MemoryLabel LabelFileEntries = 51;
constexpr MemoryLabel LabelStackTrace = 58;
constexpr MemoryLabel LabelHashMap = 65;
constexpr MemoryLabel LabelString = 66;
constexpr MemoryLabel LabelTempArray = 68;
constexpr MemoryLabel LabelReportOnce = 70;
constexpr MemoryLabel LabelBlockPool = 72;
constexpr MemoryLabel LabelRetainedObjects = 128;

// Options of MemAlloc / MemRealloc.
constexpr uint32_t AllocOptionAllowFailure = 1u;    // answer null quietly instead of a fatal report

// Display name of a label for reports: the role of a label with one, a shared text for
// every run-time label (129 to 640) and for labels outside the range.
const char* MemoryLabelName(MemoryLabel label);
