// The sample's user script assembly. The lit scene's turntable, the cube's parent, carries one
// Spinner, which reports its awake, start and each update on the standard output, so that a
// run of the player shows the script's life in order. Its start also shows the active scene,
// finds the root entity by its tag, counts the runs of the sample in a preference and tints the
// lit scene's cube through the cube renderer's own material; each update turns the turntable
// about its up axis, which turns the cube on top of its own animation, and shows whether the
// space key is held and the angle reached; each late update, after the animation has moved the
// turntable by its root motion, shows where the cube stands. Its start also logs a warning and
// an error through the engine's log.
using System;
using Engine.Core;
using Engine.Core.Scenes;

namespace Sample
{
    public class Spinner : ScriptBehaviour
    {
        const string RunCounterKey = "Sample.runs";
        const int SpaceKey = 32;
        // The tag the sample writer gives the root entity.
        const string RootTag = "Target";
        // A fixed frame step makes every run turn by the same angles.
        const int CaptureFrameRate = 60;
        // The lit scene's cube, as the sample writer names it, and the tint its start gives it.
        const string CubeName = "cube";
        static readonly ColorRGBAf CubeTint = new ColorRGBAf(0.30f, 0.55f, 0.85f, 1.0f);

        public float degreesPerSecond = 90.0f;
        int updates;
        Transform cubeTransform;

        void Awake()
        {
            Console.WriteLine("Spinner: awake");
            Time.captureFramerate = CaptureFrameRate;
        }

        void Start()
        {
            Console.WriteLine("Spinner: start");
            Scene scene = Scene.Active;
            Console.WriteLine("Spinner: active scene " + scene.name + " with " + scene.rootCount + " roots");
            Entity root = EntityLookup.FindWithTag(RootTag);
            Console.WriteLine("Spinner: found by tag " + (root != null ? root.tag : "nothing"));
            int runs = Preferences.GetInt(RunCounterKey, 0) + 1;
            Preferences.SetInt(RunCounterKey, runs);
            Console.WriteLine("Spinner: run " + runs);
            TintCube();
            // One line of each kind through the engine's log, so that a run shows both.
            Debug.LogWarning("Spinner warning: a sample warning from the start step");
            Debug.LogError("Spinner error: a sample error from the start step", entity);
        }

        // Reading the renderer's material gives it a copy of its own, so the shared material
        // keeps its colour.
        void TintCube()
        {
            Entity cube = Entity.Find(CubeName);
            cubeTransform = cube != null ? cube.transform : null;
            MeshRenderer renderer = cube != null ? cube.GetComponent<MeshRenderer>() : null;
            if (renderer == null) {
                Console.WriteLine("Spinner: no cube to tint");
                return;
            }
            Material shared = renderer.sharedMaterials[0];
            Material material = renderer.material;
            material.color = CubeTint;
            Console.WriteLine("Spinner: tinted the cube, its shared material " +
                              (shared.color.b == CubeTint.b ? "tinted too" : "unchanged"));
        }

        void Update()
        {
            ++updates;
            Transform turned = entity.transform;
            Vector3f angles = turned.localEulerAngles;
            angles.y += degreesPerSecond * Time.deltaTime;
            turned.localEulerAngles = angles;
            Console.WriteLine("Spinner: update " + updates + ", space held " + Input.GetKeyByCode(SpaceKey) + ", angle " +
                              Exact(turned.localEulerAngles.y));
        }

        void LateUpdate()
        {
            if (cubeTransform == null)
                return;
            Vector3f at = cubeTransform.position;
            Console.WriteLine("Spinner: late update " + updates + ", cube at " + Exact(at.x) + " " + Exact(at.y) + " " +
                              Exact(at.z));
        }

        // Every digit a reader needs to get the same float back.
        static string Exact(float value)
        {
            return value.ToString("R", System.Globalization.CultureInfo.InvariantCulture);
        }
    }
}

