// Engine.Core.Animation.AnimationController: parameters by id and by name, and their list.
#include "modules/animation/bindings/controller_parameter_bindings.h"

#include <string>

#include "modules/animation/bindings/animation_marshalling.h"
#include "modules/animation/bindings/animation_script_class_cache.h"
#include "modules/animation/bindings/parameter_call_adapters.h"
#include "modules/animation/controller/animation_controller.h"
#include "modules/animation/controller/controller_parameters.h"
#include "modules/animation/controller/script_string_name_hash.h"
#include "scripting/bindings/binding_glue.h"

namespace {

// Gives scripts access to a controller component's parameters by id or by name. ById and ByName
// resolve the receiver, run one operation on it and pass the status to ReportedById or
// ReportedByName, which log a failure if warnings are on. The operations come from adapters shared
// with the controller node's bindings, here made for the component type. The curve-driven queries
// go round ById and ByName because they treat one status differently. The parameter list is read
// from the first controller node, and HashName needs no controller at all.
AnimationController& ControllerOrThrow(ScriptObjectPtr self) { return Binding::ThisOrThrow<AnimationController>(self); }

// The name's text is made only for a failure, so a call that succeeds costs the hash alone.
uint32_t ReportedByName(AnimationController& controller, uint32_t status, ScriptStringArg name)
{
    // Any status but Done counts as a failure here, CurveDriven included. A set refused because a
    // curve drives the parameter is thus logged, and the curve-driven query must keep its positive
    // answer away from this function.
    if (status != ControllerStatus::Done && controller.GetWarningsEnabled()) {
        // A null script string cannot be converted, so it is reported as empty text. The string
        // must outlive the message call, which takes a bare character pointer.
        const std::string text = name.IsNull() ? std::string() : name.ToStdString();
        AnimationControllerStatusToMessage(status, text.c_str(), true, controller.GetInstanceId());
    }
    return status;
}

// The id is written as the name, as ControllerParameters::ReportStatusById writes it.
uint32_t ReportedById(AnimationController& controller, uint32_t status, int32_t id)
{
    // The id is printed unsigned, so -1 shows as 4294967295. The temporary text lasts until the
    // message call is over.
    if (status != ControllerStatus::Done && controller.GetWarningsEnabled())
        AnimationControllerStatusToMessage(status, std::to_string(static_cast<uint32_t>(id)).c_str(), true,
                                           controller.GetInstanceId());
    return status;
}

// The two entry kinds of every operation differ only in how they name the parameter.
template <class Operation>
void ById(ScriptObjectPtr self, int32_t id, Operation operation)
{
    // Resolved once and used twice, for the operation and for the report. If it raises, the
    // operation does not run.
    AnimationController& controller = ControllerOrThrow(self);
    // The operation runs first, as an argument, and its status is then reported and dropped.
    // Nothing is returned to the script beyond what the operation wrote.
    ReportedById(controller, operation(controller, static_cast<uint32_t>(id)), id);
}

// The by-name twin of ById: it differs in hashing the name for the operation and keeping the name
// itself for the report.
template <class Operation>
void ByName(ScriptObjectPtr self, ScriptStringArg name, Operation operation)
{
    AnimationController& controller = ControllerOrThrow(self);
    ReportedByName(controller, operation(controller, ScriptStringNameHash(name)), name);
}

// The operations, each answering its status; damping is the component's alone.
using Controller = AnimationController;
// Has the shape ById and ByName expect, with the damping values bound in. The return type is
// deduced, so this definition must stay above its callers.
auto SetDampedTo(float value, float dampTime, float deltaTime)
{
    // Captures by value on purpose: the lambda is used after SetDampedTo has returned, when
    // references to its parameters would be dangling.
    return [=](AnimationController& controller, uint32_t id) {
        return controller.SetParameterDamped(id, value, dampTime, deltaTime);
    };
}

void SetFloatById(ScriptObjectPtr self, int32_t id, float value)
{
    ById(self, id, ParameterCalls::SetFloatTo<Controller>(value));
}
void SetFloatByName(ScriptObjectPtr self, ScriptStringArg name, float value)
{
    ByName(self, name, ParameterCalls::SetFloatTo<Controller>(value));
}
void SetFloatDampedById(ScriptObjectPtr self, int32_t id, float value, float dampTime, float deltaTime)
{
    // Value, damping time and step travel inside the operation, so a damped set is looked up and
    // reported just like a plain one. None of them is range-checked here.
    ById(self, id, SetDampedTo(value, dampTime, deltaTime));
}
void SetFloatDampedByName(ScriptObjectPtr self, ScriptStringArg name, float value, float dampTime, float deltaTime)
{
    ByName(self, name, SetDampedTo(value, dampTime, deltaTime));
}
float GetFloatById(ScriptObjectPtr self, int32_t id)
{
    // Starts at 0 so that a failed read that writes nothing gives the script 0, besides the
    // warning. The script cannot tell this from a parameter that really holds 0.
    float value = 0.0f;
    ById(self, id, ParameterCalls::GetFloatInto<Controller>(value));
    return value;
}
float GetFloatByName(ScriptObjectPtr self, ScriptStringArg name)
{
    float value = 0.0f;
    ByName(self, name, ParameterCalls::GetFloatInto<Controller>(value));
    return value;
}
void SetIntegerById(ScriptObjectPtr self, int32_t id, int32_t value)
{
    ById(self, id, ParameterCalls::SetIntegerTo<Controller>(value));
}
void SetIntegerByName(ScriptObjectPtr self, ScriptStringArg name, int32_t value)
{
    ByName(self, name, ParameterCalls::SetIntegerTo<Controller>(value));
}
int32_t GetIntegerById(ScriptObjectPtr self, int32_t id)
{
    int32_t value = 0;
    ById(self, id, ParameterCalls::GetIntegerInto<Controller>(value));
    return value;
}
int32_t GetIntegerByName(ScriptObjectPtr self, ScriptStringArg name)
{
    int32_t value = 0;
    ByName(self, name, ParameterCalls::GetIntegerInto<Controller>(value));
    return value;
}
void SetBoolById(ScriptObjectPtr self, int32_t id, int32_t value)
{
    // The script's 32-bit boolean goes to the adapter unconverted.
    ById(self, id, ParameterCalls::SetBoolTo<Controller>(value));
}
void SetBoolByName(ScriptObjectPtr self, ScriptStringArg name, int32_t value)
{
    ByName(self, name, ParameterCalls::SetBoolTo<Controller>(value));
}
bool GetBoolById(ScriptObjectPtr self, int32_t id)
{
    // The adapter's boolean is a byte, turned into a bool by the comparison below.
    uint8_t value = 0;
    ById(self, id, ParameterCalls::GetBoolInto<Controller>(value));
    return value != 0;
}
bool GetBoolByName(ScriptObjectPtr self, ScriptStringArg name)
{
    uint8_t value = 0;
    ByName(self, name, ParameterCalls::GetBoolInto<Controller>(value));
    return value != 0;
}
// Triggers take no value, so the adapter function is the operation itself and no object has to
// carry anything.
void SetTriggerById(ScriptObjectPtr self, int32_t id) { ById(self, id, &ParameterCalls::SetTrigger<Controller>); }
void SetTriggerByName(ScriptObjectPtr self, ScriptStringArg name)
{
    ByName(self, name, &ParameterCalls::SetTrigger<Controller>);
}
void ResetTriggerById(ScriptObjectPtr self, int32_t id) { ById(self, id, &ParameterCalls::ResetTrigger<Controller>); }
void ResetTriggerByName(ScriptObjectPtr self, ScriptStringArg name)
{
    ByName(self, name, &ParameterCalls::ResetTrigger<Controller>);
}

// Curve-driven is the query's yes: neither it nor Done is a failure to report.
bool CurveDriven(AnimationController& controller, uint32_t id, uint32_t& status)
{
    // The status goes out by reference because the callers need two things: the yes or no for the
    // script, and the status itself to report when the answer is no.
    status = controller.IsParameterCurveDriven(id);
    return status == ControllerStatus::CurveDriven;
}
bool IsCurveDrivenById(ScriptObjectPtr self, int32_t id)
{
    AnimationController& controller = ControllerOrThrow(self);
    uint32_t status = 0;
    const bool driven = CurveDriven(controller, static_cast<uint32_t>(id), status);
    // Only a "no" goes to the report, since ReportedById would log CurveDriven as a failure. A
    // plain parameter gives Done, which logs nothing, so just a real failure such as an unusable
    // id is logged.
    if (!driven)
        ReportedById(controller, status, id);
    return driven;
}
bool IsCurveDrivenByName(ScriptObjectPtr self, ScriptStringArg name)
{
    AnimationController& controller = ControllerOrThrow(self);
    uint32_t status = 0;
    const bool driven = CurveDriven(controller, ScriptStringNameHash(name), status);
    // Same rule as the by-id query. The name is hashed once for the lookup and handed on only for
    // the text of a warning.
    if (!driven)
        ReportedByName(controller, status, name);
    return driven;
}

// The first controller node's descriptions; none without a valid output or a node.
ControllerGraphNode::ParameterDescriptions Descriptions(AnimationController& controller)
{
    ControllerGraphNode::ParameterDescriptions descriptions;
    // The output is tested before the nodes are asked for. Without a valid one the list is empty,
    // so the script sees a count of 0 and no warning.
    if (!controller.GetOutput().IsValid())
        return descriptions;
    const DynamicArray<ControllerGraphNode*>& nodes = controller.GetControllerNodes();
    // Only the first node is described: with three nodes, the parameters of the second and third
    // are not listed. The size test keeps index 0 valid.
    if (nodes.Size() > 0)
        nodes[0]->GetParameters(descriptions);
    return descriptions;
}

// Builds the whole list to count it. It uses the same source as GetParameters, so the two agree as
// long as the controller does not change in between.
int32_t GetParameterCount(ScriptObjectPtr self)
{
    return static_cast<int32_t>(Descriptions(ControllerOrThrow(self)).size());
}

ScriptArrayPtr GetParameters(ScriptObjectPtr self)
{
    // The descriptions are held in a local while the script array is made from them.
    const ControllerGraphNode::ParameterDescriptions descriptions = Descriptions(ControllerOrThrow(self));
    return AnimationMarshalling::ParametersToArray(descriptions);
}

// No object: the id a parameter, layer or state of that name has.
int32_t HashName(ScriptStringArg name) { return static_cast<int32_t>(ScriptStringNameHash(name)); }

// Takes the script name separately, as it does not always follow from the function:
// IsCurveDrivenById is registered as "IsParameterCurveDrivenByIdInternal".
#define PARAMETER_CALL(function, name) \
    BindNativeCall<&function>("Engine.Core.Animation.AnimationController::" name)
// Scripts set and read parameters every frame, often in loops; these only hash a name and touch
// the controller's own values (a refused one logs), so they skip the runtime's thread switch.
#define QUICK_PARAMETER_CALL(function, name) \
    BindQuickNativeCall<&function>("Engine.Core.Animation.AnimationController::" name)

// Plain sets, gets and triggers use the quick form. Damped sets, curve-driven queries, the list
// and the name hash use the ordinary one. Check a new entry against the condition stated above the
// quick macro before choosing it. The end mark stays last.
const NativeCallBinding Calls[] = {
    QUICK_PARAMETER_CALL(SetFloatById, "SetFloatByIdInternal"),
    QUICK_PARAMETER_CALL(SetFloatByName, "SetFloatByNameInternal"),
    PARAMETER_CALL(SetFloatDampedById, "SetFloatDampedByIdInternal"),
    PARAMETER_CALL(SetFloatDampedByName, "SetFloatDampedByNameInternal"),
    QUICK_PARAMETER_CALL(GetFloatById, "GetFloatByIdInternal"),
    QUICK_PARAMETER_CALL(GetFloatByName, "GetFloatByNameInternal"),
    QUICK_PARAMETER_CALL(SetIntegerById, "SetIntegerByIdInternal"),
    QUICK_PARAMETER_CALL(SetIntegerByName, "SetIntegerByNameInternal"),
    QUICK_PARAMETER_CALL(GetIntegerById, "GetIntegerByIdInternal"),
    QUICK_PARAMETER_CALL(GetIntegerByName, "GetIntegerByNameInternal"),
    QUICK_PARAMETER_CALL(SetBoolById, "SetBoolByIdInternal"),
    QUICK_PARAMETER_CALL(SetBoolByName, "SetBoolByNameInternal"),
    QUICK_PARAMETER_CALL(GetBoolById, "GetBoolByIdInternal"),
    QUICK_PARAMETER_CALL(GetBoolByName, "GetBoolByNameInternal"),
    QUICK_PARAMETER_CALL(SetTriggerById, "SetTriggerByIdInternal"),
    QUICK_PARAMETER_CALL(SetTriggerByName, "SetTriggerByNameInternal"),
    QUICK_PARAMETER_CALL(ResetTriggerById, "ResetTriggerByIdInternal"),
    QUICK_PARAMETER_CALL(ResetTriggerByName, "ResetTriggerByNameInternal"),
    PARAMETER_CALL(IsCurveDrivenById, "IsParameterCurveDrivenByIdInternal"),
    PARAMETER_CALL(IsCurveDrivenByName, "IsParameterCurveDrivenByNameInternal"),
    PARAMETER_CALL(GetParameterCount, "GetParameterCountInternal"),
    PARAMETER_CALL(GetParameters, "GetParametersInternal"),
    PARAMETER_CALL(HashName, "HashNameInternal"),
    NativeCallBinding::EndMark(),
};

#undef PARAMETER_CALL
#undef QUICK_PARAMETER_CALL

}  // namespace

// Without the :: the name would mean this function and not the table. The table is static, so the
// returned span does not expire.
std::span<const NativeCallBinding> ControllerParameterBindings::Calls() { return ::Calls; }
