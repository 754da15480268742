#include "scripting/parameter_object.h"

#include "objects/native_class_registration.h"

void ParameterObject::RegisterClass() { RegisterNativeClass<ParameterObject, NamedObject>("ParameterObject"); }
