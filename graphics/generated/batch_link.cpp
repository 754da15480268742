/*
 * Links the generator packages of a batch of materials into one package and attaches it to each
 * material that came through. LinkGeneratedMaterials adds the archives to one linker, declares the
 * outputs, links or takes the bytes from the link cache, opens the result and finds each input's
 * index in it. Ids run through all these steps: they start as archive ids, OnRenumber replaces
 * those the linker changes, and the final lookup uses the runtime ids. A failure of one state
 * flags that state and the rest go on, while a failure of the shared link flags all states still
 * in it.
 */
#include "graphics/generated/batch_link.h"

#include <algorithm>
#include <string>

#include "core/log/report.h"

namespace {

// The state whose package the linker is adding, for the renumbering callback; the batch link
// runs on one thread at a time.
GeneratorState* stateBeingAdded = nullptr;

// Called by the linker when it gives an id a new number: kind 1 is an input, kind 0 an output.
// Matching is on the archive id, which stays fixed, so with 5 to 7 and 7 to 9 reported in turn the
// first item ends at 7 and not at 9. Outputs are searched to the end because one id can be both an
// output and the alpha source of others.
void OnRenumber(void*, int32_t kind, uint32_t oldId, uint32_t newId)
{
    GeneratorState* state = stateBeingAdded;
    if (state == nullptr)
        return;
    if (kind == 1) {
        for (GeneratorInput& input : state->inputs) {
            if (uint32_t(input.archiveId) == oldId) {
                input.runtimeId = int32_t(newId);
                return;
            }
        }
        return;
    }
    if (kind != 0)
        return;
    for (OutputRecord& output : state->outputs) {
        if (output.ArchiveId() == oldId)
            output.SetRuntimeId(newId);
        if (output.AlphaSourceArchiveId() == oldId)
            output.SetAlphaSourceRuntimeId(newId);
    }
}

void Fail(const std::string& message, int32_t context)
{
    ReportAt(message.c_str(), ReportMode::Error, context);
}

std::string NameOf(const GeneratorState& state) { return std::string(state.generatorName.c_str()); }

// A linker context with the renumbering callback and a linker in it.
struct LinkerPair {
    GeneratorHandle context = nullptr;
    GeneratorHandle linker = nullptr;
    bool Create()
    {
        // Stops at the first step that fails; the destructor then frees whatever was made.
        return LinkerContext::Create(&context, LinkerVersionMajor, LinkerVersionMinor) == GeneratorOk &&
               LinkerContext::SetCallback(context, GeneratorCallbacks::Renumber,
                                          reinterpret_cast<GeneratorCallback>(&OnRenumber)) == GeneratorOk &&
               Linker::Create(&linker, context) == GeneratorOk;
    }
    ~LinkerPair() { Release(); }
    void Release()
    {
        // The linker goes before the context it was created in. The handles are nulled so that the
        // destructor does nothing after an explicit Release.
        if (linker != nullptr)
            Linker::Destroy(linker);
        if (context != nullptr)
            LinkerContext::Destroy(context);
        linker = context = nullptr;
    }
};

bool IsReservedOfFixedState(const GeneratorState& state, const GeneratorInput& input)
{
    return (state.flags & GeneratorStateFlags::FixedLinkInputs) != 0 && input.IsReservedLinkInput();
}

// Asks a private link of the archive's package for the ids of the inputs, in input order.
void DiscoverInputIds(GeneratorState& state, GeneratorHandle generatorContext)
{
    const DynamicArray<uint8_t>& package = state.archiveContent->Package();
    LinkerPair pair;
    const uint8_t* linked = nullptr;
    size_t linkedSize = 0;
    if (!pair.Create() || Linker::AddPackage(pair.linker, package.Data(), package.Size()) != GeneratorOk ||
        Linker::Link(pair.linker, &linked, &linkedSize) != GeneratorOk) {
        Fail("Setting up the generator's linker failed", state.ownerId);
        state.flags |= GeneratorStateFlags::Failed;
        return;
    }
    GeneratorHandle instance = nullptr;
    if (GeneratorPackage::Open(&instance, generatorContext, linked, linkedSize, 0) != GeneratorOk)
        return;
    for (size_t index = 0; index < state.inputs.size(); ++index) {
        uint32_t id = 0;
        if (GeneratorPackage::InputIdByIndex(instance, int32_t(index), &id) == GeneratorOk)
            state.inputs[index].archiveId = int32_t(id);
    }
    GeneratorObject::Free(instance);
}

// Builds the four channel records of an output from its current runtime id, so it must run before
// the declaration replaces that id. A range from full to 0 inverts a channel, and remap is 1
// exactly when some channel is inverted.
GeneratorChannelMap ChannelMapFor(const OutputRecord& output)
{
    const float full = GeneratorInputConstants::FullValue;
    const uint32_t source = output.RuntimeId();
    GeneratorChannelMap channelMap;
    auto set = [&](uint32_t channel, uint32_t sourceChannel, float from, float to, uint32_t sourceOutput) {
        channelMap.channels[channel] = {sourceOutput, sourceChannel, from, to};
    };
    if (output.usage == 4) {
        channelMap.remap = 1;
        set(0, 0, 0.0f, full, source);
        set(1, 1, full, 0.0f, source);
        set(2, 2, 0.0f, full, source);
        set(3, 3, 0.0f, full, source);
    } else if (output.usage == 3) {
        channelMap.remap = 1;
        for (uint32_t c = 0; c < 3; ++c)
            set(c, 1, full, 0.0f, source);
        set(3, 0, 0.0f, full, source);
    } else {
        // Without an alpha source, or with one whose runtime id is 0, the fourth channel comes
        // from the output itself.
        const uint32_t alphaSource =
            output.HasAlphaSource() && output.AlphaSourceRuntimeId() != 0 ? output.AlphaSourceRuntimeId() : source;
        const bool invert = output.invertAlpha != 0;
        channelMap.remap = invert ? 1 : 0;
        for (uint32_t c = 0; c < 3; ++c)
            set(c, c, 0.0f, full, source);
        set(3, output.alphaFromRed != 0 ? 0 : 3, invert ? full : 0.0f, invert ? 0.0f : full, alphaSource);
    }
    // Active format 5 stores its channels as A, R, G, B.
    if (output.activeFormat == 5) {
        // The fourth record is saved first and the others move from the top down, so none is
        // overwritten before it has been moved.
        const GeneratorChannelMap::Record alpha = channelMap.channels[3];
        channelMap.channels[3] = channelMap.channels[2];
        channelMap.channels[2] = channelMap.channels[1];
        channelMap.channels[1] = channelMap.channels[0];
        channelMap.channels[0] = alpha;
    }
    return channelMap;
}

}  // namespace