namespace Sample
{
    // The sample's web requests, on the root's child: from one coroutine a GET into a buffer,
    // a POST of raw bytes that the server sends back, and an archive through the local cache,
    // each reported on the standard output. The server's address comes from the environment;
    // without one the behaviour does nothing, so that a plain run of the sample stays offline.
    public class WebFetcher : Engine.Core.ScriptBehaviour
    {
        public const string ServerVariable = "ENGINE_SAMPLE_SERVER";
        // What the server answers for the text path.
        const string GreetingPath = "/greeting.txt";
        const string Greeting = "hello from the sample server";
        const string EchoPath = "/echo";
        // The archive the sample writer puts in the data folder's Web folder, and the content
        // hash it is cached under: a new hash would download it again.
        const string ArchivePath = "/sample.archive";
        static readonly Engine.Networking.ContentHash ArchiveHash =
            new Engine.Networking.ContentHash(0x53414d50u, 0x4c450001u, 0u, 0u);
        static readonly byte[] PostBytes = { 0x00, 0x01, 0x7f, 0x80, 0xfe, 0xff, 0x0d, 0x0a };

        void Start()
        {
            string server = Environment.GetEnvironmentVariable(ServerVariable);
            if (string.IsNullOrEmpty(server))
                return;
            StartCoroutine(Fetch(server));
        }

        // The sample stores no delayed-call scheduler, so a behaviour is started when it first
        // runs in the update list: this one takes part without work of its own each frame.
        void Update()
        {
        }

        System.Collections.IEnumerator Fetch(string server)
        {
            using (Engine.Networking.HttpRequest get = new Engine.Networking.HttpRequest(server + GreetingPath)) {
                Engine.Networking.DownloadHandler buffer = Engine.Networking.DownloadHandler.Buffer();
                get.downloadHandler = buffer;
                yield return get.SendWebRequest();
                string text = buffer.text;
                Console.WriteLine("WebFetcher: GET " + get.responseCode + ", text " +
                                  (text == Greeting ? "as served" : "'" + text + "'") +
                                  (get.isError ? ", error " + get.error : ""));
                buffer.Dispose();
            }

            using (Engine.Networking.HttpRequest post = new Engine.Networking.HttpRequest(server + EchoPath)) {
                post.method = Engine.Networking.HttpMethod.Post;
                Engine.Networking.UploadHandler upload = new Engine.Networking.UploadHandler(PostBytes);
                upload.contentType = "application/octet-stream";
                post.uploadHandler = upload;
                Engine.Networking.DownloadHandler buffer = Engine.Networking.DownloadHandler.Buffer();
                post.downloadHandler = buffer;
                yield return post.SendWebRequest();
                byte[] echoed = buffer.data;
                Console.WriteLine("WebFetcher: POST " + post.responseCode + ", " +
                                  (SameBytes(echoed, PostBytes) ? PostBytes.Length + " bytes echoed" : "echo differs") +
                                  (post.isError ? ", error " + post.error : ""));
                upload.Dispose();
                buffer.Dispose();
            }

            string archiveUrl = server + ArchivePath;
            using (Engine.Networking.HttpRequest fetch = new Engine.Networking.HttpRequest(archiveUrl)) {
                Engine.Networking.DownloadHandlerArchive handler =
                    new Engine.Networking.DownloadHandlerArchive(archiveUrl, ArchiveHash, 0u);
                fetch.downloadHandler = handler;
                yield return fetch.SendWebRequest();
                Console.WriteLine("WebFetcher: archive " + (handler.archive != null ? "loaded" : "missing") +
                                  (fetch.isError ? ", error " + fetch.error : ""));
                handler.Dispose();
            }
            Console.WriteLine("WebFetcher: done");
        }

        static bool SameBytes(byte[] left, byte[] right)
        {
            if (left == null || left.Length != right.Length)
                return false;
            for (int index = 0; index < left.Length; ++index)
                if (left[index] != right[index])
                    return false;
            return true;
        }
    }
}

namespace Sample
{
    // The sample's multiplayer side, on the root's second child, beside its scene network view:
    // with ENGINE_SAMPLE_NET set to
    // "server:PORT" it starts a server, with "client:PORT" it connects to one on 127.0.0.1;
    // without it the behaviour does nothing, so that a plain run stays offline.
    public class NetGame : Engine.Core.ScriptBehaviour
    {
        public const string RoleVariable = "ENGINE_SAMPLE_NET";

        void Start()
        {
            string role = Environment.GetEnvironmentVariable(RoleVariable);
            if (string.IsNullOrEmpty(role))
                return;
            string[] parts = role.Split(':');
            int port = int.Parse(parts[1]);
            if (parts[0] == "server")
                Console.WriteLine("NetGame: server start " + Engine.Core.Network.InitializeServer(4, port, false));
            else
                Console.WriteLine("NetGame: connect " + Engine.Core.Network.Connect("127.0.0.1", port));
        }

