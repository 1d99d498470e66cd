/*
 * Makes GDI bitmaps and icons from BMP bytes and from the module's resources, and keeps the
 * bitmaps for CBitmap. LoadBmp goes through BitmapFromBmpFile, which checks the file's header
 * before GDI sees it; LoadResource goes through LoadPictureResource, which blends transparency
 * into the dialog's colour. Either way the raw handle passes straight to Own, which deletes it
 * when its last holder lets go. A failed load leaves the CBitmap empty.
 */
#include <windows.h>

#include <cstdint>
#include <cstddef>
#include <cstring>
#include <span>
#include <vector>
#include <limits>

#include "resource_ids.h"
#include "win32_peer.h"

namespace fendrill::ui {

namespace {

// Copied byte by byte because fields in a file need not be aligned: bfOffBits lies at 10. The
// caller must already know that at + sizeof(T) is within the bytes.
template <typename T>
T ReadAt(std::span<const char> bytes, std::size_t at) {
  T value;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

std::shared_ptr<std::remove_pointer_t<HBITMAP>> Own(HBITMAP bitmap) {
  // Without this, a null handle would still get a deleter; an empty pointer is what IsEmpty tests
  // for.
  if (!bitmap) return {};
  return std::shared_ptr<std::remove_pointer_t<HBITMAP>>(bitmap, [](HBITMAP b) { DeleteObject(b); });
}

// A BMP file's picture as a device bitmap, or nullptr. Every field is held
// against the file's length before the system reads a byte: a short or
// lying header is no picture, never a read past the end.
HBITMAP BitmapFromBmpFile(std::span<const char> bytes) {
  constexpr std::size_t kFileHeader = sizeof(BITMAPFILEHEADER);
  if (bytes.size() < kFileHeader + sizeof(BITMAPINFOHEADER)) return nullptr;
  if (bytes[0] != 'B' || bytes[1] != 'M') return nullptr;
  const auto offBits = ReadAt<std::uint32_t>(bytes, offsetof(BITMAPFILEHEADER, bfOffBits));
  const auto headerSize = ReadAt<std::uint32_t>(bytes, kFileHeader);
  // Subtracted rather than added, so a huge header size cannot wrap round. The length check above
  // keeps the difference from going below zero.
  if (headerSize < sizeof(BITMAPINFOHEADER) || headerSize > bytes.size() - kFileHeader) return nullptr;
  const auto info = ReadAt<BITMAPINFOHEADER>(bytes, kFileHeader);
  // A negative height means rows stored from the top down. The lowest LONG is refused because its
  // positive does not fit in a LONG.
  if (info.biWidth <= 0 || info.biHeight == 0 || info.biHeight == std::numeric_limits<LONG>::min()) return nullptr;
  if (info.biPlanes != 1) return nullptr;
  const int bits = info.biBitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return nullptr;
  // Compressed pictures are not taken: their length says nothing of what
  // the decoder would read.
  std::size_t masks = 0;
  if (info.biCompression == BI_BITFIELDS && (bits == 16 || bits == 32)) {
    // After the 40-byte header three masks follow, 12 bytes; a longer header has them inside and
    // adds nothing here.
    masks = headerSize == sizeof(BITMAPINFOHEADER) ? 3 * sizeof(DWORD) : 0;
  } else if (info.biCompression != BI_RGB) {
    return nullptr;
  }
  std::size_t colours = 0;
  if (bits <= 8) {
    // Zero means a full table: 256 colours at 8 bits, 16 at 4.
    colours = info.biClrUsed ? info.biClrUsed : (std::size_t{1} << bits);
    if (colours > (std::size_t{1} << bits)) return nullptr;
  }
  // For 8 bits, a 40-byte header and a full table this is 14 + 40 + 0 + 1024 = 1078, the earliest
  // place the pixels may start.
  const std::size_t infoEnd = kFileHeader + headerSize + masks + colours * sizeof(RGBQUAD);
  if (infoEnd > bytes.size() || offBits < infoEnd || offBits > bytes.size()) return nullptr;
  const std::uint64_t height = info.biHeight < 0 ? -static_cast<std::int64_t>(info.biHeight) : info.biHeight;
  // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words, so
  // 16 bytes.
  const std::uint64_t stride = ((static_cast<std::uint64_t>(info.biWidth) * bits + 31) / 32) * 4;
  // The product cannot wrap in 64 bits: the stride is below 2^33 and the height below 2^31.
  if (stride * height > bytes.size() - offBits) return nullptr;

  // The header as the system reads it: the classic form, with its masks or
  // colours after it, whatever longer header the file had.
  std::vector<char> header(sizeof(BITMAPINFOHEADER) + masks + colours * sizeof(RGBQUAD));
  BITMAPINFOHEADER classic = info;
  classic.biSize = sizeof(BITMAPINFOHEADER);
  if (info.biCompression == BI_BITFIELDS && headerSize > sizeof(BITMAPINFOHEADER)) {
    // A V4 or V5 header carries its masks inside.
    if (headerSize < sizeof(BITMAPINFOHEADER) + 3 * sizeof(DWORD)) return nullptr;
    // masks was 0 for this kind of header, so the buffer grows from 40 to 52 bytes to take them.
    header.resize(sizeof(BITMAPINFOHEADER) + 3 * sizeof(DWORD));
    std::memcpy(header.data() + sizeof(BITMAPINFOHEADER), bytes.data() + kFileHeader + sizeof(BITMAPINFOHEADER),
                3 * sizeof(DWORD));
  } else {
    // Copies from behind the file's own header, whatever its length, to right behind the classic
    // one.
    std::memcpy(header.data() + sizeof(BITMAPINFOHEADER), bytes.data() + kFileHeader + headerSize,
                header.size() - sizeof(BITMAPINFOHEADER));
  }
  std::memcpy(header.data(), &classic, sizeof classic);
  const auto* bmi = reinterpret_cast<const BITMAPINFO*>(header.data());
  HDC screen = GetDC(nullptr);
  // CBM_INIT copies the pixels into the new bitmap, so the file's bytes are not needed afterwards.
  HBITMAP bitmap = CreateDIBitmap(screen, &classic, CBM_INIT, bytes.data() + offBits, bmi, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  return bitmap;
}

}  // namespace

HINSTANCE ModuleInstance() { return GetModuleHandleW(nullptr); }

// Loaded without LR_SHARED, so the caller owns the icon and must destroy it.
HICON LoadIconResource(int resource, int size) {
  return static_cast<HICON>(LoadImageW(ModuleInstance(), MAKEINTRESOURCEW(resource), IMAGE_ICON, size, size, 0));
}

HBITMAP LoadPictureResource(int resource) {
  // A DIB section, because its pixels can be reached in memory and rewritten below.
  auto* dib = static_cast<HBITMAP>(
      LoadImageW(ModuleInstance(), MAKEINTRESOURCEW(resource), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  if (!dib) return nullptr;
  DIBSECTION section{};
  // Other depths have no alpha byte to blend and go back as loaded.
  if (GetObjectW(dib, sizeof section, &section) != sizeof section || section.dsBm.bmBitsPixel != 32 ||
      !section.dsBm.bmBits) {
    return dib;
  }
  // Transparent parts take the dialog's colour: the controls draw no alpha.
  const COLORREF face = GetSysColor(COLOR_3DFACE);
  const int fr = GetRValue(face), fg = GetGValue(face), fb = GetBValue(face);
  auto* px = static_cast<std::uint8_t*>(section.dsBm.bmBits);
  const std::size_t count = static_cast<std::size_t>(section.dsBm.bmWidthBytes / 4) * section.dsBm.bmHeight;
  for (std::size_t i = 0; i < count; ++i, px += 4) {
    const int a = px[3];
    // Bytes run blue, green, red, alpha. With alpha 128, a value of 200 over a face of 240 gives
    // (200 * 128 + 240 * 127) / 255 = 219; alpha 0 gives the face itself.
    px[0] = static_cast<std::uint8_t>((px[0] * a + fb * (255 - a)) / 255);
    px[1] = static_cast<std::uint8_t>((px[1] * a + fg * (255 - a)) / 255);
    px[2] = static_cast<std::uint8_t>((px[2] * a + fr * (255 - a)) / 255);
    px[3] = 255;
  }
  return dib;
}

CBitmap::CBitmap() : m_impl(std::make_unique<Impl>()) {}
CBitmap::~CBitmap() = default;
CBitmap::CBitmap(const CBitmap& other) : m_impl(std::make_unique<Impl>(*other.m_impl)) {}
CBitmap& CBitmap::operator=(const CBitmap& other) {
  *m_impl = *other.m_impl;
  return *this;
}

bool CBitmap::LoadBmp(std::span<const char> bytes) {
  // The earlier picture is let go even when the new bytes are refused.
  m_impl->bitmap = Own(BitmapFromBmpFile(bytes));
  return !IsEmpty();
}

bool CBitmap::LoadResource(int resource) {
  // Zero asks for the built-in caption picture.
  m_impl->bitmap = Own(LoadPictureResource(resource == 0 ? FENDRILL_BUILT_IN_CAPTION : resource));
  return !IsEmpty();
}

bool CBitmap::IsEmpty() const { return !m_impl->bitmap; }

CSize CBitmap::Size() const {
  BITMAP info{};
  // An empty bitmap, or a handle GDI cannot describe, has the default size.
  if (!m_impl->bitmap || !GetObjectW(m_impl->Handle(), sizeof info, &info)) return {};
  return CSize{info.bmWidth, info.bmHeight};
}

}  // namespace fendrill::ui
