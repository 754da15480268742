#include "objects/property_binding_table.h"

#include "core/hash/crc32.h"
#include "core/log/report.h"
#include "core/text/format_string.h"

bool PropertyBindingTable::Register(const char* name, int32_t valueType, Getter getter, Setter setter)
{
    if (count >= Capacity) {
        ReportAt(FormatString("A property binding table holds at most %u properties; '%s' is not registered",
                              Capacity, name != nullptr ? name : "")
                     .c_str(),
                 ReportMode::Error);
        return false;
    }
    nameHashes[count] = Crc32OfCString(name);
    getters[count] = getter;
    setters[count] = setter;
    valueTypes[count] = valueType;
    ++count;
    return true;
}

int32_t PropertyBindingTable::FindEntry(uint32_t hash) const
{
    for (uint32_t index = 0; index < count; ++index) {
        if (nameHashes[index] == hash)
            return static_cast<int32_t>(index);
    }
    return -1;
}

bool PropertyBindingTable::BindByName(const CoreString& attributeName, uint8_t flags, AnimationBindingRecord& record)
{
    const uint32_t hash = Crc32OfCString(attributeName.c_str());
    if (flags != 0 || FindEntry(hash) < 0)
        return false;
    record.attributeHash = hash;
    return true;
}

int32_t PropertyBindingTable::GetValueType(NativeObject* target, const AnimationBindingRecord& record,
                                           int32_t& bindingIndex)
{
    (void)target;
    if (record.isObjectRefCurve != 0)
        return BindingValueTypeRefused;
    const int32_t index = FindEntry(record.attributeHash);
    if (index < 0)
        return BindingValueTypeRefused;
    bindingIndex = index;
    return valueTypes[index];
}

float PropertyBindingTable::GetValue(const BoundProperty& property)
{
    return getters[property.bindingIndex](property.target);
}

void PropertyBindingTable::SetValue(const BoundProperty& property, float value)
{
    setters[property.bindingIndex](property.target, value);
}
