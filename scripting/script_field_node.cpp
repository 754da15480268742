/*
 * Decides which script fields serialize and which classes may be nested, from runtime metadata and
 * the attribute classes the script core supplies. Describe fills a node from a field and then lets
 * ShouldSerialize judge it; the first field cut for depth leads to one warning. Each node links to
 * the field through which its class was reached, and the warning walks that chain to show the
 * path. The class tests at the end answer false for a null class.
 */
#include "scripting/script_field_node.h"

#include <cstring>
#include <string>

#include "core/log/report.h"
#include "core/threads/thread_identity.h"
#include "scripting/core_script_classes.h"
#include "scripting/script_api.h"
#include "scripting/script_asset.h"
#include "scripting/script_core.h"

namespace {

// Gives Game.Player.health for a class in a namespace and Player.health for one outside. Missing
// parts become empty text, as std::string must not be built from null.
std::string QualifiedFieldName(const ScriptFieldNode& node)
{
    ScriptClassPtr declaring = node.field != nullptr ? ScriptField::DeclaringClass(node.field) : nullptr;
    const char* className = declaring != nullptr ? ScriptClass::Name(declaring) : "";
    const char* nameSpace = declaring != nullptr ? ScriptClass::Namespace(declaring) : "";
    const char* fieldName = node.name != nullptr ? node.name : "";
    if (nameSpace != nullptr && nameSpace[0] != '\0')
        return std::string(nameSpace) + "." + className + "." + fieldName;
    return std::string(className) + "." + fieldName;
}

ScriptClassPtr ExcludedReferenceClass()
{
    const ScriptCore* core = ScriptCore::Get();
    return core != nullptr ? core->CommonClasses().ExcludedReference() : nullptr;
}

}  // namespace

// ================================================================ classification

bool ScriptField::Describe(ScriptFieldNode& node, const ScriptFieldNode* parent, ScriptFieldPtr field,
                           const ScriptBuilderContext& context, uint8_t& depthReported)
{
    // Clears what an earlier field left in a reused node, the array words included.
    node = ScriptFieldNode{};
    node.field = field;
    node.type = Type(field);
    node.code = node.type != nullptr ? ScriptType::Code(node.type) : 0;
    node.typeClass = node.type != nullptr ? ScriptType::Class(node.type) : nullptr;
    node.flags = Flags(field);
    node.name = Name(field);
    node.kind = context.kind;
    node.depth = context.depth;
    node.core = context.core;
    // Only the pointer is kept, so the parent node has to outlive this one.
    node.parent = parent;
    return ShouldSerialize(depthReported, context.klass, context.depth, node, context.core);
}

// The rejecting tests all come before the accepting ones, so neither public access nor an
// attribute can bring back a static, excluded or too deep field.
bool ScriptField::ShouldSerialize(uint8_t& depthReported, ScriptClassPtr klass, int32_t depth, ScriptFieldNode& node,
                                  const CoreScriptClasses* core)
{
    using namespace ScriptMemberFlags;
    node.metaFlags = 0;
    if ((node.flags & (FieldStatic | FieldInitOnly | FieldNotSerialized)) != 0)
        return false;
    if (ScriptClass::IsExcludedCoreClass(node.typeClass))
        return false;
    ScriptClassPtr objectBase = core != nullptr ? core->EngineObjectBase() : nullptr;
    if (node.code == ScriptTypeCode::Class) {
        ScriptClassPtr excluded = ExcludedReferenceClass();
        if (excluded != nullptr && ScriptClass::IsSubclassOf(node.typeClass, excluded))
            return false;
        ScriptClassPtr declaring = node.field != nullptr ? DeclaringClass(node.field) : nullptr;
        // A class Item with a field of type Item would nest into itself without end, so the field
        // is dropped; classes derived from the engine object base are exempt. Longer loops, such
        // as A to B to A, pass here and end at the depth limit.
        if (node.typeClass != nullptr && node.typeClass == declaring &&
            !(objectBase != nullptr && ScriptClass::IsSubclassOf(declaring, objectBase)))
            return false;
    }
    // With a limit of 7, a class or list field at depth 7 is kept and one at depth 8 is dropped,
    // while an int or string at depth 8 still passes.
    if (depth > NestingDepthLimit && (node.code == ScriptTypeCode::Class || ScriptClass::IsArrayOrList(node.typeClass))) {
        // The byte belongs to the caller; while it stays set, further fields are dropped silently.
        if (depthReported == 0) {
            ReportDepthLimit(node, NestingDepthLimit);
            depthReported = 1;
        }
        return false;
    }
    if (node.name != nullptr && std::strstr(node.name, GeneratedFieldMarker) != nullptr)
        return false;
    if (IsPublic(node.flags))
        return true;
    // Looks at the class being described, not at the type of the field.
    if (core != nullptr && core->SerializeAllFieldsAttribute() != nullptr &&
        ScriptClass::HasAttribute(klass, core->SerializeAllFieldsAttribute()))
        return true;
    return core != nullptr && core->SerializeFieldAttribute() != nullptr &&
           HasAttribute(klass, node.field, core->SerializeFieldAttribute());
}

