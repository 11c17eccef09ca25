#pragma once
// Builds of a hot loop for more than one instruction set, picked when the
// program loads. Every build does the same integer or IEEE float arithmetic
// (no fused multiply-add), so they give the same bytes.

#ifndef LV_INSIDE_lv_kernels
#error "a private header of lv_kernels: include it from the library's own sources only"
#endif

// Compiles a hot loop twice on x86-64, for AVX2 and for the baseline.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define LV_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define LV_VECTOR_CLONES
#endif

// The same with an AVX-512 build as well, for loops whose lanes are wide
// enough to fill its registers. Defining LV_NO_TARGET_CLONES builds the
// baseline alone (to test it on a machine that would pick a wider build).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(LV_NO_TARGET_CLONES)
#define LV_WIDE_VECTOR_CLONES __attribute__((target_clones("default", "arch=x86-64-v3", "arch=x86-64-v4")))
#else
#define LV_WIDE_VECTOR_CLONES
#endif
