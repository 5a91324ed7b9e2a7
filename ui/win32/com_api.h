// The system's COM and OLE calls that the window uses, loaded on first use
// instead of imported: every imported library makes each start of the
// program slower (markedly so under Wine), and the window needs these only
// for decoding its pictures, on the warm-up thread, and for its page.
#pragma once

#include <windows.h>
#include <oleauto.h>

namespace ui::win32 {

struct ComApi {
  HRESULT(WINAPI* CoInitializeEx)(LPVOID, DWORD) = nullptr;
  HRESULT(WINAPI* CoCreateInstance)(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID*) = nullptr;
  HRESULT(WINAPI* OleInitialize)(LPVOID) = nullptr;
  LPVOID(WINAPI* CoTaskMemAlloc)(SIZE_T) = nullptr;
  BSTR(WINAPI* SysAllocString)(const OLECHAR*) = nullptr;
  void(WINAPI* SysFreeString)(BSTR) = nullptr;
};

// The calls, loaded once (any thread); null when the system's COM
// libraries can't be loaded or lack one of them.
const ComApi* Com();

}  // namespace ui::win32
