#pragma once
// The controller definition through which a controller samples one clip on its own: one layer
// whose state machine holds one state playing clip 0 of the clip list at speed 1, without
// transitions or parameters. The state's name, path and full path ids are the CRC-32 of the
// clip's name, so that a sampled state reads as the clip.
//
// Main thread (a clip sampling builds it).

class BlobAllocator;
struct ControllerDefinition;

namespace SingleClipController {

// Null when the allocator refuses a record. For an arena: what it made stays until the arena's
// release, a refused build's pieces too.
ControllerDefinition* Build(const char* clipName, BlobAllocator& allocator);

}  // namespace SingleClipController
