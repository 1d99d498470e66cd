/*
 * Gathers a worker's progress under a mutex, merges it into a second state, and applies that to
 * the progress window on the window's thread. A position or a repaint publishes the staged step;
 * text, range and show wait for one of these, for Hide or for a box. Hide and the prompts publish
 * first, then flush inside the call they send across.
 */
#include "worker_adapters.h"

#include "worker_thread.h"

namespace fendrill::ui {

void CCrossingProgress::Show() {
  std::lock_guard lock(m_mutex);
  m_staged.show = true;
}

void CCrossingProgress::Hide() {
  Publish();
  SendToWindowThread([this] {
    Flush();
    m_window.Hide();
  });
}

void CCrossingProgress::SetText(const std::string& text) {
  std::lock_guard lock(m_mutex);
  m_staged.text = text;
  m_staged.textChanged = true;
}

void CCrossingProgress::SetRange(std::uint64_t upper) {
  std::lock_guard lock(m_mutex);
  m_staged.upper = upper;
  m_staged.rangeChanged = true;
  // A new range starts the bar empty; an earlier position is gone with it.
  m_staged.posChanged = false;
}

void CCrossingProgress::SetPos(std::uint64_t pos) {
  std::lock_guard lock(m_mutex);
  m_staged.pos = pos;
  m_staged.posChanged = true;
  PublishLocked();
}

void CCrossingProgress::Repaint() { Publish(); }

void CCrossingProgress::Publish() {
  std::lock_guard lock(m_mutex);
  PublishLocked();
}

// The caller holds m_mutex, which is not recursive. Only changed fields are copied, so steps merge
// between flushes: positions 10, 20 and 30 arrive as 30, and an earlier text still waiting
// survives.
void CCrossingProgress::PublishLocked() {
  State& from = m_staged;
  State& to = m_published;
  if (from.textChanged) {
    to.text = from.text;
    to.textChanged = true;
  }
  if (from.rangeChanged) {
    to.upper = from.upper;
    to.rangeChanged = true;
    // A waiting position belongs to the old range: 90 of 100, kept beside a new range of 10, would
    // be clamped to 10 and show a full bar.
    to.posChanged = false;
  }
  if (from.posChanged) {
    to.pos = from.pos;
    to.posChanged = true;
  }
  to.show = to.show || from.show;
  from.textChanged = from.rangeChanged = from.posChanged = from.show = false;
}

void CCrossingProgress::Flush() {
  State step;
  {
    // Held for the copy alone, so the worker can stage its next step while the window paints.
    std::lock_guard lock(m_mutex);
    step = m_published;
    m_published.textChanged = m_published.rangeChanged = m_published.posChanged = m_published.show = false;
  }
  if (!step.textChanged && !step.rangeChanged && !step.posChanged && !step.show) return;
  // One paint for the whole step: the bar would otherwise paint itself at
  // once, beside the text of the step before.
  m_window.SetRedraw(false);
  // Range before position: setting the range puts the bar back to 0, and SetPos clamps to the
  // bound then in force.
  if (step.rangeChanged) m_window.SetRange(step.upper);
  if (step.posChanged) m_window.SetPos(step.pos);
  if (step.textChanged) m_window.SetText(step.text);
  m_window.SetRedraw(true);
  if (step.show) m_window.Show();
  m_window.Repaint();
}

void CCrossingPrompter::Notify(const std::string& text) {
  m_progress.Publish();
  SendToWindowThread([&] {
    m_progress.Flush();
    m_window.Notify(text);
  });
}

void CCrossingPrompter::Inform(const std::string& text, const std::string& caption) {
  m_progress.Publish();
  SendToWindowThread([&] {
    m_progress.Flush();
    m_window.Inform(text, caption);
  });
}

bool CCrossingPrompter::AskOkCancel(const std::string& text, const std::string& caption) {
  bool ok = false;
  m_progress.Publish();
  SendToWindowThread([&] {
    m_progress.Flush();
    ok = m_window.AskOkCancel(text, caption);
  });
  return ok;
}

void CCrossingLog::Append(const std::string& timeText, const std::string& description) {
  SendToWindowThread([&] { m_window.Append(timeText, description); });
}

}  // namespace fendrill::ui
