#include "jobs/crypt_jobs.h"
#include "platform/file.h"
#include "platform/text_codec.h"

namespace {

bool WriteListLog(const IJobView& view, ListId list, const std::string& path) {
    platform::File file;
    if (!file.Open(path, platform::OpenMode::Create)) return false;
    std::string text;
    const int count = view.ListCount(list);
    for (int i = 0; i < count; ++i) text += view.ListLine(list, i) + "\r\n";
    // The saved log is in the system code page, "?" for a character it cannot hold.
    text = platform::Utf8ToSystemCodePage(text);
    // Write errors go unreported, as with the window's log: the file keeps what was written.
    file.Write(text.data(), text.size());
    file.Close();
    return true;
}

}  // namespace

void CCryptJobs::AddSuccessLine(const std::string& line) {
    m_view.AddListLine(LIST_SUCCESS, line);
    UpdateListExtent(LIST_SUCCESS, line);
    ++m_nSuccessCount;
    m_view.SetStatusText(STATUS_COUNT_PREFIX + std::to_string(m_nSuccessCount));
}

void CCryptJobs::AddFailureLine(const std::string& line) {
    m_view.AddListLine(LIST_FAIL, line);
    UpdateListExtent(LIST_FAIL, line);
}

void CCryptJobs::UpdateListExtent(ListId list, const std::string& line) {
    const int width = m_view.MeasureLineWidth(line);
    if (width > m_view.ListExtent(list)) m_view.SetListExtent(list, width);
}

SaveLogResult CCryptJobs::SaveLogs(const std::string& name) {
    if (!WriteListLog(m_view, LIST_SUCCESS, name + "_Suc")) return SAVE_LOG_SUCCESS_FAILED;
    if (!WriteListLog(m_view, LIST_FAIL, name + "_Fail")) return SAVE_LOG_FAILURE_FAILED;
    return SAVE_LOG_OK;
}

std::string CCryptJobs::SaveLogMessage(SaveLogResult result) {
    switch (result) {
    case SAVE_LOG_SUCCESS_FAILED:
        return MSG_SAVE_SUCCESS_LOG_FAILED;
    case SAVE_LOG_FAILURE_FAILED:
        return MSG_SAVE_FAILURE_LOG_FAILED;
    case SAVE_LOG_OK:
        break;
    }
    return std::string();
}
