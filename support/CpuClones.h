// KVB_AVX2_CLONES marks a function to be compiled twice, for AVX2 and for the
// x86-64 baseline, the copy being chosen once when the program is loaded.
// Under ThreadSanitizer that choice would run instrumented code while the
// loader relocates the program, before the sanitizer has started, and crash;
// such builds compile the baseline copy alone.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define KVB_AVX2_CLONES
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KVB_AVX2_CLONES
#endif
#endif

#ifndef KVB_AVX2_CLONES
#define KVB_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#endif
