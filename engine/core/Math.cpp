// Engine-convention math on top of GLM: scalar helpers, vector helpers and rotations.
#include "engine/core/Math.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <climits>

namespace engine {

namespace {

// Float-to-int conversion that saturates instead of invoking undefined behaviour.
int SaturateToInt(double v) {
    // NaN fails both range tests below and would reach the cast, which is undefined for it.
    if (std::isnan(v)) return 0;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(v);
}

// Brings an angle into 0 up to but not including 360. fmod keeps the sign of its input, so -90
// stays -90 and needs the added turn to become 270.
float WrapDegrees(double deg) {
    double wrapped = std::fmod(deg, 360.0);
    if (wrapped < 0.0) wrapped += 360.0;
    float result = static_cast<float>(wrapped);
    // A tiny negative angle wraps to a value that rounds to 360 in float.
    return result >= 360.0f ? 0.0f : result;
}

// Ken Perlin's reference permutation, repeated so lookups never wrap.
constexpr uint8_t PERLIN_PERMUTATION[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,
    69,  142, 8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,
    94,  252, 219, 203, 117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136,
    171, 168, 68,  175, 74,  165, 71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122,
    60,  211, 133, 230, 220, 105, 92,  41,  55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161,
    1,   216, 80,  73,  209, 76,  132, 187, 208, 89,  18,  169, 200, 196, 135, 130, 116, 188, 159, 86,
    164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250, 124, 123, 5,   202, 38,  147, 118, 126,
    255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189, 28,  42,  223, 183, 170, 213,
    119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,   129, 22,  39,  253,
    19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,  242, 193,
    238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,
    222, 114, 67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};

// The mask wraps sums past the end of the table, such as 255 + 1 to 0, so the noise pattern
// repeats every 256 cells.
int PerlinHash(int i) {
    return PERLIN_PERMUTATION[i & 255];
}

// Maps 0 to 0, 0.5 to 0.5 and 1 to 1, with zero slope at both ends, so neighbouring cells join
// without a crease.
double PerlinFade(double t) {
    return t * t * t * (t * (t * 6.0 - 15.0) + 10.0);
}

// Dot product of the offset (x, y) with one of eight directions, chosen by the low three bits of
// the hash. It is 0 at the corner itself.
double PerlinGrad(int hash, double x, double y) {
    switch (hash & 7) {
    case 0:
        return x + y;
    case 1:
        return -x + y;
    case 2:
        return x - y;
    case 3:
        return -x - y;
    case 4:
        return x;
    case 5:
        return -x;
    case 6:
        return y;
    default:
        return -y;
    }
}

} // namespace

namespace Mathf {

// The tolerance grows with the larger value: around 1000 it is about 0.001. Near zero the fixed
// EPSILON term takes over, as a purely relative one would shrink to nothing.
bool Approximately(float a, float b) {
    return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), EPSILON * 8.0f);
}

float Repeat(float t, float length) {
    // A zero length would divide by zero and spread NaN through callers.
    if (length == 0.0f) return 0.0f;
    // Floor rounds down for negative values too, so Repeat(-30, 360) is -30 + 360 = 330. The clamp
    // catches results that rounding pushes just outside the range.
    return Clamp(t - std::floor(t / length) * length, 0.0f, length);
}

// Folds a repeat of twice the length: for length 3, t = 4 gives 3 - |4 - 3| = 2.
float PingPong(float t, float length) {
    t = Repeat(t, length * 2.0f);
    return length - std::fabs(t - length);
}

// Result lies above -180 and up to 180. From 350 to 10 it is 20, from 10 to 350 it is -20, and an
// exact half turn stays positive.
float DeltaAngle(float current, float target) {
    float delta = Repeat(target - current, 360.0f);
    if (delta > 180.0f) delta -= 360.0f;
    return delta;
}

// A negative maxDelta moves away from the target, since the arrival test cannot then succeed.
float MoveTowards(float current, float target, float maxDelta) {
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + Sign(target - current) * maxDelta;
}

