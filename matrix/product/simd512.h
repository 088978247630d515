#pragma once

// The intrinsics of the AVX-512 VNNI kernel (avx512vnni.cpp), and where they come from. The
// kernel includes nothing else of the kind, and uses only the intrinsics named here.
//
// Natively, <immintrin.h>, in a file compiled with -mavx512f -mavx512bw -mavx512vl -mavx512vnni;
// the build that the dispatch calls. With MATRIX_AVX512VNNI_EMULATED, SIMD Everywhere (Debian's
// libsimde-dev), which implements each intrinsic in portable C, so that the same source builds
// and gives the same bits on any CPU, for the tests: SIMDe's native aliases give the intrinsics
// their usual names. That file must not include <immintrin.h> itself, whose declarations clash
// with those aliases where the target lacks AVX-512.
//
//   _mm512_setzero_si512, _mm512_set1_epi32
//   _mm512_load_si512, _mm512_loadu_si512, _mm512_store_si512, _mm512_storeu_si512
//   _mm512_maskz_loadu_epi16, _mm512_mask_storeu_epi16,   masked: no lane outside the mask is
//   _mm256_maskz_loadu_epi16, _mm256_mask_storeu_epi16,   read or written
//   _mm_maskz_loadu_epi16
//   _mm512_broadcast_i32x4    a 128-bit register in every 128-bit lane
//   _mm512_dpwssd_epi32       each 32-bit lane += the products of its two 16-bit lanes' pairs
//   _mm512_cvtepi32_epi16     each 32-bit lane's value narrowed to 16 bits
//   _mm512_packus_epi32       within each 128-bit lane, the 32-bit lanes of two registers
//                             narrowed to 16 bits, unsigned saturated: the kernel gives it only
//                             values from 0 to 65535, so it narrows them by value
//   _mm256_add_epi16, _mm512_and_si512, _mm512_unpacklo_epi16, _mm512_unpackhi_epi16,
//   _mm512_permutex2var_epi16
//
// The kernel's results do not depend on how a register's lanes lie in memory, which differs
// between the instructions and SIMDe on a big-endian target: it narrows 32-bit lanes by value
// (vpmovdw), never by taking their low halves as 16-bit lanes, and builds pairs of 16-bit lanes
// in memory.

#if defined(MATRIX_AVX512VNNI_EMULATED)

#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx512/setzero.h>

#include <simde/x86/avx2.h>
#include <simde/x86/avx512/and.h>
#include <simde/x86/avx512/broadcast.h>
#include <simde/x86/avx512/dpwssd.h>
#include <simde/x86/avx512/load.h>
#include <simde/x86/avx512/loadu.h>
#include <simde/x86/avx512/packus.h>
#include <simde/x86/avx512/permutex2var.h>
#include <simde/x86/avx512/set1.h>
#include <simde/x86/avx512/store.h>
#include <simde/x86/avx512/storeu.h>
#include <simde/x86/avx512/types.h>
#include <simde/x86/avx512/unpackhi.h>
#include <simde/x86/avx512/unpacklo.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

// SIMDe 0.7 lacks the masked loads and stores of 16-bit lanes and vpmovdw: element loops, which
// touch only the lanes in the mask, as the instructions do. They are in namespace product, where
// the kernel finds them; names that start with an underscore are the implementation's only
// globally.
#if !defined(__AVX512BW__)
namespace product {

namespace simd512 {
// The 16-bit lanes i < count whose bits k has, two bytes each, from `from` to `to`.
inline void masked_copy(void* to, const void* from, std::uint32_t k, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if ((k >> i & 1U) != 0)
      std::memcpy(static_cast<char*>(to) + 2 * i, static_cast<const char*>(from) + 2 * i, 2);
}
}  // namespace simd512

inline __m512i _mm512_maskz_loadu_epi16(std::uint32_t k, const void* p) {
  __m512i v = _mm512_setzero_si512();
  simd512::masked_copy(&v, p, k, 32);
  return v;
}

inline __m128i _mm_maskz_loadu_epi16(std::uint8_t k, const void* p) {
  __m128i v = _mm_setzero_si128();
  simd512::masked_copy(&v, p, k, 8);
  return v;
}

inline __m256i _mm256_maskz_loadu_epi16(std::uint16_t k, const void* p) {
  __m256i v = _mm256_setzero_si256();
  simd512::masked_copy(&v, p, k, 16);
  return v;
}

inline void _mm512_mask_storeu_epi16(void* p, std::uint32_t k, __m512i v) {
  simd512::masked_copy(p, &v, k, 32);
}

inline void _mm256_mask_storeu_epi16(void* p, std::uint16_t k, __m256i v) {
  simd512::masked_copy(p, &v, k, 16);
}

inline __m256i _mm512_cvtepi32_epi16(__m512i v) {
  std::int32_t wide[16];    // NOLINT(*-avoid-c-arrays, *-init-variables): a register's lanes
  std::int16_t narrow[16];  // NOLINT(*-avoid-c-arrays, *-init-variables)
  std::memcpy(&wide[0], &v, sizeof v);
  for (int i = 0; i < 16; ++i) narrow[i] = static_cast<std::int16_t>(wide[i]);
  __m256i r;
  std::memcpy(&r, &narrow[0], sizeof r);
  return r;
}

}  // namespace product
#endif

#else

#if !defined(__AVX512F__) || !defined(__AVX512BW__) || !defined(__AVX512VL__) || \
    !defined(__AVX512VNNI__)
#error \
    "the native AVX-512 VNNI kernel is compiled with -mavx512f -mavx512bw -mavx512vl -mavx512vnni"
#endif
// GCC 12's _mm512_cvtepi32_epi16 passes an undefined vector for the lanes it leaves alone, which
// -Wuninitialized takes for a read of an uninitialized one once it is inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#endif
