// Leak checker suppressions for the test program. fontconfig, which the PDF
// renderer uses to find fonts, keeps its parsed configuration for the life
// of the process and never frees it.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
