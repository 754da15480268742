// The sample's user script assembly. The first scene's root entity carries one Spinner, which
// reports its awake, start and each update on the standard output, so that a run of the
// player shows the script's life in order. Its start also shows the active scene, finds the
// root entity by its tag and counts the runs of the sample in a preference; each update shows
// whether the space key is held.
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

        public float degreesPerSecond = 90.0f;
        int updates;

        void Awake()
        {
            Console.WriteLine("Spinner: awake");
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
        }

        void Update()
        {
            ++updates;
            Console.WriteLine("Spinner: update " + updates + ", space held " + Input.GetKeyByCode(SpaceKey));
        }
    }
}
