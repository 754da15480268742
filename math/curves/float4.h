#pragma once
// Float4: four floats worked on component by component. The multi-component curves do
// their arithmetic in it (a Vector3f value leaves the fourth lane 0) and keep the segment
// cache of quaternion curves in it.

struct Float4 {
    float lanes[4] = {0.0f, 0.0f, 0.0f, 0.0f};

    float& operator[](int index) { return lanes[index]; }
    float operator[](int index) const { return lanes[index]; }
};

inline Float4 operator+(const Float4& a, const Float4& b)
{
    return Float4{{a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3]}};
}
inline Float4 operator-(const Float4& a, const Float4& b)
{
    return Float4{{a[0] - b[0], a[1] - b[1], a[2] - b[2], a[3] - b[3]}};
}
inline Float4 operator-(const Float4& a) { return Float4{{-a[0], -a[1], -a[2], -a[3]}}; }
inline Float4 operator*(const Float4& a, float s) { return Float4{{a[0] * s, a[1] * s, a[2] * s, a[3] * s}}; }
inline Float4 operator*(float s, const Float4& a) { return a * s; }
inline Float4 operator/(const Float4& a, float s) { return Float4{{a[0] / s, a[1] / s, a[2] / s, a[3] / s}}; }
