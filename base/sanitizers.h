// Which sanitizer this build runs under. Code that bypasses or tunes glibc's allocator stands aside
// under a sanitizer that brings its own, so that the sanitizer still sees every allocation.
#pragma once

#if defined(__has_feature)
#define TOVANIX_HAS_FEATURE(x) __has_feature(x)
#else
#define TOVANIX_HAS_FEATURE(x) 0
#endif

#if defined(__SANITIZE_ADDRESS__) || TOVANIX_HAS_FEATURE(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif

#if defined(__SANITIZE_THREAD__) || TOVANIX_HAS_FEATURE(thread_sanitizer)
inline constexpr bool kThreadSanitizer = true;
#else
inline constexpr bool kThreadSanitizer = false;
#endif

#if TOVANIX_HAS_FEATURE(memory_sanitizer)
inline constexpr bool kMemorySanitizer = true;
#else
inline constexpr bool kMemorySanitizer = false;
#endif

#undef TOVANIX_HAS_FEATURE

// Under these, allocations go to the sanitizer's own allocator, not glibc's.
inline constexpr bool kSanitizerAllocator = kAddressSanitizer || kThreadSanitizer || kMemorySanitizer;
