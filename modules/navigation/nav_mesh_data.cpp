/*
 * Registers the navigation data class and its transfer routines, keeps the one process-wide
 * removal callback, which WillDestroy calls with the dying asset, and converts tile blobs from the
 * other byte order in two steps, the header before the arrays.
 */
#include "modules/navigation/nav_mesh_data.h"

#include <cstdint>

#include "core/log/report.h"
#include "modules/navigation/nav_mesh.h"
#include "objects/native_class_registration.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

namespace {

NavMeshDataRemoval removalSlot = nullptr;

}  // namespace

void SetNavMeshDataRemoval(NavMeshDataRemoval removal) { removalSlot = removal; }

NavMeshDataRemoval GetNavMeshDataRemoval() { return removalSlot; }

void NavMeshData::RegisterClass()
{
    RegisterNativeClass<NavMeshData, NamedObject>("NavMeshData");
}

void NavMeshData::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<NavMeshData>::routines);
}

void NavMeshData::WillDestroy()
{
    // An empty slot is normal: the asset then goes without telling anyone. The callback runs
    // before the base hook, while the members it may read are still whole.
    if (const NavMeshDataRemoval removal = removalSlot)
        removal(*this);
    NamedObject::WillDestroy();
}

void NavMeshData::SwapTileAfterRead(DynamicArray<uint8_t>& blob)
{
    if (blob.Empty())
        return;
    // The header conversion reads a whole header: a shorter blob has none to convert.
    if (blob.Size() < sizeof(NavTileHeader) || !NavMesh::SwapTileHeaderEndian(blob.Data())) {
        ReportAt("The navigation tile header cannot be converted to native byte order", ReportMode::Error);
        return;
    }
    // The data conversion takes a signed 32-bit size, so a blob above INT32_MAX bytes is reported
    // instead of reaching it as a negative number.
    if (blob.Size() > uint32_t(INT32_MAX) || !NavMesh::SwapTileDataEndian(blob.Data(), int32_t(blob.Size())))
        ReportAt("The navigation tile data cannot be converted to native byte order", ReportMode::Error);
}
