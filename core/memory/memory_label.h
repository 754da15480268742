#pragma once
// Memory labels: the category every allocation names and the matching free repeats.
// Labels 0 to 128 route through a fixed table, 129 to 640 through run-time slots.
//
// Every label number the engine allocates under is declared here, once; no library declares
// a label of its own. A label is shared: several subsystems allocate under one number, so a
// label carries the name of its role in the memory manager where it has one and its number
// otherwise, and the comment above it lists who allocates under it. MemoryLabel is a scoped
// enum, so a bare integer does not convert to it: a number becomes a label only through the
// names below or the explicit functions at the end of this header. The numbers are what
// reports print and what an object's word keeps, so a declared number never changes.

#include <cassert>
#include <cstdint>

enum class MemoryLabel : int32_t {
    // Not a label: what RegisterRuntimeAllocator answers when every run-time slot is taken.
    LabelInvalid = -1,
    // The label of transfer contexts that read into no object (stream write, remap).
    Label0 = 0,
    // Per-thread temporary memory (ThreadTempAllocators): the short-lived arrays, strings
    // and buffers of every library, among them format strings, wide texts, JSON documents,
    // load queues, by-name transfer frames, clone maps, the object store's batch lists,
    // archive sections being unpacked or written, line geometry, the collector's records,
    // listener chains of a long message walk, event drain buffers, input snapshots and the
    // out-of-memory report's buffer.
    LabelTempThread = 1,
    // Cross-thread temporary memory freed within four frames (SharedLinearAllocator): job
    // fence arrays, the graphics device's per-frame dynamic geometry and batches, the
    // polyline renderer's combined job block, render node scratch.
    LabelTempShared = 2,
    // Temporary memory that fits neither of the two above (the default group).
    LabelTempFallback = 3,
    // The bucket allocator's own records and the engine's core records: lazy holders
    // (application info, deferred results, joystick names, module callbacks), the asset
    // archive manager, 2D outline shapes and grids, the transform hierarchy and its change
    // notifier, the renderer scene, the input manager's key sets and tables, the project and
    // quality settings' lists.
    LabelCoreRecords = 5,
    // The message catalogue and class handler tables, message descriptor lists, the type
    // registry's maps, the tag and layer maps' nodes, the event dispatcher's entries and
    // listener nodes, the plugin interface registry.
    Label6 = 6,
    // The log: listener nodes, the printer, the log file path.
    Label7 = 7,
    // OperatorNew and OperatorDelete, and the plain allocation path: sorted maps, standard
    // vectors read by transfers, the main job queue, the blocking ring's semaphores, 3D
    // physics queries, asset archives, the triangle stripper, radix sorter and chunked
    // array, behaviour update lists, component requirements, the dependency manifest,
    // object reference containers, permission requests, the polygon tessellator adapter,
    // the unreferenced-object visit.
    LabelNewDelete = 8,
    // Memory that moves between threads, served by group 0's other-thread heap: job nodes,
    // groups and wake-up semaphores, lock-free stack and queue heads, record rings, the event
    // dispatcher's ring.
    LabelJobs = 10,
    // The manager's own objects (per-thread stack allocators, deferred-free lists), the
    // object store itself, the native plugin tables.
    LabelMemoryManager = 12,
    // Large resource data routed to group 2 by the manager; nothing allocates under them yet.
    Label13 = 13,
    // Large resource data of group 2, and the graphics back ends' keyed object cache nodes.
    Label14 = 14,
    Label15 = 15,
    Label16 = 16,
    Label17 = 17,
    // The particle module's interface object.
    Label18 = 18,
    // Large resource data of group 2; nothing allocates under it yet.
    Label19 = 19,
    // The global shader properties object.
    Label20 = 20,
    // Material shared data.
    Label21 = 21,
    // File data routed to group 3 by the manager; nothing allocates under it yet.
    Label22 = 22,
    // Graphics device objects: every device (null, recording, back ends, the worker wrapper)
    // is allocated and freed under it, and the device's own immediate-mode state and lists.
    LabelGraphicsDevice = 23,
    // Resource data that moves between threads: group 2's other-thread heap; nothing
    // allocates under it yet.
    Label24 = 24,
    // Animation data: the binding registry, property binding tables, the anchored
    // transform's z binding, the polyline renderer's width binding, the record arrays of
    // animation clips and the blocks of blob arenas.
    Label25 = 25,
    // The audio module's records, and the stream sources through which downloads feed audio
    // clips.
    Label26 = 26,
    // The font module's interface object.
    Label34 = 34,
    // Module interface objects (animation's second interface, cloth, 3D physics, vehicle
    // wheel colliders) and the single path of a path list.
    Label35 = 35,
    // The 2D physics module's interface object and every allocation of the 2D engine
    // (Physics2DAlloc): its small-block chunks, scratch overflow, broad-phase arrays and
    // chain vertex arrays.
    LabelPhysics2D = 36,
    // The object store's containers (group 3): object files, the id remapper, the file
    // table, its reference map and path remap table, the file slots' lists, the class
    // transfer table, the stored-type conversions, the rename registry.
    Label37 = 37,
    // The background object worker and its job queue.
    Label42 = 42,
    // The object deletion thread's ring.
    Label44 = 44,
    // The script runtime's start records: the assembly folder list.
    Label47 = 47,
    // Objects and type records: components and entities made by code, objects loaded from
    // object files and cloned objects, the instance id map and entity activation lists,
    // type records and their placeholders.
    Label50 = 50,
    // File entries and handles, the File object, whole-file buffers, the tag and layer maps
    // and the sorting layer list, the key name map, component requirement control blocks.
    Label51 = 51,
    // The graphics device resource id map and its texture twin (the map objects; their
    // buckets are Label65).
    Label52 = 52,
    // The file system (group 3): the manager, its handlers and mount list, archive readers,
    // names, registries, writers and stream converters, block and byte-array buffers, the
    // file read cache and thread, the LZMA decoder's state, the object store's side-file
    // records and object file reads.
    Label54 = 54,
    // Diagnostics routed to group 5 by the manager; nothing allocates under them yet.
    Label57 = 57,
    // The native stack trace walker (group 5).
    Label58 = 58,
    // Diagnostics of group 5; nothing allocates under it yet.
    Label59 = 59,
    // The visibility query runtime: its runtime object, loaded data blocks without a caller
    // allocator, and the gate-state bits the engine builds for it.
    LabelVisibilityRuntime = 60,
    // The terrain manager.
    Label62 = 62,
    // The terrain collider module's interface object.
    Label63 = 63,
    // Hash map buckets: the instance id map, the device resource and texture id maps, the object store's loaded-object table, asset
    // archive lookups, the cell result cache, the outline mesh weld.
    Label65 = 65,
    // Strings: engine string types, the common string set, report-once texts, path and
    // string utilities, wide texts, object names, the tag and layer names, message names,
    // preference pairs, JSON strings, the file system's string sets, asset archive texts.
    Label66 = 66,
    // Dynamic arrays and lists of math, objects, files, serialize and runtime: grown paths
    // of path lists, outlines, keyframe curves, load queue buckets, the collector's root
    // queue, directory listings, archive registries, preload data, object file tables, the
    // size-class allocator's class table, the background worker's completions, the build
    // configuration's graphics APIs.
    Label68 = 68,
    // The text a text layout lays out, copied for the length of its run.
    Label69 = 69,
    // The report-once registry's set nodes, the blocking stream ring's buffers.
    Label70 = 70,
    // Block pools: the process-wide pool list, the delayed call scheduler's nodes, the
    // listener pool, the instance id remapper's pool.
    Label72 = 72,
    // The navigation module: its stored assets' vectors and everything behind the navigation
    // allocation hooks.
    Label73 = 73,
    // Field trees (group 4): object file metadata and records, comparison trees of object
    // copies.
    Label75 = 75,
    // Script class info records, the core script class record, the script core's asset list
    // and its class info registry nodes.
    Label76 = 76,
    // Generated materials and textures: generator states, linked packages, the job manager and
    // its records, the generator library's allocations and generated images.
    Label77 = 77,
    // The realtime lighting data manager.
    Label79 = 79,
    // The network transport host.
    Label80 = 80,
    // The multi-instance frame synchronisation node.
    Label81 = 81,
    // The VR peripheral client: its registry, its remotes and their value holders.
    Label82 = 82,
    // The web request module: its requests, handlers, operations, job queue and header maps.
    Label86 = 86,
    // The VR manager.
    Label87 = 87,
    // Scenes and the scene manager.
    Label88 = 88,
    // The script method cache: its record, bucket table and method-name copies.
    Label89 = 89,
    // The script class-query object.
    Label91 = 91,
    // The immediate-mode GUI module's interface object.
    Label93 = 93,
    // The retained-object counts.
    Label128 = 128,
};
// Call sites name labels bare (LabelTempThread, Label37), as the enumerators of MemoryLabel.
using enum MemoryLabel;

