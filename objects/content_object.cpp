#include "objects/content_object.h"

#include "objects/abstract_class_registration.h"

void ContentObject::RegisterClass()
{
    RegisterAbstractClass(typeRecord, NativeObject::typeRecord, "ContentObject", PersistentId, sizeof(ContentObject));
}
