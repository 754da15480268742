/*
 * Answers a component's name, list index and reference marking through its owning entity, with a
 * fallback for each when the pointer is null.
 */
#include "objects/component.h"

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "objects/entity.h"
#include "objects/native_class_registration.h"
#include "objects/unreferenced_object_collector.h"

void Component::RegisterClass()
{
    RegisterNativeClass<Component, ContentObject>("Component");
}

const char* Component::GetName() const { return entity != nullptr ? entity->GetName() : GetClassName(); }

void Component::SetName(const char* text)
{
    if (entity != nullptr)
        entity->SetName(text);
}

int32_t Component::GetIndexInEntity()
{
    if (entity == nullptr)
        return 0;
    const int32_t index = entity->GetComponentIndex(this);
    // A negative index means the entity's list lacks this component; adding it back lets the
    // second lookup find it.
    if (index >= 0)
        return index;
    ReportAt(FormatString("The component %s is not listed by its entity '%s'; it is added to it again", GetClassName(),
                          entity->GetName())
                 .c_str(),
             ReportMode::Error, entity->GetInstanceId());
    entity->AddComponentInternal(this);
    return entity->GetComponentIndex(this);
}

// The owner is handed over as an instance id, not as a pointer.
void Component::MarkReferences(MarkingContext& context) const { context.MarkById(InstanceIdOrZero(entity)); }
