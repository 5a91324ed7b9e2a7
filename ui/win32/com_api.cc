// Loading the COM and OLE calls.
#include "ui/win32/com_api.h"

namespace ui::win32 {

namespace {

template <typename F>
bool Find(HMODULE module, const char* name, F* out) {
  *out = module ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)))
                : nullptr;
  return *out != nullptr;
}

}  // namespace

const ComApi* Com() {
  static const ComApi* api = []() -> const ComApi* {
    static ComApi loaded;
    // Loaded for the process's life, never freed.
    HMODULE ole32 = LoadLibraryW(L"ole32.dll");
    HMODULE oleaut32 = LoadLibraryW(L"oleaut32.dll");
    bool all = Find(ole32, "CoInitializeEx", &loaded.CoInitializeEx) &&
               Find(ole32, "CoCreateInstance", &loaded.CoCreateInstance) &&
               Find(ole32, "OleInitialize", &loaded.OleInitialize) &&
               Find(ole32, "CoTaskMemAlloc", &loaded.CoTaskMemAlloc) &&
               Find(oleaut32, "SysAllocString", &loaded.SysAllocString) &&
               Find(oleaut32, "SysFreeString", &loaded.SysFreeString);
    return all ? &loaded : nullptr;
  }();
  return api;
}

}  // namespace ui::win32
