// Leak reports the kit's tests do not own: fontconfig keeps its parsed
// configuration and font patterns in blocks it never frees, which
// LeakSanitizer counts as leaks when the process ends. Read by
// LeakSanitizer at start-up in sanitizer builds; unused otherwise.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
