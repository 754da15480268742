#include "modules/particles/render/particle_renderer.h"

#include "objects/entity.h"
#include "objects/native_class_registration.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

void ParticleRenderer::RegisterClass() { RegisterNativeClass<ParticleRenderer, Renderer>("ParticleRenderer"); }

void ParticleRenderer::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<ParticleRenderer>::routines);
}