void ScriptField::ReportDepthLimit(const ScriptFieldNode& node, int32_t limit)
{
    std::string path;
    // Counts down while the walk goes outwards: for limit 7 the offending field is level 8 and the
    // outermost one level 0.
    int32_t level = limit + 1;
    for (const ScriptFieldNode* walk = &node; walk != nullptr; walk = walk->parent, --level)
        path += "  level " + std::to_string(level) + ": " + QualifiedFieldName(*walk) + "\n";

    int32_t contextId = 0;
    // On other threads the id stays 0 and the warning names no context object.
    if (CurrentThreadIsMainThread()) {
        ScriptClassPtr declaring = node.field != nullptr ? DeclaringClass(node.field) : nullptr;
        const ScriptCore* core = ScriptCore::Get();
        if (core != nullptr && declaring != nullptr)
            if (const ScriptAsset* asset = core->GetScriptAssets().FindByClass(declaring))
                contextId = asset->GetInstanceId();
    }
    const std::string message = "Serialization depth limit " + std::to_string(limit) + " exceeded at '" +
                                QualifiedFieldName(node) +
                                "'. There may be a cycle of serialized classes; the fields below are left out:\n" +
                                path;
    ReportAt(message.c_str(), ReportMode::Warning, contextId);
}

// ================================================================ class tests

bool ScriptClass::IsArrayOrList(ScriptClassPtr klass)
{
    if (klass == nullptr)
        return false;
    // Code 29 stands for one-dimensional arrays only, so a multi-dimensional array answers false.
    return ScriptType::Code(Type(klass)) == ScriptTypeCode::Array || IsCoreListClass(klass);
}

bool ScriptClass::IsExcludedCoreClass(ScriptClassPtr klass)
{
    // The image test keeps a user class that is also called System.Object from being excluded.
    return klass != nullptr && Image(klass) == ScriptApi::CoreImage() &&
           std::strcmp(Name(klass), ExcludedCoreClassName) == 0 &&
           std::strcmp(Namespace(klass), ExcludedCoreClassNamespace) == 0;
}

bool ScriptClass::IsNestedSerializable(ScriptClassPtr klass)
{
    if (klass == nullptr || (Flags(klass) & ScriptMemberFlags::ClassSerializable) == 0 || IsAbstract(klass) ||
        IsInterface(klass))
        return false;
    ScriptImagePtr image = Image(klass);
    if (image == nullptr || image == ScriptApi::CoreImage())
        return false;
    const ScriptCore* core = ScriptCore::Get();
    // An index of -1 means the image is not among those the core has loaded.
    return core != nullptr && core->ImageIndex(image) != -1;
}
