/*
 * Finds the cell of a light probe mesh that holds a position, with the weights of its corners, by
 * walking from cell to cell. FindTetrahedron gets the weights of an inner cell from its stored
 * matrix. For an outer cell, an open region beyond a hull triangle, it solves a cubic or quadratic
 * for how far the triangle must move along its hull rays to reach the position, then takes the
 * weights on the moved triangle. A negative weight tells NextCell which face to cross. The
 * caller's index is both the starting guess and the result.
 */
#include "render/lighting/probe_tetrahedron_search.h"

#include <cmath>

#include "render/lighting/light_probe_mesh.h"

// Solves x^3 + a x^2 + b x + c = 0 and returns the number of roots written; with 1, r1 and r2 stay
// untouched. The substitution x = y - a / 3 removes the square term. For -6, 11, -6 the shift is
// -2, q is 0 and p is -1/3, which gives 3, 1 and 2: the roots do not come in ascending order.
int32_t SolveCubic(double a, double b, double c, double& r0, double& r1, double& r2)
{
    const double shift = a / 3.0;
    const double q = shift * shift * shift - shift * b / 2.0 + c / 2.0;
    const double p = b / 3.0 - shift * shift;
    const double discriminant = q * q + p * p * p;
    if (discriminant > 0.0) {
        const double s = std::sqrt(discriminant) - q;
        const double u = s > 0.0 ? std::cbrt(s) : -std::cbrt(-s);
        r0 = u - p / u - shift;
        return 1;
    }
    // A discriminant that is not positive means p is not positive either, so the square root is
    // real.
    const double m = std::sqrt(-p * p * p);
    // Rounding can push the ratio just past 1 or -1, where acos gives NaN, hence the clamp. When m
    // is 0, k is 0 too and the three roots coincide at -shift.
    const double theta = std::acos(m != 0.0 ? std::fmax(-1.0, std::fmin(1.0, -q / m)) : 1.0);
    const double cubeRoot = std::cbrt(m);
    const double k = cubeRoot != 0.0 ? cubeRoot - p / cubeRoot : 0.0;
    const double twoPi = 2.0 * 3.14159265358979323846;
    r0 = k * std::cos(theta / 3.0) - shift;
    r1 = k * std::cos((theta + twoPi) / 3.0) - shift;
    r2 = k * std::cos((theta + 2.0 * twoPi) / 3.0) - shift;
    return 3;
}

// Returns the number of roots written and leaves the other outputs untouched. An a near zero makes
// the equation linear. The order of two roots depends on the sign of a: 1, -3, 2 gives x0 = 2,
// while -1, 3, -2 gives x0 = 1. OuterCellParameter relies on x0 alone.
int32_t SolveQuadratic(float a, float b, float c, float& x0, float& x1)
{
    if (std::fabs(a) < ProbeSolverEpsilon) {
        if (std::fabs(b) > ProbeSolverEpsilon) {
            x0 = float(-double(c) / double(b));
            return 1;
        }
        return 0;
    }
    const float discriminant = float(double(b) * double(b) - 4.0 * double(a) * double(c));
    if (discriminant < 0.0f)
        return 0;
    const float h = float(1.0 / (2.0 * double(a)));
    const double root = std::sqrt(double(discriminant));
    x0 = float((root - double(b)) * double(h));
    x1 = float((-root - double(b)) * double(h));
    return 2;
}

