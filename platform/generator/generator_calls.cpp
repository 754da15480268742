#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/generator/generator_library.h"

namespace {

struct CallEntry {
    std::string operation;
    uint64_t count = 0;
    int32_t pendingFault = 0;
    uint64_t callsBeforeFault = 0;
};

// A handful of operation names: a locked list is cheaper than it needs to be.
struct CallTable {
    std::mutex mutex;
    std::vector<CallEntry> entries;

    CallEntry& Find(const char* operation)
    {
        for (CallEntry& entry : entries) {
            if (entry.operation == operation)
                return entry;
        }
        entries.push_back(CallEntry{operation, 0, 0, 0});
        return entries.back();
    }
};

CallTable& Table()
{
    static CallTable table;
    return table;
}

}  // namespace

namespace GeneratorCalls {

uint64_t Count(const char* operation)
{
    CallTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    return table.Find(operation).count;
}

void FailNext(const char* operation, int32_t code, uint64_t callsBefore)
{
    CallTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    CallEntry& entry = table.Find(operation);
    entry.pendingFault = code;
    entry.callsBeforeFault = callsBefore;
}

void Reset()
{
    CallTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    table.entries.clear();
}

int32_t Enter(const char* operation)
{
    CallTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    CallEntry& entry = table.Find(operation);
    ++entry.count;
    if (entry.pendingFault == 0)
        return 0;
    if (entry.callsBeforeFault != 0) {
        --entry.callsBeforeFault;
        return 0;
    }
    const int32_t fault = entry.pendingFault;
    entry.pendingFault = 0;
    return fault;
}

}  // namespace GeneratorCalls
