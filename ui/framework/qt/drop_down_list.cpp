#include "drop_down_list.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionComboBox>
#include <algorithm>

namespace fendrill::ui {

namespace {

// The arrow button's width, its border included, and the room left of the text.
constexpr int kArrowWidth = 11;
constexpr int kTextIndent = 2;
// Room an open list leaves around an item's text.
constexpr int kItemRoom = 12;

// Only the closed list's parts: the open list is the platform style's own,
// so its items and highlight come from the palette.
class CDropDownStyle : public QProxyStyle {
 public:
  CDropDownStyle() : QProxyStyle(QApplication::style()->name()) {}

  QRect subControlRect(ComplexControl cc, const QStyleOptionComplex* opt, SubControl sc,
                       const QWidget* w) const override {
    if (cc != CC_ComboBox) return QProxyStyle::subControlRect(cc, opt, sc, w);
    const QRect inner = opt->rect.adjusted(1, 1, -1, -1);
    switch (sc) {
      case SC_ComboBoxArrow: return QRect(inner.right() - kArrowWidth + 1, inner.top(), kArrowWidth, inner.height());
      case SC_ComboBoxEditField:
        return QRect(inner.left() + kTextIndent, inner.top(), inner.width() - kArrowWidth - kTextIndent,
                     inner.height());
      case SC_ComboBoxFrame: return opt->rect;
      default: return QProxyStyle::subControlRect(cc, opt, sc, w);
    }
  }

  void drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                          const QWidget* w) const override {
    const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(opt);
    if (cc != CC_ComboBox || !combo) {
      QProxyStyle::drawComplexControl(cc, opt, p, w);
      return;
    }
    const QPalette& pal = opt->palette;
    const bool enabled = opt->state & State_Enabled;
    p->save();
    p->fillRect(opt->rect, pal.color(enabled ? QPalette::Base : QPalette::Window));
    p->setPen(pal.color(QPalette::Dark));
    p->drawRect(opt->rect.adjusted(0, 0, -1, -1));
    const QRect arrow = subControlRect(cc, opt, SC_ComboBoxArrow, w);
    p->fillRect(arrow, pal.color(QPalette::Button));
    p->setPen(pal.color(QPalette::Mid));
    p->drawLine(arrow.topLeft(), arrow.bottomLeft());
    // The glyph: a small triangle pointing down, in the button's text colour.
    const QColor glyph = pal.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
    const int cx = arrow.left() + (arrow.width() + 1) / 2, cy = arrow.center().y() - 1;
    p->setPen(glyph);
    for (int row = 0; row < 4; ++row) p->drawLine(cx - 3 + row, cy + row, cx + 3 - row, cy + row);
    // Focus: the current item highlighted, as the platform shows a focused list.
    if ((opt->state & State_HasFocus) && enabled) {
      p->fillRect(subControlRect(cc, opt, SC_ComboBoxEditField, w).adjusted(-1, 1, 0, -1),
                  pal.color(QPalette::Highlight));
    }
    p->restore();
  }

  void drawControl(ControlElement ce, const QStyleOption* opt, QPainter* p, const QWidget* w) const override {
    const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(opt);
    if (ce != CE_ComboBoxLabel || !combo) {
      QProxyStyle::drawControl(ce, opt, p, w);
      return;
    }
    const QRect text = subControlRect(CC_ComboBox, combo, SC_ComboBoxEditField, w);
    const bool focused = (opt->state & State_HasFocus) && (opt->state & State_Enabled);
    const QPalette::ColorGroup group = opt->state & State_Enabled ? QPalette::Active : QPalette::Disabled;
    p->save();
    p->setPen(opt->palette.color(group, focused ? QPalette::HighlightedText : QPalette::Text));
    // Whole, never elided: the list is as wide as its longest item.
    p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, combo->currentText);
    p->restore();
  }

  int styleHint(StyleHint hint, const QStyleOption* opt, const QWidget* w, QStyleHintReturn* ret) const override {
    // The open list drops below the box instead of lying over it.
    if (hint == SH_ComboBox_Popup) return 0;
    return QProxyStyle::styleHint(hint, opt, w, ret);
  }
};

QStyle* DropDownStyle() {
  // One for all lists, for the program's life.
  static QStyle* style = [] {
    auto* s = new CDropDownStyle;
    s->setParent(qApp);
    return s;
  }();
  return style;
}

}  // namespace

CDropDownList::CDropDownList(QWidget* parent) : QComboBox(parent) {
  setStyle(DropDownStyle());
  setEditable(false);
}

QRect CDropDownList::TextRect() const {
  QStyleOptionComboBox option;
  initStyleOption(&option);
  return style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
}

QRect CDropDownList::ArrowRect() const {
  QStyleOptionComboBox option;
  initStyleOption(&option);
  return style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
}

void CDropDownList::showPopup() {
  // Every item whole in the open list, however narrow the box.
  int widest = 0;
  for (int i = 0; i < count(); ++i) widest = std::max(widest, view()->fontMetrics().horizontalAdvance(itemText(i)));
  view()->setMinimumWidth(std::max(width(), widest + kItemRoom));
  view()->setTextElideMode(Qt::ElideNone);
  QComboBox::showPopup();
}

}  // namespace fendrill::ui
