// The user assembly of the core binding cases on Mono: what scripts see of the native calls
// (strings, arrays, wrappers, exceptions, the fast component query), and the list of every
// native call the core assembly declares.
using System;
using System.Collections;
using System.Collections.Generic;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Text;
using Engine.Core;
using Engine.Core.Scenes;

namespace EngineTests.Bindings
{
    public class Runner : ScriptBehaviour
    {
        public IEnumerator Routine()
        {
            yield return null;
        }
    }

    public static class BindingCases
    {
        static Entity kept;
        static NetworkBitStream keptStream;

        // The stone's entity and transform loaded by their types, every object and every
        // transform of the archive, and what a null type raises.
        public static string ArchiveLoads(AssetArchive archive)
        {
            EngineObject entity = archive.LoadAsset("stone", typeof(Entity));
            EngineObject transform = archive.LoadAsset("stone", typeof(Transform));
            EngineObject[] all = archive.LoadAssetWithSubAssets("", typeof(EngineObject));
            EngineObject[] transforms = archive.LoadAssetWithSubAssets("", typeof(Transform));
            string refused;
            try { archive.LoadAsset("stone", null); refused = "loaded"; } catch (Exception e) { refused = e.GetType().Name; }
            return entity.name + " " + (entity is Entity) + " " + (transform is Transform) + " " + all.Length + " " +
                   transforms.Length + " " + refused;
        }

        // Writes a state through the stream and keeps the stream.
        public static string SerializeAndKeep(NetworkBitStream stream)
        {
            keptStream = stream;
            int score = 42;
            bool flag = true;
            string name = "cube";
            Vector3f position = new Vector3f(1, 2, 3);
            stream.Serialize(ref score);
            stream.Serialize(ref flag);
            stream.Serialize(ref name);
            stream.Serialize(ref position, 0f);
            return stream.isWriting + " " + stream.isReading + " " + name;
        }

        public static string ReadBack(NetworkBitStream stream)
        {
            int score = 0;
            bool flag = false;
            string name = null;
            Vector3f position = new Vector3f();
            stream.Serialize(ref score);
            stream.Serialize(ref flag);
            stream.Serialize(ref name);
            stream.Serialize(ref position, 0f);
            return score + " " + flag + " " + name + " " + position.y;
        }

        // What a script reads of a polled host list: each host's texts, numbers and addresses.
        public static string DescribeHosts(HostData[] hosts)
        {
            StringBuilder text = new StringBuilder();
            foreach (HostData host in hosts)
                text.Append(host.useNat).Append(' ').Append(host.gameType).Append(' ').Append(host.gameName).Append(' ')
                    .Append(host.connectedPlayers).Append('/').Append(host.playerLimit).Append(' ')
                    .Append(string.Join(",", host.ip)).Append(':').Append(host.port).Append(' ')
                    .Append(host.passwordProtected).Append(' ').Append(host.comment).Append(' ').Append(host.guid).Append(';');
            return text.ToString();
        }

        public static string UseKeptStream()
        {
            try {
                int score = 0;
                keptStream.Serialize(ref score);
                return "no exception";
            } catch (NullReferenceException e) {
                return "NullReferenceException: " + e.Message;
            }
        }

