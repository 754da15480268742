#include "objects/named_object.h"

#include <cstring>

#include "objects/abstract_class_registration.h"

void NamedObject::RegisterClass()
{
    RegisterAbstractClass(typeRecord, ContentObject::typeRecord, "NamedObject", PersistentId, sizeof(NamedObject));
}

void NamedObject::SetName(const char* text)
{
    if (text == nullptr)
        text = "";
    if (std::strcmp(name.c_str(), text) != 0)
        name.assign(text);
}
