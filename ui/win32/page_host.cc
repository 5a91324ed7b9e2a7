// The news page: the system's browser control in place, its host site
// (client site, in-place site and frame, the UI handler that answers the
// browser's questions), and its navigation events.
#include "ui/win32/page_host.h"

#include <exdisp.h>
#include <mshtmhst.h>
#include <ole2.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "platform/message_box.h"
#include "platform/win32/win32_util.h"
#include "ui/layout/app_link.h"
#include "ui/layout/texts.h"
#include "ui/win32/box_types.h"
#include "ui/win32/com_api.h"

namespace ui::win32 {

namespace {

// The identifiers this file needs, spelled out so that nothing depends on
// which of them the import libraries carry.
constexpr GUID kClsidWebBrowser = {
    0x8856f961, 0x340a, 0x11d0, {0xa9, 0x6b, 0x00, 0xc0, 0x4f, 0xd7, 0x05, 0xa2}};
constexpr GUID kClsidHtmlDocument = {
    0x25336920, 0x03f9, 0x11cf, {0x8f, 0xd0, 0x00, 0xaa, 0x00, 0x68, 0x6f, 0x13}};
constexpr GUID kIidWebBrowser2 = {
    0xd30c1661, 0xcdaf, 0x11d0, {0x8a, 0x3e, 0x00, 0xc0, 0x4f, 0xc9, 0xe2, 0x6e}};
constexpr GUID kIidEvents2 = {
    0x34a715a0, 0x6587, 0x11d0, {0x92, 0x4a, 0x00, 0x20, 0xaf, 0xc7, 0xac, 0x4d}};
constexpr GUID kIidDocHostUIHandler = {
    0xbd3f23c0, 0xd43e, 0x11cf, {0x89, 0x3b, 0x00, 0xaa, 0x00, 0xbd, 0xce, 0x1a}};
constexpr GUID kIidDocHostShowUI = {
    0xc4d244b0, 0xd43e, 0x11cf, {0x89, 0x3b, 0x00, 0xaa, 0x00, 0xbd, 0xce, 0x1a}};

constexpr DISPID kBeforeNavigate2 = 250;
constexpr DISPID kDocumentComplete = 259;
// No 3D border, no scroll bars, themed (DOCHOSTUIFLAG_NO3DBORDER,
// _SCROLL_NO, _THEME).
constexpr DWORD kHostFlags = 0x4000C;
constexpr wchar_t kOptionKeyPath[] = L"Software\\CHtmlDialog";
constexpr wchar_t kContainerClass[] = L"LauncherPageHost";

}  // namespace

// One COM object answers for the page: client site, in-place site and
// frame, the UI handler, the message hook, and the browser's events.
struct PageHost::Site : public IOleClientSite,
                        public IOleInPlaceSite,
                        public IOleInPlaceFrame,
                        public IDocHostUIHandler,
                        public IDocHostShowUI,
                        public IDispatch {
  ULONG refs = 1;
  HWND container = nullptr;
  IOleObject* object = nullptr;
  IWebBrowser2* browser = nullptr;
  IConnectionPoint* events = nullptr;
  DWORD cookie = 0;
  std::atomic<bool>* page_loaded = nullptr;
  Hooks hooks;

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IOleClientSite) {
      *out = static_cast<IOleClientSite*>(this);
    } else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceSite) {
      *out = static_cast<IOleInPlaceSite*>(this);
    } else if (iid == IID_IOleInPlaceUIWindow || iid == IID_IOleInPlaceFrame) {
      *out = static_cast<IOleInPlaceFrame*>(this);
    } else if (iid == kIidDocHostUIHandler) {
      *out = static_cast<IDocHostUIHandler*>(this);
    } else if (iid == kIidDocHostShowUI) {
      *out = static_cast<IDocHostShowUI*>(this);
    } else if (iid == IID_IDispatch || iid == kIidEvents2) {
      *out = static_cast<IDispatch*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG left = --refs;
    if (left == 0) delete this;
    return left;
  }

  // IOleClientSite
  STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
  STDMETHODIMP GetContainer(IOleContainer** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP ShowObject() override { return S_OK; }
  STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
  STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IOleWindow (both the in-place site's and the frame's)
  STDMETHODIMP GetWindow(HWND* out) override {
    *out = container;
    return S_OK;
  }
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  // IOleInPlaceSite
  STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnUIActivate() override { return S_OK; }
  STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, RECT* pos,
                                RECT* clip, OLEINPLACEFRAMEINFO* info) override {
    *frame = static_cast<IOleInPlaceFrame*>(this);
    AddRef();
    *doc = nullptr;
    GetClientRect(container, pos);
    GetClientRect(container, clip);
    info->fMDIApp = FALSE;
    info->hwndFrame = GetParent(container);
    info->haccel = nullptr;
    info->cAccelEntries = 0;
    return S_OK;
  }
  STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
  STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
  STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
  STDMETHODIMP DiscardUndoState() override { return E_NOTIMPL; }
  STDMETHODIMP DeactivateAndUndo() override { return E_NOTIMPL; }
  STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }

  // IOleInPlaceUIWindow and IOleInPlaceFrame: no tool space, menus or
  // status line of the frame's own.
  STDMETHODIMP GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
  STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
  STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
  STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }
  STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return S_OK; }
  STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
  STDMETHODIMP RemoveMenus(HMENU) override { return S_OK; }
  STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
  STDMETHODIMP EnableModeless(BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

  // IDocHostUIHandler: the answers the launcher keeps.
  STDMETHODIMP ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) override {
    return E_NOTIMPL;  // the browser's own menu
  }
  STDMETHODIMP GetHostInfo(DOCHOSTUIINFO* info) override {
    if (!info) return E_INVALIDARG;
    info->dwFlags = kHostFlags;
    info->dwDoubleClick = 0;
    return S_OK;
  }
  STDMETHODIMP ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*,
                      IOleInPlaceUIWindow*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP HideUI() override { return S_OK; }
  STDMETHODIMP UpdateUI() override { return S_OK; }
  STDMETHODIMP OnDocWindowActivate(BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP OnFrameWindowActivate(BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP TranslateAccelerator(LPMSG, const GUID*, DWORD) override {
    return S_FALSE;  // the browser handles its keys itself
  }
  STDMETHODIMP GetOptionKeyPath(LPOLESTR* key, DWORD) override {
    if (!key) return E_INVALIDARG;
    size_t bytes = (std::wcslen(kOptionKeyPath) + 1) * sizeof(wchar_t);
    *key = static_cast<LPOLESTR>(Com()->CoTaskMemAlloc(bytes));
    if (!*key) return E_OUTOFMEMORY;
    std::memcpy(*key, kOptionKeyPath, bytes);
    return S_OK;
  }
  STDMETHODIMP GetDropTarget(IDropTarget*, IDropTarget**) override { return E_NOTIMPL; }
  STDMETHODIMP GetExternal(IDispatch** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP TranslateUrl(DWORD, LPWSTR, LPWSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP FilterDataObject(IDataObject*, IDataObject** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }

  // IDocHostShowUI: the page's boxes (alert() and the like).
  STDMETHODIMP ShowMessage(HWND, LPOLESTR text, LPOLESTR, DWORD type, LPOLESTR, DWORD,
                           LRESULT* result) override {
    int answer = IDOK;
    if (hooks.message_box) {
      answer = hooks.message_box(platform::win32::Narrow(text ? text : L""), type);
    }
    if (result) *result = answer;
    return S_OK;
  }
  STDMETHODIMP ShowHelp(HWND, LPOLESTR, UINT, DWORD, POINT, IDispatch*) override {
    return E_NOTIMPL;
  }

  // IDispatch: the browser's events.
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                      UINT*) override {
    if (id == kBeforeNavigate2 && params && params->cArgs == 7) {
      BeforeNavigate(params->rgvarg[5], params->rgvarg[0]);
    } else if (id == kDocumentComplete && params && params->cArgs == 2) {
      DocumentComplete(params->rgvarg[1]);
    }
    return S_OK;
  }

  // Arguments come in reverse order: the URL is a variant by reference,
  // the cancel flag a VARIANT_BOOL by reference.
  void BeforeNavigate(const VARIANT& url_arg, const VARIANT& cancel_arg) {
    const VARIANT* url = (url_arg.vt & VT_BYREF) ? url_arg.pvarVal : &url_arg;
    std::wstring wide = url && url->vt == VT_BSTR && url->bstrVal ? url->bstrVal : L"";
    std::string text = platform::win32::Narrow(wide);
    if (IsAppLink(text)) {
      int number = 0;
      std::string command;
      ParseAppLink(std::string_view(text).substr(4), &number, &command);
      if (cancel_arg.vt == (VT_BYREF | VT_BOOL) && cancel_arg.pboolVal) {
        *cancel_arg.pboolVal = VARIANT_TRUE;
      }
      if (hooks.app_command) hooks.app_command(number, command);
      return;
    }
    if (page_loaded) page_loaded->store(false);
  }

  // Frames complete too: only the top document's completion counts.
  void DocumentComplete(const VARIANT& which) {
    if (!browser || !page_loaded) return;
    IUnknown* top = nullptr;
    IUnknown* done = nullptr;
    browser->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&top));
    if (which.vt == VT_DISPATCH && which.pdispVal) {
      which.pdispVal->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&done));
    }
    if (top && top == done) page_loaded->store(true);
    if (top) top->Release();
    if (done) done->Release();
  }

  virtual ~Site() = default;
};