constexpr int32_t LabelCount = 129;             // fixed table entries, labels 0..128
constexpr int32_t RuntimeLabelFirst = 129;
constexpr int32_t RuntimeLabelLast = 640;
constexpr int32_t RuntimeLabelSlotCount = 512;

// The label's number: the manager's table index (labels 0..128), what reports print.
constexpr int32_t MemoryLabelNumber(MemoryLabel label) { return static_cast<int32_t>(label); }
// A label from a number that no name stands for: the number an object's word keeps, and the
// probes of tests that walk the numbering itself. Any number converts, labels without an
// allocator included.
constexpr MemoryLabel MemoryLabelFromNumber(int32_t number) { return static_cast<MemoryLabel>(number); }
// A run-time label (129 to 640): slot number + RuntimeLabelFirst.
constexpr MemoryLabel RuntimeLabel(int32_t number)
{
    assert(number >= RuntimeLabelFirst && number <= RuntimeLabelLast);
    return static_cast<MemoryLabel>(number);
}

// Options of MemAlloc / MemRealloc.
constexpr uint32_t AllocOptionAllowFailure = 1u;    // answer null quietly instead of a fatal report

// Display name of a label for reports: the role of a label with one, a shared text for
// every run-time label (129 to 640) and for labels outside the range.
const char* MemoryLabelName(MemoryLabel label);
