#include "box_prompter.h"

#include "message_box.h"

namespace fendrill::ui {

void CBoxPrompter::Notify(const std::string& text) {
  // A notice holds the whole window, not only its page.
  ShowMessageBox(&m_page, text, ApplicationTitle(), BoxIcon::Exclamation, BoxButtons::Ok, BoxHolds::TopLevel);
}

void CBoxPrompter::Inform(const std::string& text, const std::string& caption) {
  ShowMessageBox(&m_page, text, caption, BoxIcon::Information);
}

bool CBoxPrompter::AskOkCancel(const std::string& text, const std::string& caption) {
  return ShowMessageBox(&m_page, text, caption, BoxIcon::Question, BoxButtons::OkCancel) == BoxAnswer::Ok;
}

}  // namespace fendrill::ui