bool HtmlEngineAvailable(std::string* why) {
  const ComApi* com = Com();
  if (!com) {
    *why = "no page: the system's COM libraries could not be loaded";
    return false;
  }
  HRESULT ole = com->OleInitialize(nullptr);
  if (FAILED(ole)) {
    *why = "no page: OLE could not start (error " + std::to_string(static_cast<long>(ole)) + ")";
    return false;
  }
  IUnknown* document = nullptr;
  HRESULT made = com->CoCreateInstance(kClsidHtmlDocument, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IUnknown, reinterpret_cast<void**>(&document));
  if (FAILED(made) || !document) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(made));
    *why = std::string("no page: this system has no HTML engine (an HTML document can't be made: ") +
           code + ")";
    return false;
  }
  document->Release();
  return true;
}

int AnswerPageBox(const std::string& text, UINT type, const void* owner) {
  // The answer's numbers are the system's button identifiers.
  return static_cast<int>(
      platform::ShowMessageBox(text, layout::kAlertTitle, ButtonsForBoxType(type), owner));
}

PageHost::PageHost() = default;
PageHost::~PageHost() { Destroy(); }

bool PageHost::created() const { return site_ && site_->browser; }

bool PageHost::Create(HWND parent, const RECT& rect, std::atomic<bool>* page_loaded, Hooks hooks,
                      std::string* why) {
  Destroy();
  rect_ = rect;
  if (!HtmlEngineAvailable(why)) return false;
  static const ATOM registered = [] {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kContainerClass;
    return RegisterClassExW(&wc);
  }();
  HWND container = registered ? CreateWindowExW(0, kContainerClass, L"", WS_CHILD | WS_CLIPCHILDREN,
                                                rect.left, rect.top, rect.right - rect.left,
                                                rect.bottom - rect.top, parent, nullptr,
                                                GetModuleHandleW(nullptr), nullptr)
                              : nullptr;
  if (!container) {
    *why = "no page: its window could not be made";
    return false;
  }
  site_ = new Site();
  site_->container = container;
  site_->page_loaded = page_loaded;
  site_->hooks = std::move(hooks);
  RECT client = {0, 0, rect.right - rect.left, rect.bottom - rect.top};
  HRESULT made = Com()->CoCreateInstance(kClsidWebBrowser, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IOleObject, reinterpret_cast<void**>(&site_->object));
  if (SUCCEEDED(made)) made = site_->object->SetClientSite(site_);
  if (SUCCEEDED(made)) {
    made = site_->object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site_, 0, container, &client);
  }
  if (SUCCEEDED(made)) {
    made = site_->object->QueryInterface(kIidWebBrowser2, reinterpret_cast<void**>(&site_->browser));
  }
  IConnectionPointContainer* points = nullptr;
  if (SUCCEEDED(made)) {
    made = site_->browser->QueryInterface(IID_IConnectionPointContainer,
                                          reinterpret_cast<void**>(&points));
  }
  if (SUCCEEDED(made)) made = points->FindConnectionPoint(kIidEvents2, &site_->events);
  if (points) points->Release();
  if (SUCCEEDED(made)) {
    made = site_->events->Advise(static_cast<IDispatch*>(site_), &site_->cookie);
  }
  if (FAILED(made)) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(made));
    *why = std::string("no page: the browser control could not be hosted (") + code + ")";
    Destroy();
    return false;
  }
  if (page_loaded) page_loaded->store(false);
  return true;
}

