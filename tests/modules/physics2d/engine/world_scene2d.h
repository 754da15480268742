/*
 * Builds one-part bodies and steps a world with fixed iteration counts, so that tests state only
 * what matters to them. A test describes a body, adds a box or circle, steps the world, then reads
 * the body, its contact list or the observer's records. Those records keep pointers to contacts
 * that belong to the world, not copies.
 */
#pragma once
// Scene helpers of the stepping tests: bodies with one part, a recording observer that can
// try changes the world must refuse, and a filter that rejects chosen parts.

#include <functional>
#include <vector>

#include "modules/physics2d/engine/circle_shape2d.h"
#include "modules/physics2d/engine/polygon_shape2d.h"
#include "modules/physics2d/engine/world2d.h"
#include "tests/modules/physics2d/engine/physics2d_test_support.h"

struct PartOptions {
    float density = 1.0f;
    float friction = 0.6f;
    float restitution = 0.0f;
    bool sensor = false;
};

inline BodyDefinition2D BodyAt(BodyKind2D kind, Vector2f position, float angle = 0.0f)
{
    BodyDefinition2D setup;
    setup.type = kind;
    setup.position = position;
    setup.angle = angle;
    return setup;
}

inline BodyPart2D* AttachShape(Body2D* body, const Shape2D& shape, const PartOptions& options = {})
{
    PartDefinition2D part;
    part.shape = &shape;
    part.density = options.density;
    part.friction = options.friction;
    part.restitution = options.restitution;
    part.sensor = options.sensor;
    return body->AttachPart(part, true);
}

// AddBody returns null while the world is stepping, and the result is used unchecked, so the Add
// helpers are for use between steps, not inside a reaction. The box shape is a local that ends
// with this call.
inline Body2D* AddBox(World2D& world, const BodyDefinition2D& setup, float hx, float hy, const PartOptions& options = {})
{
    Body2D* body = world.AddBody(setup);
    PolygonShape2D box;
    box.SetBox(hx, hy);
    AttachShape(body, box, options);
    return body;
}

inline Body2D* AddCircle(World2D& world, const BodyDefinition2D& setup, float radius, const PartOptions& options = {})
{
    Body2D* body = world.AddBody(setup);
    CircleShape2D circle;
    circle.radius = radius;
    AttachShape(body, circle, options);
    return body;
}

// Records every notification in order; `reaction` runs inside each one.
class RecordingObserver : public ContactObserver2D {
public:
    enum class Kind { Begin, End, Before, After };
    // The impulses are a copy and stay readable; the contact pointer is good only while the world
    // keeps that contact. Kinds other than After hold default impulses.
    struct Call {
        Kind kind;
        Contact2D* contact;
        SolvedImpulses2D impulses;
    };

    void OnTouchBegin(Contact2D& contact) override { Record(Kind::Begin, contact, {}); }
    void OnTouchEnd(Contact2D& contact) override { Record(Kind::End, contact, {}); }
    void BeforeSolve(Contact2D& contact, const Manifold2D&) override
    {
        // Recorded first, so a reaction still sees the contact enabled.
        Record(Kind::Before, contact, {});
        if (disableInBeforeSolve)
            contact.flags &= ~ContactFlagEnabled;
    }
    void AfterSolve(Contact2D& contact, const SolvedImpulses2D& impulses) override
    {
        Record(Kind::After, contact, impulses);
    }

    int Count(Kind kind) const
    {
        int n = 0;
        for (const Call& call : calls)
            n += call.kind == kind ? 1 : 0;
        return n;
    }

    std::vector<Call> calls;
    std::function<void(Contact2D&)> reaction;
    bool disableInBeforeSolve = false;

private:
    void Record(Kind kind, Contact2D& contact, const SolvedImpulses2D& impulses)
    {
        calls.push_back({kind, &contact, impulses});
        // An empty std::function throws when called, hence the test. The record is already stored,
        // so a reaction can find itself in calls.
        if (reaction)
            reaction(contact);
    }
};

// Replaces the default rule instead of adding to it: categories, masks and groups are ignored, and
// a pair is refused only if one of its parts is listed. Parts are compared by address and not
// owned.
class RejectingFilter : public PairFilter2D {
public:
    bool Accepts(const BodyPart2D& a, const BodyPart2D& b) const override
    {
        for (const BodyPart2D* part : rejected) {
            if (part == &a || part == &b)
                return false;
        }
        return true;
    }
    std::vector<const BodyPart2D*> rejected;
};

// Counts touching and merely overlapping contacts alike, since a contact exists before its shapes
// touch.
inline int ContactCountOf(const Body2D& body)
{
    int n = 0;
    for (const ContactLink2D* link = body.firstContact; link != nullptr; link = link->next)
        ++n;
    return n;
}

// The list's head, or null for a body without contacts; with several contacts the caller can't
// choose which it gets.
inline Contact2D* FirstContactOf(const Body2D& body)
{
    return body.firstContact != nullptr ? body.firstContact->contact : nullptr;
}

constexpr float SceneDt = 1.0f / 60.0f;

inline void StepScene(World2D& world, int steps, float dt = SceneDt)
{
    for (int i = 0; i < steps; ++i)
        world.Step(dt, 8, 3);
}
