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
//   _mm512_maskz_loadu_epi16, _mm512_mask_storeu_epi16    masked: no lane outside the mask is
//                                                         read or written
//   _mm512_dpwssd_epi32       each 32-bit lane += the products of its two 16-bit lanes' pairs
//   _mm512_add_epi16, _mm512_unpacklo_epi16, _mm512_unpackhi_epi16, _mm512_permutex2var_epi16

#if defined(MATRIX_AVX512VNNI_EMULATED)

#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx512/add.h>
#include <simde/x86/avx512/dpwssd.h>
#include <simde/x86/avx512/load.h>
#include <simde/x86/avx512/loadu.h>
#include <simde/x86/avx512/permutex2var.h>
#include <simde/x86/avx512/set1.h>
#include <simde/x86/avx512/setzero.h>
#include <simde/x86/avx512/store.h>
#include <simde/x86/avx512/storeu.h>
#include <simde/x86/avx512/types.h>
#include <simde/x86/avx512/unpackhi.h>
#include <simde/x86/avx512/unpacklo.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

// SIMDe 0.7 lacks the masked loads and stores of 16-bit lanes: element loops, which touch only
// the lanes in the mask, as the instructions do. They are in namespace product, where the kernel
// finds them; names that start with an underscore are the implementation's only globally.
#if !defined(__AVX512BW__)
namespace product {

inline __m512i _mm512_maskz_loadu_epi16(std::uint32_t k, const void* p) {
  std::int16_t lanes[32] = {};  // NOLINT(*-avoid-c-arrays): a register's lanes
  for (int i = 0; i < 32; ++i)
    if ((k >> i & 1U) != 0)
      std::memcpy(&lanes[i], static_cast<const char*>(p) + std::ptrdiff_t{2} * i, 2);
  return _mm512_loadu_si512(&lanes[0]);
}

inline void _mm512_mask_storeu_epi16(void* p, std::uint32_t k, __m512i v) {
  std::int16_t lanes[32];  // NOLINT(*-avoid-c-arrays, *-init-variables): a register's lanes
  _mm512_storeu_si512(&lanes[0], v);
  for (int i = 0; i < 32; ++i)
    if ((k >> i & 1U) != 0)
      std::memcpy(static_cast<char*>(p) + std::ptrdiff_t{2} * i, &lanes[i], 2);
}

}  // namespace product
#endif

#else

#if !defined(__AVX512F__) || !defined(__AVX512BW__) || !defined(__AVX512VL__) || \
    !defined(__AVX512VNNI__)
#error \
    "the native AVX-512 VNNI kernel is compiled with -mavx512f -mavx512bw -mavx512vl -mavx512vnni"
#endif
#include <immintrin.h>

#endif