// Drops the axis along which the normal is longest, so the divisor is the largest of the three
// projected areas. For corners (0,0,0), (1,0,0), (0,1,0) and point (0.25,0.25,0) the weights are
// 0.5, 0.25 and 0.25.
TriangleWeights TriangleBarycentric(const Vector3f& q0, const Vector3f& q1, const Vector3f& q2, const Vector3f& point)
{
    const Vector3f n = Cross(q1 - q0, q2 - q0);
    const float ax = std::fabs(n.x);
    const float ay = std::fabs(n.y);
    const float az = std::fabs(n.z);
    // The two coordinates kept by the projection, and the projected doubled area.
    auto s = [](const Vector3f& v, int32_t plane) { return plane == 0 ? v.y : v.x; };
    auto t = [](const Vector3f& v, int32_t plane) { return plane == 2 ? v.y : v.z; };
    int32_t plane = 2;
    float d = n.z;
    if (ax >= ay && ax >= az) {
        plane = 0;
        d = n.x;
    } else if (ay >= az) {
        plane = 1;
        // Keeping x and z in that order reverses the winding, so the area changes sign.
        d = -n.y;
    }
    auto cross = [&](const Vector3f& u, const Vector3f& v) {
        return s(u, plane) * t(v, plane) - t(u, plane) * s(v, plane);
    };
    const float inverse = float(1.0 / double(d));
    TriangleWeights weights;
    weights.w0 = cross(point - q1, q1 - q2) * inverse;
    weights.w1 = cross(point - q2, q2 - q0) * inverse;
    weights.w2 = 1.0f - weights.w0 - weights.w1;
    return weights;
}

namespace {

// NaN fails as a negative weight does.
bool AllNonNegative(const float (&weights)[4])
{
    return weights[0] >= 0.0f && weights[1] >= 0.0f && weights[2] >= 0.0f && weights[3] >= 0.0f;
}

const Vector3f& PositionOf(const LightProbeMesh& mesh, int32_t probe)
{
    // Static, so that the returned reference outlives the call.
    static const Vector3f origin{};
    return probe >= 0 && probe < mesh.ProbeCount() ? mesh.positions[uint32_t(probe)] : origin;
}

const Vector3f& HullRayOf(const LightProbeMesh& mesh, int32_t probe)
{
    // A probe without a ray gets a zero one and stays in place when the triangle moves.
    static const Vector3f none{};
    return probe >= 0 && uint32_t(probe) < mesh.hullRays.Size() ? mesh.hullRays[uint32_t(probe)] : none;
}

// Leaves out the fourth column, so it suits offsets from a corner; AffineRow adds it and takes
// positions.
float Row(const LightProbeTetrahedron& cell, int32_t row, const Vector3f& d)
{
    return float(double(cell.Element(row, 0)) * d.x + double(cell.Element(row, 1)) * d.y +
                 double(cell.Element(row, 2)) * d.z);
}

float AffineRow(const LightProbeTetrahedron& cell, int32_t row, const Vector3f& p)
{
    return float(double(cell.Element(row, 0)) * p.x + double(cell.Element(row, 1)) * p.y +
                 double(cell.Element(row, 2)) * p.z + double(cell.Element(row, 3)));
}

// The extrusion parameter that places position on the cell's moved triangle.
float OuterCellParameter(const LightProbeTetrahedron& cell, const Vector3f& position)
{
    const float alpha = AffineRow(cell, 0, position);
    const float beta = AffineRow(cell, 1, position);
    const float gamma = AffineRow(cell, 2, position);
    if (cell.vertices[3] == -1) {
        double roots[3] = {};
        const int32_t count = SolveCubic(alpha, beta, gamma, roots[0], roots[1], roots[2]);
        if (count == 1)
            return float(roots[0]);
        // The nearest non-negative root wins, and the largest one if all are negative: 3, 1, 2
        // gives 1, and -3, -1, -2 gives -1.
        double smallestPositive = INFINITY;
        double largest = -INFINITY;
        for (const double root : roots) {
            if (root >= 0.0 && root < smallestPositive)
                smallestPositive = root;
            largest = std::fmax(largest, root);
        }
        return float(smallestPositive != INFINITY ? smallestPositive : largest);
    }
    // The quadratic form uses its first root only; without a root the hull triangle itself.
    float first = 0.0f;
    float second = 0.0f;
    return SolveQuadratic(alpha, beta, gamma, first, second) > 0 ? first : 0.0f;
}

void OuterCellWeights(const LightProbeMesh& mesh, const LightProbeTetrahedron& cell, const Vector3f& position,
                      float (&weights)[4], float& t)
{
    const Vector3f& p0 = PositionOf(mesh, cell.vertices[0]);
    const Vector3f& p1 = PositionOf(mesh, cell.vertices[1]);
    const Vector3f& p2 = PositionOf(mesh, cell.vertices[2]);
    const Vector3f normal = Cross(p2 - p0, p1 - p0);
    const float side = Dot(normal, position - p0);
    t = side;
    if (side < 0.0f) {
        // Inside the hull: on to the inner cell behind the triangle.
        weights[0] = weights[1] = weights[2] = 0.0f;
        // As the only negative weight it makes NextCell choose neighbours[3]. Here t keeps the
        // negative side value.
        weights[3] = -1.0f;
        return;
    }
    t = OuterCellParameter(cell, position);
    const TriangleWeights placed =
        TriangleBarycentric(p0 + t * HullRayOf(mesh, cell.vertices[0]), p1 + t * HullRayOf(mesh, cell.vertices[1]),
                            p2 + t * HullRayOf(mesh, cell.vertices[2]), position);
    weights[0] = placed.w0;
    weights[1] = placed.w1;
    weights[2] = placed.w2;
    weights[3] = 0.0f;
}

// The neighbour across the face opposite the smallest weight; of equal ones the later.
int32_t NextCell(const LightProbeTetrahedron& cell, const float (&w)[4])
{
    // For -0.2, -0.5, 0.9, 0.8 the second test picks neighbours[1]. With NaN weights no comparison
    // holds and neighbours[3] is taken.
    if (w[0] < w[1] && w[0] < w[2] && w[0] < w[3])
        return cell.neighbours[0];
    if (w[1] < w[2] && w[1] < w[3])
        return cell.neighbours[1];
    if (w[3] > w[2])
        return cell.neighbours[2];
    return cell.neighbours[3];
}

}  // namespace

