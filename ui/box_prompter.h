// Prompter carried out with message boxes owned by a page: Notify's box is
// owned by the page's top-level window, so the whole window waits on it.
#pragma once

#include <QWidget>

#include "interfaces.h"

namespace fendrill::ui {

class CBoxPrompter : public Prompter {
 public:
  explicit CBoxPrompter(QWidget& page) : m_page(page) {}
  void Notify(const std::string& text) override;
  void Inform(const std::string& text, const std::string& caption) override;
  bool AskOkCancel(const std::string& text, const std::string& caption) override;

 private:
  QWidget& m_page;
};

}  // namespace fendrill::ui
