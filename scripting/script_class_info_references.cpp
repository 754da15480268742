#include "scripting/script_class_info.h"

#include "core/memory/labelled_new.h"
#include "scripting/script_core.h"
#include "scripting/script_transfer.h"

ScriptClassInfo::ScriptClassInfo(ScriptClassPtr klass, int32_t executionOrder)
    : klass(klass), registryClass(klass), executionOrder(executionOrder)
{
}

ScriptClassInfo::~ScriptClassInfo()
{
    ScriptTransferTable::Delete(transferTable.exchange(nullptr, std::memory_order_acq_rel));
    methods.ClearAndFree();
}

void ScriptClassInfo::Acquire()
{
    referenceCount.fetch_add(1, std::memory_order_acq_rel);
    if (ScriptCore* core = ScriptCore::Get())
        core->AddClassInfo(this);
}

void ScriptClassInfo::Release()
{
    const int32_t left = referenceCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) {
        Destroy();
        return;
    }
    if (left != 1)
        return;
    ScriptCore* core = ScriptCore::Get();
    if (core != nullptr && core->FindClassInfo(registryClass) == this) {
        core->ReleaseClassInfo(registryClass);
        return;
    }
    // The record is not registered (no script core, or another record of its class was
    // registered first): the creation reference has no holder, so it goes with this one.
    if (referenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        Destroy();
}

void ScriptClassInfo::Destroy()
{
    DeleteLabelled(this, Label76);
}
