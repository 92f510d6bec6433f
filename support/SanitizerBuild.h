// KELVRO_ASAN is defined in builds under AddressSanitizer, KELVRO_TSAN under
// ThreadSanitizer: g++ says so with __SANITIZE_ADDRESS__ and
// __SANITIZE_THREAD__, clang through __has_feature.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define KELVRO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELVRO_ASAN 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define KELVRO_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KELVRO_TSAN 1
#endif
#endif
