// Message boxes: an icon, a caption (the application's title unless given),
// buttons reading 确定 / 取消. Tests answer them through a hook instead.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

namespace fendrill::ui {

enum class BoxIcon { None, Information, Exclamation, Question };
enum class BoxButtons { Ok, OkCancel };
enum class BoxAnswer { Ok, Cancel };

struct BoxRequest {
  QWidget* owner = nullptr;
  QString text;
  QString caption;
  BoxIcon icon = BoxIcon::None;
  BoxButtons buttons = BoxButtons::Ok;
};

// The application's title: the base name of the program file.
QString ApplicationTitle();

// Shows a box owned by `owner`, which is disabled while the box is up (only
// the owner: a page's box leaves the rest of the window usable), and waits
// for the answer. An empty
// caption means the application's title.
BoxAnswer ShowMessageBox(QWidget* owner, const QString& text, const QString& caption, BoxIcon icon,
                         BoxButtons buttons = BoxButtons::Ok);

// While set, boxes are not shown: the hook gets each request and answers it.
using BoxHook = std::function<BoxAnswer(const BoxRequest&)>;
void SetMessageBoxHook(BoxHook hook);

}  // namespace fendrill::ui
