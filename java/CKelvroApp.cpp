#include "CKelvroApp.h"

#include "CWTracer.h"
#include "FileHelpers.h"
#include "WinTypes.h"

namespace {

// The library's module: any address inside it names it.
HMODULE g_module = nullptr;

// The one application object. The starter defined after it runs its
// start-up once, right after it is built (objects of one file are built in
// the order of their definitions), while the library is being loaded.
CKelvroApp g_app;

struct AppStarter {
  AppStarter() { g_app.InitInstance(); }
} g_starter;

}  // namespace

bool CKelvroApp::InitInstance() {
  g_module = this;
  EnableTraceFromFile();
  return true;
}

void CKelvroApp::EnableTraceFromFile() {
  char16_t name[MAX_PATH] = {};
  char16_t directory[MAX_PATH] = {};
  char16_t path[MAX_PATH] = {};
  GetModuleFileNameOnly(g_module, name);
  GetModuleDirectory(g_module, directory);
  if (BuildPath(path, MAX_PATH, directory, name, u"trace") && FileExists(path))
    StartTrace(5, path);
}
