// Four lanes of the model's arithmetic side by side: between rounding points each lane
// holds a double, at a rounding point a float, and every operation is the IEEE operation
// of that precision applied to each lane by itself, exactly what the scalar code does
// for one value. No fused multiply-add, no reordering: a lane computes the same bits as
// the scalar expression it stands for.
//
// Where a product is known to be an exact zero, a lane may also compute in float: a
// float operation on float operands is correctly rounded, and so is the same operation
// in double rounded once to float (double holds more than twice float's precision), so
// for +, − and ÷ of floats both give the same bits.
//
// The kernels use these explicitly instead of leaving the side-by-side work to the
// compiler's vectoriser; the vectoriser of at least one compiler in use has been seen to
// drop a float rounding between two chained additions.
#pragma once

#include <cstdint>
#include <cstring>

// KORVEL_PORTABLE_LANES selects the portable lanes on any processor (korvel_model_portable
// is built so, and the kernel tests run against it too).
#if (defined(__SSE2__) || defined(_M_X64)) && !defined(KORVEL_PORTABLE_LANES)
#include <emmintrin.h>
#define KORVEL_LANES_SSE2 1
#endif

namespace korvel {

namespace lanes {

#if KORVEL_LANES_SSE2

// Four doubles: lanes 0 and 1 in lo, 2 and 3 in hi.
struct Doubles4 {
    __m128d lo, hi;
};
// Four floats as a running sum keeps them: lanes 0 and 1 in the low half of lo, lanes
// 2 and 3 in the low half of hi, ready to be widened.
struct Floats4 {
    __m128 lo, hi;
};
// Four floats packed in one register, lane i in element i.
using Packed4 = __m128;

inline Doubles4 Widen(Floats4 f) { return {_mm_cvtps_pd(f.lo), _mm_cvtps_pd(f.hi)}; }
inline Doubles4 Widen(Packed4 p) { return {_mm_cvtps_pd(p), _mm_cvtps_pd(_mm_movehl_ps(p, p))}; }
inline Floats4 Round(Doubles4 d) { return {_mm_cvtpd_ps(d.lo), _mm_cvtpd_ps(d.hi)}; }
inline Doubles4 Add(Doubles4 a, Doubles4 b) { return {_mm_add_pd(a.lo, b.lo), _mm_add_pd(a.hi, b.hi)}; }
inline Doubles4 Sub(Doubles4 a, Doubles4 b) { return {_mm_sub_pd(a.lo, b.lo), _mm_sub_pd(a.hi, b.hi)}; }
inline Doubles4 Mul(Doubles4 a, Doubles4 b) { return {_mm_mul_pd(a.lo, b.lo), _mm_mul_pd(a.hi, b.hi)}; }
inline Doubles4 Broadcast(double x) { return {_mm_set1_pd(x), _mm_set1_pd(x)}; }
inline Doubles4 LoadDoubles(const double* p) { return {_mm_loadu_pd(p), _mm_loadu_pd(p + 2)}; }
inline void StoreDoubles(double* p, Doubles4 d)
{
    _mm_storeu_pd(p, d.lo);
    _mm_storeu_pd(p + 2, d.hi);
}
inline Floats4 ZeroFloats() { return {_mm_setzero_ps(), _mm_setzero_ps()}; }
inline Floats4 LoadFloats(const float* p)
{
    const __m128 v = _mm_loadu_ps(p);
    return {v, _mm_movehl_ps(v, v)};
}
inline void StoreFloats(float* p, Floats4 f) { _mm_storeu_ps(p, _mm_movelh_ps(f.lo, f.hi)); }
inline Doubles4 Div(Doubles4 a, Doubles4 b) { return {_mm_div_pd(a.lo, b.lo), _mm_div_pd(a.hi, b.hi)}; }
inline Packed4 Pack(Floats4 f) { return _mm_movelh_ps(f.lo, f.hi); }

// Two consecutive floats into the low half; the high half is zero.
inline __m128 LoadTwoFloats(const float* p)
{
    return _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p));
}
inline void StoreTwoFloats(float* p, __m128 v) { _mm_storel_pi(reinterpret_cast<__m64*>(p), v); }

