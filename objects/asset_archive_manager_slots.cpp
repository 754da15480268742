/*
 * Hands every caller the same slots record, built on first use.
 */
#include "objects/asset_archive_manager_slots.h"

AssetArchiveManagerSlots& GetAssetArchiveManagerSlots()
{
    static AssetArchiveManagerSlots slots;
    return slots;
}
