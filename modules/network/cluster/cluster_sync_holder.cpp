/*
 * Turns the command line's master or slave option into one per-frame synchronisation object and
 * forwards the frame step and the state queries to it. CreateFromOptions picks the option,
 * CreateMaster or CreateSlave checks the values and opens the node's host, and Adopt takes over
 * the finished object. Refused values and a host that does not open leave the holder as it was.
 * Install publishes a holder both to Get and to the core's frame sync slot, so the two change
 * together.
 */
#include "modules/network/cluster/cluster_sync_holder.h"

#include <charconv>
#include <string>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/startup/command_line.h"
#include "core/text/format_string.h"
#include "modules/network/cluster/cluster_sync.h"
#include "runtime/application_lifecycle.h"

namespace {

// Install only stores this pointer; the code that made the holder deletes it after installing
// null.
ClusterSyncHolder* installed = nullptr;

struct Settings {
    uint32_t timeoutMs = ClusterSyncHolder::DefaultTimeoutMs;
    uint16_t packetSize = ClusterSyncHolder::DefaultPacketSize;
    uint16_t fragmentSize = ClusterSyncHolder::DefaultFragmentSize;
};

// The end check refuses trailing characters, so "12ms" fails just as an empty text does. A number
// outside the range has already been written to out, so out counts only after a true answer.
bool ParseNumber(const CoreString& text, int64_t low, int64_t high, int64_t& out)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size() && out >= low && out <= high;
}

// Answers false in every case, so a bool reader can return it directly and the pointer makers
// follow it with a comma and null.
bool Refuse(const char* option, const char* why)
{
    ReportAt(FormatString("The -%s option is not used: %s", option, why).c_str(), ReportMode::Error);
    return false;
}

// Values 3 to 5, each with its default when missing.
bool ReadSettings(const char* option, const CoreStringVector& values, Settings& out)
{
    int64_t number = 0;
    if (values.size() > 3) {
        // The range is checked in 64 bits before the cast, so 4294967296 is refused instead of
        // wrapping to 0.
        if (!ParseNumber(values[3], 0, UINT32_MAX, number))
            return Refuse(option, "its time-out is not a number of milliseconds");
        out.timeoutMs = uint32_t(number);
    }
    if (values.size() > 4) {
        if (!ParseNumber(values[4], 1, UINT16_MAX, number))
            return Refuse(option, "its packet size is not a number from 1 to 65535");
        out.packetSize = uint16_t(number);
    }
    if (values.size() > 5) {
        if (!ParseNumber(values[5], 1, UINT16_MAX, number))
            return Refuse(option, "its fragment size is not a number from 1 to 65535");
        out.fragmentSize = uint16_t(number);
    }
    return true;
}

ClusterSync* CreateMaster(const CoreStringVector& values)
{
    const char* option = ClusterSyncHolder::MasterOption;
    int64_t slaves = 0;
    Settings settings;
    if (values.size() < 2)
        return Refuse(option, "it needs the number of slaves and the address to listen on"), nullptr;
    if (!ParseNumber(values[0], 1, 65534, slaves))
        return Refuse(option, "its number of slaves is not a number from 1 to 65534"), nullptr;
    if (!ReadSettings(option, values, settings))
        return nullptr;
    auto* node = NewLabelled<ClusterMasterNode>(Label80, settings.packetSize);
    node->hostId = node->OpenHost(std::string(values[1]), uint16_t(slaves), settings.packetSize, settings.fragmentSize);
    // A negative host id means the host did not open. Nothing else holds the node yet, so it is
    // deleted here, under the label it was made with.
    if (node->hostId < 0) {
        DeleteLabelled(node, Label80);
        return nullptr;
    }
    LogInfo("Frame synchronisation: master of %d slaves on %s", int(slaves), values[1].c_str());
    return NewLabelled<ClusterMaster>(Label80, node, uint32_t(slaves), settings.timeoutMs);
}

ClusterSync* CreateSlave(const CoreStringVector& values)
{
    const char* option = ClusterSyncHolder::SlaveOption;
    int64_t index = 0;
    Settings settings;
    if (values.size() < 3)
        return Refuse(option, "it needs the node index, the master's address and the local address"), nullptr;
    // Negative indexes pass too: the range is the whole of int32_t, which keeps the later cast
    // exact.
    if (!ParseNumber(values[0], INT32_MIN, INT32_MAX, index))
        return Refuse(option, "its node index is not a number"), nullptr;
    // The limit counts bytes, as the node's buffer does.
    if (values[1].size() > ClusterSlaveNode::MaxAddressBytes)
        return Refuse(option, "its master address is longer than 127 bytes"), nullptr;
    ClusterNode::Address master;
    // Parsing serves as a check before anything is allocated: the parsed address is dropped and
    // the node keeps the text.
    if (!ClusterNode::ParseAddress(std::string(values[1]), master) || !ReadSettings(option, values, settings))
        return nullptr;
    auto* node = NewLabelled<ClusterSlaveNode>(Label80, settings.packetSize);
    node->masterAddress = std::string(values[1]);
    // The 1 stands where the master passes its number of slaves.
    node->hostId = node->OpenHost(std::string(values[2]), 1, settings.packetSize, settings.fragmentSize);
    if (node->hostId < 0) {
        DeleteLabelled(node, Label80);
        return nullptr;
    }
    LogInfo("Frame synchronisation: slave %d of the master at %s", int(index), values[1].c_str());
    return NewLabelled<ClusterSlave>(Label80, node, int32_t(index), settings.timeoutMs);
}

}  // namespace

// Leaves the installed pointer alone, so Install(nullptr) has to come before an installed holder
// is deleted.
ClusterSyncHolder::~ClusterSyncHolder() { DestroySync(); }

ClusterSyncHolder* ClusterSyncHolder::Get() { return installed; }

void ClusterSyncHolder::Install(ClusterSyncHolder* holder)
{
    installed = holder;
    SetFrameSyncNode(holder);
}

// When both options are given, the slave's is not tried even if the master's values are refused.
void ClusterSyncHolder::CreateFromOptions()
{
    ClusterSync* made = nullptr;
    if (CommandLine::HasOption(MasterOption))
        made = CreateMaster(CommandLine::GetOptionValues(MasterOption));
    else if (CommandLine::HasOption(SlaveOption))
        made = CreateSlave(CommandLine::GetOptionValues(SlaveOption));
    else
        return;
    if (made == nullptr)
        return;
    // Reached only with a finished object, so a refused option neither logs the command line nor
    // switches on running in the background.
    Adopt(made);
    CommandLine::Log();
    SetRunInBackground(true);
}

// The object held so far is deleted first, so the one passed in must be a different one.
void ClusterSyncHolder::Adopt(ClusterSync* made)
{
    DestroySync();
    sync = made;
}

void ClusterSyncHolder::Step()
{
    if (sync != nullptr)
        sync->Step();
}

bool ClusterSyncHolder::IsMaster() const { return sync == nullptr || sync->isMaster != 0; }

bool ClusterSyncHolder::IsDesynchronised() const { return sync == nullptr || sync->IsDesynchronised(); }

void ClusterSyncHolder::DestroySync()
{
    DeleteLabelled(sync, Label80);
    // Quit, Adopt and the destructor all come through here; the null keeps later steps and queries
    // off the deleted object.
    sync = nullptr;
}

int32_t ClusterSyncHolder::GetNodeIndex() const { return sync != nullptr ? sync->nodeIndex : -1; }

// Without an object the index is dropped, not kept for one made later.
void ClusterSyncHolder::SetNodeIndex(int32_t index)
{
    if (sync != nullptr)
        sync->nodeIndex = index;
}
