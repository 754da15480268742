// Engine.Core.SphericalHarmonicsL2: the coefficient record a script passes by reference,
// changed in place. Colours are taken by their red, green and blue; alpha plays no part.
#include "math/color.h"
#include "math/spherical_harmonics_l2.h"
#include "math/vector3.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/bindings/binding_groups.h"
#include "scripting/core_binding_registration.h"

namespace {

Vector3f ColourOf(const ColorRGBAf& colour) { return Vector3f(colour.r, colour.g, colour.b); }

void Clear(SphericalHarmonicsL2* coefficients) { coefficients->Clear(); }

void AddAmbientLight(const ColorRGBAf* colour, SphericalHarmonicsL2* coefficients)
{
    coefficients->AddAmbient(ColourOf(*colour));
}

void AddDirectionalLight(const Vector3f* direction, const ColorRGBAf* colour, SphericalHarmonicsL2* coefficients)
{
    coefficients->AddDirectionalLight(*direction, ColourOf(*colour));
}

const NativeCallBinding Calls[] = {
    BindNativeCall<&Clear>("Engine.Core.SphericalHarmonicsL2::ClearCoefficients"),
    BindNativeCall<&AddAmbientLight>("Engine.Core.SphericalHarmonicsL2::AddAmbient"),
    BindNativeCall<&AddDirectionalLight>("Engine.Core.SphericalHarmonicsL2::AddDirectional"),
    NativeCallBinding::EndMark(),
};

}  // namespace

void SphericalHarmonicsL2Bindings::Register() { RegisterNativeCallTable(Calls); }
