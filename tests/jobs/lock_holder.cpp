// lock_holder FOLDER HELD RELEASE: takes the jobs' lock of the private folder FOLDER, makes
// the file HELD once it has it, and lets go once the file RELEASE appears (or after two
// minutes). Each status text the lock gives goes to standard output as a line.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "jobs/job_lock.h"
#include "platform/file.h"
#include "platform/fs.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

class CPrintingView : public IJobView {
public:
    void ShowMessage(const std::string& text) override { Print(text); }
    void AddListLine(ListId, const std::string& line) override { Print(line); }
    void ClearList(ListId) override {}
    int ListCount(ListId) const override { return 0; }
    std::string ListLine(ListId, int) const override { return std::string(); }
    void SetStatusText(const std::string& text) override { Print(text); }
    int MeasureLineWidth(const std::string&) override { return 0; }
    int ListExtent(ListId) const override { return 0; }
    void SetListExtent(ListId, int) override {}

private:
    // Bytes as they are: the test reads them back as UTF-8.
    static void Print(const std::string& text) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 3;
#ifdef _WIN32
    // Lines end in '\n' alone on every system.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    CPrintingView view;
    CJobLock lock(view);
    if (!lock.Hold(argv[1])) return 2;
    platform::File held;
    if (!held.Open(argv[2], platform::OpenMode::Create) || !held.Close()) return 4;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!platform::FileExists(argv[3]) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    lock.Release();
    return 0;
}
