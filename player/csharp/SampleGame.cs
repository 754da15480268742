// The sample's user script assembly. The first scene's root entity carries one Spinner, which
// reports its awake, start and each update on the standard output, so that a run of the
// player shows the script's life in order.
using System;
using Engine.Core;

namespace Sample
{
    public class Spinner : ScriptBehaviour
    {
        public float degreesPerSecond = 90.0f;
        int updates;

        void Awake()
        {
            Console.WriteLine("Spinner: awake");
        }

        void Start()
        {
            Console.WriteLine("Spinner: start");
        }

        void Update()
        {
            ++updates;
            Console.WriteLine("Spinner: update " + updates);
        }
    }
}
