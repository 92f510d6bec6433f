// The library's application object. It exists once, as a static object of
// libKelvro.so: the loader builds it, and its start-up runs, while the
// library is being loaded, before the virtual machine calls JNI_OnLoad.
//
// The start-up keeps the library's module handle and looks for the trace
// switch: a file next to the library named after it with ".trace" appended
// (/opt/kelvro/libKelvro.so.trace). When the file exists, the trace log runs
// at level 5 for the life of the process, appending to that same file. The
// switch is looked at once per load; nothing stops the log at unload.
#pragma once

class CKelvroApp {
 public:
  CKelvroApp() = default;
  CKelvroApp(const CKelvroApp&) = delete;
  CKelvroApp& operator=(const CKelvroApp&) = delete;
  virtual ~CKelvroApp() = default;

  // Keep the module handle and look for the trace switch. Always true: a
  // missing switch or a log that cannot start leaves tracing off.
  virtual bool InitInstance();

 private:
  // Build the switch file's path from the module's directory and file name;
  // when the file exists, start the trace log at level 5 on it.
  static void EnableTraceFromFile();
};
