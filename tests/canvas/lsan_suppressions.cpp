// fontconfig keeps caches of the fonts added at run time (Wine's Tahoma) that
// it never frees; they are not ours to release.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
