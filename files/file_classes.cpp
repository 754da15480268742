#include "files/file_classes.h"

#include "files/assets/asset_archive.h"

void RegisterFileClasses()
{
    AssetArchive::RegisterClass();  // 142
}
