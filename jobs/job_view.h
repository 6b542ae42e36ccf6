#pragma once
// What the jobs need of whoever shows them: the window, the terminal, or a test.
#include <cstdint>
#include <string>

enum ListId { LIST_SUCCESS = 1005, LIST_FAIL = 1006 };

class IJobView {
public:
    virtual ~IJobView() = default;

    // A modal message with the application's title, a warning icon and OK.
    virtual void ShowMessage(const std::string& text) = 0;
    virtual void AddListLine(ListId list, const std::string& line) = 0;
    virtual void ClearList(ListId list) = 0;
    virtual int ListCount(ListId list) const = 0;
    virtual std::string ListLine(ListId list, int index) const = 0;
    virtual void SetStatusText(const std::string& text) = 0;
    // The jobs wait for another copy of the program; the window shows it as its status.
    virtual void ShowWaiting(const std::string& text) { SetStatusText(text); }
    // Width in pixels of a line in the window's default font (0 where nothing is drawn).
    virtual int MeasureLineWidth(const std::string& line) = 0;
    virtual int ListExtent(ListId list) const = 0;
    virtual void SetListExtent(ListId list, int pixels) = 0;

    // A batch asks before each file job whether to end; the view hears when each one is done.
    virtual bool StopRequested() { return false; }
    virtual void FileJobDone() {}
    // The bytes of the current file's body sealed or unsealed so far, at most once per percent.
    virtual void FileProgress(int64_t /*done*/, int64_t /*total*/) {}
};
