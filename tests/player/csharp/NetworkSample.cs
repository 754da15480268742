// The networked sample's scripts, which the player's network case plays in two players over
// 127.0.0.1. With ENGINE_SAMPLE_NET set to "server:PORT:TRANSPORT_PORT" the session starts a
// server; with "client:PORT:TRANSPORT_PORT" it connects to one, instantiates the prefab cube
// on every peer, moves it along a short path and calls the server's Report through the
// session's scene view. The cube's behaviour reports its instantiation and, on the server, each
// position that arrives by state synchronisation.
using System;
using System.Globalization;
using Engine.Core;

namespace NetworkSample
{
    public class NetSession : ScriptBehaviour
    {
        public const string RoleVariable = "ENGINE_SAMPLE_NET";
        // The prefab the network manager lists, from the data folder's asset file.
        public Entity cube;

        static readonly Vector3f Origin = new Vector3f(1f, 2f, 3f);
        // Where the client moves its copy, one step every StepSeconds: slower than the send
        // rate, so that the server sees the steps one by one.
        static readonly Vector3f[] Path = { new Vector3f(2f, 2f, 3f), new Vector3f(3f, 2f, 3f), new Vector3f(4f, 5f, 6f) };
        const float StepSeconds = 0.2f;

        Transform moved;
        int step;
        float nextStep;

        void Start()
        {
            string role = Environment.GetEnvironmentVariable(RoleVariable);
            if (string.IsNullOrEmpty(role))
                return;
            string[] parts = role.Split(':');
            int port = int.Parse(parts[1]);
            if (parts[0] == "server")
                Console.WriteLine("NetSession: server start " + Network.InitializeServer(4, port, false));
            else
                Console.WriteLine("NetSession: connect " + Network.Connect("127.0.0.1", port));
        }

        void Update()
        {
            if (moved == null || step == Path.Length || Time.realtimeSinceStartup < nextStep)
                return;
            moved.position = Path[step++];
            nextStep = Time.realtimeSinceStartup + StepSeconds;
            if (step == Path.Length)
                Console.WriteLine("NetSession: cube moved to " + Text(moved.position));
        }

        // The connection messages carry the player's id as an integer.
        void OnPlayerConnected(int player)
        {
            Console.WriteLine("NetSession: player connected " + player);
        }

        void OnConnectedToServer()
        {
            Console.WriteLine("NetSession: connected to the server");
            Entity copy = Network.Instantiate(cube, Origin, Quaternionf.Identity, 0) as Entity;
            Console.WriteLine("NetSession: instantiated " + (copy != null ? copy.name : "nothing"));
            if (copy != null) {
                moved = copy.transform;
                nextStep = Time.realtimeSinceStartup + StepSeconds;
            }
            GetComponent<NetworkView>().RPC("Report", RemoteCallMode.Server, 7, "hello", new Vector3f(1.5f, -2f, 3f));
            Console.WriteLine("NetSession: call sent");
        }

        [RemoteCall]
        void Report(int number, string text, Vector3f where, NetworkMessageInfo info)
        {
            Console.WriteLine("NetSession: call " + number + " " + text + " " + Text(where) + " from player " + info.sender);
        }

        public static string Text(Vector3f value)
        {
            return "(" + value.x.ToString(CultureInfo.InvariantCulture) + ", " + value.y.ToString(CultureInfo.InvariantCulture) +
                   ", " + value.z.ToString(CultureInfo.InvariantCulture) + ")";
        }
    }

    // On the prefab cube: only a copy made by instantiation reports, the prefab itself stays quiet.
    public class NetCube : ScriptBehaviour
    {
        bool instantiated;
        Vector3f reported;

        void OnNetworkInstantiate(NetworkMessageInfo info)
        {
            instantiated = true;
            reported = entity.transform.position;
            Console.WriteLine("NetCube: " + entity.name + " instantiated by player " + info.sender + " at " +
                              NetSession.Text(reported));
        }

        void Update()
        {
            if (!instantiated || !Network.isServer)
                return;
            Vector3f at = entity.transform.position;
            if (at.x == reported.x && at.y == reported.y && at.z == reported.z)
                return;
            reported = at;
            Console.WriteLine("NetCube: at " + NetSession.Text(at));
        }
    }
}
