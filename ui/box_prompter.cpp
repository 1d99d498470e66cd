#include "box_prompter.h"

#include "message_box.h"
#include "text.h"

namespace fendrill::ui {

void CBoxPrompter::Notify(const std::string& text) {
  ShowMessageBox(&m_page, Q(text), ApplicationTitle(), BoxIcon::Exclamation);
}

void CBoxPrompter::Inform(const std::string& text, const std::string& caption) {
  ShowMessageBox(&m_page, Q(text), Q(caption), BoxIcon::Information);
}

bool CBoxPrompter::AskOkCancel(const std::string& text, const std::string& caption) {
  return ShowMessageBox(&m_page, Q(text), Q(caption), BoxIcon::Question, BoxButtons::OkCancel) == BoxAnswer::Ok;
}

}  // namespace fendrill::ui
