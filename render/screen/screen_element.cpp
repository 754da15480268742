#include "render/screen/screen_element.h"

#include "objects/native_class_registration.h"

void ScreenElement::RegisterClass()
{
    RegisterAbstractClass<ScreenElement, EnabledComponent>("ScreenElement");
}
