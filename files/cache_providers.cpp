/*
 * Gives both provider bases a fallback that reports an error and returns false or 0 when not
 * overridden.
 */
#include "files/cache_providers.h"

#include "core/log/report.h"

bool ReadCacheProvider::ReadDirect(void*, uint32_t, uint32_t)
{
    ReportAt("This block store has no direct read", ReportMode::Error);
    return false;
}

uint32_t WriteCacheProvider::GetLength()
{
    ReportAt("This block store cannot tell its written length", ReportMode::Error);
    return 0;
}
