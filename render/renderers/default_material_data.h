#pragma once
// The shared data a node draws a material slot with when the slot holds no material: one
// process-wide data without a shader (the drawing code then uses its default shader), made
// when the render library starts and released when it stops, so that jobs only read it.

class MaterialSharedData;

void CreateDefaultMaterialData();
void ReleaseDefaultMaterialData();
// The default data with one reference added for the caller; null outside the library's run.
MaterialSharedData* AcquireDefaultMaterialData();
