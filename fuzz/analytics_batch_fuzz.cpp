// Fuzz target of the stored analytics batches, which earlier runs (or anything else that
// writes the persistent data folder) leave on disk. Input: byte 0 is the folder name's
// length, then the name; a byte with the header's length, then the header; a byte with the
// key's length, then the key; the rest is the events file. The files are written into the
// memory file system, loaded, saved again under a new name and reloaded, then built into
// request bodies of every form until the batch is used up.
// Checked: the item count survives the round trip, flagged items keep flags and text, and
// every body covers at least one item and accounts for each item it covers.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/text/path_utilities.h"
#include "files/file_system.h"
#include "fuzz/fuzz_input_reader.h"
#include "fuzz/fuzz_log_capture.h"
#include "modules/web/analytics/analytics_batch.h"
#include "modules/web/analytics/analytics_queue_item.h"
#include "modules/web/analytics/analytics_request_body.h"
#include "modules/web/analytics/analytics_store_names.h"
#include "modules/web/analytics/analytics_upload_settings.h"

namespace {

constexpr const char* Folder = "memory:/batches";

void Start()
{
    static const bool started = [] {
        FuzzLog::Capture();
        FileSystem::Create();
        if (FileSystem::Get().AcquireMemoryFileSystem() == nullptr)
            std::abort();
        return true;
    }();
    (void)started;
}

void Write(const CoreString& path, std::string_view bytes)
{
    if (!bytes.empty())
        FileSystem::WriteAllBytes(bytes.data(), bytes.size(), path.c_str());
}

bool PlainName(std::string_view name)
{
    return PathHasOnlyPlainSegments(name) && name.find('\\') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

void BuildAllBodies(AnalyticsBatch& batch, int32_t form, uint32_t limit)
{
    AnalyticsUploadSettings settings;
    settings.bodyForm = form;
    settings.maxEventsPerRequest = limit;
    settings.documentAddress = "http://127.0.0.1/document";
    settings.linesAddress = "http://127.0.0.1/lines";
    AnalyticsRequestBody body;
    while (AnalyticsRequestBodies::Build(batch, settings, body)) {
        if (body.considered == 0 || body.considered > batch.items.size() ||
            (body.considered != body.events + body.invalid && body.considered != 1))
            std::abort();
        if (AnalyticsRequestBodies::DigestText(body.text.data(), body.text.size()).size() != 32)
            std::abort();
        batch.RemoveFront(body.considered);
    }
    if (!batch.items.empty())
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Start();
    FuzzInputReader input{data, size};
    uint8_t length = 0;
    std::string_view name, header, key;
    if (!input.Byte(length) || !input.Text(length, name) || !input.Byte(length) || !input.Text(length, header) ||
        !input.Byte(length) || !input.Text(length, key))
        return 0;
    const std::string_view events(reinterpret_cast<const char*>(data + input.at), input.Remaining());
    const CoreString folderName = PlainName(name) ? CoreString(name.data(), name.size()) : CoreString("0");

    FileSystem::DeleteRecursive(Folder);
    FileSystem::CreateDirectoryRecursive(Folder);
    AnalyticsBatch slot;
    slot.folder = Folder;
    if (!FileSystem::CreateDirectory(slot.FolderPath(folderName.c_str()).c_str()))
        return 0;
    Write(slot.FilePath(folderName.c_str(), AnalyticsStoreNames::EventsFile), events);
    Write(slot.FilePath(folderName.c_str(), AnalyticsStoreNames::HeaderFile), header);
    Write(slot.FilePath(folderName.c_str(), AnalyticsStoreNames::KeyFile), key);

    char buffer[64];
    const size_t chunk = 1 + (events.size() % sizeof(buffer));
    if (AnalyticsBatch::Load(slot, folderName.c_str(), buffer, chunk) != AnalyticsBatchLoad::Loaded)
        return 0;

    AnalyticsBatch copy;
    copy.folder = Folder;
    copy.header = slot.header;
    copy.key = slot.key;
    copy.headerDirty = true;
    copy.SetId(slot.id == UINT64_MAX ? 1 : slot.id + 1);
    for (AnalyticsQueueItem* item : slot.items)
        copy.AddItem(item);
    if (AnalyticsBatch::Save(copy)) {
        AnalyticsBatch reloaded;
        reloaded.folder = Folder;
        if (AnalyticsBatch::Load(reloaded, copy.name.c_str(), buffer, sizeof(buffer)) == AnalyticsBatchLoad::Loaded ||
            !slot.items.empty()) {
            if (reloaded.items.size() != slot.items.size() || reloaded.header != slot.header ||
                reloaded.key != slot.key)
                std::abort();
            for (size_t index = 0; index < slot.items.size(); ++index) {
                const AnalyticsQueueItem& before = *slot.items[index];
                const AnalyticsQueueItem& after = *reloaded.items[index];
                if (before.flags != 0 && (after.flags != before.flags || after.text != before.text))
                    std::abort();
            }
        }
        AnalyticsBatch::DeleteFolder(copy, copy.name.c_str());
    }

    BuildAllBodies(copy, 1, static_cast<uint32_t>(events.size() % 4));
    BuildAllBodies(slot, 2, 0);
    return 0;
}
