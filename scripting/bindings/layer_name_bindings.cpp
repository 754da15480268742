// Engine.Core.Layers: the two conversions between the 32 layers and their names.
#include "core/containers/core_string.h"
#include "objects/tag_layer_manager.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/bindings/binding_groups.h"
#include "scripting/core_binding_registration.h"

namespace {

// A layer outside 0..31 (read as unsigned) is reported by the manager and gives "".
ScriptStringPtr LayerToName(int32_t layer)
{
    const TagLayerManager* manager = TagLayerManager::Get();
    if (manager == nullptr)
        return ScriptString::NewFromUtf8("");
    const LabelledString& name = manager->LayerToName(static_cast<uint32_t>(layer));
    return ScriptString::NewFromUtf8Len(name.Data(), static_cast<int32_t>(name.Length()));
}

// Names compare exactly. The empty name names no layer: an unnamed layer has nothing to find it
// by, though the manager keeps unnamed layers under "".
int32_t NameToLayer(ScriptStringArg name)
{
    const TagLayerManager* manager = TagLayerManager::Get();
    if (name.IsNull() || manager == nullptr)
        return -1;
    // The text under the strings' label (66), freed before the call returns.
    const CoreString text(name.ToStdString().c_str());
    if (text.empty())
        return -1;
    return manager->LayerFromName(text.c_str());
}

const NativeCallBinding Calls[] = {
    BindNativeCall<&LayerToName>("Engine.Core.Layers::LayerToName"),
    BindNativeCall<&NameToLayer>("Engine.Core.Layers::NameToLayer"),
    NativeCallBinding::EndMark(),
};

}  // namespace

void LayerNameBindings::Register() { RegisterNativeCallTable(Calls); }
