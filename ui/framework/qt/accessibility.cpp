#include "accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "drop_down_list.h"
#include "static_text.h"

namespace fendrill::ui {

namespace {

class CStaticTextAccessible : public QAccessibleWidget {
 public:
  explicit CStaticTextAccessible(CStaticText* label) : QAccessibleWidget(label, QAccessible::StaticText) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return static_cast<CStaticText*>(widget())->text();
    return QAccessibleWidget::text(t);
  }
};

// A zone of a painted caption: pressed with the mouse, where the window
// itself decides what the press does.
class CZoneAccessible : public QAccessibleWidget {
 public:
  explicit CZoneAccessible(QWidget* zone) : QAccessibleWidget(zone, QAccessible::Button) {}
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.focusable = false;
    return s;
  }
};

// Qt names a list by its current item on this platform and leaves the label
// to a relation only its own labels take part in: the list's name is lost.
class CDropDownListAccessible : public QAccessibleWidget {
 public:
  explicit CDropDownListAccessible(CDropDownList* list) : QAccessibleWidget(list, QAccessible::ComboBox) {
    addControllingSignal(QStringLiteral("currentIndexChanged(int)"));
  }
  QString text(QAccessible::Text t) const override {
    auto* list = static_cast<CDropDownList*>(widget());
    if (t == QAccessible::Name) return list->accessibleName().isEmpty() ? list->currentText() : list->accessibleName();
    if (t == QAccessible::Value) return list->currentText();
    return QAccessibleWidget::text(t);
  }
  QStringList actionNames() const override { return {showMenuAction()}; }
  void doAction(const QString& name) override {
    if (name == showMenuAction()) static_cast<CDropDownList*>(widget())->showPopup();
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

QAccessibleInterface* Factory(const QString& key, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget) return nullptr;
  if (key == QLatin1String("fendrill::ui::CStaticText"))
    return new CStaticTextAccessible(static_cast<CStaticText*>(widget));
  if (key == QLatin1String("fendrill::ui::CDropDownList"))
    return new CDropDownListAccessible(static_cast<CDropDownList*>(widget));
  if (key == QLatin1String("fendrill::ui::CCaptionZone")) return new CZoneAccessible(widget);
  return nullptr;
}

}  // namespace

void InstallAccessibleInterfaces() {
  static const bool installed = (QAccessible::installFactory(Factory), true);
  (void)installed;
}

}  // namespace fendrill::ui
