#pragma once
// ClusterSyncHolder: the process's frame synchronisation node (Label81), in the core's frame
// sync slot while the build configuration enables the feature. It holds the master's or the
// slave's per-frame object, made from the command line, or none when neither option is given
// (it then answers master, desynchronised and node index -1).
//
// Options (values follow the option; decimal unless an address):
//   -master  slaves, listen address, [time-out ms = 1000], [packet size = 3500], [fragment size = 3000]
//   -slaved  node index, master address, local address, [time-out ms], [packet size], [fragment size]
// Addresses are host:port (digits and '.', '*' for any). The master option wins.
//
// Main thread.

#include <cstdint>

#include "core/services/module_interface_slots.h"

class ClusterSync;

class ClusterSyncHolder : public FrameSyncNode {
public:
    static constexpr const char* MasterOption = "master";
    static constexpr const char* SlaveOption = "slaved";
    static constexpr uint32_t DefaultTimeoutMs = 1000;
    static constexpr uint32_t DefaultPacketSize = 3500;
    static constexpr uint32_t DefaultFragmentSize = 3000;

    ClusterSyncHolder() = default;
    ~ClusterSyncHolder() override;
    ClusterSyncHolder(const ClusterSyncHolder&) = delete;
    ClusterSyncHolder& operator=(const ClusterSyncHolder&) = delete;

    // The holder the module made, or null.
    static ClusterSyncHolder* Get();
    static void Install(ClusterSyncHolder* holder);

    // Builds the master's or the slave's set-up from the command line; nothing without either
    // option or when a required value is missing or wrong (reported).
    void CreateFromOptions();
    void Step();
    bool IsMaster() const override;
    bool IsDesynchronised() const override;
    void DestroySync();
    int32_t GetNodeIndex() const;
    void SetNodeIndex(int32_t index);

    ClusterSync* Sync() const { return sync; }
    // Takes a per-frame object made elsewhere (tests), destroying the one there was.
    void Adopt(ClusterSync* made);

private:
    ClusterSync* sync = nullptr;
};
