/*
 * Takes one batch at a time, from the queue or from disk, and posts its events body by body until
 * none are left, then deletes its folder. Attach must come before Start, which posts the first
 * scan. Poll notices a finished request or an elapsed delay and posts the matching job; the job
 * then builds the next body, waits for a retry or looks for another batch. The batch pointer, the
 * idle flag and sendingReport together keep a second batch from taking the single request.
 */
#include "modules/web/analytics/analytics_uploader.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "files/file_system.h"
#include "modules/web/analytics/analytics_clock.h"
#include "modules/web/analytics/analytics_job_worker.h"
#include "modules/web/analytics/analytics_queue_item.h"
#include "modules/web/analytics/analytics_store_names.h"
#include "modules/web/analytics/analytics_upload_settings.h"

namespace {

CoreString Decimal(uint64_t value)
{
    // The largest 64-bit value has 20 digits, so it fits with its terminator.
    char text[24];
    std::snprintf(text, sizeof(text), "%" PRIu64, value);
    return CoreString(text);
}

void AppendQuoted(CoreString& out, const char* text)
{
    out += '"';
    for (const char* c = text; *c != '\0'; ++c) {
        // Without the unsigned type, bytes from 0x80 up could compare as negative and be escaped
        // as control characters.
        const unsigned char byte = static_cast<unsigned char>(*c);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += *c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", byte);
            out += escaped;
        } else {
            out += *c;
        }
    }
    out += '"';
}

void AppendFileReport(CoreString& out, const char* file, bool deleted, uint8_t reported)
{
    out += "{\"file\":";
    AppendQuoted(out, file);
    out += ",\"deleted\":";
    out += deleted ? "true" : "false";
    out += ",\"status\":";
    out += Decimal(reported);
    out += '}';
}

}  // namespace

// Binds a closed uploader to a batch folder, and refuses in any other state. The buffer and the
// worker are kept as bare pointers, so both must outlive their use here. Nothing is sent until
// Start.
bool AnalyticsUploader::Attach(const CoreString& batchFolder, char* transferBuffer, size_t transferSize,
                               AnalyticsJobWorker* jobWorker)
{
    if (State() != Closed)
        return false;
    folder = batchFolder;
    openBatchName.clear();
    AnalyticsBatch::Reset(loadSlot);
    loadSlot.folder = batchFolder;
    buffer = transferBuffer;
    bufferSize = transferSize;
    worker = jobWorker;
    batch = nullptr;
    sendingReport = false;
    idle.store(true, std::memory_order_release);
    // The state is stored last, with release order, so a thread that reads Attached also sees the
    // fields set above.
    SetState(Attached);
    return true;
}

bool AnalyticsUploader::Start(const AnalyticsUploadSettings* uploadSettings, const WebRequestHeaders& extraHeaders)
{
    const int32_t current = State();
    if (current == Closed)
        return false;
    if (current == Running)
        return true;
    // Only the pointer is kept: the settings must stay valid while jobs, Poll or ResetRetry can
    // read them.
    settings = uploadSettings;
    fixedHeaders.Clear();
    for (const auto& entry : extraHeaders.Entries())
        fixedHeaders.Set(entry.first, entry.second);
    fixedHeaders.Set(CoreString(AnalyticsUploadHeaders::Accept), CoreString(AnalyticsUploadHeaders::AcceptAny));
    fixedHeaders.Set(CoreString(AnalyticsUploadHeaders::ContentType), CoreString(AnalyticsUploadHeaders::Json));
    SetState(Running);
    // The scan itself stops at once when a batch is being sent.
    Post(&ScanTask);
    return true;
}

void AnalyticsUploader::RequestScan()
{
    if (State() != Closed)
        Post(&ScanTask);
}

void AnalyticsUploader::ResetRetry()
{
    retryIndex.store(0, std::memory_order_release);
    // With no delay pending only the index is reset. A burst pause uses the same delay field, so
    // it is restarted with the first retry delay too.
    if (delay.load(std::memory_order_acquire) == 0 || settings == nullptr)
        return;
    const uint32_t first =
        settings->retryDelays.empty() ? AnalyticsUploadSettings::DefaultRetrySeconds : settings->retryDelays[0];
    failedAt.store(AnalyticsClock::RealTimeWholeSeconds(), std::memory_order_release);
    delay.store(first, std::memory_order_release);
}

