// The stored form of ParticleRenderer (class 199, version 2), captured through its transfer
// entry points: the renderer base, the 17 fields in order (the two 16-bit modes, the sizes and
// scales, the alignment, the pivot, the custom-stream flag and its alignment, the stream mask)
// and the four mesh references, which the remap pass visits in slot order.

#include <gtest/gtest.h>

#include "graphics/mesh/mesh.h"
#include "modules/particles/render/particle_renderer.h"
#include "tests/serialize/transfers/stored_forms_fixture.h"

namespace {

NativeObject* BuildParticleRenderer(StoredFormsTest& test)
{
    Mesh* meshes[4] = {test.Make<Mesh>(), test.Make<Mesh>(), test.Make<Mesh>(), test.Make<Mesh>()};
    auto* renderer = test.Make<ParticleRenderer>();
    for (uint32_t slot = 0; slot < ParticleRenderer::MeshSlots; ++slot)
        renderer->meshRefs[slot] = ObjectRef{meshes[slot]->GetInstanceId()};
    renderer->settings.useCustomVertexStreams = 1;
    return renderer;
}

const ObjectUnit Units[] = {
    {"ParticleRenderer", &BuildParticleRenderer, {}, true, false, true},
};

class ParticleRendererStoredForms : public ObjectStoredFormsTest {};

TEST_P(ParticleRendererStoredForms, EveryFormMatchesItsCapture) { CaptureUnit(); }

INSTANTIATE_TEST_SUITE_P(Classes, ParticleRendererStoredForms, ::testing::ValuesIn(Units), UnitName);

}  // namespace
