#pragma once
// The four-slot limit of a mesh draw's streams: when the mesh's own streams, an extra-streams
// mesh's and the default streams the shader needs would pass the slots of a StreamSetup, the draw
// is skipped and the pair of meshes is reported, rather than drawn with a stream missing.

#include <cstdint>

#include "graphics/stream_setup.h"

// The meshes of one draw, as the stream-overflow report names them: a name may be null (render
// nodes keep only instance ids), an id 0 for no extra mesh.
struct StreamSetupMeshes {
    const char* meshName = nullptr;
    int32_t meshId = 0;
    const char* extraMeshName = nullptr;
    int32_t extraMeshId = 0;
};

// Whether the mesh's own, the extra mesh's and the default streams fit the four slots. When they
// do not, it reports (once per meshes and counts) naming both meshes and every count; the caller
// then skips the draw rather than draw with a stream missing.
bool StreamsFitSetup(const StreamSetupMeshes& meshes, uint32_t ownStreams, uint32_t extraStreams,
                     uint32_t defaultStreams);

// The default streams a draw takes for the channels DefaultedVertexChannels names: one for
// Normal and Tangent, one for every other channel, each only when one of its channels is named.
uint32_t CountDefaultStreams(uint32_t defaultedChannels);