void LightProbeMesh::FindTetrahedron(const Vector3f& position, int32_t& index, float (&weights)[4], float& t) const
{
    const int32_t count = int32_t(tetrahedra.Size());
    // An index outside the mesh, including the -1 of a failed search, restarts the walk at cell 0.
    // An empty mesh returns 0 and leaves weights and t unset.
    if (index < 0 || index >= count)
        index = 0;
    if (count == 0)
        return;
    int32_t previous = -1;
    int32_t beforePrevious = -1;
    for (int32_t step = 0; step < count; ++step) {
        const LightProbeTetrahedron& cell = tetrahedra[uint32_t(index)];
        if (cell.vertices[3] >= 0) {
            // The matrix works on offsets from the fourth corner, whose weight is what the others
            // leave of 1. Inner cells do not write t.
            const Vector3f d = position - PositionOf(*this, cell.vertices[3]);
            weights[0] = Row(cell, 0, d);
            weights[1] = Row(cell, 1, d);
            weights[2] = Row(cell, 2, d);
            weights[3] = 1.0f - weights[0] - weights[1] - weights[2];
        } else {
            OuterCellWeights(*this, cell, position, weights, t);
        }
        // Coming back to the cell of two steps ago, as in 4, 7, 4, means the position lies between
        // two cells that each point to the other. The current cell is accepted, so a weight may
        // then be slightly negative.
        if (AllNonNegative(weights) || index == beforePrevious)
            return;
        beforePrevious = previous;
        previous = index;
        const int32_t next = NextCell(cell, weights);
        // A neighbour outside the mesh (only crafted data has one) ends the walk like a cycle.
        if (next < 0 || next >= count)
            break;
        index = next;
    }
    // Reached when a neighbour index is out of range or after as many steps as there are cells;
    // the weights are then those of the last cell tried.
    index = -1;
}
