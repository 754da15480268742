// The user assembly of the 2D physics scene on Mono: a pusher that drives a box along a conveyor
// and up through a one-way platform, and a weight that loads its hinge once the box has landed.
// Both write what the engine hands them into one journal.
using System.Collections.Generic;
using Engine.Core;

namespace EngineTests.Physics2D
{
    public static class Journal
    {
        static readonly List<string> entries = new List<string>();

        public static bool landed;
        public static Collider2D lastHit;

        public static void Add(string what) { entries.Add(what); }
        public static string Text() { return string.Join(" ", entries.ToArray()); }
        public static Collider2D LastHit() { return lastHit; }
        public static void Clear() { entries.Clear(); landed = false; lastHit = null; }
    }

    // Pushes its box along the conveyor, and throws it up once it is below the platform.
    public class Pusher : ScriptBehaviour
    {
        RigidBody2D body;
        bool thrown;

        void Awake() { body = GetComponent<RigidBody2D>(); }

        void FixedUpdate()
        {
            if (thrown)
                return;
            if (body.position.x < 1.5f) {
                body.AddForce(new Vector2f(2.0f, 0.0f));
                return;
            }
            body.velocity = new Vector2f(1.0f, 9.0f);
            thrown = true;
            Journal.Add("thrown");
        }

        void OnCollisionBegin2D(Collision2D collision)
        {
            bool platform = collision.collider.GetComponent<OneWayEffector2D>() != null;
            // The platform lets the box pass from below: that contact arrives disabled.
            if (!collision.enabled) {
                Journal.Add(platform ? "pass-platform" : "pass-conveyor");
                return;
            }
            Journal.Add(platform ? "hit-platform" : "hit-conveyor");
            Journal.lastHit = collision.collider;
            if (platform && body.position.y > collision.collider.bounds.center.y)
                Journal.landed = true;
        }
    }

    // Hangs on a hinge that holds its own weight, and pulls on it once the box has landed.
    public class Weight : ScriptBehaviour
    {
        RigidBody2D body;

        void Awake() { body = GetComponent<RigidBody2D>(); }

        void FixedUpdate()
        {
            if (Journal.landed)
                body.AddForce(new Vector2f(0.0f, -1000.0f));
        }

        void OnJointBroken2D(JointComponent2D joint)
        {
            Journal.Add("broke-" + joint.GetType().Name);
        }
    }
}
