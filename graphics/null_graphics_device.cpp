#include "graphics/null_graphics_device.h"

#include "core/memory/labelled_new.h"

namespace {

class NullGraphicsDevice final : public GraphicsDevice {
public:
    void DrawDynamicGeometryStrip(const DynamicGeometryChunk&, uint32_t, uint32_t, uint32_t) override {}
};

}  // namespace

GraphicsDevice* CreateNullGraphicsDevice() { return NewLabelled<NullGraphicsDevice>(LabelCoreRecords); }

void DestroyGraphicsDevice(GraphicsDevice* device) { DeleteLabelled(device, LabelCoreRecords); }
