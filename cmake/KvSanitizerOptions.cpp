// Linked into every program of a sanitizer build (KV_SANITIZE): the options and suppression files the runtime
// reads at start, so that a test program, the program itself and a child program started by a test report the
// same way whether CTest, a shell or a test starts them. ASAN_OPTIONS, LSAN_OPTIONS and UBSAN_OPTIONS set in the
// environment still override these.
#define KV_SAN_DIR KV_SANITIZER_DIR "/"

extern "C" {
__attribute__((visibility("default"), used)) const char *__asan_default_options()
{
    // exit code 23 for every report, so that a test run tells a sanitizer report from a failed assertion.
    // intercept_tls_get_addr=0: GCC 12's runtime takes a thread-local block of a library opened at run time that
    // happens to start 16 bytes past a page for one with glibc 2.19's header, reads a length from the words before
    // it, and the leak check dies scanning that range ("Tracer caught signal 11") after the test has passed
    return "detect_leaks=1:detect_stack_use_after_return=0:strict_init_order=1:check_initialization_order=1"
           ":intercept_tls_get_addr=0:exitcode=23:suppressions=" KV_SAN_DIR "asan.supp";
}
__attribute__((visibility("default"), used)) const char *__lsan_default_options()
{
    return "exitcode=23:suppressions=" KV_SAN_DIR "lsan.supp";
}
__attribute__((visibility("default"), used)) const char *__ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1:exitcode=23:suppressions=" KV_SAN_DIR "ubsan.supp";
}
}
