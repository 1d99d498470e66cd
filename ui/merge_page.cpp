#include "merge_page.h"

#include "engine_texts.h"
#include "file_chooser.h"
#include "handler.h"
#include "ui_texts.h"

namespace fendrill::ui {

using namespace layouts;

namespace {

// Passes records on to the log, noting the time text of the last.
class CRecordWatch : public OperationLog {
 public:
  explicit CRecordWatch(OperationLog& log) : m_log(log) {}
  void Append(const std::string& timeText, const std::string& description) override {
    m_lastTime = timeText;
    m_log.Append(timeText, description);
  }
  const std::optional<std::string>& LastTime() const { return m_lastTime; }

 private:
  OperationLog& m_log;
  std::optional<std::string> m_lastTime;
};

}  // namespace

CMergePage::CMergePage(FileService& files, OperationLog& log, COperationRunner& runner)
    : CLayoutDialog(kMerge), m_files(files), m_log(log), m_runner(runner) {}

bool CMergePage::OnInitDialog() {
  m_progress.Create(this);
  UpdateData(false);
  AcceptFileDrops();
  return true;
}

void CMergePage::OnCommand(int id) {
  switch (id) {
    case merge::kOpen: RunHandler(this, [this] { OnOpenFirstPiece(); }); break;
    case merge::kStart: RunHandler(this, [this] { OnStartMerge(); }); break;
    default: break;
  }
}

void CMergePage::OnDropFile(const std::string& path) {
  RunHandler(this, [&] { OpenSet(path); });
}

void CMergePage::UpdateData(bool fromControls) {
  if (fromControls) m_bShowProgress = IsChecked(merge::kShowProgress);
  else SetChecked(merge::kShowProgress, m_bShowProgress);
}

void CMergePage::OnOpenFirstPiece() {
  std::optional<std::string> chosen = ChooseOpenFile(this, "merge", std::string(texts::kMergeChooserFilter));
  if (!chosen) return;
  OpenSet(*chosen);
}

bool CMergePage::IsFirstPieceName(const std::string& path) {
  return path.size() >= 4 && path.compare(path.size() - 4, 4, ".001") == 0;
}

bool CMergePage::CanTake(const std::string& path) {
  return IsFirstPieceName(path) && m_files.Exists(path) && !m_files.IsFolder(path);
}

void CMergePage::OpenSet(const std::string& firstPiece) {
  // Discovery is quick and shows its results as it goes: it runs here.
  // The earlier set's piece is let go first, as a new choice replaces it.
  m_fileFirstPiece.reset();
  ReporterFor reporter(m_prompter);
  DiscoveryRequest request{.files = m_files, .chosenPath = firstPiece, .reporter = reporter, .sink = *this};
  // A choice that did not open leaves the earlier set shown; it is no longer
  // held, and a merge asks for it to be opened again.
  if (auto info = DiscoverPieceSet(request)) m_set = std::move(info);
}

void CMergePage::TakeFirstPiece(std::unique_ptr<OpenFile> piece) { m_fileFirstPiece = std::move(piece); }

void CMergePage::ShowPath(const std::string& fullPath) {
  // From here on the page stands for this set, even if a later step of
  // discovery stops.
  m_set.reset();
  SetItemText(merge::kPath, fullPath);
}

void CMergePage::ShowCount(std::uint64_t count) {
  SetItemText(merge::kPieceCount, std::to_string(count));
  EnableItem(merge::kStart, true);
}

void CMergePage::ShowTotal(std::uint64_t totalBytes) {
  SetItemText(merge::kMergedSize, std::to_string(totalBytes >> 10));
}

void CMergePage::ShowProposedName(const std::string& name) { SetItemText(merge::kMergedName, name); }

void CMergePage::OnStartMerge() {
  UpdateData(true);
  if (!m_set) {
    // Discovery stopped before it could say what the set is.
    m_prompter.Notify(std::string(texts::kMergeOpenAgain));
    return;
  }
  // Read on the window's thread; the worker touches no control.
  const std::string outputName = GetItemText(merge::kMergedName);

  // The merge's record, as the log was given it; a set joined without a
  // checksum file gets a line of its own after it, at the same time.
  CRecordWatch record(m_log);
  bool unchecked = false;
  const std::optional<OperationOutcome> outcome = UnlessOutOfMemory(m_prompter, texts::kMergeNoMemory, [&] {
    return m_runner.RunShowing(m_progress, m_bShowProgress, m_prompter, record, [&](const EngineSinks& sinks) {
      MergeRequest request{
          .files = m_files,
          .set = *m_set,
          .outputName = outputName,
          .firstPiece = m_fileFirstPiece.get(),
          .progress = sinks.progress,
          .reporter = sinks.reporter,
          .log = sinks.log,
          .stop = sinks.stop,
          // Asked first: the user sees which pieces would be rebuilt.
          .askBeforeRepair = true,
          // The page opens the set again for a next merge when the hold is gone.
          .releaseFirstPiece = [this] { m_fileFirstPiece.reset(); },
      };
      const MergeOutcome merged = MergePieces(request);
      unchecked = merged.kind == OperationOutcome::Finished && merged.bytesAddUp && !merged.checked;
      return static_cast<OperationOutcome>(merged);
    });
  });
  if (unchecked && record.LastTime()) m_log.Append(*record.LastTime(), std::string(texts::kMergeUnchecked));
  if (!outcome) return;
  if (*outcome == OperationOutcome::Refused) {
    if (outcome->refusal == Refusal::EmptyName) GotoDlgCtrl(merge::kMergedName);
    return;
  }
  m_fileFirstPiece.reset();
  m_set.reset();
  SetItemText(merge::kPath, "");
  SetItemText(merge::kMergedName, "");
  SetItemText(merge::kPieceCount, "0");
  SetItemText(merge::kMergedSize, "0");
  EnableItem(merge::kStart, false);
}

}  // namespace fendrill::ui