        void Update()
        {
        }

        // The connection messages carry the player's id as an integer.
        void OnPlayerConnected(int player)
        {
            Console.WriteLine("NetGame: player connected " + player);
        }

        // Once connected the client calls the server's Report through the entity's scene view.
        void OnConnectedToServer()
        {
            Console.WriteLine("NetGame: connected to the server");
            Engine.Core.NetworkView view = GetComponent<Engine.Core.NetworkView>();
            view.RPC("Report", Engine.Core.RemoteCallMode.Server, 7, "hello", new Engine.Core.Vector3f(1.5f, -2f, 3f));
            Console.WriteLine("NetGame: call sent");
        }

        [Engine.Core.RemoteCall]
        void Report(int number, string text, Engine.Core.Vector3f where, Engine.Core.NetworkMessageInfo info)
        {
            Console.WriteLine("NetGame: call " + number + " " + text + " (" + where.x + ", " + where.y + ", " + where.z +
                              ") from player " + info.sender);
        }
    }
}

namespace Sample
{
    // The sample's transport side, beside the multiplayer behaviour: with ENGINE_SAMPLE_NET set
    // ("server:PORT:TRANSPORT_PORT" or "client:PORT:TRANSPORT_PORT") the server's transport host
    // listens on the transport port, and the client's host connects to it and sends one
    // reliable message, which the server prints on arrival.
    public class NetMessenger : Engine.Core.ScriptBehaviour
    {
        const string Message = "hello over the transport";
        const byte ReliableChannel = 3;
        int host = -1;
        bool server;
        byte channel;
        readonly byte[] buffer = new byte[256];

        void Start()
        {
            string role = Environment.GetEnvironmentVariable(NetGame.RoleVariable);
            if (string.IsNullOrEmpty(role))
                return;
            string[] parts = role.Split(':');
            if (parts.Length < 3)
                return;
            server = parts[0] == "server";
            int port = int.Parse(parts[2]);
            Engine.Networking.NetworkTransport.Init();
            Engine.Networking.NetConnectionConfig config = new Engine.Networking.NetConnectionConfig();
            channel = config.AddChannel(ReliableChannel);
            Engine.Networking.NetTopology topology = new Engine.Networking.NetTopology(config, 4);
            host = Engine.Networking.NetworkTransport.AddHost(topology, server ? port : 0, 0, 0);
            Console.WriteLine("NetMessenger: host " + (host >= 0 ? "added" : "refused"));
            if (!server && host >= 0) {
                byte error;
                int connection = Engine.Networking.NetworkTransport.Connect(host, "127.0.0.1", port, 0, out error);
                Console.WriteLine("NetMessenger: connect " + (connection != 0 ? "started" : "failed, error " + error));
            }
        }

        void Update()
        {
            if (host < 0)
                return;
            int eventHost, connection, eventChannel, received;
            byte error;
            int kind = Engine.Networking.NetworkTransport.Receive(out eventHost, out connection, out eventChannel, buffer,
                                                                  buffer.Length, out received, out error);
            if (kind == (int)Engine.Networking.NetworkEventType.Connect && !server) {
                byte[] bytes = System.Text.Encoding.UTF8.GetBytes(Message);
                bool sent = Engine.Networking.NetworkTransport.Send(host, connection, channel, bytes, bytes.Length, out error);
                Console.WriteLine("NetMessenger: message " + (sent ? "sent" : "refused, error " + error));
            } else if (kind == (int)Engine.Networking.NetworkEventType.Data && server) {
                Console.WriteLine("NetMessenger: received '" + System.Text.Encoding.UTF8.GetString(buffer, 0, received) +
                                  "' on channel " + eventChannel);
            }
        }
    }
}

namespace Sample
{
    // The sample's analytics, on the root's child: when the project's analytics are on (only the
    // analytics variant of the sample turns them on) its start sends one custom event and its
    // updates flush the events twice a second, each result reported on the standard output;
    // otherwise it does nothing. The event waits in the session until the session runs, so the
    // flushes go on: the first that finds it in the store sends it.
    public class AnalyticsReporter : Engine.Core.ScriptBehaviour
    {
        public const string EventName = "sample_started";
        const int UpdatesBetweenFlushes = 30;
        bool reporting;
        int updates;
        Engine.Analytics.AnalyticsResult lastFlush = Engine.Analytics.AnalyticsResult.NotInitialized;