// Takes the short way round but does not wrap the result: halfway from 350 to 10 is 360, not 0.
float LerpAngle(float a, float b, float t) {
    float delta = Repeat(b - a, 360.0f);
    if (delta > 180.0f) delta -= 360.0f;
    return a + delta * Clamp01(t);
}

int RoundToInt(float v) {
    // Done by hand so the result does not depend on the floating-point rounding mode.
    double d = v;
    double lower = std::floor(d);
    double fraction = d - lower;
    double rounded = lower;
    // Halves go to the even neighbour: 2.5 becomes 2, 3.5 becomes 4 and -2.5 becomes -2.
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(lower, 2.0) != 0.0)) rounded = lower + 1.0;
    return SaturateToInt(rounded);
}

int FloorToInt(float v) {
    return SaturateToInt(std::floor(static_cast<double>(v)));
}

int CeilToInt(float v) {
    return SaturateToInt(std::ceil(static_cast<double>(v)));
}

// t is a fraction of the way, not a value between from and to. From 0 to 10, t = 0.25 is eased to
// 0.15625 and gives 1.5625.
float SmoothStep(float from, float to, float t) {
    t = Clamp01(t);
    t = -2.0f * t * t * t + 3.0f * t * t;
    return to * t + from * (1.0f - t);
}

// One step of a critically damped spring. The caller must keep currentVelocity between calls, as
// it carries the motion from one frame to the next.
float SmoothDamp(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed,
                 float deltaTime) {
    // A zero smooth time would make omega infinite.
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * deltaTime;
    // Approximates e^-x without calling exp: for smoothTime 0.5 and deltaTime 0.1, x is 0.4 and
    // the result about 0.670.
    float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float originalTo = target;
    float maxChange = maxSpeed * smoothTime;
    change = Clamp(change, -maxChange, maxChange);
    // Moves the target to match the limited change, so the step stays continuous from current.
    // originalTo keeps the real target for the overshoot test.
    target = current - change;
    float temp = (currentVelocity + omega * change) * deltaTime;
    currentVelocity = (currentVelocity - omega * temp) * exp;
    float output = target + (change + temp) * exp;
    // True when the step has passed the real target from either side.
    if ((originalTo - current > 0.0f) == (output > originalTo)) {
        output = originalTo;
        // (output - originalTo) / deltaTime is zero here, and NaN when the game is paused.
        currentVelocity = 0.0f;
    }
    return output;
}

// Blends the gradients of the four surrounding lattice corners. At whole-number coordinates every
// offset that counts is 0, so the result is exactly 0.5.
float PerlinNoise(float x, float y) {
    double fx = std::floor(static_cast<double>(x));
    double fy = std::floor(static_cast<double>(y));
    // Only the low byte of the lattice cell matters; wrap in double first so huge inputs stay defined.
    int xi = static_cast<int>(fx - std::floor(fx / 256.0) * 256.0) & 255;
    // Subtracting whole multiples of 256 also brings negative cells into range: cell -1 becomes
    // 255.
    int yi = static_cast<int>(fy - std::floor(fy / 256.0) * 256.0) & 255;
    double xf = x - fx;
    double yf = y - fy;
    double u = PerlinFade(xf);
    double v = PerlinFade(yf);
    // The letters name the corner, x first: ab is the near column and the far row.
    int aa = PerlinHash(PerlinHash(xi) + yi);
    int ab = PerlinHash(PerlinHash(xi) + yi + 1);
    int ba = PerlinHash(PerlinHash(xi + 1) + yi);
    int bb = PerlinHash(PerlinHash(xi + 1) + yi + 1);
    double x1 = PerlinGrad(aa, xf, yf) + u * (PerlinGrad(ba, xf - 1.0, yf) - PerlinGrad(aa, xf, yf));
    double x2 = PerlinGrad(ab, xf, yf - 1.0) +
                u * (PerlinGrad(bb, xf - 1.0, yf - 1.0) - PerlinGrad(ab, xf, yf - 1.0));
    // x1 and x2 are blended along x on the near and far rows; this blends them along y.
    double n = x1 + v * (x2 - x1);
    return Clamp01(static_cast<float>((n + 1.0) * 0.5));
}

} // namespace Mathf

