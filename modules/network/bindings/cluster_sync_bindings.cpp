/*
 * Answers the frame synchronisation's script calls from the ClusterSyncHolder singleton. Each call
 * fetches the holder anew and keeps no pointer, so a holder that comes or goes between calls is
 * noticed. RegisterAll passes on the table that ties the functions to their script names.
 */
#include "modules/network/bindings/cluster_sync_bindings.h"

#include "modules/network/cluster/cluster_sync_holder.h"

bool ClusterSyncBindings::IsMaster()
{
    const ClusterSyncHolder* holder = ClusterSyncHolder::Get();
    return holder != nullptr && holder->IsMaster();
}

bool ClusterSyncBindings::IsDesynchronised()
{
    const ClusterSyncHolder* holder = ClusterSyncHolder::Get();
    // A missing holder counts as out of lock step; the null test comes first to guard the call.
    return holder == nullptr || holder->IsDesynchronised();
}

int32_t ClusterSyncBindings::GetNodeIndex()
{
    const ClusterSyncHolder* holder = ClusterSyncHolder::Get();
    return holder != nullptr ? holder->GetNodeIndex() : -1;
}

void ClusterSyncBindings::SetNodeIndex(int32_t index)
{
    if (ClusterSyncHolder* holder = ClusterSyncHolder::Get())
        holder->SetNodeIndex(index);
}

std::span<const NativeCallBinding> ClusterSyncBindings::Entries()
{
    static const NativeCallBinding entries[] = {
        BindNativeCall<&IsMaster>("Engine.Core.ClusterSync::IsMaster"),
        BindNativeCall<&IsDesynchronised>("Engine.Core.ClusterSync::IsDesynchronised"),
        BindNativeCall<&GetNodeIndex>("Engine.Core.ClusterSync::GetNodeIndex"),
        BindNativeCall<&SetNodeIndex>("Engine.Core.ClusterSync::SetNodeIndex"),
        NativeCallBinding::EndMark(),
    };
    return entries;
}

uint32_t ClusterSyncBindings::RegisterAll() { return RegisterNativeCallTable(Entries()); }
