// Message boxes: an icon, a caption (the application's title unless given),
// buttons reading 确定 / 取消. Tests answer them through a hook instead.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace fendrill::ui {

class CLayoutDialog;

enum class BoxIcon { None, Information, Exclamation, Question };
enum class BoxButtons { Ok, OkCancel };
enum class BoxAnswer { Ok, Cancel };

struct BoxRequest {
  const CLayoutDialog* owner = nullptr;
  std::string text;
  std::string caption;
  BoxIcon icon = BoxIcon::None;
  BoxButtons buttons = BoxButtons::Ok;
};

// The application's title: the base name of the program file.
std::string ApplicationTitle();

// Shows a box owned by `owner`, which is disabled while the box is up (only
// the owner: a page's box leaves the rest of the window usable), and waits
// for the answer. An empty caption means the application's title.
BoxAnswer ShowMessageBox(CLayoutDialog* owner, std::string_view text, std::string_view caption, BoxIcon icon,
                         BoxButtons buttons = BoxButtons::Ok);

// What the two buttons read; the application sets them once.
void SetMessageBoxButtonTexts(std::string_view ok, std::string_view cancel);

// While set, boxes are not shown: the hook gets each request and answers it.
using BoxHook = std::function<BoxAnswer(const BoxRequest&)>;
void SetMessageBoxHook(BoxHook hook);

}  // namespace fendrill::ui
