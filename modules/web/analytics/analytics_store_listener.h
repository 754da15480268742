#pragma once
// What a store tells its owner (the analytics session) about the files it fetches for it.

#include <cstdint>

#include "core/containers/core_string.h"

class AnalyticsStoreListener {
public:
    virtual ~AnalyticsStoreListener() = default;
    // A download ended (main thread): the entity tag, whether the content changed, the status.
    virtual void OnConfigDownloaded(const CoreString& file, const CoreString& tag, bool changed, int32_t status) = 0;
    // An asynchronous read ended (the store's worker thread).
    virtual void OnConfigText(const CoreString& file, const CoreString& content, bool success) = 0;
};
