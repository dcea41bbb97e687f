#pragma once

// Clang's thread-safety analysis (-Wthread-safety): members say which lock guards them and
// functions which lock they need, so that the compiler checks every access. Other compilers
// see nothing.
#if defined(__clang__)
#define ZOLT_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define ZOLT_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) ZOLT_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY ZOLT_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) ZOLT_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) ZOLT_THREAD_ANNOTATION(pt_guarded_by(x))
#define REQUIRES(...) ZOLT_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) ZOLT_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) ZOLT_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) ZOLT_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define ASSERT_CAPABILITY(x) ZOLT_THREAD_ANNOTATION(assert_capability(x))
#define RETURN_CAPABILITY(x) ZOLT_THREAD_ANNOTATION(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS ZOLT_THREAD_ANNOTATION(no_thread_safety_analysis)
