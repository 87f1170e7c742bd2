// fontconfig keeps a few allocations for the life of the process (its
// configuration cache, reached through Qt's font database); LeakSanitizer
// reports them at exit. They are not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
