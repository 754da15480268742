#pragma once
// The fixed names of the analytics store on disk.

#include <cstdint>

namespace AnalyticsStoreNames {

// The store kind names, by kind. Entry 3 is also the name of every batch's events file.
constexpr int32_t KindCount = 4;
constexpr const char* KindNames[KindCount] = {"default", "analytics", "config", "events"};
constexpr const char* EventsFile = KindNames[3];

// Under the persistent data folder: RootFolder / identity / kind name.
constexpr const char* RootFolder = "analytics";
// Under a store's root folder: one folder per batch.
constexpr const char* BatchFolder = "batches";
constexpr const char* HeaderFile = "header";
constexpr const char* KeyFile = "key";
// Present in a batch folder whose events were delivered but that could not be deleted.
constexpr const char* MarkerFile = "delivered";

// Batch names: the id in decimal, this separator, the header's check word in hexadecimal.
constexpr char NameSeparator = '_';
constexpr uint64_t CheckWordSeed = 0x12345678;
// A flagged events line: this prefix, the flags in decimal, the separator, the text.
constexpr char FlaggedLinePrefix = '#';
constexpr char FlaggedLineSeparator = ' ';

}  // namespace AnalyticsStoreNames
