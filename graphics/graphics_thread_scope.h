#pragma once
// GraphicsThreadScope: lets a thread other than the graphics owner use the calling thread's
// device for the scope's life. On the owner thread (also when no separate device thread is
// configured) it does nothing; elsewhere it takes the device with AcquireDeviceForThread on
// construction and gives it back with ReleaseDeviceForThread on destruction. A thread without
// a device takes nothing.

class GraphicsDevice;

class GraphicsThreadScope {
public:
    GraphicsThreadScope();
    ~GraphicsThreadScope();
    GraphicsThreadScope(const GraphicsThreadScope&) = delete;
    GraphicsThreadScope& operator=(const GraphicsThreadScope&) = delete;

private:
    GraphicsDevice* acquired;  // the device taken, or null
};
