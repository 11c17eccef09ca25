// Compiled into every test executable: marks the process as a test run
// before main, so code that must leave the user's settings alone (the tool
// defaults of the editing session) knows it, also when a suite is started by
// hand rather than by CTest.
#include <cstdlib>

namespace {
const bool markedAsTestRun = [] { return setenv("LV_TESTING", "1", 0) == 0; }();
} // namespace

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LV_TESTS_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define LV_TESTS_UNDER_ASAN 1
#endif

#ifdef LV_TESTS_UNDER_ASAN
// The address sanitizer of clang 14 (and GCC 12) watches __tls_get_addr to
// find each thread's blocks of thread-local storage of libraries loaded
// later (Mesa's drivers, Qt's plug-ins). It takes a block that starts 16
// bytes past a page boundary for the layout of glibc before 2.25 and reads
// the two words before it as that block's start and length: there, they are
// the allocator's own header of the block. The leak checker then scans that
// made-up range at exit and its tracer dies ("Tracer caught signal 11"), now
// and then, wherever the allocator happened to put the block; the graphics
// suites, with a renderer thread per core, met it most. Without the watch
// nothing is lost: those blocks are ordinary heap blocks that the thread's
// own storage points to, and the leak checker follows them as it follows
// any other. Options given in ASAN_OPTIONS are read after these.
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}

// Under the sanitizers no library is ever unloaded. Mesa's software driver,
// unloaded at exit, keeps a few blocks for the rest of its life (on AMD Zen
// processors, one per group of cores that share a level-3 cache); once it is
// gone, the leak checker finds them held by no one and can name no module for
// them, so scripts/lsan.supp cannot know them. Left loaded, they keep their
// driver's name and the memory that points at them. This definition stands in
// for the C library's for every library of the process.
extern "C" int dlclose(void*)
{
    return 0;
}
#endif
