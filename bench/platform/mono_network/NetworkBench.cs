// The script loop of the transport send benchmark: 64-byte messages through the engine's
// native send call.
using Engine.Networking;

namespace EngineBench.Network
{
    public static class Loops
    {
        // How many sends the transport took.
        public static int Send(int hostId, int connectionId, int count)
        {
            byte[] message = new byte[64];
            byte error;
            int sent = 0;
            for (int i = 0; i < count; ++i)
                if (NetworkTransport.Send(hostId, connectionId, 0, message, 64, out error))
                    ++sent;
            return sent;
        }
    }
}
