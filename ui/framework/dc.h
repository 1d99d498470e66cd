// Painting: a window's OnPaint draws through a drawing context, and pictures
// are bitmaps held by the window layer.
#pragma once

#include <memory>
#include <span>

#include "geometry.h"

namespace fendrill::ui {

class CBitmap {
 public:
  CBitmap();
  ~CBitmap();
  CBitmap(const CBitmap& other);
  CBitmap& operator=(const CBitmap& other);

  // A BMP file's bytes; false (and an empty bitmap) when they are none.
  bool LoadBmp(std::span<const char> bytes);
  // A picture compiled into the program, by resource number; 0 is the
  // built-in caption picture.
  bool LoadResource(int resource);
  bool IsEmpty() const;
  CSize Size() const;

  // The back end's picture.
  struct Impl;
  Impl& Native() const { return *m_impl; }

 private:
  std::unique_ptr<Impl> m_impl;
};

class CDC {
 public:
  virtual ~CDC() = default;
  virtual void FillSolidRect(const CRect& rect, COLORREF color) = 0;
  // The bitmap stretched over `rect`.
  virtual void StretchBitmap(const CRect& rect, const CBitmap& bitmap) = 0;
  // A raised dialog frame around `rect`, in the window's own colours.
  virtual void DrawDialogFrame(const CRect& rect) = 0;
};

}  // namespace fendrill::ui