        // "Namespace.Class::Member" of every method of the core assembly that is a native call,
        // one a line, in the runtime's name form (nested classes joined by '/').
        public static string InternalCalls()
        {
            StringBuilder text = new StringBuilder();
            BindingFlags all = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Instance |
                               BindingFlags.Static | BindingFlags.DeclaredOnly;
            foreach (Type type in typeof(EngineObject).Assembly.GetTypes()) {
                foreach (MethodInfo method in type.GetMethods(all)) {
                    if ((method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) == 0)
                        continue;
                    text.Append(type.FullName.Replace('+', '/')).Append("::").Append(method.Name).Append('\n');
                }
                foreach (ConstructorInfo constructor in type.GetConstructors(all)) {
                    if ((constructor.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0)
                        text.Append(type.FullName.Replace('+', '/')).Append("::").Append(constructor.Name).Append('\n');
                }
            }
            return text.ToString();
        }

        static string Describe(Exception exception)
        {
            return exception.GetType().Name + ": " + exception.Message;
        }

        // The canvas vertex lists over the runtime's own generic lists: a build through an index
        // list, an empty build, a refused index (the output untouched), a split and the
        // sequential indices.
        public static string CanvasVertexLists()
        {
            var positions = new List<Vector3f> { new Vector3f(0, 0, 0), new Vector3f(1, 2, 3) };
            var colors = new List<ColorRGBA32> { new ColorRGBA32(1, 2, 3, 4), new ColorRGBA32(5, 6, 7, 8) };
            var uvs = new List<Vector2f> { new Vector2f(0, 0), new Vector2f(1, 1) };
            var normals = new List<Vector3f> { new Vector3f(0, 0, -1), new Vector3f(0, 0, -1) };
            var tangents = new List<Vector4f> { new Vector4f(1, 0, 0, 1), new Vector4f(1, 0, 0, 1) };
            var output = new List<UIMeshVertex>();
            UIVertexLists.BuildVertices(output, positions, colors, uvs, uvs, normals, tangents, new List<int> { 1, 0, 1 });
            string built = output.Count + " " + output[0].position.z + " " + output[0].color.r + " " + output[2].color.a;
            int before = output.Count;
            var empty = new List<UIMeshVertex>();
            UIVertexLists.BuildVertices(empty, positions, colors, uvs, uvs, normals, tangents, new List<int>());
            string none = empty.Count.ToString();
            string refused;
            try
            {
                UIVertexLists.BuildVertices(empty, positions, colors, uvs, uvs, normals, tangents, new List<int> { 2 });
                refused = "none";
            }
            catch (Exception e)
            {
                refused = e.GetType().Name;
            }
            refused += " " + empty.Count;
            var splitPositions = new List<Vector3f>();
            var splitColors = new List<ColorRGBA32>();
            UIVertexLists.SplitVertices(output, splitPositions, splitColors, new List<Vector2f>(), new List<Vector2f>(),
                                        new List<Vector3f>(), new List<Vector4f>());
            string split = before + " " + splitPositions.Count + " " + splitColors[1].a;
            var indices = new List<int>();
            UIVertexLists.SequentialIndices(empty, indices);
            var two = new List<int>();
            UIVertexLists.SequentialIndices(new List<UIMeshVertex> { new UIMeshVertex(), new UIMeshVertex() }, two);
            return built + "|" + none + "|" + refused + "|" + split + "|" + indices.Count + " " + two[1];
        }

        // Strings and arrays as results: never null where the engine promises a value.
        public static string Strings()
        {
            string unnamed = Layers.LayerToName(6);
            string[] joysticks = Input.GetJoystickNames();
            return (unnamed == null ? "null" : "[" + unnamed + "]") + " " +
                   (joysticks == null ? "null" : "array") + " [" + Input.GetInputText() + "] " +
                   Layers.NameToLayer("General");
        }

        // The small core calls as C# sees them: colour texts into their struct, a texture format
        // out of range, the machine's model, 64-bit memory totals, the outside module absent,
        // a data object of an unknown class, a null archive array, and two log lines that
        // return normally.
        public static string SmallCoreCalls()
        {
            List<string> seen = new List<string>();
            ColorRGBA32 colour;
            bool parsed = ColorUtility.TryParseHtmlString("#FF000080", out colour);
            seen.Add(parsed + " " + colour.r + "," + colour.g + "," + colour.b + "," + colour.a);
            parsed = ColorUtility.TryParseHtmlString("#GG0000", out colour);
            seen.Add(parsed + " " + colour.r + "," + colour.a);
            try { SystemInfo.SupportsTextureFormat(62); } catch (Exception e) { seen.Add(e.GetType().Name); }
            seen.Add(SystemInfo.deviceModel + " " + (SystemInfo.processorCount > 0));
            seen.Add(Engine.Core.Profiling.MemoryStats.GetTotalReservedMemory().GetType().Name);
            seen.Add(Engine.Core.Internal.ExternalService.IsAvailable().ToString());
            try {
                IntPtr made;
                Engine.Core.Internal.ExternalObjects.Create(1, 2, 3, out made);
            } catch (EngineException e) {
                seen.Add(Describe(e));
            }
            seen.Add(ScriptableAsset.CreateInstanceByName("NoSuchData") == null ? "null" : "made");
            seen.Add(AssetArchive.OpenFromMemory(null, 0) == null ? "no archive" : "archive");
            Debug.LogWarning("a warning from C#");
            Debug.Log(42);
            return string.Join("|", seen.ToArray());
        }

        // The cache folders as the engine lists them: path and expiration delay of each.
        public static string CacheFolders()
        {
            CacheFolderInfo[] folders = Caching.cacheFolders;
            if (folders == null)
                return "null";
            StringBuilder text = new StringBuilder();
            foreach (CacheFolderInfo folder in folders)
                text.Append(folder.path).Append(' ').Append(folder.expirationDelay).Append(' ').Append(folder.ready).Append(';');
            return text.ToString();
        }

        // The exceptions native calls raise, as C# catches them.
        public static string Exceptions()
        {
            List<string> seen = new List<string>();
            try { Input.GetKeyByCode(570); } catch (Exception e) { seen.Add(Describe(e)); }
            try { Input.GetKeyByName("nokey"); } catch (Exception e) { seen.Add(Describe(e)); }
            try { SceneManager.At(0); } catch (Exception e) { seen.Add(Describe(e)); }
            try { SceneManager.Create(null); } catch (ArgumentNullException e) { seen.Add(e.GetType().Name + ": " + e.ParamName); }
            try { new Entity("E").CompareTag("Nothing here"); } catch (Exception e) { seen.Add(Describe(e)); }
            return string.Join("|", seen.ToArray());
        }

        // The analytics calls without an events manager or settings: a handle answers
        // NotInitialized, a missing custom event raises, the values answer their defaults.
        public static string Analytics()
        {
            List<string> seen = new List<string>();
            using (Engine.Analytics.AnalyticsHandle handle = new Engine.Analytics.AnalyticsHandle()) {
                seen.Add(handle.Send("level").ToString());
                seen.Add(handle.Transaction("p", 1.5, "").ToString());
                try { handle.Send((Engine.Analytics.CustomEvent)null); } catch (Exception e) { seen.Add(Describe(e)); }
                try { handle.Send((string)null); } catch (Exception e) { seen.Add(Describe(e)); }
            }
            using (Engine.Analytics.CustomEvent custom = new Engine.Analytics.CustomEvent("e")) {
                seen.Add(custom.Add("big", -1L) + " " + custom.Add("char", 'A') + " " + custom.Add("sbyte", (sbyte)-1));
            }
            seen.Add(Engine.Analytics.RemoteSettings.GetText("missing", "fallback"));
            seen.Add(Engine.Analytics.RemoteSettings.GetInt("missing", 7).ToString());
            seen.Add(Engine.Analytics.ExceptionReporting.capture.ToString());
            seen.Add(Engine.Analytics.ServiceSettings.IsPlatformSelected(3).ToString());
            return string.Join("|", seen.ToArray());
        }

        // A message far longer than the raise's buffer arrives cut.
        public static int LongMessageLength()
        {
            try {
                Input.GetKeyByName(new string('k', 6000));
            } catch (ArgumentException e) {
                return Encoding.UTF8.GetByteCount(e.Message);
            }
            return -1;
        }

        // Construction, one wrapper per object, the fast query's slot and the tag.
        public static string Entities()
        {
            Entity made = new Entity();
            Entity named = new Entity("Probe");
            Transform transform = named.transform;
            Component fast = transform.GetComponent(typeof(Transform));
            List<Transform> found = new List<Transform>();
            transform.GetComponents<Transform>(found);
            return made.activeInHierarchy + " " + (transform.entity == named) + " " +
                   ReferenceEquals(fast, transform) + " " + ReferenceEquals(named.GetComponent(typeof(Transform)), transform) +
                   " " + found.Count + " " + (transform.GetComponent(typeof(Runner)) == null) + " " + named.tag;
        }

        // Transforms, objects and clocks as scripts use them: records in and out, a child index
        // out of range, a null ancestor, names and the text form, and the time manager's absence.
        public static string Transforms()
        {
            List<string> seen = new List<string>();
            Entity parent = new Entity("Parent");
            Entity child = new Entity("Child");
            parent.transform.position = new Vector3f(1, 2, 3);
            seen.Add(child.transform.SetParent(parent.transform).ToString());
            child.transform.localPosition = new Vector3f(0, 1, 0);
            Vector3f world = child.transform.position;
            seen.Add(world.x + "," + world.y + "," + world.z);
            child.transform.localEulerAngles = new Vector3f(0, 90, 0);
            seen.Add(Math.Round(child.transform.localEulerAngles.y, 3).ToString());
            try { child.transform.GetChild(0); } catch (Exception e) { seen.Add(Describe(e)); }
            try { parent.transform.GetChild(1); } catch (Exception e) { seen.Add(Describe(e)); }
            try { child.transform.IsChildOf(null); } catch (Exception e) { seen.Add(e.GetType().Name); }
            seen.Add(child.transform.IsChildOf(parent.transform) + " " + (child.transform.root == parent.transform));
            parent.transform.DetachChildren();
            world = child.transform.position;
            seen.Add((child.transform.parent == null) + " " + world.x + "," + world.y + "," + world.z);
            child.name = "Renamed";
            seen.Add(child.name + " " + child + " " + child.hideFlags);
            EngineObject.Destroy(null);
            seen.Add(EngineObject.DoesObjectWithInstanceIdExist(0).ToString());
            Time.captureFramerate = 60;
            seen.Add(Time.captureFramerate + " " + Time.deltaTime);
            return string.Join("|", seen.ToArray());
        }

        static List<string> logged = new List<string>();
        static void CollectLog(string message, string stackTrace, int logKind, bool loggedOnMainThread)
        {
            logged.Add(message + " " + logKind + " " + loggedOnMainThread + " " + (stackTrace != null));
        }

        // A message logged while a handler is set reaches it; after the handler goes, none does.
        public static string LogMessages()
        {
            logged.Clear();
            Application.logMessageReceived += CollectLog;
            ApplicationInfo.LogExternalCall("heard");
            Application.logMessageReceived -= CollectLog;
            ApplicationInfo.LogExternalCall("unheard");
            return string.Join("|", logged.ToArray());
        }

        // A request for the user's authorization waits for its answer, which grants the kinds it
        // asked for; without project settings the project's texts are empty and the
        // run-in-background flag is off.
        public static string Authorization()
        {
            AsyncOperation pending = ApplicationInfo.RequestUserAuthorization(3);
            string before = (pending != null) + " " + Application.requestedAuthorization + " " +
                            Application.HasUserAuthorization(3);
            Application.CompleteUserAuthorization(true, false);
            return before + "|" + Application.requestedAuthorization + " " + Application.HasUserAuthorization(3) + "|" +
                   ApplicationInfo.companyName.Length + " " + Application.runInBackground;
        }

        // Three handlers, the second raising: each is called in order with the target and the
        // argument, and the third still runs. A null target calls none.
        public static string DelegateList()
        {
            StringBuilder calls = new StringBuilder();
            Application.TargetedHandler handlers = (target, argument) => calls.Append("A " + target + " " + argument + ";");
            handlers += (target, argument) => { calls.Append("B;"); throw new InvalidOperationException("the second handler"); };
            handlers += (target, argument) => calls.Append("C " + target + " " + argument + ";");
            Application.InvokeDelegateList("list", handlers, 7);
            calls.Append("|");
            Application.InvokeDelegateList(null, handlers, 7);
            Application.InvokeDelegateList("list", null, 7);
            return calls.ToString();
        }

        // An entity the native side destroys next.
        public static Entity Keep()
        {
            kept = new Entity("Doomed");
            return kept;
        }

        // Every call on the kept wrapper after its object went.
        public static string AfterDestruction()
        {
            List<string> seen = new List<string>();
            Action[] calls = {
                () => kept.SetActive(true),
                () => kept.GetComponent(typeof(Transform)),
                () => kept.SetLayer(2),
                () => { string t = kept.tag; },
                () => { Scene s = kept.scene; },
            };
            foreach (Action call in calls) {
                try { call(); seen.Add("none"); } catch (Exception e) { seen.Add(e.GetType().Name); }
            }
            return string.Join(" ", seen.ToArray());
        }

        // A behaviour added by type gets its script asset first; its coroutine is the core's.
        public static string Coroutines()
        {
            Entity host = new Entity("Host");
            Runner runner = host.AddComponent<Runner>();
            if (runner == null)
                return "no runner";
            Coroutine started = runner.StartCoroutine(runner.Routine());
            return started == null ? "null" : started.GetType().FullName;
        }

        // Scenes made by scripts.
        public static string Scenes()
        {
            Scene made = SceneManager.Create("Made");
            Scene none = new Scene(0);
            return made.isValid + " " + made.name + " " + made.rootCount + " " + none.isValid + " " +
                   SceneManager.ByName("Made").Equals(made);
        }

        // The render settings without a loaded scene's settings: the defaults come back through
        // the colour and probe records, and the setters change nothing.
        public static string RenderSettingsWithoutSettings()
        {
            RenderSettings.fogDensity = 0.5f;
            RenderSettings.fog = true;
            SphericalHarmonicsL2 probe = new SphericalHarmonicsL2();
            probe.c26 = 4f;
            RenderSettings.ambientProbe = probe;
            RenderSettings.Reset();
            ColorRGBAf sky = RenderSettings.ambientSkyColor;
            ColorRGBAf fog = RenderSettings.fogColor;
            return RenderSettings.fog + " " + RenderSettings.fogMode + " " + RenderSettings.fogDensity + " " +
                   sky.r + " " + sky.a + " " + fog.g + " " + RenderSettings.ambientProbe.c26 + " " +
                   RenderSettings.reflectionBounces + " " + RenderSettings.defaultReflectionResolution + " " +
                   (RenderSettings.sun == null) + " " + (RenderSettings.skybox == null) + " " +
                   (RenderSettings.GetSettingsObject() == null);
        }

        // The coefficients change in place through the script's own record.
        public static string Harmonics()
        {
            SphericalHarmonicsL2 sh = new SphericalHarmonicsL2();
            sh.c5 = 3f;
            sh.AddAmbientLight(new ColorRGBAf(1f, 2f, 4f, 8f));
            string ambient = sh.c0 + " " + sh.c9 + " " + sh.c18 + " " + sh.c5 + " " + sh.c1 + " " + sh.c26;
            sh.Clear();
            string cleared = sh.c0 + " " + sh.c5;
            sh.AddDirectionalLight(new Vector3f(0f, 1f, 0f), new ColorRGBAf(1f, 1f, 1f, 1f));
            return ambient + "|" + cleared + "|" + (sh.c0 > 0f) + " " + (sh.c9 == sh.c0) + " " + (sh.c18 == sh.c0);
        }

        // The screen's records: the current mode, every mode, the request and the stored settings.
        public static string ScreenRecords()
        {
            Resolution current = Screen.currentResolution;
            Resolution[] modes = Screen.resolutions;
            Screen.fullScreen = true;
            Screen.orientation = 4;
            Screen.sleepTimeout = -1;
            Screen.autorotateToLandscapeLeft = false;
            return current.width + "x" + current.height + "@" + current.refreshRate + " " + modes.Length + " " +
                   modes[0].width + "x" + modes[0].height + "@" + modes[0].refreshRate + " " + Screen.fullScreen + " " +
                   Screen.orientation + " " + Screen.sleepTimeout + " " + Screen.autorotateToLandscapeLeft + " " +
                   Screen.autorotateToLandscapeRight;
        }

        public static string SortingLayers()
        {
            int[] ids = SortingLayer.layerIds;
            return ids.Length + " " + ids[0] + " " + SortingLayer.GetLayerNameFromId(0) + " " +
                   SortingLayer.GetLayerNameFromId(99) + " " + SortingLayer.GetLayerIdFromName("") + " " +
                   SortingLayer.GetLayerValueFromName("nothing");
        }

        static TextAsset keptText;

        // The text and the bytes of an asset whose text holds a zero byte.
        public static string TextAndBytes(TextAsset asset)
        {
            keptText = asset;
            byte[] bytes = asset.bytes;
            return asset.text + " " + asset.text.Length + " " + bytes.Length + " " + bytes[1] + " " + bytes[2];
        }

        // The asset kept by TextAndBytes, after its native object went away, and a null asset.
        public static string TextAfterDestruction()
        {
            var seen = new List<string>();
            TextAsset none = null;
            Action[] calls = {
                () => { string t = keptText.text; },
                () => { byte[] b = keptText.bytes; },
                () => { string t = none.text; },
            };
            foreach (Action call in calls) {
                try { call(); seen.Add("none"); } catch (Exception e) { seen.Add(e.GetType().Name); }
            }
            return string.Join(" ", seen.ToArray());
        }

        public static string Splash()
        {
            bool finishedBefore = SplashScreen.isFinished;
            SplashScreen.Begin();
            SplashScreenState state = SplashScreen.Draw();
            return finishedBefore + " " + state;
        }

        // URL escaping of every character up to 255 and back, and every member of a download
        // whose request is gone (made without a constructor, as after Dispose).
        public static string WebDownloads()
        {
            var all = new StringBuilder();
            for (int value = 0; value < 256; ++value)
                all.Append((char)value);
            string escaped = Engine.Networking.WebDownload.Escape(all.ToString());
            bool ascii = true;
            foreach (char c in escaped)
                ascii = ascii && c < 127 && c != '+' && c != ' ';
            bool back = Engine.Networking.WebDownload.Unescape(escaped) == all.ToString();

            var gone = (Engine.Networking.WebDownload)System.Runtime.Serialization.FormatterServices.GetUninitializedObject(
                typeof(Engine.Networking.WebDownload));
            GC.SuppressFinalize(gone);
            Action[] calls = {
                () => { string t = gone.text; },
                () => { byte[] b = gone.bytes; },
                () => { bool d = gone.isDone; },
                () => { string e = gone.error; },
                () => { string u = gone.url; },
                () => { float p = gone.progress; },
                () => { ulong n = gone.bytesDownloaded; },
                () => gone.priority = 1,
                () => { object t = gone.texture; },
                () => { object a = gone.assetArchive; },
            };
            var seen = new List<string>();
            foreach (Action call in calls) {
                try { call(); seen.Add("none"); } catch (Exception e) { seen.Add(e.GetType().Name); }
            }
            gone.Dispose();
            return ascii + " " + back + "|" + string.Join(" ", seen.ToArray()) + "|disposed";
        }
    }
}