void AnalyticsUploader::Poll()
{
    if (State() != Running)
        return;
    if (request.TakeFinished())
        Post(&RequestEndTask);
    const uint32_t wait = delay.load(std::memory_order_acquire);
    if (wait == 0)
        return;
    const uint32_t now = AnalyticsClock::RealTimeWholeSeconds();
    // The unsigned difference stays right if the seconds counter wraps. Clearing the delay before
    // posting keeps the next frame from posting a second resend.
    if (now - failedAt.load(std::memory_order_acquire) >= wait) {
        delay.store(0, std::memory_order_release);
        Post(&ResendTask);
    }
}

uint32_t AnalyticsUploader::SkippedCount(const char* name) const
{
    const auto found = skipped.find(CoreString(name));
    return found == skipped.end() ? 0 : found->second;
}

bool AnalyticsUploader::Post(void (*task)(AnalyticsUploader&))
{
    return worker != nullptr && worker->Post(&RunTask, this, reinterpret_cast<void*>(task));
}

// The worker passes two untyped pointers, so Post sends the task function as the second one and
// this casts it back to the same function type before calling it.
void AnalyticsUploader::RunTask(void* uploader, void* task)
{
    reinterpret_cast<void (*)(AnalyticsUploader&)>(task)(*static_cast<AnalyticsUploader*>(uploader));
}

// ---- Sending ------------------------------------------------------------------------------

void AnalyticsUploader::OnBatchReady(AnalyticsBatch& ready)
{
    openBatchName.clear();
    // A busy uploader leaves the batch alone; with openBatchName cleared, a later scan may pick
    // its folder up from disk.
    if (Idle())
        TakeAndSend(ready);
}

void AnalyticsUploader::TakeAndSend(AnalyticsBatch& taken)
{
    if (!IsRunning())
        return;
    idle.store(false, std::memory_order_release);
    taken.inUse = true;
    taken.heldByUploader = true;
    batch = &taken;
    if (BuildAndSend())
        return;
    // No body could be built, so nothing is in flight: the folder goes and the slot is freed at
    // once.
    AnalyticsBatch::DeleteFolder(taken, taken.name.c_str());
    ReleaseBatch();
}

bool AnalyticsUploader::BuildAndSend()
{
    if (!AnalyticsRequestBodies::Build(*batch, *settings, body))
        return false;
    SetContentHeaders();
    SendPaced();
    return true;
}

// Prepares the request for a new body. The attempt count restarts here, so the first send carries
// attempt 1 and resends of the same body count on from there.
void AnalyticsUploader::SetContentHeaders()
{
    attempt = 0;
    request.AddHeaders(fixedHeaders);
    request.SetAddress(body.address);
    request.AddHeader(AnalyticsUploadHeaders::EventCount, Decimal(body.events));
    request.SetBody(body.text.data(), body.text.size());
    request.AddHeader(AnalyticsUploadHeaders::BodyDigest,
                      AnalyticsRequestBodies::DigestText(body.text.data(), body.text.size()));
    request.AddHeader(AnalyticsUploadHeaders::ExpiredCount, Decimal(expiredCount));
    // The count was handed to this request, so batches that expire from now on are reported by the
    // next one.
    expiredCount = 0;
}

// Counts the body against the burst. With a burst size of 3, bodies 1 to 3 go out at once; the
// fourth becomes number 1 of a new burst and waits for the pause, after which Poll posts the
// resend job.
void AnalyticsUploader::SendPaced()
{
    ++sentInBurst;
    if (settings->burstSize != 0 && settings->burstPauseSeconds != 0 && sentInBurst > settings->burstSize) {
        sentInBurst = 1;
        // The start time is written before the delay because Poll reads them in the opposite
        // order; otherwise it could measure a new delay from an old start.
        failedAt.store(AnalyticsClock::RealTimeWholeSeconds(), std::memory_order_release);
        delay.store(settings->burstPauseSeconds, std::memory_order_release);
        return;
    }
    SendNow();
}

// Also serves resends: address, body and digest stay as SetContentHeaders left them. A resend does
// not advance sentInBurst, so retries use up no burst places.
void AnalyticsUploader::SendNow()
{
    ++attempt;
    request.AddHeader(AnalyticsUploadHeaders::Attempt, Decimal(attempt));
    request.AddHeader(AnalyticsUploadHeaders::BurstPosition, Decimal(sentInBurst));
    request.Send();
}

