/*
 * Registers the abstract class of named objects and skips the assignment when a new name equals
 * the old.
 */
#include "objects/named_object.h"

#include <cstring>

#include "objects/native_class_registration.h"

void NamedObject::RegisterClass()
{
    RegisterAbstractClass<NamedObject, ContentObject>("NamedObject");
}

void NamedObject::SetName(const char* text)
{
    if (text == nullptr)
        text = "";
    if (std::strcmp(name.c_str(), text) != 0)
        name.assign(text);
}
