// The user assembly of the 3D physics scene on Mono: a walker whose controller crosses a mesh
// floor, climbs a step and meets a wall, a crate that falls onto the floor, and a surveyor
// that asks the floor for the triangle under a point. Each writes what the engine hands it
// into one journal.
using System.Text;
using Engine.Core;

namespace EngineTests.Physics3D
{
    public static class Journal
    {
        static StringBuilder text = new StringBuilder();
        public static Collider wallHit;
        public static Collider landedOn;
        public static float contactY = float.NaN;
        public static int contactCount = -1;
        public static Collider surveyed;
        public static int surveyedTriangle = -2;
        public static int sidesSeen;

        public static void Clear()
        {
            text.Length = 0;
            wallHit = null;
            landedOn = null;
            contactY = float.NaN;
            contactCount = -1;
            surveyed = null;
            surveyedTriangle = -2;
            sidesSeen = 0;
        }
        public static void Note(string entry)
        {
            if (text.Length != 0)
                text.Append(' ');
            text.Append(entry);
        }
        public static string Text() { return text.ToString(); }
        public static Collider WallHit() { return wallHit; }
        public static Collider LandedOn() { return landedOn; }
        public static float ContactY() { return contactY; }
        public static int ContactCount() { return contactCount; }
        public static Collider Surveyed() { return surveyed; }
        public static int SurveyedTriangle() { return surveyedTriangle; }
        public static int SidesSeen() { return sidesSeen; }
    }

    // Walks along +x at a steady speed under gravity; notes the first hit facing back at it
    // above the step.
    public class Walker : ScriptBehaviour
    {
        CharacterController controller;

        void Awake() { controller = GetComponent<CharacterController>(); }

        void FixedUpdate()
        {
            controller.SimpleMove(new Vector3f(3.0f, 0.0f, 0.0f));
            if ((controller.collisionFlags & CollisionFlags.Sides) != 0)
                Journal.sidesSeen++;
        }

        void OnCharacterContact(CharacterContact hit)
        {
            if (hit.normal.x < -0.7f && hit.point.y > 0.5f && Journal.wallHit == null && hit.controller == controller) {
                Journal.wallHit = hit.collider;
                Journal.Note("wall");
            }
        }
    }

    // Falls onto the floor and notes the first collision.
    public class Crate : ScriptBehaviour
    {
        void OnCollisionBegin(Collision collision)
        {
            if (Journal.landedOn != null)
                return;
            Journal.landedOn = collision.collider;
            Journal.contactCount = collision.contacts.Length;
            if (collision.contacts.Length > 0)
                Journal.contactY = collision.contacts[0].point.y;
            Journal.Note("landed");
        }
    }

    // Asks every hit straight down through a point of the floor, once.
    public class Surveyor : ScriptBehaviour
    {
        public static Vector3f point = new Vector3f(3.7f, 5.0f, -6.2f);
        bool done;

        void FixedUpdate()
        {
            if (done)
                return;
            done = true;
            RaycastHit[] hits = Physics.RaycastAll(point, new Vector3f(0.0f, -2.0f, 0.0f), 100.0f);
            foreach (RaycastHit hit in hits)
                if (hit.collider is MeshCollider) {
                    Journal.surveyed = hit.collider;
                    Journal.surveyedTriangle = hit.triangleIndex;
                }
            Journal.Note("surveyed");
        }
    }

    // What scripts meet through the calls themselves: a destroyed body raises, values cross
    // both ways, the joint records keep their fields, and the overlap gives typed colliders.
    public static class Cases
    {
        public static string Calls(Rigidbody gone, Rigidbody body, HingeJoint hinge)
        {
            StringBuilder text = new StringBuilder();
            try {
                float unused = gone.mass;
                text.Append("read" + unused);
            } catch (System.NullReferenceException) {
                text.Append("NullReferenceException");
            }
            body.mass = 3.0f;
            body.useGravity = false;
            body.velocity = new Vector3f(0.0f, 0.0f, 2.0f);
            text.Append(" mass=" + body.mass + " gravity=" + body.useGravity + " vz=" + body.velocity.z);

            PhysicMaterial made = new PhysicMaterial("made");
            made.frictionCombine = PhysicMaterialCombine.Minimum;
            made.bounciness = 0.5f;
            text.Append(" combine=" + made.frictionCombine + " bounce=" + made.bounciness);

            JointLimits limits = new JointLimits();
            limits.min = -30.0f;
            limits.max = 45.0f;
            hinge.limits = limits;
            hinge.useLimits = true;
            text.Append(" limits=" + hinge.limits.min + ".." + hinge.limits.max + " on=" + hinge.useLimits);

            Collider[] inside = Physics.OverlapSphere(new Vector3f(0.0f, 0.0f, 0.0f), 1.0f);
            text.Append(" overlaps=" + inside.Length + (inside.Length > 0 && inside[0] is BoxCollider ? " box" : ""));
            text.Append(" hits=" + Physics.RaycastAll(new Vector3f(0.0f, 5.0f, 0.0f), new Vector3f(0.0f, 0.0f, 0.0f), 10.0f).Length);
            return text.ToString();
        }
    }
}
