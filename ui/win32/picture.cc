// Pictures decoded by WIC, built-in resources, and the window's shape.
#include "ui/win32/picture.h"

#include <wincodec.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <thread>
#include <utility>

#include "platform/file.h"
#include "ui/win32/com_api.h"
#include "ui/win32/png_decode.h"
#include "platform/win32/win32_util.h"
#include "ui/layout/shape.h"

namespace ui::win32 {

namespace {

// A COM pointer released on scope exit.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() {
    if (p_) p_->Release();
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  T** out() { return &p_; }
  T* operator->() const { return p_; }
  T* get() const { return p_; }

 private:
  T* p_ = nullptr;
};

IWICImagingFactory* Factory() {
  static IWICImagingFactory* factory = [] {
    IWICImagingFactory* f = nullptr;
    const ComApi* com = Com();
    if (!com || FAILED(com->CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICImagingFactory, reinterpret_cast<void**>(&f)))) {
      return static_cast<IWICImagingFactory*>(nullptr);
    }
    return f;
  }();
  return factory;
}

// The built-in resource name of a picture: "start_hover.png" is
// SKIN_START_HOVER_PNG.
std::wstring ResourceName(const std::string& name) {
  std::wstring out = L"SKIN_";
  for (char c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    out += (c == '.' || c == '-') ? L'_' : static_cast<wchar_t>(c);
  }
  return out;
}

}  // namespace

Picture::~Picture() {
  if (bitmap_) DeleteObject(bitmap_);
}

Picture::Picture(Picture&& other) noexcept { *this = std::move(other); }

Picture& Picture::operator=(Picture&& other) noexcept {
  if (this != &other) {
    if (bitmap_) DeleteObject(bitmap_);
    bitmap_ = std::exchange(other.bitmap_, nullptr);
    pixels_ = std::exchange(other.pixels_, nullptr);
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    has_alpha_ = std::exchange(other.has_alpha_, false);
  }
  return *this;
}

namespace {

// Premultiplies the colours of `count` 0xAARRGGBB pixels by their alpha, as
// blending wants them; true when any pixel is not fully opaque.
bool Premultiply(uint32_t* pixels, size_t count) {
  bool any = false;
  for (size_t i = 0; i < count; ++i) {
    uint32_t p = pixels[i];
    uint32_t a = p >> 24;
    if (a == 0xFF) continue;
    any = true;
    auto channel = [a](uint32_t c) { return (c * a + 127) / 255; };
    pixels[i] = (a << 24) | (channel((p >> 16) & 0xFF) << 16) | (channel((p >> 8) & 0xFF) << 8) |
                channel(p & 0xFF);
  }
  return any;
}

}  // namespace

bool StartImageDecoder() {
  // S_FALSE (already started on this thread) counts as started.
  const ComApi* com = Com();
  if (!com) return false;
  HRESULT started = com->CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  return (SUCCEEDED(started) || started == RPC_E_CHANGED_MODE) && Factory() != nullptr;
}

Picture Picture::Decode(const void* bytes, size_t size) {
  StartImageDecoder();
  IWICImagingFactory* factory = Factory();
  if (!factory || size == 0 || size > 0x7FFFFFFF) return Picture();
  ComPtr<IWICStream> stream;
  ComPtr<IWICBitmapDecoder> decoder;
  if (FAILED(factory->CreateStream(stream.out())) ||
      FAILED(stream->InitializeFromMemory(static_cast<BYTE*>(const_cast<void*>(bytes)),
                                          static_cast<DWORD>(size))) ||
      FAILED(factory->CreateDecoderFromStream(stream.get(), nullptr,
                                              WICDecodeMetadataCacheOnDemand, decoder.out()))) {
    return Picture();
  }
  return FromDecoder(decoder.get());
}

