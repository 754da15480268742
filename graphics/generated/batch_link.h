#pragma once
// The batch link: the generated materials collected in one batch are linked by the generator
// library's linker into one package that declares the outputs the engine wants (their formats
// and channel layouts), one instance of it is opened in the job manager's generator context,
// and every material that linked cleanly is attached to the shared LinkedPackage. The linker
// renumbers ids that collide between the packages it adds; each input and output keeps its id
// in the archive and its id in the linked package.
//
// A failed material gets GeneratorStateFlags::Failed and leaves the batch; the others go on.
// Whatever happens, every archive content of the batch ends with its batch bookkeeping reset.
//
// Threads: the job manager's thread (tests: the calling thread); one batch at a time.

#include <cstdint>
#include <vector>

#include "graphics/generated/generator_state.h"

using GeneratorStateBatch = std::vector<GeneratorState*, StlAllocator<GeneratorState*, Label77>>;

// The format code an output of that active texture format is declared with.
int32_t GeneratorFormatCodeForTexture(int32_t textureFormat);

// Declares every output of state with linker; the first failing code, else 0.
int32_t DeclareGeneratorOutputs(GeneratorState& state, GeneratorHandle linker);

void LinkGeneratedMaterials(GeneratorStateBatch& batch, GeneratorHandle generatorContext);
