#include <windows.h>

#include <commdlg.h>

#include "file_chooser.h"
#include "win32_peer.h"

namespace fendrill::ui {

namespace {

// Where the choosers keep the folder each last chose from.
constexpr wchar_t kChoosersKey[] = L"Software\\Fendrill\\Choosers";

std::wstring LastFolder(const std::wstring& key) {
  wchar_t folder[32768] = {};
  DWORD bytes = sizeof folder - sizeof(wchar_t);
  if (RegGetValueW(HKEY_CURRENT_USER, kChoosersKey, key.c_str(), RRF_RT_REG_SZ, nullptr, folder, &bytes) !=
      ERROR_SUCCESS) {
    return {};
  }
  return folder;
}

void KeepFolder(const std::wstring& key, const std::wstring& folder) {
  RegSetKeyValueW(HKEY_CURRENT_USER, kChoosersKey, key.c_str(), REG_SZ, folder.c_str(),
                  static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
}

// "分割子文件(*.001)", or several such joined by ";;": each entry shows its
// text and takes the patterns inside its last parentheses.
std::wstring SystemFilter(const std::string& filter) {
  std::wstring out;
  std::size_t start = 0;
  while (start <= filter.size()) {
    std::size_t end = filter.find(";;", start);
    if (end == std::string::npos) end = filter.size();
    const std::string entry = filter.substr(start, end - start);
    if (!entry.empty()) {
      const std::size_t open = entry.rfind('('), close = entry.rfind(')');
      std::string patterns = open != std::string::npos && close != std::string::npos && close > open
                                 ? entry.substr(open + 1, close - open - 1)
                                 : std::string("*");
      for (char& c : patterns) {
        if (c == ' ') c = ';';
      }
      out += Wide(entry);
      out += L'\0';
      out += Wide(patterns);
      out += L'\0';
    }
    start = end + 2;
  }
  return out;
}

class CPlatformFileChooser : public CFileChooser {
 public:
  std::optional<std::string> ChooseOpenFile(CLayoutDialog* owner, const std::string& filter,
                                            const std::string& key) override {
    const std::wstring wideKey = Wide(key);
    const std::wstring folder = LastFolder(wideKey);
    const std::wstring systemFilter = SystemFilter(filter);
    std::wstring file(32768, L'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner ? owner->GetPeer().m_hwnd : nullptr;
    // An empty filter shows every file, with no filter list at all.
    ofn.lpstrFilter = systemFilter.empty() ? nullptr : systemFilter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    // The process's current directory stays where it is.
    ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR |
                OFN_ENABLESIZING | OFN_LONGNAMES | OFN_DONTADDTORECENT;
    if (!GetOpenFileNameW(&ofn)) return std::nullopt;
    file.resize(wcslen(file.c_str()));
    // The next chooser of this kind opens where this one left off, in this
    // run and the next.
    const std::size_t slash = file.find_last_of(L"\\/");
    if (slash != std::wstring::npos) KeepFolder(wideKey, file.substr(0, slash + 1));
    return Utf8(file);
  }
};

CFileChooser*& Override() {
  static CFileChooser* chooser = nullptr;
  return chooser;
}

}  // namespace

CFileChooser& CurrentFileChooser() {
  static CPlatformFileChooser platform;
  return Override() ? *Override() : platform;
}

void SetFileChooser(CFileChooser* chooser) { Override() = chooser; }

}  // namespace fendrill::ui
