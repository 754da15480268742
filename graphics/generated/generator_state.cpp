/*
 * Copies, attaches and releases the package and archive content that generator states share by
 * reference count. When one object replaces another, the new reference is taken before the old one
 * is released, so passing in the object already held cannot drop its last reference.
 */
#include "graphics/generated/generator_state.h"

#include <cstring>

GeneratorState& GeneratorState::operator=(const GeneratorState& other)
{
    if (this == &other)
        return *this;
    if (other.package != nullptr)
        other.package->AddRef();
    if (package != nullptr)
        package->Release();
    package = other.package;
    ownerId = other.ownerId;
    flags = other.flags;
    inputs = other.inputs;
    imageSlots = other.imageSlots;
    outputs = other.outputs;
    generatorName = other.generatorName;
    generationMode = other.generationMode;
    contentHash = other.contentHash;
    ShareContent(other.archiveContent);
    return *this;
}

void GeneratorState::ShareContent(GeneratorArchiveContent* content)
{
    if (content != nullptr)
        content->Retain();
    if (archiveContent != nullptr)
        archiveContent->Release();
    archiveContent = content;
}

void GeneratorState::AttachPackage(LinkedPackage* linked)
{
    linked->AddRef();
    // Attaching also counts a user, which copying a state does not; linked must not be null.
    linked->AddUser();
    if (package != nullptr)
        package->Release();
    package = linked;
    flags |= GeneratorStateFlags::Attached;
}

void GeneratorState::ReleaseShared()
{
    if (package != nullptr) {
        package->Release();
        package = nullptr;
    }
    // Releases the held content and leaves the pointer null, so a repeated call releases nothing
    // twice.
    ShareContent(nullptr);
}

void GeneratorState::FreeSlotImages()
{
    for (ImageSlot& slot : imageSlots)
        slot.FreeImages();
}