// n (1 … 4) consecutive floats from p, zero beyond n; reads only the n floats.
inline __m128 LoadUpTo4(const float* p, int n)
{
    switch (n) {
    case 4:
        return _mm_loadu_ps(p);
    case 3:
        return _mm_movelh_ps(LoadTwoFloats(p), _mm_load_ss(p + 2));
    case 2:
        return LoadTwoFloats(p);
    default:
        return _mm_load_ss(p);
    }
}

// Stores the first n (1 … 4) floats of v at p; writes only those n floats.
inline void StoreUpTo4(float* p, Packed4 v, int n)
{
    switch (n) {
    case 4:
        _mm_storeu_ps(p, v);
        break;
    case 3:
        StoreTwoFloats(p, v);
        _mm_store_ss(p + 2, _mm_movehl_ps(v, v));
        break;
    case 2:
        StoreTwoFloats(p, v);
        break;
    default:
        _mm_store_ss(p, v);
    }
}
// Float lanes: four floats, one IEEE single-precision operation per lane.
inline Packed4 BroadcastFloat(float x) { return _mm_set1_ps(x); }
inline Packed4 AddFloats(Packed4 a, Packed4 b) { return _mm_add_ps(a, b); }
inline Packed4 MulFloats(Packed4 a, Packed4 b) { return _mm_mul_ps(a, b); }
inline Packed4 DivFloats(Packed4 a, Packed4 b) { return _mm_div_ps(a, b); }
inline Packed4 ZeroPacked() { return _mm_setzero_ps(); }

// Whether a and b hold the same bits in every lane.
inline bool SameBits(Packed4 a, Packed4 b)
{
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_castps_si128(a), _mm_castps_si128(b))) == 0xFFFF;
}

// Adds to `marks` (started from ZeroPacked()) a mark in every lane where v is infinite or
// NaN; AnyMarked tells whether any lane of any v so added was.
inline Packed4 MarkNonFinite(Packed4 marks, Packed4 v)
{
    const __m128i exponent = _mm_set1_epi32(0x7F800000);
    const __m128i bits = _mm_and_si128(_mm_castps_si128(v), exponent);
    return _mm_or_ps(marks, _mm_castsi128_ps(_mm_cmpeq_epi32(bits, exponent)));
}
inline bool AnyMarked(Packed4 marks) { return _mm_movemask_ps(marks) != 0; }

// Whether the `count` floats at p are all finite (no exponent with every bit set).
inline bool AllFinite(const float* p, int count)
{
    const __m128i exponent = _mm_set1_epi32(0x7F800000);
    auto infinite = [&](__m128 v) {
        return _mm_cmpeq_epi32(_mm_and_si128(_mm_castps_si128(v), exponent), exponent);
    };
    __m128i any = count < 4 ? infinite(LoadUpTo4(p, count)) : infinite(_mm_loadu_ps(p + count - 4));
    for (int at = 0; at + 4 <= count; at += 4)
        any = _mm_or_si128(any, infinite(_mm_loadu_ps(p + at)));
    return _mm_movemask_epi8(any) == 0;
}

// Positions 0 … n − 1 (n ≤ 4) of four rows, position by position: out[d] holds element d
// of rows 0 … 3 as lanes 0 … 3.
inline void Transpose(const float* const (&rows)[4], int n, Packed4 (&out)[4])
{
    __m128 r0 = LoadUpTo4(rows[0], n), r1 = LoadUpTo4(rows[1], n);
    __m128 r2 = LoadUpTo4(rows[2], n), r3 = LoadUpTo4(rows[3], n);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    out[0] = r0;
    out[1] = r1;
    out[2] = r2;
    out[3] = r3;
}

#else  // portable lanes: one value at a time, the same operations

