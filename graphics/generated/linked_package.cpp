/*
 * Manages the memory and lifetime of a reference-counted package. Create returns it with a count
 * of zero, so a holder must add its reference before calling Release, and the last Release
 * destroys it.
 */
#include "graphics/generated/linked_package.h"

#include <cstring>
#include <new>
#include <string>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"

LinkedPackage* LinkedPackage::Create()
{
    void* storage = MemAlloc(sizeof(LinkedPackage), 32, Label77, AllocOptionAllowFailure);
    if (storage == nullptr)
        return nullptr;
    auto* package = new (storage) LinkedPackage();
    package->Init();
    return package;
}

void LinkedPackage::Init()
{
    bytes = nullptr;
    instance = nullptr;
    references.store(0);
    users.store(0);
    bytesNotOwned = 0;
    activeLevel = 0;
    backgroundLevel = 4;
}

void LinkedPackage::Release()
{
    if (references.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The callback runs first, while the instance and the bytes still exist.
    if (forgetResult != nullptr)
        forgetResult(this);
    if (instance != nullptr) {
        if (freeGeneratorObject != nullptr)
            freeGeneratorObject(instance);
        else
            GeneratorObject::Free(instance);
    }
    if (bytesNotOwned == 0)
        MemFree(const_cast<uint8_t*>(bytes), Label77);
    // The object was built by placement new in MemAlloc storage, so destruction and freeing are
    // separate steps.
    this->~LinkedPackage();
    MemFree(this, Label77);
}

int32_t LinkedPackage::SetLevel(int32_t level)
{
    backgroundLevel = level;
    // Levels 0, 1, 2 and 3 become 1, 2, 3 and 3; others give 0.
    activeLevel = level >= 0 && level <= 3 ? (level < 3 ? level + 1 : 3) : 0;
    return level;
}

bool LinkedPackage::TakeCopy(const uint8_t* source, size_t size)
{
    // At least one byte is requested, so null can only mean failure.
    auto* copy = static_cast<uint8_t*>(MemAlloc(size != 0 ? size : 1, 32, Label77, AllocOptionAllowFailure));
    if (copy == nullptr) {
        const std::string message = "No memory for a linked generator package of " + std::to_string(size) + " bytes";
        ReportAt(message.c_str(), ReportMode::Error);
        return false;
    }
    if (size != 0)
        std::memcpy(copy, source, size);
    // The old bytes go only after the copy succeeded, so a failure leaves the package unchanged.
    if (bytesNotOwned == 0)
        MemFree(const_cast<uint8_t*>(bytes), Label77);
    bytes = copy;
    bytesNotOwned = 0;
    return true;
}