namespace Vec3 {

// Vectors of length 1e-5 or less become exactly Zero, which the rotation functions below test for
// to detect a missing direction.
Vector3 Normalized(const Vector3& v) {
    float length = glm::length(v);
    return length > 1e-5f ? v / length : Zero;
}

Vector3 Lerp(const Vector3& a, const Vector3& b, float t) {
    return a + (b - a) * Mathf::Clamp01(t);
}

Vector3 LerpUnclamped(const Vector3& a, const Vector3& b, float t) {
    return a + (b - a) * t;
}

// Turns the direction and interpolates the length separately: halfway from (2,0,0) to (0,4,0) is a
// vector of length 3 at 45 degrees. Without a direction at either end it falls back to Lerp.
Vector3 Slerp(const Vector3& a, const Vector3& b, float t) {
    t = Mathf::Clamp01(t);
    float lengthA = glm::length(a);
    float lengthB = glm::length(b);
    if (lengthA < 1e-5f || lengthB < 1e-5f) return Lerp(a, b, t);
    Vector3 dirA = a / lengthA;
    Vector3 dirB = b / lengthB;
    float length = Mathf::LerpUnclamped(lengthA, lengthB, t);
    float angle = Angle(dirA, dirB);
    // Nearly equal directions have a cross product too small to serve as a turning axis, so a
    // straight blend is used.
    if (angle < 1e-4f) return Normalized(LerpUnclamped(dirA, dirB, t)) * length;
    Vector3 axis = glm::cross(dirA, dirB);
    if (SqrMagnitude(axis) < 1e-12f) {
        // Opposite directions: any perpendicular axis gives a shortest arc.
        axis = glm::cross(dirA, Right);
        // dirA lies along Right itself, so that cross product vanishes and Up is used instead.
        if (SqrMagnitude(axis) < 1e-6f) axis = glm::cross(dirA, Up);
    }
    return Quat::AngleAxis(angle * t, axis) * dirA * length;
}

Vector3 MoveTowards(const Vector3& current, const Vector3& target, float maxDelta) {
    Vector3 toTarget = target - current;
    float sqrDistance = SqrMagnitude(toTarget);
    // The sign of maxDelta is tested because squaring would hide it. The zero test prevents a
    // division by zero below.
    if (sqrDistance == 0.0f || (maxDelta >= 0.0f && sqrDistance <= maxDelta * maxDelta)) return target;
    return current + toTarget / std::sqrt(sqrDistance) * maxDelta;
}

Vector3 ClampMagnitude(const Vector3& v, float maxLength) {
    float sqrLength = SqrMagnitude(v);
    if (sqrLength > maxLength * maxLength) return v / std::sqrt(sqrLength) * maxLength;
    return v;
}

// onNormal need not be unit length, since the squared length divides it out. One close to zero
// gives Zero, which makes ProjectOnPlane return v unchanged.
Vector3 Project(const Vector3& v, const Vector3& onNormal) {
    float sqrLength = SqrMagnitude(onNormal);
    if (sqrLength < Mathf::EPSILON) return Zero;
    return onNormal * (glm::dot(v, onNormal) / sqrLength);
}

Vector3 ProjectOnPlane(const Vector3& v, const Vector3& planeNormal) {
    return v - Project(v, planeNormal);
}

// normal must be unit length. Direction (1,-1,0) on normal (0,1,0) becomes (1,1,0).
Vector3 Reflect(const Vector3& direction, const Vector3& normal) {
    return direction - 2.0f * glm::dot(normal, direction) * normal;
}

float Angle(const Vector3& from, const Vector3& to) {
    // Double precision keeps small angles from collapsing to zero through acos.
    glm::dvec3 a(from);
    glm::dvec3 b(to);
    double lengthA = glm::length(a);
    double lengthB = glm::length(b);
    if (lengthA < 1e-15 || lengthB < 1e-15) return 0.0f;
    // Rounding can push the dot product just past 1, where acos returns NaN.
    double dot = std::clamp(glm::dot(a / lengthA, b / lengthB), -1.0, 1.0);
    return static_cast<float>(std::acos(dot) * (180.0 / 3.14159265358979323846));
}

// The sign follows the cross product: from +x to +y about +z is +90, and about -z it is -90.
float SignedAngle(const Vector3& from, const Vector3& to, const Vector3& axis) {
    return Angle(from, to) * Mathf::Sign(glm::dot(axis, glm::cross(from, to)));
}

Vector3 SmoothDamp(const Vector3& current, const Vector3& target, Vector3& currentVelocity, float smoothTime,
                   float maxSpeed, float deltaTime) {
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * deltaTime;
    float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    Vector3 change = current - target;
    Vector3 originalTo = target;
    float maxChange = maxSpeed * smoothTime;
    float sqrChange = SqrMagnitude(change);
    // Limits the length of the whole vector rather than each axis, so the direction of travel is
    // kept.
    if (sqrChange > maxChange * maxChange) change = change / std::sqrt(sqrChange) * maxChange;
    Vector3 newTarget = current - change;
    Vector3 temp = (currentVelocity + omega * change) * deltaTime;
    currentVelocity = (currentVelocity - omega * temp) * exp;
    Vector3 output = newTarget + (change + temp) * exp;
    // Positive when the step ends beyond the target, seen along the line from current to target.
    if (glm::dot(originalTo - current, output - originalTo) > 0.0f) {
        output = originalTo;
        currentVelocity = Zero;
    }
    return output;
}

} // namespace Vec3