        void Start()
        {
            reporting = Engine.Analytics.AnalyticsSettings.enabled;
            if (!reporting)
                return;
            using (Engine.Analytics.CustomEvent started = new Engine.Analytics.CustomEvent(EventName)) {
                started.Add("scene", Engine.Core.Scenes.Scene.Active.name);
                Console.WriteLine("AnalyticsReporter: event " + Engine.Analytics.Analytics.CustomEvent(started));
            }
        }

        void Update()
        {
            if (!reporting || ++updates % UpdatesBetweenFlushes != 0)
                return;
            Engine.Analytics.AnalyticsResult flushed = Engine.Analytics.Analytics.FlushEvents();
            if (flushed != lastFlush)
                Console.WriteLine("AnalyticsReporter: flush " + flushed);
            lastFlush = flushed;
        }
    }
}

namespace Sample
{
    // The behaviour of the lit scene's Spin state: the turntable's controller plays its own copy,
    // which reports on the standard output when the state machine enters Spin and when it leaves.
    public class SpinStateReporter : Engine.Core.Animation.StateMachineBehaviour
    {
        public override void OnStateEnter(Engine.Core.Animation.AnimationController controller,
                                          Engine.Core.Animation.AnimationStateInformation state, int layer)
        {
            Console.WriteLine("enter Spin");
        }

        public override void OnStateExit(Engine.Core.Animation.AnimationController controller,
                                         Engine.Core.Animation.AnimationStateInformation state, int layer)
        {
            Console.WriteLine("exit Spin");
        }
    }
}

namespace Sample
{
    // The skinned arm's behaviour: its start builds a generic rig over the arm's hierarchy for
    // the arm's controller and optimises the hierarchy, keeping only the
    // lower bone as a scene object, so that the controller alone poses the bones and the skin
    // follows the controller's pose; its fifth update sets the controller's spin trigger by
    // name, and each late update in which the arm's current state changed shows that state's
    // full path hash beside the hash of the state's own full name.
    public class ArmDriver : Engine.Core.ScriptBehaviour
    {
        const string SpinTrigger = "spin";
        const string ExposedBone = "lower";
        const string OptimisedBone = "upper";
        const int TriggerUpdate = 5;
        static readonly string[] StateNames = { "Base Layer.Idle", "Base Layer.Spin" };
        Engine.Core.Animation.AnimationController controller;
        int updates;
        int shownState;

        void Start()
        {
            controller = GetComponent<Engine.Core.Animation.AnimationController>();
            // The generic rig over the arm's hierarchy, without a root-motion node.
            Engine.Core.Animation.RigAsset rig = Engine.Core.Animation.RigBuilder.BuildGeneric(entity, "");
            controller.rig = rig;
            Console.WriteLine("Arm: rig valid " + rig.isValid + ", controller rig valid " + controller.hasValidRig);
            Engine.Core.Animation.AnimationController.OptimizeTransformHierarchy(entity, new string[] { ExposedBone });
            Engine.Core.Transform arm = entity.transform;
            Console.WriteLine("Arm: optimised, " + OptimisedBone + " kept " + (arm.Find(OptimisedBone) != null) + ", " +
                              ExposedBone + " exposed " + (arm.Find(ExposedBone) != null));
        }

        void Update()
        {
            if (++updates != TriggerUpdate)
                return;
            controller.SetTrigger(SpinTrigger);
            Console.WriteLine("Arm: update " + updates + ", trigger " + SpinTrigger + " set");
        }

        void LateUpdate()
        {
            int fullPathHash = controller.GetCurrentStateInformation(0).fullPathHash;
            if (fullPathHash == shownState)
                return;
            shownState = fullPathHash;
            string name = "unknown";
            foreach (string state in StateNames)
                if (Engine.Core.Animation.AnimationController.HashName(state) == fullPathHash)
                    name = state;
            Console.WriteLine("Arm: update " + updates + ", state " + name + ", full path hash " + fullPathHash +
                              ", name hash " + Engine.Core.Animation.AnimationController.HashName(name));
        }
    }
}
