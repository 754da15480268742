// The user assembly of the script behaviour cases on Mono: behaviours that write their life
// into one journal, the two class attributes the object model reads, and a native component's
// script class.
using System;
using System.Collections.Generic;
using Engine.Core;

namespace EngineTests.Behaviours
{
    // The engine calls arrive in order; each entry is "Class.event".
    public static class Journal
    {
        static readonly List<string> entries = new List<string>();

        public static void Add(object who, string what) { entries.Add(who.GetType().Name + "." + what); }
        public static string Text() { return string.Join(" ", entries.ToArray()); }
        public static void Clear() { entries.Clear(); }
    }

    // Every life method the engine calls.
    public class Logged : ScriptBehaviour
    {
        public int health = 5;
        void Awake() { Journal.Add(this, "awake"); }
        void OnEnable() { Journal.Add(this, "enable"); }
        void Start() { Journal.Add(this, "start"); }
        void FixedUpdate() { Journal.Add(this, "fixed"); }
        void Update() { Journal.Add(this, "update"); }
        void LateUpdate() { Journal.Add(this, "late"); }
        void OnDisable() { Journal.Add(this, "disable"); }
        void OnDestroy() { Journal.Add(this, "destroy"); }
    }

    // No update method: the behaviour never joins the update list. Its constructor shows how
    // often a managed instance was made for it.
    public class Quiet : ScriptBehaviour
    {
        public Quiet() { Journal.Add(this, "made"); }
        void Awake() { Journal.Add(this, "awake"); }
        void Start() { Journal.Add(this, "start"); }
    }

    // Awake raises: the behaviour ends disabled.
    public class Failing : ScriptBehaviour
    {
        void Awake() { throw new InvalidOperationException("awake refused"); }
        void Update() { Journal.Add(this, "update"); }
    }

    // Its stored file holds other values than these defaults: awake shows which it found.
    public class Stored : ScriptBehaviour
    {
        public int health = 5;
        public float speed = 1;
        public string title = "new";
        public Component buddy;
        void Awake() { Journal.Add(this, "awake:" + health + ":" + title); }
    }

    // An empty virtual update, the shape of the per-frame dispatch cost.
    public class Ticking : ScriptBehaviour
    {
        protected virtual void Update() { }
    }

    // Classes with a script asset that cannot be added as behaviours.
    public abstract class Unfinished : ScriptBehaviour
    {
    }

    public class Plain
    {
    }

    public class Settings : ScriptableAsset
    {
    }

    [RequiresComponent(typeof(Engine.Core.Tests.Sensor))]
    public class NeedsSensor : ScriptBehaviour
    {
    }

    [SingleInstance]
    public class Lonely : ScriptBehaviour
    {
    }

    public class LonelyChild : Lonely
    {
    }
}

namespace Engine.Core.Tests
{
    // The script class of the tests' native Sensor component.
    public class Sensor : Component
    {
    }
}
