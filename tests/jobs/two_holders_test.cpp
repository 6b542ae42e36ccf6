// Two processes after the jobs' lock of one private folder: the second says that it waits,
// and has the lock only once the first lets go. Under Wine this is the Windows lock.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "jobs/job_texts.h"
#include "platform/fs.h"
#include "tests/support/test_files.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/wide_win.h"
#include "tests/support/wine_path.h"
#else
#include "tests/support/child_process.h"
#endif

namespace {

#ifdef _WIN32
// The paths set by the build are converted for the Windows calls, since under Wine they can be
// Unix paths.
const std::string HOLDER = WindowsPath(LOCK_HOLDER);
const std::string TREE = WindowsPath(TWO_HOLDERS_TREE);
#else
const std::string HOLDER = LOCK_HOLDER;
const std::string TREE = TWO_HOLDERS_TREE;
#endif

// A folder of the build tree's own for one run of the test.
class CTreeFolder {
public:
    // The clock's tick count names the folder, so that runs after one another don't meet each
    // other's files.
    CTreeFolder() : m_path(platform::JoinPath(TREE, std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()))) {
        std::filesystem::create_directories(std::filesystem::u8path(m_path));
    }
    ~CTreeFolder() {
        // The overload with an error code is used because a destructor must not throw; a folder
        // that can't be removed is left.
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::u8path(m_path), ignored);
    }
    // A copy would remove the folder while the other object still uses it.
    CTreeFolder(const CTreeFolder&) = delete;
    CTreeFolder& operator=(const CTreeFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string MakeFolder(const std::string& name) const {
        const std::string path = platform::JoinPath(m_path, name);
        std::filesystem::create_directories(std::filesystem::u8path(path));
        return path;
    }

private:
    std::string m_path;
};

// One run of the holder program, its standard output in a file.
class CHolder {
public:
    // The test and the program talk through files in the scratch folder: the held file appears
    // once the program has the lock, and the release file tells it to let go. The name keeps the
    // files of two holders apart.
    CHolder(const std::string& folder, const std::string& scratch, const std::string& name)
        : m_held(platform::JoinPath(scratch, name + ".held")),
          m_release(platform::JoinPath(scratch, name + ".release")),
          m_out(platform::JoinPath(scratch, name + ".out")) {
        const std::vector<std::string> args{folder, m_held, m_release};
#ifdef _WIN32
        // The child can write to this handle only because it is marked inheritable here and
        // CreateProcessW below is told to pass on inheritable handles.
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        m_outFile = CreateFileW(platform::FileSystemPath(m_out).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        std::string commandLine = "\"" + HOLDER + "\"";
        // Each argument is quoted, so a path with spaces stays one argument.
        for (const std::string& arg : args) commandLine += " \"" + arg + "\"";
        // CreateProcessW may write into the command line it is given, so it gets a buffer of its
        // own and not a constant.
        std::wstring wide = platform::ToWide(commandLine);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = m_outFile;
        startup.hStdError = m_outFile;
        // A failed start leaves an empty record, whose null process handle makes Wait return -1 at
        // once.
        if (!CreateProcessW(platform::ToWide(HOLDER).c_str(), &wide[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                            &startup, &m_process))
            m_process = PROCESS_INFORMATION{};
#else
        m_process = std::make_unique<CChildProcess>(HOLDER, args, "", m_out);
#endif
    }
    ~CHolder() {
        // The release comes before the wait, which has no time limit: a program that was never
        // told to let go would keep it waiting for good.
        LetGo();
        Wait();
#ifdef _WIN32
        if (m_outFile != INVALID_HANDLE_VALUE) CloseHandle(m_outFile);
#endif
    }
    CHolder(const CHolder&) = delete;
    CHolder& operator=(const CHolder&) = delete;

    bool Holds() const { return platform::FileExists(m_held); }
    std::string Said() const { return platform::FileExists(m_out) ? ReadText(m_out) : std::string(); }
    // Creates the file only when it is missing, so the destructor can call this again after the
    // test has.
    void LetGo() const {
        if (!platform::FileExists(m_release)) WriteText(m_release, "");
    }
    // The exit code; -1 when it did not start or end normally.
    int Wait() {
#ifdef _WIN32
        if (m_process.hProcess == nullptr) return -1;
        WaitForSingleObject(m_process.hProcess, INFINITE);
        DWORD code = 0;
        const bool known = GetExitCodeProcess(m_process.hProcess, &code) != 0;
        CloseHandle(m_process.hThread);
        CloseHandle(m_process.hProcess);
        // The record is cleared once its handles are closed, so a later call, such as the
        // destructor's, neither waits on nor closes them twice.
        m_process = PROCESS_INFORMATION{};
        if (known) m_exit = static_cast<int>(code);
        return m_exit;
#else
        if (m_process && m_process->Started()) m_exit = m_process->Wait();
        // Dropping the child object makes a second call skip the wait and return the exit code
        // kept in m_exit.
        m_process.reset();
        return m_exit;
#endif
    }

private:
    std::string m_held;
    std::string m_release;
    std::string m_out;
    int m_exit = -1;
#ifdef _WIN32
    HANDLE m_outFile = INVALID_HANDLE_VALUE;
    PROCESS_INFORMATION m_process{};
#else
    std::unique_ptr<CChildProcess> m_process;
#endif
};

// Waits for a condition, at most a while (the machine may be busy); whether it came.
template <typename Condition>
bool Within(std::chrono::seconds limit, Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tried before the clock is read, so it is tested at least once, even with a
    // limit of zero, and one that already holds costs no sleep.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST(TwoHolders, TheSecondWaitsUntilTheFirstLetsGo) {
    // Declared first and so destroyed last: the folder is removed only after both holders have
    // ended their processes and closed their files.
    CTreeFolder scratch;
    const std::string folder = scratch.MakeFolder("private");
    CHolder first(folder, scratch.Path(), "first");
    // The second may start only when the first is known to have the lock; otherwise either of them
    // could win it.
    ASSERT_TRUE(Within(std::chrono::seconds(60), [&] { return first.Holds(); })) << first.Said();
    CHolder second(folder, scratch.Path(), "second");
    const std::string waiting = std::string(STATUS_WAITING_FOR_OTHER_COPY) + "\n";
    // The whole output is compared, line end included, so a half-written line counts as not said
    // yet.
    ASSERT_TRUE(Within(std::chrono::seconds(60), [&] { return second.Said() == waiting; })) << second.Said();
    // Said it waits, and still does a while later: the first one holds the lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(second.Holds());
    first.LetGo();
    // An exit code of 0 also shows that the program started, since Wait gives -1 otherwise.
    EXPECT_EQ(first.Wait(), 0);
    EXPECT_TRUE(Within(std::chrono::seconds(60), [&] { return second.Holds(); }));
    second.LetGo();
    EXPECT_EQ(second.Wait(), 0);
    // Read after both have ended, so the outputs are complete: the first never had to wait and
    // said nothing, and the second said its line exactly once.
    EXPECT_EQ(first.Said(), "");
    EXPECT_EQ(second.Said(), waiting);
}

}  // namespace