void AnalyticsUploader::ArmRetry()
{
    const size_t count = settings->retryDelays.size();
    uint32_t index = retryIndex.load(std::memory_order_acquire);
    // The index moves before it is used and stops at the last entry: from index 0, delays of 10,
    // 30 and 60 give waits of 30, 60 and 60 seconds. Entry 0 serves ResetRetry, and a single entry
    // is repeated.
    if (index + 1 < count)
        ++index;
    retryIndex.store(index, std::memory_order_release);
    failedAt.store(AnalyticsClock::RealTimeWholeSeconds(), std::memory_order_release);
    delay.store(count == 0 ? AnalyticsUploadSettings::DefaultRetrySeconds
                           : settings->retryDelays[index < count ? index : count - 1],
                std::memory_order_release);
}

void AnalyticsUploader::OnRequestEnd()
{
    request.Finish();
    const int32_t status = request.Status();
    // A 4xx answer counts as delivered, since sending the same body again would be refused again
    // and block the batches behind it.
    const bool delivered = request.GetResult() == AnalyticsRequest::Result::Success || (status >= 400 && status <= 499);
    if (sendingReport) {
        // A report is sent once: its folder stays in the skipped list either way.
        sendingReport = false;
        idle.store(true, std::memory_order_release);
        if (IsRunning())
            Post(&ScanTask);
        return;
    }
    if (!delivered) {
        ArmRetry();
        return;
    }
    delay.store(0, std::memory_order_release);
    retryIndex.store(0, std::memory_order_release);
    // The batch pointer stays set until AfterSend runs, so a scan that comes first returns without
    // touching the request.
    Post(&AfterSendTask);
}

// Drops the events the last body covered and builds the next one. If 250 events go out in bodies
// of 100, three bodies cover 100, 100 and 50, and the fourth build finds nothing, which leads to
// the folder's deletion.
void AnalyticsUploader::AfterSend()
{
    if (batch == nullptr)
        return;
    AnalyticsBatch& sent = *batch;
    const bool changed = body.considered > 0;
    sent.RemoveFront(body.considered);
    body.considered = 0;
    if (changed)
        sent.dirty = true;
    if (!IsRunning()) {
        if (!changed)
            return;
        // The uploader stopped between two bodies: a finished batch loses its folder, while a
        // partly sent one has its events rewritten without the delivered ones, so a later run does
        // not post those again.
        if (sent.items.empty())
            AnalyticsBatch::DeleteFolder(sent, sent.name.c_str());
        else
            AnalyticsBatch::RewriteEvents(sent);
        ReleaseBatch();
        return;
    }
    if (BuildAndSend())
        return;
    if (AnalyticsBatch::DeleteFolder(sent, sent.name.c_str())) {
        ReleaseBatch();
        Post(&ScanTask);
        return;
    }
    ReportUndeletable(sent);
}

void AnalyticsUploader::Resend()
{
    if (batch == nullptr || !IsRunning())
        return;
    const uint64_t now = AnalyticsClock::WallSeconds();
    // Age is checked again before each resend, because a batch can pass the limit while it waits.
    if (IsExpired(batch->created, now)) {
        ++expiredCount;
        if (AnalyticsBatch::DeleteFolder(*batch, batch->name.c_str())) {
            ReleaseBatch();
            Post(&ScanTask);
        } else {
            ReportUndeletable(*batch);
        }
        return;
    }
    SendNow();
}

// With a limit of 3600, a batch created at 1000 expires at 4600, not at 4599. A zero limit or
// creation time means no expiry, and a creation time in the future is ruled out before the
// unsigned subtraction could wrap.
bool AnalyticsUploader::IsExpired(uint32_t created, uint64_t now) const
{
    const uint32_t limit = settings->maxBatchAgeSeconds;
    return limit != 0 && created != 0 && created <= now && now - created >= limit;
}

void AnalyticsUploader::ReleaseBatch()
{
    if (batch != nullptr)
        AnalyticsBatch::Reset(*batch);
    batch = nullptr;
    idle.store(true, std::memory_order_release);
}

