/*
 * Lets a report through only when its key is new. The ReportOnce constructor finds the registry
 * through a lazily created global, inserts the key under the registry's mutex, and calls Report
 * after that. An entry in the priority initialisation table creates and destroys the registry, and
 * a null holder object means there is nothing to check against.
 */
#include "core/log/report_once.h"

#include <set>

#include "core/base/mutex.h"
#include "core/containers/core_string.h"
#include "core/log/report.h"
#include "core/startup/priority_init_table.h"

namespace {

struct ReportOnceKey {
    // Keys are compared by text and not by address, so equal messages from different call sites
    // share one key.
    CoreString message;
    uint32_t mode;
    int32_t contextInstanceId;
};

// Context instance id first, then mode, then the message bytes (shorter first on a
// common prefix).
struct ReportOnceKeyLess {
    bool operator()(const ReportOnceKey& a, const ReportOnceKey& b) const
    {
        // The integers decide first, so message bytes are compared only when both match: id 3 with
        // mode 0x200 sorts before id 4 with mode 0x1.
        if (a.contextInstanceId != b.contextInstanceId)
            return a.contextInstanceId < b.contextInstanceId;
        if (a.mode != b.mode)
            return a.mode < b.mode;
        return a.message < b.message;
    }
};

// Runs early so the registry exists before anything that may report once.
constexpr int32_t RegistryInitOrder = -1000;

}  // namespace

class ReportOnceRegistry {
public:
    // Answers true when the key was not there yet (and is now).
    bool Insert(const char* message, uint32_t mode, int32_t contextInstanceId)
    {
        MutexLock lock(mutex);
        // The set refuses an equal key, so lookup and insertion are one step under the lock: of
        // two threads bringing the same key, one gets true.
        return keys.insert(ReportOnceKey{CoreString(message), mode, contextInstanceId}).second;
    }

    void Clear()
    {
        MutexLock lock(mutex);
        keys.clear();
    }

private:
    Mutex mutex;
    std::set<ReportOnceKey, ReportOnceKeyLess, StlAllocator<ReportOnceKey, LabelReportOnce>> keys;
};

namespace {
// Constant initialisation makes the holder readable before any dynamic initialiser runs, including
// the registration below.
constinit LazyGlobal<ReportOnceRegistry> registryHolder{nullptr, LabelReportOnce, 16};
const PriorityInitRegistration registryEntry(&ReportOnce::CreateRegistry, &ReportOnce::DestroyRegistry,
                                             RegistryInitOrder, &registryHolder);
}  // namespace

ReportOnce::ReportOnce(const char* message, uint32_t mode, int32_t contextInstanceId)
{
    // A null message thus shares its key with an empty one.
    if (message == nullptr)
        message = "";
    if (ReportOnceRegistry* registry = registryHolder.object) {
        if (!registry->Insert(message, mode, contextInstanceId))
            return;
    }
    // Insert has returned by now, so the registry's mutex is not held while the report is
    // dispatched.
    Report(message, 0, "", 0, mode, contextInstanceId, 0, 0);
}

void ReportOnce::Clear()
{
    if (ReportOnceRegistry* registry = registryHolder.object)
        registry->Clear();
}

void ReportOnce::CreateRegistry(void* holder)
{
    static_cast<LazyGlobal<ReportOnceRegistry>*>(holder)->EnsureCreated();
}

void ReportOnce::DestroyRegistry(void* holder) { static_cast<LazyGlobal<ReportOnceRegistry>*>(holder)->Destroy(); }
