// The stored forms of the renderer kinds, captured through their transfer entry points:
// LodGroup (two levels, one with a renderer reference and an empty slot) and Projector (with
// its material reference).

#include <gtest/gtest.h>

#include "objects/entity.h"
#include "render/pipeline/projector.h"
#include "render/renderers/lod_group.h"
#include "tests/serialize/transfers/stored_forms_fixture.h"

namespace {

NativeObject* BuildLodGroup(StoredFormsTest& test)
{
    Entity* owner = test.Make<Entity>();
    LodGroup* group = test.Make<LodGroup>();
    owner->AddComponentInternal(group);
    group->Reset();
    Entity* listed = test.Make<Entity>();
    LodEntry levels[2];
    levels[0].renderers.push_back(LodRendererRef{ObjectRef{listed->GetInstanceId()}});
    levels[0].renderers.push_back(LodRendererRef{ObjectRef{0}});
    levels[1].renderers.push_back(LodRendererRef{ObjectRef{owner->GetInstanceId()}});
    group->SetLods(levels, 2);
    return group;
}

NativeObject* BuildProjector(StoredFormsTest& test)
{
    Entity* owner = test.Make<Entity>();
    Projector* projector = test.Make<Projector>();
    owner->AddComponentInternal(projector);
    projector->Reset();
    Entity* material = test.Make<Entity>();
    projector->SetMaterialRef(ObjectRef{material->GetInstanceId()});
    return projector;
}

const ObjectUnit Units[] = {
    {"LodGroup", &BuildLodGroup, {}, true, true, true},
    {"Projector", &BuildProjector, {}, true, true, true},
};

class RendererKindsStoredForms : public ObjectStoredFormsTest {};

TEST_P(RendererKindsStoredForms, EveryFormMatchesItsCapture) { CaptureUnit(); }

INSTANTIATE_TEST_SUITE_P(Classes, RendererKindsStoredForms, ::testing::ValuesIn(Units), UnitName);

}  // namespace