Picture Picture::DecodeFile(const std::string& path) {
  if (!platform::IsRegularFile(path)) return Picture();
  StartImageDecoder();
  IWICImagingFactory* factory = Factory();
  if (!factory) return Picture();
  std::wstring wide = platform::win32::NativePath(path);
  ComPtr<IWICBitmapDecoder> decoder;
  if (FAILED(factory->CreateDecoderFromFilename(wide.c_str(), nullptr, GENERIC_READ,
                                                WICDecodeMetadataCacheOnLoad, decoder.out()))) {
    return Picture();
  }
  return FromDecoder(decoder.get());
}

Picture Picture::FromDecoder(IWICBitmapDecoder* decoder) {
  Picture picture;
  ComPtr<IWICBitmapFrameDecode> frame;
  ComPtr<IWICFormatConverter> converter;
  if (FAILED(decoder->GetFrame(0, frame.out())) ||
      FAILED(Factory()->CreateFormatConverter(converter.out())) ||
      FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppPBGRA,
                                   WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom))) {
    return picture;
  }
  UINT width = 0;
  UINT height = 0;
  if (FAILED(converter->GetSize(&width, &height)) || width == 0 || height == 0 ||
      width > 16384 || height > 16384) {
    return picture;
  }
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = static_cast<LONG>(width);
  info.bmiHeader.biHeight = -static_cast<LONG>(height);  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) return picture;
  UINT stride = width * 4;
  if (FAILED(converter->CopyPixels(nullptr, stride, stride * height, static_cast<BYTE*>(bits)))) {
    DeleteObject(bitmap);
    return picture;
  }
  picture.bitmap_ = bitmap;
  picture.pixels_ = static_cast<uint32_t*>(bits);
  picture.width_ = static_cast<int>(width);
  picture.height_ = static_cast<int>(height);
  // Premultiplied by the converter already: only whether any pixel lets
  // the backdrop through is left to find.
  for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i) {
    if ((picture.pixels_[i] >> 24) != 0xFF) {
      picture.has_alpha_ = true;
      break;
    }
  }
  return picture;
}

Picture Picture::FromPixels(int width, int height, const uint32_t* pixels) {
  Picture picture;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) return picture;
  std::memcpy(bits, pixels, static_cast<size_t>(width) * height * 4);
  picture.bitmap_ = bitmap;
  picture.pixels_ = static_cast<uint32_t*>(bits);
  picture.width_ = width;
  picture.height_ = height;
  picture.has_alpha_ = Premultiply(picture.pixels_, static_cast<size_t>(width) * height);
  return picture;
}

void Picture::Draw(HDC dc, const RECT& dest) const {
  DrawPart(dc, dest, RECT{0, 0, width_, height_});
}

void Picture::DrawPart(HDC dc, const RECT& dest, const RECT& source) const {
  if (!bitmap_) return;
  HDC memory = CreateCompatibleDC(dc);
  if (!memory) return;
  HGDIOBJ old = SelectObject(memory, bitmap_);
  int dw = dest.right - dest.left;
  int dh = dest.bottom - dest.top;
  int sw = source.right - source.left;
  int sh = source.bottom - source.top;
  if (has_alpha_) {
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    GdiAlphaBlend(dc, dest.left, dest.top, dw, dh, memory, source.left, source.top, sw, sh, blend);
  } else if (dw == sw && dh == sh) {
    BitBlt(dc, dest.left, dest.top, dw, dh, memory, source.left, source.top, SRCCOPY);
  } else {
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchBlt(dc, dest.left, dest.top, dw, dh, memory, source.left, source.top, sw, sh, SRCCOPY);
  }
  SelectObject(memory, old);
  DeleteDC(memory);
}

bool BuiltInPictureBytes(const std::string& name, const void** bytes, size_t* size) {
  HMODULE module = GetModuleHandleW(nullptr);
  std::wstring resource = ResourceName(name);
  HRSRC found = FindResourceW(module, resource.c_str(), MAKEINTRESOURCEW(10));  // RT_RCDATA
  if (!found) return false;
  HGLOBAL loaded = LoadResource(module, found);
  if (!loaded) return false;
  *bytes = LockResource(loaded);
  *size = SizeofResource(module, found);
  return *bytes != nullptr;
}