struct Doubles4 {
    double v[4];
};
struct Floats4 {
    float v[4];
};
using Packed4 = Floats4;

inline Doubles4 Widen(Floats4 f) { return {{f.v[0], f.v[1], f.v[2], f.v[3]}}; }
inline Floats4 Round(Doubles4 d)
{
    return {{static_cast<float>(d.v[0]), static_cast<float>(d.v[1]), static_cast<float>(d.v[2]),
             static_cast<float>(d.v[3])}};
}
inline Doubles4 Add(Doubles4 a, Doubles4 b) { return {{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}}; }
inline Doubles4 Sub(Doubles4 a, Doubles4 b) { return {{a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3]}}; }
inline Doubles4 Mul(Doubles4 a, Doubles4 b) { return {{a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3]}}; }
inline Doubles4 Broadcast(double x) { return {{x, x, x, x}}; }
inline Doubles4 LoadDoubles(const double* p) { return {{p[0], p[1], p[2], p[3]}}; }
inline void StoreDoubles(double* p, Doubles4 d)
{
    for (int i = 0; i < 4; ++i)
        p[i] = d.v[i];
}
inline Floats4 ZeroFloats() { return {{0.0f, 0.0f, 0.0f, 0.0f}}; }
inline Floats4 LoadFloats(const float* p) { return {{p[0], p[1], p[2], p[3]}}; }
inline void StoreFloats(float* p, Floats4 f)
{
    for (int i = 0; i < 4; ++i)
        p[i] = f.v[i];
}
inline Doubles4 Div(Doubles4 a, Doubles4 b) { return {{a.v[0] / b.v[0], a.v[1] / b.v[1], a.v[2] / b.v[2], a.v[3] / b.v[3]}}; }
inline Packed4 Pack(Floats4 f) { return f; }
inline Packed4 LoadUpTo4(const float* p, int n)
{
    Packed4 v = ZeroFloats();
    for (int i = 0; i < n; ++i)
        v.v[i] = p[i];
    return v;
}
inline void StoreUpTo4(float* p, Packed4 v, int n)
{
    for (int i = 0; i < n; ++i)
        p[i] = v.v[i];
}
inline bool SameBits(Packed4 a, Packed4 b) { return std::memcmp(&a, &b, sizeof a) == 0; }
inline bool AllFinite(const float* p, int count)
{
    std::uint32_t infinite = 0;
    for (int i = 0; i < count; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, &p[i], sizeof bits);
        infinite |= static_cast<std::uint32_t>((bits & 0x7F800000u) == 0x7F800000u);
    }
    return infinite == 0;
}
inline Packed4 MarkNonFinite(Packed4 marks, Packed4 v)
{
    for (int i = 0; i < 4; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, &v.v[i], sizeof bits);
        if ((bits & 0x7F800000u) == 0x7F800000u)
            marks.v[i] = 1.0f;
    }
    return marks;
}
inline bool AnyMarked(Packed4 marks) { return marks.v[0] != 0.0f || marks.v[1] != 0.0f || marks.v[2] != 0.0f || marks.v[3] != 0.0f; }
inline Packed4 BroadcastFloat(float x) { return {{x, x, x, x}}; }
inline Packed4 AddFloats(Packed4 a, Packed4 b) { return {{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}}; }
inline Packed4 MulFloats(Packed4 a, Packed4 b) { return {{a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3]}}; }
inline Packed4 DivFloats(Packed4 a, Packed4 b) { return {{a.v[0] / b.v[0], a.v[1] / b.v[1], a.v[2] / b.v[2], a.v[3] / b.v[3]}}; }
inline Packed4 ZeroPacked() { return ZeroFloats(); }
inline void Transpose(const float* const (&rows)[4], int n, Packed4 (&out)[4])
{
    for (int d = 0; d < 4; ++d)
        for (int i = 0; i < 4; ++i)
            out[d].v[i] = d < n ? rows[i][d] : 0.0f;
}

#endif

}  // namespace lanes

}  // namespace korvel
