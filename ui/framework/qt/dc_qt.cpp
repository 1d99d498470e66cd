/*
 * Keeps each bitmap as a QPixmap behind an Impl and draws through the painter of CQtDC. LoadBmp or
 * LoadResource fills the pixmap, and StretchBitmap later scales it to a rectangle.
 */
#include <QByteArray>
#include <qdrawutil.h>

#include "qt_dc.h"
#include "qt_peer.h"
#include "resources.h"

namespace fendrill::ui {

namespace {
// Passes width and height, since QRect counts its right and bottom edges as inside.
QRect ToQt(const CRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }
}  // namespace

CBitmap::CBitmap() : m_impl(std::make_unique<Impl>()) {}
CBitmap::~CBitmap() = default;
CBitmap::CBitmap(const CBitmap& other) : m_impl(std::make_unique<Impl>(*other.m_impl)) {}
CBitmap& CBitmap::operator=(const CBitmap& other) {
  *m_impl = *other.m_impl;
  return *this;
}

bool CBitmap::LoadBmp(std::span<const char> bytes) {
  // The result replaces the former picture even when decoding fails, so a false return leaves the
  // bitmap empty.
  m_impl->pixmap = QPixmap::fromImage(DecodeBmp(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()))));
  return !m_impl->pixmap.isNull();
}

bool CBitmap::LoadResource(int resource) {
  // Resource 0 selects the built-in caption picture.
  m_impl->pixmap = resource == 0 ? BuiltInCaptionPicture() : LoadPicture(resource);
  return !m_impl->pixmap.isNull();
}

bool CBitmap::IsEmpty() const { return m_impl->pixmap.isNull(); }
CSize CBitmap::Size() const { return CSize{m_impl->pixmap.width(), m_impl->pixmap.height()}; }

void CQtDC::FillSolidRect(const CRect& rect, COLORREF color) { m_painter.fillRect(ToQt(rect), QColor::fromRgb(color)); }

void CQtDC::StretchBitmap(const CRect& rect, const CBitmap& bitmap) {
  m_painter.drawPixmap(ToQt(rect), bitmap.Native().pixmap);
}

void CQtDC::DrawDialogFrame(const CRect& rect) { qDrawWinPanel(&m_painter, ToQt(rect), m_window.palette(), false); }

}  // namespace fendrill::ui