namespace {

const char* const kBuiltInPictures[] = {
    "background.png",     "icon.png",           "start.png",          "start_hover.png",
    "start_disabled.png", "minimise.png",       "minimise_hover.png", "close.png",
    "close_hover.png",    "progress_track.png", "progress_fill.png"};

using Decoded = std::map<std::string, Picture>;

std::future<Decoded>& Prefetch() {
  static std::future<Decoded> prefetch;
  return prefetch;
}

Picture DecodeBuiltIn(const std::string& name) {
  const void* bytes = nullptr;
  size_t size = 0;
  if (!BuiltInPictureBytes(name, &bytes, &size)) return Picture();
  DecodedPng png;
  if (DecodeSimplePng(bytes, size, &png)) return Picture::FromPixels(png.width, png.height,
                                                                      png.pixels.data());
  return Picture::Decode(bytes, size);
}

// The prefetched picture (taken out), or one decoded now.
Picture BuiltIn(const std::string& name) {
  static Decoded taken;
  static bool waited = false;
  if (!waited && Prefetch().valid()) taken = Prefetch().get();
  waited = true;
  auto found = taken.find(name);
  if (found == taken.end()) return DecodeBuiltIn(name);
  Picture picture = std::move(found->second);
  taken.erase(found);
  return picture;
}

}  // namespace

void PrefetchBuiltInPictures() {
  if (Prefetch().valid()) return;
  auto ready = std::make_shared<std::promise<Decoded>>();
  Prefetch() = ready->get_future();
  std::thread([ready] {
    // The built-in pictures need no system decoder; one that does gets COM
    // on this thread (the decoder is free-threaded: made here, used
    // anywhere).
    Decoded decoded;
    for (const char* name : kBuiltInPictures) decoded.emplace(name, DecodeBuiltIn(name));
    ready->set_value(std::move(decoded));
  }).detach();
}

Picture LoadSkinPicture(const std::string& skin_dir, const std::string& name) {
  if (!skin_dir.empty()) {
    Picture replacement = Picture::DecodeFile(skin_dir + "/" + name);
    if (!replacement.null()) return replacement;
  }
  return BuiltIn(name);
}

HRGN ShapeRegion(const Picture& picture, int dpi) {
  if (picture.null()) return nullptr;
  std::vector<layout::Rect> rects = layout::ScaleShape(
      layout::ShapeRects(picture.pixels(), picture.width(), picture.height(), picture.width()),
      dpi);
  // One region from all the rectangles at once: RGNDATA's header, then them.
  std::vector<char> data(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
  auto* header = reinterpret_cast<RGNDATAHEADER*>(data.data());
  header->dwSize = sizeof(RGNDATAHEADER);
  header->iType = RDH_RECTANGLES;
  header->nCount = static_cast<DWORD>(rects.size());
  header->nRgnSize = static_cast<DWORD>(rects.size() * sizeof(RECT));
  RECT bounds = {0, 0, 0, 0};
  auto* out = reinterpret_cast<RECT*>(data.data() + sizeof(RGNDATAHEADER));
  for (size_t i = 0; i < rects.size(); ++i) {
    const layout::Rect& r = rects[i];
    out[i] = RECT{r.x, r.y, r.right(), r.bottom()};
    bounds.right = std::max<LONG>(bounds.right, r.right());
    bounds.bottom = std::max<LONG>(bounds.bottom, r.bottom());
  }
  header->rcBound = bounds;
  if (rects.empty()) return CreateRectRgn(0, 0, 0, 0);
  return ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()),
                         reinterpret_cast<RGNDATA*>(data.data()));
}

}  // namespace ui::win32
