#pragma once
// The eleven contact classes, one per pairing of shape kinds, A first. Rounded pairings build
// two-vertex polygons on the stack; the edge-capsule pairing reads both shapes as segments.

#include "modules/physics2d/engine/contact2d.h"

class CircleCircleContact2D final : public Contact2D {
public:
    using Contact2D::Contact2D;
    void ComputeManifold(Manifold2D& out, const Transform2D& xfA, const Transform2D& xfB) override;
};

class EdgeCircleContact2D final : public Contact2D {
public:
    using Contact2D::Contact2D;
    void ComputeManifold(Manifold2D& out, const Transform2D& xfA, const Transform2D& xfB) override;
};

class EdgePolygonContact2D final : public Contact2D {
public:
    using Contact2D::Contact2D;
    void ComputeManifold(Manifold2D& out, const Transform2D& xfA, const Transform2D& xfB) override;
};

class PolygonCircleContact2D final : public Contact2D {
public:
    using Contact2D::Contact2D;
    void ComputeManifold(Manifold2D& out, const Transform2D& xfA, const Transform2D& xfB) override;
};

class PolygonPolygonContact2D final : public Contact2D {
public:
    using Contact2D::Contact2D;
    void ComputeManifold(Manifold2D& out, const Transform2D& xfA, const Transform2D& xfB) override;
};

class ChainCircleContact2D final : public Contact2D {
public:
    using Contact2D::Contact2D;
    void ComputeManifold(Manifold2D& out, const Transform2D& xfA, const Transform2D& xfB) override;
};

// Thin shapes (both radii at most the contact offset) go through the edge collider with the
// child's ghost vertices; thicker ones through the polygon collider without ghosts.
class ChainPolygonContact2D final : public Contact2D {
public:
    using Contact2D::Contact2D;
    void ComputeManifold(Manifold2D& out, const Transform2D& xfA, const Transform2D& xfB) override;
};

class CapsuleCircleContact2D final : public Contact2D {
public:
    using Contact2D::Contact2D;
    void ComputeManifold(Manifold2D& out, const Transform2D& xfA, const Transform2D& xfB) override;
};

// A is a capsule or an edge.
class CapsuleCapsuleContact2D final : public Contact2D {
public:
    using Contact2D::Contact2D;
    void ComputeManifold(Manifold2D& out, const Transform2D& xfA, const Transform2D& xfB) override;
};

class ChainCapsuleContact2D final : public Contact2D {
public:
    using Contact2D::Contact2D;
    void ComputeManifold(Manifold2D& out, const Transform2D& xfA, const Transform2D& xfB) override;
};

class PolygonCapsuleContact2D final : public Contact2D {
public:
    using Contact2D::Contact2D;
    void ComputeManifold(Manifold2D& out, const Transform2D& xfA, const Transform2D& xfB) override;
};
