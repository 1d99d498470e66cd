// What an operation on the worker thread talks to. Each adapter carries the
// call over to the window's thread: questions and notices wait there for the
// user, in the order the operation asks them; the log's rows are added there;
// progress is only stored, and the window's thread paints the latest of it on
// its own clock, so a fast copy is never slowed down by painting.
#pragma once

#include <mutex>
#include <string>

#include "interfaces.h"
#include "progress_display.h"
#include "wording.h"
#include "progress_dlg.h"

namespace fendrill::ui {

class CCrossingProgress : public ProgressDisplay {
 public:
  explicit CCrossingProgress(CProgressDlg& window) : m_window(window) {}

  // The worker's calls are gathered and handed to the window a whole step at
  // a time: a step ends with its position (or a Repaint), so the window never
  // shows a new text beside an old bar, nor itself before its first text.
  void Show() override;
  // Waits for the window, so that hiding keeps its place among the boxes;
  // the last step is painted before the window goes.
  void Hide() override;
  void SetText(const std::string& text) override;
  void SetRange(std::uint64_t upper) override;
  void SetPos(std::uint64_t pos) override;
  void Repaint() override;

  // Hands what the worker said so far to the window's side.
  void Publish();
  // On the window's thread: gives the window what was handed over since the
  // last time, and paints it.
  void Flush();

 private:
  struct State {
    std::string text;
    std::uint64_t upper = 0;
    std::uint64_t pos = 0;
    bool textChanged = false;
    bool rangeChanged = false;
    bool posChanged = false;
    bool show = false;
  };
  void PublishLocked();

  CProgressDlg& m_window;
  std::mutex m_mutex;
  State m_staged;     // the step the worker is on
  State m_published;  // whole steps, waiting for the window
};

class CCrossingPrompter : public Prompter {
 public:
  // `progress` is brought up to date before each box, so that a box over the
  // progress window finds it showing where the operation stands.
  CCrossingPrompter(Prompter& window, CCrossingProgress& progress) : m_window(window), m_progress(progress) {}
  void Notify(const std::string& text) override;
  void Inform(const std::string& text, const std::string& caption) override;
  bool AskOkCancel(const std::string& text, const std::string& caption) override;

 private:
  Prompter& m_window;
  CCrossingProgress& m_progress;
};

class CCrossingLog : public OperationLog {
 public:
  explicit CCrossingLog(OperationLog& window) : m_window(window) {}
  void Append(const std::string& timeText, const std::string& description) override;

 private:
  OperationLog& m_window;
};

}  // namespace fendrill::ui
