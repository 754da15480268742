#pragma once
// AnalyticsBatch: one of the four batch slots of an event queue (or the uploader's own slot
// for batches read back from disk), and the batch's disk form.
//
// A batch lives in a folder of its own under the store's batch folder, named by its id
// (created seconds x 100000 + sequence) in decimal, a separator and a check word of its
// header. The folder holds the events file (one item a line: the text, or for items with
// flags a prefixed line carrying them), the header file, the key file when the key is not
// empty, and the marker file once the batch was delivered but its folder resisted deletion.
//
// Saving and loading succeed only when the events file was written or read whole, so that a
// batch whose events could not be read back is never taken for an empty one and deleted.
//
// Batch files are touched from the store's worker thread only.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/containers/core_string.h"
#include "core/memory/stl_allocator.h"
#include "modules/web/analytics/analytics_memory.h"

class AnalyticsEventQueue;
struct AnalyticsQueueItem;

// What a load found in a stored batch folder.
enum class AnalyticsBatchLoad : int32_t {
    Loaded = 0,      // the events file was read whole (it may have held no complete line)
    Nothing = 1,     // the events file is absent or empty: nothing to send
    Unreadable = 2,  // a file exists but could not be read: keep the folder, try again later
};

// Status bytes of the last failed deletion: the folder's, then each file's and whether it
// is gone.
namespace AnalyticsDeleteStatus {
constexpr int32_t Folder = 0;
constexpr int32_t Events = 1;
constexpr int32_t EventsDeleted = 2;
constexpr int32_t Header = 3;
constexpr int32_t HeaderDeleted = 4;
constexpr int32_t Count = 5;
// Bits of an entry's reported value.
constexpr uint8_t Exists = 1;
constexpr uint8_t IsDirectory = 2;
constexpr uint8_t Writable = 4;
}  // namespace AnalyticsDeleteStatus

struct AnalyticsBatch {
    using Items = std::vector<AnalyticsQueueItem*, StlAllocator<AnalyticsQueueItem*, AnalyticsMemoryLabel>>;

    AnalyticsBatch() = default;
    ~AnalyticsBatch();
    AnalyticsBatch(const AnalyticsBatch&) = delete;
    AnalyticsBatch& operator=(const AnalyticsBatch&) = delete;

    // ---- Items ---------------------------------------------------------------------------
    // Adds a reference and appends; flag bit 0 is counted.
    void AddItem(AnalyticsQueueItem* item);
    // Releases the first count items (all when fewer).
    void RemoveFront(size_t count);
    // Gives the batch its id: created = now (wall clock), the next process-wide sequence.
    void AssignNewId();
    void SetId(uint64_t newId);

    // ---- Disk form -------------------------------------------------------------------------
    // The batch name of an id and header: decimal id, separator, eight hexadecimal digits.
    static CoreString MakeName(uint64_t id, const CoreString& header);
    // The 32-bit check word of a header text.
    static uint32_t CheckWord(const CoreString& header);
    // The id read from the leading decimal digits of a name, saturating at the largest
    // 64-bit value; 0 without digits.
    static uint64_t ParseId(const char* name);
    // The text of an events file for the items (each ended by a line feed).
    static void AppendEventsText(const Items& items, CoreString& out);
    // Splits one events line (without its line feed) into flags and text.
    static void ParseLine(const char* line, size_t length, uint32_t& flags, CoreString& text);

    // Writes the batch into its folder, naming it first. True when the events file was
    // written whole and, when the header changed, the header (and key) too; what was written
    // is marked clean.
    static bool Save(AnalyticsBatch& batch);
    // Fills the slot from the stored folder name, reading the events file in pieces of the
    // buffer's size.
    static AnalyticsBatchLoad Load(AnalyticsBatch& slot, const char* name, char* buffer, size_t bufferSize);
    // When dirty: writes the events file again; clean on success.
    static bool RewriteEvents(AnalyticsBatch& batch);
    // Deletes the stored folder; when it resists, empties its files to one line feed where
    // they cannot be deleted and records the status bytes. True when the folder is gone.
    static bool DeleteFolder(AnalyticsBatch& slot, const char* name);
    static bool HasMarker(const AnalyticsBatch& slot, const char* name);
    static bool WriteMarker(const AnalyticsBatch& slot, const char* name);
    // Clears everything but the folder, the queue and the slot index; items are released.
    static void Reset(AnalyticsBatch& slot);

    CoreString FolderPath(const char* batchName) const;
    CoreString FilePath(const char* batchName, const char* file) const;

    CoreString folder;  // the store's batch folder
    CoreString name;    // empty until first saved
    AnalyticsEventQueue* queue = nullptr;
    CoreString key;
    CoreString header;
    Items items;
    uint32_t flaggedCount = 0;
    bool inUse = false;
    bool dirty = false;
    bool headerDirty = false;
    bool heldByUploader = false;
    bool timerArmed = false;
    std::atomic<bool> scheduled{false};  // set by the main thread's flush timer
    uint64_t id = 0;
    uint16_t slotIndex = 0;
    uint32_t created = 0;
    uint16_t sequence = 0;
    uint8_t status[AnalyticsDeleteStatus::Count] = {};
    // The events file's text while it is written; kept between saves so that its memory is
    // reused.
    CoreString eventsText;
};