// Formats not listed give 0. Format 5 is among them; its different channel order is handled by
// ChannelMapFor instead.
int32_t GeneratorFormatCodeForTexture(int32_t textureFormat)
{
    switch (textureFormat) {
    case 10: return 1;
    case 12: return 17;
    case 32:
    case 33: return 7;
    case 34: return 11;
    default: return 0;
    }
}

// Declares a converted output for each output of the state, after the package was added and its
// ids renumbered. The first error is returned at once, with the earlier outputs already declared.
int32_t DeclareGeneratorOutputs(GeneratorState& state, GeneratorHandle linker)
{
    for (OutputRecord& output : state.outputs) {
        // Keeps the id from before the declaration, which LinkGeneratedMaterials needs later to
        // select outputs. Alpha sources have their own id field: if output 5 is redeclared as 40,
        // a later output taking its alpha from 5 still reads 5.
        output.runtimeOutputId = output.RuntimeId();
        const GeneratorChannelMap channelMap = ChannelMapFor(output);
        uint32_t newId = 0;
        const int32_t result = Linker::DeclareOutput(linker, &newId, GeneratorFormatCodeForTexture(output.activeFormat),
                                                     output.outputOption, 2, &channelMap);
        if (result != GeneratorOk)
            return result;
        output.SetRuntimeId(newId);
        if (!output.HasAlphaSource())
            continue;
        for (GeneratorInput& input : state.inputs) {
            // An input that changes the alpha source changes this output as well, since its fourth
            // channel is made from it.
            if (input.Affects(output.AlphaSourceArchiveId()))
                input.AddAffectedOutput(output.ArchiveId());
        }
    }
    return GeneratorOk;
}

