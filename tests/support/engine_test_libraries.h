#pragma once
// The higher libraries' parts in the test start-up (tests/support/engine_test_startup.h), one
// record per library, each the start-up functions that library exports. The records are
// inline: a test executable links a library only when one of its tests names its record.
// Pass them in layer order: files, serialize, runtime, render.

#include "files/file_classes.h"
#include "files/local_cache/file_cache.h"
#include "render/renderers/render_class_transfers.h"
#include "render/render_classes.h"
#include "runtime/runtime_classes.h"
#include "serialize/class_transfer_registration.h"
#include "serialize/transfer_rename.h"
#include "tests/support/engine_test_startup.h"

// The asset archive class.
inline EngineTestLibrary FilesTestLibrary()
{
    EngineTestLibrary library;
    library.registerClasses = &RegisterFileClasses;
    // As at shut-down: a cache that a test's download made gives up its folders, and so joins
    // their scan threads.
    library.shutdown = [] {
        if (FileCache* cache = FileCache::GetIfCreated())
            cache->Reset();
    };
    return library;
}

// The object model's class transfers; at shut-down the one class transfer table empties (so
// this library comes before any library whose transfers it holds) and the former field names
// that class callbacks and transfers registered go.
inline EngineTestLibrary SerializeTestLibrary()
{
    EngineTestLibrary library;
    library.registerTransfers = &RegisterClassTransfers;
    library.shutdown = [] {
        UnregisterClassTransfers();
        TransferRename::DestroyGlobal();
    };
    return library;
}

inline EngineTestLibrary RuntimeTestLibrary()
{
    EngineTestLibrary library;
    library.registerClasses = &RegisterRuntimeClasses;
    library.registerTransfers = &RegisterRuntimeClassTransfers;
    return library;
}

// The render classes, their transfers and the renderer scene.
inline EngineTestLibrary RenderTestLibrary()
{
    EngineTestLibrary library;
    library.registerClasses = &RegisterRenderClasses;
    library.registerTransfers = &RegisterRenderClassTransfers;
    library.start = &StartRender;
    library.stop = &StopRender;
    return library;
}
