// Prompter carried out with message boxes owned by a page: a notice holds the
// whole window; an outcome or a question only the page, and the tab strip and
// the other pages stay usable.
#pragma once

#include "interfaces.h"
#include "wording.h"
#include "layout_dialog.h"

namespace fendrill::ui {

class CBoxPrompter : public Prompter {
 public:
  explicit CBoxPrompter(CLayoutDialog& page) : m_page(page) {}
  void Notify(const std::string& text) override;
  void Inform(const std::string& text, const std::string& caption) override;
  bool AskOkCancel(const std::string& text, const std::string& caption) override;

 private:
  CLayoutDialog& m_page;
};

}  // namespace fendrill::ui
