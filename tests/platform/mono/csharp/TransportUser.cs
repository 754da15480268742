// The network transport's calls as scripts make them, on 127.0.0.1 and ::1 only; each case
// answers a text the test compares: values, error bytes and the kinds and messages of the
// exceptions the calls raised.
using System;
using System.Collections.Generic;
using System.Net;
using System.Net.Sockets;
using System.Text;
using System.Threading;
using Engine.Networking;

namespace EngineTests.Transport
{
    public static class TransportCases
    {
        const byte ReliableKind = 3;
        // How long a case waits for the worker thread's events.
        const int WaitMs = 5000;

        static NetConnectionConfig kept;

        static string Raised(Action call)
        {
            try {
                call();
                return "none";
            } catch (Exception exception) {
                return exception.GetType().Name + ": " + exception.Message;
            }
        }

        static string Kind(Action call)
        {
            string raised = Raised(call);
            int colon = raised.IndexOf(':');
            return colon < 0 ? raised : raised.Substring(0, colon);
        }

        // Every host call before Init raises with the transport's message; IsStarted answers.
        public static string BeforeInit()
        {
            NetConnectionConfig config = new NetConnectionConfig();
            config.AddChannel(ReliableKind);
            NetTopology topology = new NetTopology(config, 2);
            byte error;
            int number;
            ulong network;
            byte[] buffer = new byte[8];
            string text = NetworkTransport.IsStarted() + "|" + Raised(() => NetworkTransport.AddHost(topology, 0, 0, 0));
            text += "|" + Kind(() => NetworkTransport.AddHostAt(topology, "127.0.0.1", 0, 0, 0));
            text += " " + Kind(() => NetworkTransport.RemoveHost(0));
            text += " " + Kind(() => NetworkTransport.Connect(0, "127.0.0.1", 9000, 0, out error));
            text += " " + Kind(() => NetworkTransport.Send(0, 1, 0, buffer, 8, out error));
            text += " " + Kind(() => NetworkTransport.Receive(out number, out number, out number, buffer, 8, out number, out error));
            text += " " + Kind(() => NetworkTransport.GetRoundTrip(0, 1, out error));
            text += " " + Kind(() => NetworkTransport.GetConnectionInfo(0, 1, out number, out network, out number, out error));
            text += " " + Kind(() => NetworkTransport.StartDiscovery(0, 47777, 1, 1, 1, 1000, out error));
            topology.Dispose();
            config.Dispose();
            return text;
        }

        // Channels, a refused packet size (the record is kept for the test to read), and a
        // destroyed or missing configuration.
        public static string Configurations()
        {
            NetConnectionConfig config = new NetConnectionConfig();
            string text = Raised(() => config.GetChannel(0));
            text += "|" + config.AddChannel(2) + " " + config.AddChannel(5) + " " + config.GetChannel(1) + " " +
                    config.ChannelCount();
            text += "|" + Kind(() => config.SetPacketSize(27)) + " " + Kind(() => config.SetPacketSize(28));
            kept = new NetConnectionConfig();
            kept.SetPacketSize(600);
            text += " " + Kind(() => kept.SetPacketSize(27));

            config.Dispose();
            text += "|" + Raised(() => config.SetDisconnectTimeout(1));
            text += "|" + Kind(() => config.AddChannel(1)) + " " + Kind(() => new NetTopology(config, 4)) + " " +
                    Kind(() => new NetTopology(null, 4));
            config.Dispose();
            return text + " " + Kind(() => config.ChannelCount());
        }

        public static NetConnectionConfig KeptConfig() { return kept; }
        public static void ReleaseKept() { kept.Dispose(); }

        public static string Counter()
        {
            int first = NetworkTransport.NextId();
            int second = NetworkTransport.NextId();
            int below = NetworkTransport.ReserveId(first);
            int reserved = NetworkTransport.ReserveId(first + 100);
            int next = NetworkTransport.NextId();
            return (second - first) + " " + (below - first) + " " + (reserved - first) + " " + (next - first);
        }

        // The transport's events, kept in arrival order so that waiting for one keeps the rest.
        struct Arrival
        {
            public int kind, host, connection, channel, size;
            public byte error;
            public string bytes;
        }

        static readonly List<Arrival> arrivals = new List<Arrival>();
        static readonly byte[] receiveBuffer = new byte[256];

        static Arrival WaitFor(NetworkEventType kind, int host)
        {
            for (int waited = 0; waited < WaitMs; ) {
                for (int i = 0; i < arrivals.Count; ++i) {
                    if (arrivals[i].kind == (int)kind && arrivals[i].host == host) {
                        Arrival found = arrivals[i];
                        arrivals.RemoveAt(i);
                        return found;
                    }
                }
                Arrival next;
                next.kind = NetworkTransport.Receive(out next.host, out next.connection, out next.channel, receiveBuffer,
                                                     receiveBuffer.Length, out next.size, out next.error);
                next.bytes = next.kind == (int)NetworkEventType.Data ? Encoding.ASCII.GetString(receiveBuffer, 0, next.size) : "";
                if (next.kind != (int)NetworkEventType.Nothing) {
                    arrivals.Add(next);
                } else {
                    Thread.Sleep(1);
                    ++waited;
                }
            }
            Arrival none = new Arrival();
            none.kind = -1;
            return none;
        }

        static int FreePort(IPAddress address)
        {
            using (UdpClient probe = new UdpClient(new IPEndPoint(address, 0)))
                return ((IPEndPoint)probe.Client.LocalEndPoint).Port;
        }

        // The records of one case, freed at its end.
        static readonly List<IDisposable> owned = new List<IDisposable>();

