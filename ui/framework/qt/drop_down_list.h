// A narrow drop-down list drawn the way the layouts were drawn for: a slim
// arrow button with its glyph, the current item read whole beside it, the
// focus shown as a highlighted item, and an open list as wide as its longest
// item, its current item highlighted from the palette.
#pragma once

#include <QComboBox>

namespace fendrill::ui {

class CDropDownList : public QComboBox {
  Q_OBJECT
 public:
  explicit CDropDownList(QWidget* parent = nullptr);

  // Where the closed list writes its item, and where it draws its arrow.
  QRect TextRect() const;
  QRect ArrowRect() const;

  void showPopup() override;
};

}  // namespace fendrill::ui