namespace Quat {

Quaternion AngleAxis(float angleDeg, const Vector3& axis) {
    Vector3 unit = Vec3::Normalized(axis);
    if (unit == Vec3::Zero) return Identity;
    return glm::angleAxis(angleDeg * Mathf::DEG2RAD, unit);
}

// The rightmost factor acts first: the turn about z, then x, then y. EulerAngles takes the
// rotation apart in the same order.
Quaternion Euler(const Vector3& eulerDeg) {
    return AngleAxis(eulerDeg.y, Vec3::Up) * AngleAxis(eulerDeg.x, Vec3::Right) *
           AngleAxis(eulerDeg.z, Vec3::Forward);
}

Vector3 EulerAngles(const Quaternion& q) {
    // Rotation matrix entries m<row><col> of R = Ry * Rx * Rz, in double for the gimbal test.
    glm::dquat d(q.w, q.x, q.y, q.z);
    double length = glm::length(d);
    if (length < 1e-12) return Vec3::Zero;
    // The matrix formulas below hold only for a unit quaternion.
    d /= length;
    double m00 = 1.0 - 2.0 * (d.y * d.y + d.z * d.z);
    double m02 = 2.0 * (d.x * d.z + d.w * d.y);
    double m10 = 2.0 * (d.x * d.y + d.w * d.z);
    double m11 = 1.0 - 2.0 * (d.x * d.x + d.z * d.z);
    double m12 = 2.0 * (d.y * d.z - d.w * d.x);
    double m20 = 2.0 * (d.x * d.z - d.w * d.y);
    double m22 = 1.0 - 2.0 * (d.x * d.x + d.y * d.y);
    constexpr double toDeg = 180.0 / 3.14159265358979323846;
    // m10 and m11 are cos x times sin z and cos z, so their length is cos x without its sign. x
    // therefore falls within -90 to 90 before wrapping, and -30 is returned as 330.
    double cosX = std::sqrt(m10 * m10 + m11 * m11);
    double x = std::atan2(-m12, cosX);
    double y;
    double z;
    if (cosX < 1e-6) {
        // Gimbal lock: y and z turn about the same axis, so y takes the whole turn.
        z = 0.0;
        y = std::atan2(-m20, m00);
    } else {
        y = std::atan2(m02, m22);
        z = std::atan2(m10, m11);
    }
    return {WrapDegrees(x * toDeg), WrapDegrees(y * toDeg), WrapDegrees(z * toDeg)};
}

// up only needs to lean to one side of forward, not to be perpendicular to it: y is rebuilt from z
// and x, and the three become the matrix columns.
Quaternion LookRotation(const Vector3& forward, const Vector3& up) {
    Vector3 z = Vec3::Normalized(forward);
    if (z == Vec3::Zero) return Identity;
    Vector3 side = glm::cross(up, z);
    if (Vec3::SqrMagnitude(side) < 1e-10f) {
        // No usable up: the shortest turn from the world forward still faces the right way.
        return FromToRotation(Vec3::Forward, z);
    }
    Vector3 x = glm::normalize(side);
    Vector3 y = glm::cross(z, x);
    return Normalize(glm::quat_cast(glm::mat3(x, y, z)));
}

Quaternion FromToRotation(const Vector3& from, const Vector3& to) {
    Vector3 a = Vec3::Normalized(from);
    Vector3 b = Vec3::Normalized(to);
    if (a == Vec3::Zero || b == Vec3::Zero) return Identity;
    float dot = glm::dot(a, b);
    // Directions less than about 0.08 degrees apart count as equal.
    if (dot >= 1.0f - 1e-6f) return Identity;
    // For opposite directions both 1 + dot and the cross product vanish, so the formula below
    // would have no axis left.
    if (dot <= -1.0f + 1e-6f) {
        Vector3 axis = glm::cross(a, Vec3::Right);
        if (Vec3::SqrMagnitude(axis) < 1e-6f) axis = glm::cross(a, Vec3::Up);
        return AngleAxis(180.0f, axis);
    }
    Vector3 axis = glm::cross(a, b);
    // Normalizing (1 + dot, cross) yields the half-angle form without trigonometry. From +x to +y
    // it is (1, 0, 0, 1) scaled to unit length, a 90 degree turn about z.
    return Normalize(Quaternion(1.0f + dot, axis.x, axis.y, axis.z));
}

// q need not be unit length, as glm divides by the squared length, but it must not be zero.
Quaternion Inverse(const Quaternion& q) {
    return glm::inverse(q);
}

Quaternion Normalize(const Quaternion& q) {
    float length = std::sqrt(glm::dot(q, q));
    if (length < 1e-12f) return Identity;
    return q / length;
}

Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t) {
    return SlerpUnclamped(a, b, Mathf::Clamp01(t));
}

