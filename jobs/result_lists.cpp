/*
 * Feeds the jobs' two result lists and saves them as log files. Each added line goes to the view
 * and may widen its list's extent; a success line also raises the counter shown in the status
 * text. Saving reads the lines back from the view, so the logs hold what the lists hold at that
 * moment.
 */
#include "jobs/crypt_jobs.h"
#include "platform/file.h"
#include "platform/text_codec.h"

namespace {

enum LogWrite { LOG_NOT_CREATED, LOG_INCOMPLETE, LOG_WRITTEN };

// The file is opened before the lines are gathered, so an empty list still leaves a file.
LogWrite WriteListLog(const IJobView& view, ListId list, const std::string& path) {
    platform::File file;
    if (!file.Open(path, platform::OpenMode::Create)) return LOG_NOT_CREATED;
    std::string text;
    const int count = view.ListCount(list);
    for (int i = 0; i < count; ++i) text += view.ListLine(list, i) + "\r\n";
    // The saved log is in the system code page, "?" for a character it cannot hold.
    text = platform::Utf8ToSystemCodePage(text);
    // The file keeps what could be written (a full disk); the caller learns it is short.
    const bool written = file.Write(text.data(), text.size());
    // Close comes first in the test so that it runs even after a failed write; its own failure
    // also makes the log incomplete.
    return file.Close() && written ? LOG_WRITTEN : LOG_INCOMPLETE;
}

}  // namespace

void CCryptJobs::AddSuccessLine(const std::string& line) {
    m_view.AddListLine(LIST_SUCCESS, line);
    UpdateListExtent(LIST_SUCCESS, line);
    ++m_nSuccessCount;
    ShowSuccessCount();
}

void CCryptJobs::ShowSuccessCount() { m_view.SetStatusText(STATUS_COUNT_PREFIX + std::to_string(m_nSuccessCount)); }

void CCryptJobs::AddFailureLine(const std::string& line) {
    m_view.AddListLine(LIST_FAIL, line);
    UpdateListExtent(LIST_FAIL, line);
}

void CCryptJobs::UpdateListExtent(ListId list, const std::string& line) {
    const int width = m_view.MeasureLineWidth(line);
    if (width > m_view.ListExtent(list)) m_view.SetListExtent(list, width);
}

SaveLogResult CCryptJobs::SaveLogs(const std::string& name) {
    const LogWrite success = WriteListLog(m_view, LIST_SUCCESS, name + "_Suc");
    if (success == LOG_NOT_CREATED) return SAVE_LOG_SUCCESS_FAILED;
    const LogWrite failure = WriteListLog(m_view, LIST_FAIL, name + "_Fail");
    if (failure == LOG_NOT_CREATED) return SAVE_LOG_FAILURE_FAILED;
    // Both files were created by now. When both are short, the success log is the one reported.
    if (success == LOG_INCOMPLETE) return SAVE_LOG_SUCCESS_INCOMPLETE;
    if (failure == LOG_INCOMPLETE) return SAVE_LOG_FAILURE_INCOMPLETE;
    return SAVE_LOG_OK;
}

std::string CCryptJobs::SaveLogMessage(SaveLogResult result) {
    switch (result) {
    case SAVE_LOG_SUCCESS_FAILED:
    case SAVE_LOG_SUCCESS_INCOMPLETE:
        return MSG_SAVE_SUCCESS_LOG_FAILED;
    case SAVE_LOG_FAILURE_FAILED:
    case SAVE_LOG_FAILURE_INCOMPLETE:
        return MSG_SAVE_FAILURE_LOG_FAILED;
    case SAVE_LOG_OK:
        break;
    }
    return std::string();
}