void AnalyticsUploader::ReportUndeletable(AnalyticsBatch& undeletable)
{
    using namespace AnalyticsDeleteStatus;
    // The skipped list lives in memory only; the marker on disk tells a later run to delete this
    // folder without loading its events.
    AnalyticsBatch::WriteMarker(undeletable, undeletable.name.c_str());
    ++skipped[undeletable.name];

    CoreString event = "{\"type\":";
    AppendQuoted(event, AnalyticsFailureReport::EventType);
    event += ",\"folder\":";
    AppendQuoted(event, undeletable.FolderPath(undeletable.name.c_str()).c_str());
    event += ",\"batch\":";
    AppendQuoted(event, undeletable.name.c_str());
    event += ",\"folder_status\":";
    event += Decimal(undeletable.status[Folder]);
    event += ",\"files\":[";
    AppendFileReport(event, AnalyticsStoreNames::EventsFile, undeletable.status[EventsDeleted] != 0,
                     undeletable.status[Events]);
    event += ',';
    AppendFileReport(event, AnalyticsStoreNames::HeaderFile, undeletable.status[HeaderDeleted] != 0,
                     undeletable.status[Header]);
    event += "]}";

    CoreString report = "{";
    // The header is inserted as it stands, as a JSON value and not a quoted string; an empty one
    // is left out with its name and comma, which keeps the document well formed.
    if (!undeletable.header.empty()) {
        report += '"';
        report += settings->documentHeaderName;
        report += "\":";
        report += undeletable.header;
        report += ',';
    }
    report += '"';
    report += settings->documentEventsName;
    report += "\":[";
    report += event;
    report += "]}";

    // The release resets the batch, so every text taken from it is built before this point. It
    // also makes the uploader idle, which is undone at once so that OnBatchReady takes no batch
    // while the report holds the request.
    ReleaseBatch();
    idle.store(false, std::memory_order_release);
    sendingReport = true;
    body.text = report;
    body.address = settings->documentAddress;
    body.events = 1;
    body.flagged = body.invalid = body.considered = 0;
    SetContentHeaders();
    SendPaced();
}

// ---- Disk scan ------------------------------------------------------------------------------

void AnalyticsUploader::Scan()
{
    // A batch that yields no body is deleted and released inside TakeAndSend, so the loop goes on
    // to the next; once one is taken, the batch test ends the scan.
    while (IsRunning()) {
        if (batch != nullptr || sendingReport)
            return;
        AnalyticsBatch* stored = FindNextStored();
        if (stored == nullptr)
            break;
        TakeAndSend(*stored);
    }
    if (batch == nullptr && !sendingReport) {
        idle.store(true, std::memory_order_release);
        // Nothing is left to send, so the burst is over and the next batch starts a new one.
        sentInBurst = 0;
    }
}

AnalyticsBatch* AnalyticsUploader::FindNextStored()
{
    if (!FileSystem::IsCreated())
        return nullptr;
    const uint64_t now = AnalyticsClock::WallSeconds();
    DynamicArray<EnumeratedEntry> entries(Label68);
    FileSystem::Get().Enumerate(PathToAbsolute(folder.c_str()).c_str(), entries, false, 0);
    // Oldest first: names start with the id, and equal-length ids sort like numbers.
    std::vector<CoreString> names;
    names.reserve(entries.Size());
    for (uint32_t index = 0; index < entries.Size(); ++index) {
        const char* path = entries[index].path;
        const char* slash = std::strrchr(path, '/');
        names.emplace_back(slash != nullptr ? slash + 1 : path);
    }
    std::sort(names.begin(), names.end(), [](const CoreString& a, const CoreString& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });

    for (const CoreString& name : names) {
        // The scan ends at the batch still being filled, so neither its folder nor those sorted
        // after it are loaded or deleted.
        if (!openBatchName.empty() && name == openBatchName)
            return nullptr;
        const auto skippedEntry = skipped.find(name);
        if (skippedEntry == skipped.end()) {
            // The id holds the creation second times 100000 plus a remainder: 170000000012345
            // gives 1700000000. Larger values are capped, not wrapped into a false early date.
            const uint64_t seconds = AnalyticsBatch::ParseId(name.c_str()) / 100000;
            const uint32_t created = seconds > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(seconds);
            if (IsExpired(created, now)) {
                // Counted once even if deletion fails, because the name then enters the skipped
                // list and later scans bypass this check.
                ++expiredCount;
            } else if (!AnalyticsBatch::HasMarker(loadSlot, name.c_str())) {
                const AnalyticsBatchLoad loaded = AnalyticsBatch::Load(loadSlot, name.c_str(), buffer, bufferSize);
                if (loaded == AnalyticsBatchLoad::Loaded)
                    return &loadSlot;
                if (loaded == AnalyticsBatchLoad::Unreadable) {
                    // Kept for the next scan: its events may still be read.
                    AnalyticsBatch::Reset(loadSlot);
                    continue;
                }
            }
        }
        // Reached for folders that are skipped, expired, marked or loaded with neither of the two
        // results above. A failed deletion is counted and tried again on the next scan; a success
        // takes the name off the skipped list.
        const bool deleted = AnalyticsBatch::DeleteFolder(loadSlot, name.c_str());
        AnalyticsBatch::Reset(loadSlot);
        if (!deleted)
            ++skipped[name];
        else if (skippedEntry != skipped.end())
            skipped.erase(skippedEntry);
    }
    return nullptr;
}