void LinkGeneratedMaterials(GeneratorStateBatch& batch, GeneratorHandle generatorContext)
{
    if (batch.empty())
        return;
    GeneratorStateBatch linkedStates;
    LinkerPair pair;
    // Needed on each exit once the loop below may have marked archives: a leftover added mark
    // could keep a package out of the next batch's new linker.
    auto resetBookkeeping = [&batch] {
        for (GeneratorState* state : batch) {
            if (state->archiveContent != nullptr)
                state->archiveContent->ResetBatch();
        }
    };
    if (!pair.Create()) {
        Fail("Setting up the generator's linker failed", 0);
        MarkGeneratorStatesFailed(batch);
        return;
    }
    for (GeneratorState* state : batch) {
        // States of generation mode 3 are passed over without being marked failed.
        if ((state->flags & GeneratorStateFlags::Failed) != 0 || state->generationMode == 3)
            continue;
        if (state->archiveContent == nullptr) {
            Fail("A generated material has no generator archive to link", state->ownerId);
            state->flags |= GeneratorStateFlags::Failed;
            continue;
        }
        // Must be set before any package is added, as OnRenumber has no other way to know whose
        // ids to change.
        stateBeingAdded = state;
        for (OutputRecord& output : state->outputs)
            output.SetRuntimeId(output.ArchiveId());
        // A first input with archive id 0 is taken to mean that the ids have not been read yet.
        if (!state->inputs.empty() && state->inputs[0].archiveId == 0) {
            DiscoverInputIds(*state, generatorContext);
            if ((state->flags & GeneratorStateFlags::Failed) != 0)
                continue;
        }
        // Comes after the discovery, which may have just filled in the archive ids. An id the
        // linker does not renumber keeps this starting value.
        for (GeneratorInput& input : state->inputs)
            input.runtimeId = input.archiveId;
        for (OutputRecord& output : state->outputs)
            output.SetAlphaSourceRuntimeId(output.AlphaSourceArchiveId());
        GeneratorArchiveContent& content = *state->archiveContent;
        const std::string name = NameOf(*state);
        // States that share an archive share its package in the link, except that a name whose
        // linked count is already 1 adds the package again.
        if (!content.added || content.LinkedNameCount(name) == 1) {
            const DynamicArray<uint8_t>& package = content.Package();
            if (Linker::AddPackage(pair.linker, package.Data(), package.Size()) != GeneratorOk) {
                Fail("Adding the generator package of \"" + name + "\" to the link failed", state->ownerId);
                state->flags |= GeneratorStateFlags::Failed;
                continue;
            }
            content.added = true;
        }
        content.linkedNames.emplace(name, 0);
        if (const int32_t code = DeclareGeneratorOutputs(*state, pair.linker); code != GeneratorOk) {
            Fail("Declaring the outputs of \"" + name + "\" failed with code " + std::to_string(code), 0);
            state->flags |= GeneratorStateFlags::Failed;
            continue;
        }
        if ((state->flags & GeneratorStateFlags::FixedLinkInputs) != 0) {
            for (const GeneratorInput& input : state->inputs) {
                if (!input.IsReservedLinkInput())
                    continue;
                const float* c = input.value.components;
                // Components are cut to whole numbers, so 10.7 is passed as 10. A refused value
                // ends the loop without failing the state.
                if (Linker::SetIntegerInput(pair.linker, uint32_t(input.runtimeId), int32_t(c[0]), int32_t(c[1]),
                                            int32_t(c[2]), int32_t(c[3])) != GeneratorOk)
                    break;
            }
        }
        linkedStates.push_back(state);
    }
    // Renumbering reported from here on is ignored.
    stateBeingAdded = nullptr;

    LinkedPackage* package = nullptr;
    auto finish = [&] { resetBookkeeping(); };
    if (!linkedStates.empty() && Linker::SetOption(pair.linker, 2, 0) != GeneratorOk) {
        Fail("Setting the generator's link option failed", 0);
        MarkGeneratorStatesFailed(linkedStates);
        return finish();
    }
    // Walks backwards so that an erase shifts only states already visited: removing entry 1 of
    // three moves entry 2 down, and the loop goes on with entry 0.
    for (size_t i = linkedStates.size(); i-- > 0;) {
        GeneratorState* state = linkedStates[i];
        for (const OutputRecord& output : state->outputs) {
            if (const int32_t code = Linker::SetOption(pair.linker, 1, output.runtimeOutputId); code != GeneratorOk) {
                Fail("Selecting the outputs of \"" + NameOf(*state) + "\" failed with code " + std::to_string(code), 0);
                state->flags |= GeneratorStateFlags::Failed;
                linkedStates.erase(linkedStates.begin() + ptrdiff_t(i));
                break;
            }
        }
    }
    if (linkedStates.empty())
        return finish();
    package = LinkedPackage::Create();
    if (package == nullptr) {
        Fail("No memory for a linked generator package", 0);
        MarkGeneratorStatesFailed(linkedStates);
        return finish();
    }
    package->AddRef();
    GeneratorState& first = *linkedStates.front();
    const std::string firstName = NameOf(first);
    GeneratorArchiveContent& firstContent = *first.archiveContent;
    // The cache is keyed by one state's name, so it is used only when that state is the whole
    // link. On a hit the link is skipped, but the adding and declaring above were still needed for
    // the runtime ids that the input lookup compares.
    const bool alone = linkedStates.size() == 1 && (first.flags & GeneratorStateFlags::UseLinkCache) != 0;
    const bool cached = alone && firstContent.HasBlock(firstName);
    const uint8_t* linked = nullptr;
    size_t linkedSize = 0;
    if (!cached && Linker::Link(pair.linker, &linked, &linkedSize) != GeneratorOk) {
        Fail("Linking the generator packages failed", first.ownerId);
        MarkGeneratorStatesFailed(linkedStates);
        package->Release();
        return finish();
    }
    size_t packageSize = linkedSize;
    // On a hit AddBlock is not called, as linked is still null. The package only points at the
    // cached block, so the block must stay in place while the package uses it.
    if (alone && (cached || firstContent.AddBlock(firstName, linked, linkedSize))) {
        // The link cache keeps the bytes; the package borrows them.
        package->bytes = firstContent.FindBlock(firstName);
        package->bytesNotOwned = 1;
        packageSize = firstContent.BlockSize(firstName);
    } else {
        if (alone) {
            const std::string message = "The link of \"" + firstName + "\" could not be kept in the link cache";
            ReportAt(message.c_str(), ReportMode::Warning);
        }
        if (!package->TakeCopy(linked, linkedSize)) {
            MarkGeneratorStatesFailed(linkedStates);
            package->Release();
            return finish();
        }
    }
    // By now the bytes are in the cache or in the package's own copy, so the linker can be
    // released before the package is opened.
    resetBookkeeping();
    pair.Release();
    if (GeneratorPackage::Open(&package->instance, generatorContext, package->bytes, packageSize, 0) != GeneratorOk) {
        Fail("Opening the linked generator package failed", first.ownerId);
        MarkGeneratorStatesFailed(linkedStates);
        package->Release();
        // The bookkeeping was already reset above, so finish is not called here.
        return;
    }
    for (GeneratorState* state : linkedStates) {
        bool missing = false;
        for (GeneratorInput& input : state->inputs) {
            input.index = -1;
            uint32_t id = 0;
            // The index counts across the whole linked package and not the state's own list. For
            // runtime id 12 in a package with input ids 7, 9 and 12 it is 2; the first failing
            // lookup marks the end of the inputs.
            for (int32_t i = 0; GeneratorPackage::InputIdByIndex(package->instance, i, &id) == GeneratorOk; ++i) {
                if (id == uint32_t(input.runtimeId)) {
                    input.index = i;
                    break;
                }
            }
            // A reserved input whose value was fixed for the link may be absent from the package;
            // its index stays -1 and the state is still good.
            if (input.index == -1 && !IsReservedOfFixedState(*state, input))
                missing = true;
        }
        if (missing) {
            Fail("An input of \"" + NameOf(*state) + "\" is missing from the linked generator package", state->ownerId);
            state->flags |= GeneratorStateFlags::Failed;
            continue;
        }
        // The reference taken after Create is held until the loop is over, so the package stays
        // alive here even if earlier states were refused.
        state->AttachPackage(package);
    }
    package->Release();
}
