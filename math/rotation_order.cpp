// Conversions between quaternions and Euler angles in the six rotation orders.

#include <cmath>

#include "math/float_functions.h"
#include "math/math_constants.h"
#include "math/quaternion.h"

// Builds one quaternion per axis from half its angle, sine on that axis and cosine in w, then
// multiplies the three. An x of pi / 2 gives qx = (0.7071, 0, 0, 0.7071). Nothing reports an
// unknown order, so a caller that cannot rule one out must give out a value first.
void Quaternionf::FromEulerOrdered(const Vector3f& euler, RotationOrder order, Quaternionf& out)
{
    const float hx = euler.x * 0.5f;
    const float hy = euler.y * 0.5f;
    const float hz = euler.z * 0.5f;
    const Quaternionf qx(std::sin(hx), 0.0f, 0.0f, std::cos(hx));
    const Quaternionf qy(0.0f, std::sin(hy), 0.0f, std::cos(hy));
    const Quaternionf qz(0.0f, 0.0f, std::sin(hz), std::cos(hz));

    // The axis applied first stands rightmost; the left pair is multiplied first.
    switch (order) {
    case RotationOrder::XYZ: out = (qz * qy) * qx; return;
    case RotationOrder::XZY: out = (qy * qz) * qx; return;
    case RotationOrder::YZX: out = (qx * qz) * qy; return;
    case RotationOrder::YXZ: out = (qz * qx) * qy; return;
    case RotationOrder::ZXY: out = (qy * qx) * qz; return;
    case RotationOrder::ZYX: out = (qx * qy) * qz; return;
    }
    // Any other value: not a rotation order, out stays as it was.
}

// Reads the angles from entries of the rotation matrix that q stands for: in each order one entry
// holds the sine of the middle axis alone, and the outer two angles come from atan2 of entry
// pairs. A common scale of q cancels in atan2 but not in the arcsine or the gimbal test, so q
// should have unit length.
Vector3f Quaternionf::ToEulerOrdered(const Quaternionf& q, RotationOrder order)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const float xx = x * x, yy = y * y, zz = z * z, ww = w * w;
    // Sums of the four squares with the signs of x, y and z in the name (w is always +).
    const float mmp = ww - xx - yy + zz;
    const float mpm = ww - xx + yy - zz;
    const float pmm = ww + xx - yy - zz;

    float angles[3];  // x, y, z
    // Half the middle axis's sine, up to sign: for a unit q it reaches 0.5 in magnitude at 90
    // degrees.
    float gimbalTerm;
    int firstAxis;  // the axis applied first, 0 at gimbal lock
    int lastAxis;   // the axis applied last, which then carries the common rotation
    float p, r;     // atan2(p, r) of the last axis at gimbal lock
    switch (order) {
    case RotationOrder::XYZ:
        angles[0] = Atan2Float(2.0f * (y * z + w * x), mmp);
        angles[1] = SignedAsinClamped(-1.0f, 2.0f * (x * z - w * y));
        angles[2] = Atan2Float(2.0f * (x * y + w * z), pmm);
        gimbalTerm = x * z - w * y;
        firstAxis = 0;
        lastAxis = 2;
        // At exact lock y * z + w * x is 0, which leaves the products with x * z - w * y; the sign
        // of that factor lets one pair serve both +90 and -90 degrees. For y and z both 90 degrees
        // q is (-0.5, 0.5, 0.5, 0.5), so p = 0.25, r = 0 and z comes back as 90 degrees.
        p = (w * y + x * z) * (y * z + w * x) + (w * x - y * z) * (x * z - w * y);
        r = (w * x - y * z) * (y * z + w * x) - (w * y + x * z) * (x * z - w * y);
        break;
    case RotationOrder::XZY:
        angles[0] = Atan2Float(2.0f * (w * x - y * z), mpm);
        angles[1] = Atan2Float(2.0f * (w * y - x * z), pmm);
        angles[2] = SignedAsinClamped(1.0f, 2.0f * (x * y + w * z));
        gimbalTerm = x * y + w * z;
        firstAxis = 0;
        lastAxis = 1;
        p = (x * y - w * z) * (w * x - y * z) + (y * z + w * x) * (w * z + x * y);
        r = (w * x - y * z) * (y * z + w * x) - (x * y - w * z) * (w * z + x * y);
        break;
    case RotationOrder::YZX:
        angles[0] = Atan2Float(2.0f * (y * z + w * x), mpm);
        angles[1] = Atan2Float(2.0f * (w * y + x * z), pmm);
        angles[2] = SignedAsinClamped(-1.0f, 2.0f * (x * y - w * z));
        gimbalTerm = x * y - w * z;
        firstAxis = 1;
        lastAxis = 0;
        p = (w * z + x * y) * (w * y + x * z) + (w * y - x * z) * (x * y - w * z);
        r = (w * y - x * z) * (w * y + x * z) - (x * y - w * z) * (w * z + x * y);
        break;
    case RotationOrder::YXZ:
        angles[0] = SignedAsinClamped(1.0f, 2.0f * (y * z + w * x));
        angles[1] = Atan2Float(2.0f * (w * y - x * z), mmp);
        angles[2] = Atan2Float(2.0f * (w * z - x * y), mpm);
        gimbalTerm = y * z + w * x;
        firstAxis = 1;
        lastAxis = 2;
        p = (y * z - w * x) * (w * y - x * z) + (w * y + x * z) * (y * z + w * x);
        r = (w * y - x * z) * (w * y + x * z) - (y * z - w * x) * (y * z + w * x);
        break;
    case RotationOrder::ZXY:
        angles[0] = SignedAsinClamped(-1.0f, 2.0f * (y * z - w * x));
        angles[1] = Atan2Float(2.0f * (w * y + x * z), mmp);
        angles[2] = Atan2Float(2.0f * (w * z + x * y), mpm);
        gimbalTerm = y * z - w * x;
        firstAxis = 2;
        lastAxis = 1;
        // The same p and r as for XZY, which also ends on y; at lock a different product of each
        // drops out.
        p = (x * y - w * z) * (w * x - y * z) + (y * z + w * x) * (w * z + x * y);
        r = (w * x - y * z) * (y * z + w * x) - (x * y - w * z) * (w * z + x * y);
        break;
    case RotationOrder::ZYX:
        angles[0] = Atan2Float(2.0f * (w * x - y * z), mmp);
        angles[1] = SignedAsinClamped(1.0f, 2.0f * (w * y + x * z));
        angles[2] = Atan2Float(2.0f * (w * z - x * y), pmm);
        gimbalTerm = w * y + x * z;
        firstAxis = 2;
        lastAxis = 0;
        p = (x * z - w * y) * (w * z - x * y) + (w * z + x * y) * (w * y + x * z);
        r = (w * z + x * y) * (w * z - x * y) - (w * y + x * z) * (x * z - w * y);
        break;
    default:
        // Looks the same as the answer for no rotation.
        return Vector3f(0.0f, 0.0f, 0.0f);
    }

    // Near lock both atan2 arguments of each outer axis shrink towards zero, so their angles would
    // be noise. Only the combined turn is still defined, and the last axis takes all of it; the
    // middle angle keeps its arcsine.
    if (std::fabs(gimbalTerm) >= Maths::GimbalThreshold) {
        angles[firstAxis] = 0.0f;
        angles[lastAxis] = Atan2Float(p, r);
    }
    return Vector3f(angles[0], angles[1], angles[2]);
}