void PageHost::Navigate(const std::string& url) {
  if (!created()) return;
  std::wstring wide = platform::win32::Widen(url);
  BSTR address = Com()->SysAllocString(wide.c_str());
  if (!address) return;
  if (site_->page_loaded) site_->page_loaded->store(false);
  VARIANT empty;
  std::memset(&empty, 0, sizeof empty);  // VT_EMPTY
  site_->browser->Navigate(address, &empty, &empty, &empty, &empty);
  Com()->SysFreeString(address);
}

void PageHost::Show() {
  if (!created()) return;
  SetWindowPos(site_->container, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
}

void PageHost::Move(const RECT& rect) {
  rect_ = rect;
  if (!site_) return;
  MoveWindow(site_->container, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
             TRUE);
  IOleInPlaceObject* in_place = nullptr;
  if (site_->object && SUCCEEDED(site_->object->QueryInterface(
                           IID_IOleInPlaceObject, reinterpret_cast<void**>(&in_place)))) {
    RECT client = {0, 0, rect.right - rect.left, rect.bottom - rect.top};
    in_place->SetObjectRects(&client, &client);
    in_place->Release();
  }
}

void PageHost::Destroy() {
  if (!site_) return;
  Site* site = site_;
  site_ = nullptr;
  if (site->events) {
    if (site->cookie) site->events->Unadvise(site->cookie);
    site->events->Release();
  }
  if (site->browser) site->browser->Release();
  if (site->object) {
    site->object->Close(OLECLOSE_NOSAVE);
    site->object->SetClientSite(nullptr);
    site->object->Release();
  }
  if (site->container) DestroyWindow(site->container);
  site->Release();
}

}  // namespace ui::win32