        static NetTopology Topology(out byte channel)
        {
            NetConnectionConfig config = new NetConnectionConfig();
            channel = config.AddChannel(ReliableKind);
            NetTopology topology = new NetTopology(config, 4);
            owned.Add(topology);
            owned.Add(config);
            return topology;
        }

        static void ShutdownAndRelease()
        {
            NetworkTransport.Shutdown();
            foreach (IDisposable record in owned)
                record.Dispose();
            owned.Clear();
        }

        // A server host and a client host on 127.0.0.1: connect, one reliable message, the
        // connection's address, lengths the arrays do not have, and the disconnect.
        public static string Exchange()
        {
            NetworkTransport.Init();
            byte channel;
            NetTopology topology = Topology(out channel);
            int port = FreePort(IPAddress.Loopback);
            int server = NetworkTransport.AddHostAt(topology, "127.0.0.1", port, 0, 0);
            int client = NetworkTransport.AddHostAt(topology, "127.0.0.1", 0, 0, 0);
            byte error;
            int connection = NetworkTransport.Connect(client, "127.0.0.1", port, 0, out error);
            string text = NetworkTransport.IsStarted() + " " + (server >= 0) + " " + (client >= 0) + " " +
                          (connection > 0) + " " + error;
            Arrival accepted = WaitFor(NetworkEventType.Connect, server);
            Arrival connected = WaitFor(NetworkEventType.Connect, client);
            text += "|" + (accepted.connection > 0) + " " + (connected.connection == connection);

            byte[] message = Encoding.ASCII.GetBytes("hello there");
            bool sent = NetworkTransport.Send(client, connection, channel, message, 5, out error);
            Arrival data = WaitFor(NetworkEventType.Data, server);
            text += "|" + sent + " " + error + " " + (data.connection == accepted.connection) + " " + data.channel + " " +
                    data.size + " " + data.bytes;

            int peerPort;
            ulong network;
            int relaySlot;
            string address = NetworkTransport.GetConnectionInfo(client, connection, out peerPort, out network, out relaySlot,
                                                                out error);
            text += "|" + address + " " + (peerPort == port) + " " + error;
            NetworkTransport.GetRoundTrip(client, connection, out error);
            text += " " + error;

            int number;
            text += "|" + Raised(() => NetworkTransport.Send(client, connection, channel, message, message.Length + 1, out error));
            text += "|" + Kind(() => NetworkTransport.Send(client, connection, channel, message, -1, out error)) + " " +
                    Kind(() => NetworkTransport.Receive(out number, out number, out number, message, 64, out number, out error)) +
                    " " + Kind(() => NetworkTransport.Send(client, connection, channel, null, 1, out error));
            text += " " + NetworkTransport.Send(client, 99, channel, message, 1, out error) + " " + error;

            bool closed = NetworkTransport.Disconnect(client, connection, out error);
            Arrival left = WaitFor(NetworkEventType.Disconnect, server);
            text += "|" + closed + " " + error + " " + (left.connection == accepted.connection);
            ShutdownAndRelease();
            return text + "|" + NetworkTransport.IsStarted() + " " + Kind(() => NetworkTransport.RemoveHost(server));
        }

        static byte[] SocketAddressBytes(IPEndPoint endPoint)
        {
            SocketAddress socketAddress = endPoint.Serialize();
            byte[] bytes = new byte[socketAddress.Size];
            for (int i = 0; i < bytes.Length; ++i)
                bytes[i] = socketAddress[i];
            return bytes;
        }

        // The runtime's own socket addresses, for ::1 on IPv6 hosts and 127.0.0.1 on IPv4 ones;
        // "no IPv6" where the machine has no IPv6 loopback.
        public static string EndPoints()
        {
            int port6;
            try {
                port6 = FreePort(IPAddress.IPv6Loopback);
            } catch (SocketException) {
                return "no IPv6";
            }
            NetworkTransport.Init();
            byte channel;
            NetTopology topology = Topology(out channel);
            int server6 = NetworkTransport.AddHostAt(topology, "::1", port6, 0, 0);
            int client6 = NetworkTransport.AddHostAt(topology, "::1", 0, 0, 0);
            byte[] v6 = SocketAddressBytes(new IPEndPoint(IPAddress.IPv6Loopback, port6));
            byte error;
            int connection6 = NetworkTransport.ConnectEndPoint(client6, v6, v6.Length, 0, out error);
            string text = v6[0] + " " + v6.Length + " " + (server6 >= 0) + " " + (connection6 > 0) + " " + error;
            text += " " + (WaitFor(NetworkEventType.Connect, server6).kind == (int)NetworkEventType.Connect);

            int port4 = FreePort(IPAddress.Loopback);
            int server4 = NetworkTransport.AddHostAt(topology, "127.0.0.1", port4, 0, 0);
            int client4 = NetworkTransport.AddHostAt(topology, "127.0.0.1", 0, 0, 0);
            byte[] v4 = SocketAddressBytes(new IPEndPoint(IPAddress.Loopback, port4));
            int connection4 = NetworkTransport.ConnectEndPoint(client4, v4, v4.Length, 0, out error);
            text += "|" + v4[0] + " " + v4.Length + " " + (server4 >= 0) + " " + (connection4 > 0) + " " + error;
            text += " " + (WaitFor(NetworkEventType.Connect, server4).kind == (int)NetworkEventType.Connect);

            text += "|" + Kind(() => NetworkTransport.ConnectEndPoint(client4, v4, v4.Length + 1, 0, out error));
            v4[0] = 10;
            text += " " + NetworkTransport.ConnectEndPoint(client4, v4, v4.Length, 0, out error) + " " + error;
            ShutdownAndRelease();
            return text;
        }
    }
}
