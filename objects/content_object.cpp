/*
 * Enters ContentObject as an abstract class whose base is NativeObject.
 */
#include "objects/content_object.h"

#include "objects/native_class_registration.h"

void ContentObject::RegisterClass()
{
    RegisterAbstractClass<ContentObject, NativeObject>("ContentObject");
}
