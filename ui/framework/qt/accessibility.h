// What a screen reader is told about the controls we draw ourselves: a label
// is a label with its text, a named zone of a painted caption is a button, a
// drop-down list says its own name and, as its value, the current item.
#pragma once

#include <QWidget>

namespace fendrill::ui {

// A named zone of a painted caption: it takes no input, the window under it
// does; it is there for a screen reader.
class CCaptionZone : public QWidget {
  Q_OBJECT
 public:
  explicit CCaptionZone(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
  }
};

// Once, before the first control is made.
void InstallAccessibleInterfaces();

}  // namespace fendrill::ui