// glm::slerp flips one end when the dot product is negative, so the turn takes the short way; t
// outside 0 to 1 continues past the ends.
Quaternion SlerpUnclamped(const Quaternion& a, const Quaternion& b, float t) {
    return Normalize(glm::slerp(a, b, t));
}

Quaternion Lerp(const Quaternion& a, const Quaternion& b, float t) {
    t = Mathf::Clamp01(t);
    // Interpolate toward whichever of b and -b is nearer, so the turn takes the short way.
    Quaternion target = glm::dot(a, b) < 0.0f ? -b : b;
    // A straight blend of two unit quaternions is shorter than 1, so it must be normalized again.
    return Normalize(a * (1.0f - t) + target * t);
}

Quaternion RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegreesDelta) {
    float angle = Angle(from, to);
    // Avoids dividing by zero. Angle reports 0 for nearly equal rotations too, so the last small
    // step lands exactly on the target.
    if (angle == 0.0f) return to;
    // For rotations 90 degrees apart and a limit of 30, t is 1/3. The cap at 1 prevents
    // overshooting.
    return SlerpUnclamped(from, to, std::min(1.0f, maxDegreesDelta / angle));
}

float Dot(const Quaternion& a, const Quaternion& b) {
    return glm::dot(a, b);
}

float Angle(const Quaternion& a, const Quaternion& b) {
    // q and -q are the same rotation, hence the absolute value.
    float dot = std::min(std::fabs(Dot(a, b)), 1.0f);
    // Rotations within about 0.16 degrees count as equal, since acos is too coarse in float this
    // close to 1.
    if (dot > 1.0f - 1e-6f) return 0.0f;
    // The dot product is the cosine of half the turn, hence the doubling.
    return std::acos(dot) * 2.0f * Mathf::RAD2DEG;
}

} // namespace Quat

} // namespace engine
