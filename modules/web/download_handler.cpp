#include "modules/web/download_handler.h"

#include "core/memory/memory_manager.h"

DownloadHandler::~DownloadHandler()
{
    // A handler the script never released still holds its object's pinned handle.
    if (ScriptHandle() != InvalidScriptGCHandle)
        ScriptGCHandles::Free(ScriptHandle());
}

void DownloadHandler::Release()
{
    if (refCount.fetch_sub(1) == 1) {
        this->~DownloadHandler();
        MemFree(this, Label86);
    }
}

bool DownloadHandler::Attach(ScriptObjectPtr scriptObject)
{
    (void)scriptObject;
    return true;
}
