// The desktop program through a batch in which every kind of failure happens: it goes on to
// the end, shows one line per file, and leaves every file as its line says.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "jobs/crypt_jobs.h"
#include "res/resource.h"
#include "tests/gui/desktop_program.h"
#include "tests/support/held_file.h"
#include "tests/support/recorded_jobs.h"
#include "tests/support/test_files.h"
#include "tests/support/wine_path.h"
#include "tests/gui/gui_driver.h"

namespace {

const char PASSWORD[] = "Ost7pass";

using Lines = std::vector<std::string>;

Lines Sorted(Lines lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

// A copy of the program in a folder of its own, which is where its head jobs keep their files.
std::string CopyOfProgram(const ScratchDir& folder) {
    // The copy's name is fixed here because the final check expects exactly this one name in the
    // folder.
    const std::string exe = folder.File("Ostrilan.exe");
    // OSTRILAN_EXE is converted from a Unix path to its Z: form before Windows opens it. A failed
    // copy is recorded without ending the test here; the later check that the program is ready
    // does that.
    EXPECT_TRUE(CopyFileA(WindowsPath(OSTRILAN_EXE).c_str(), exe.c_str(), FALSE)) << "cannot copy the program";
    return exe;
}

// Overwrites bytes in place and keeps the file's length. The offset plus the number of new bytes
// must lie within the file, since std::copy checks no bounds.
void Patch(const std::string& path, int64_t offset, const Bytes& bytes) {
    Bytes whole = ReadBytes(path);
    std::copy(bytes.begin(), bytes.end(), whole.begin() + offset);
    WriteBytes(path, whole);
}

// Seals files the way the program does, in this process.
class CSealer {
public:
    CSealer() : m_run(m_program.Path()) {}
    void Encrypt(const std::string& path, const std::string& password) {
        m_run.jobs.EncryptOneFile(path, password);
        // The view gathers lines over all calls, so the newest one is the line of this file.
        EXPECT_EQ(path + SUFFIX_ENCRYPTED, m_run.view.Lines(LIST_SUCCESS).back());
    }

private:
    // Must stay declared before m_run: members are built in declaration order, and m_run takes
    // this folder's path.
    ScratchDir m_program;
    CRecordedJobs m_run;
};

// Three batches run in one instance of the program, and the files carry over: good.txt, sealed by
// the first batch, is opened by the second. Expected lines are compared sorted, so the order in
// which the program lists them is not tested.
TEST(ProgramFailures, EveryKindOfFailureInOneBatchGivesOneLinePerFile) {
    ScratchDir home;
    ScratchDir files;
    const auto in = [&](const char* name) { return files.File(name); };
    CSealer sealer;

    // Encryption batch.
    WriteBytes(in("empty.txt"), Bytes());
    // Plain text that starts with a date and time; the encryption batch is expected to report it
    // as already encrypted.
    WriteText(in("log.txt"), "2026-12-22 04:30:00 started\r\n");
    WriteBytes(in("held.txt"), TextBytes(3000, 1));
    // Its content makes this one fail, not its size: text of the same size is sealed without
    // trouble further down. It also accounts for the single message box expected from this batch.
    WriteBytes(in("packed.bin"), RandomBytes(static_cast<size_t>(LARGE_FILE_SIZE), 2));
    WriteBytes(in("good.txt"), TextBytes(9000, 3));
    WriteBytes(in("readonly.txt"), TextBytes(4000, 4));
    // A read-only file is expected to be encrypted all the same, while the decryption batch must
    // refuse one.
    SetFileAttributesA(in("readonly.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    // The four files that must fail come first, because the check of unchanged bytes covers
    // indexes 0 to 3. The two good ones follow them, so their success shows that the batch went on
    // after the failures.
    const Lines encryptNames = {"empty.txt", "log.txt", "held.txt", "packed.bin", "good.txt", "readonly.txt"};
    std::vector<Bytes> before;
    for (const std::string& name : encryptNames) before.push_back(ReadBytes(files.File(name)));

    CDesktopProgram program(CopyOfProgram(home), home.Path());
    ASSERT_TRUE(program.Ready()) << program.Problem();
    {
        // Others may still read the file but not write it. The handle has to stay open until the
        // batch has ended, hence the block around both.
        CHeldFile held(in("held.txt"), FILE_SHARE_READ);
        ASSERT_TRUE(held.IsHeld());
        program.Press(IDC_ENCRYPT_FILES);
        ASSERT_TRUE(program.PickFiles(files.Path(), encryptNames));
        ASSERT_TRUE(program.EnterPassword(PASSWORD, true));
        EXPECT_EQ(Lines{MSG_HEAD_TOO_LARGE}, program.RunToEnd(CLOSING_TEXT_ENCRYPT));
    }
    EXPECT_EQ(Sorted({in("good.txt") + SUFFIX_ENCRYPTED, in("readonly.txt") + SUFFIX_ENCRYPTED}),
              Sorted(program.Successes()));
    EXPECT_EQ(Sorted({in("empty.txt") + SUFFIX_EMPTY_FILE, in("log.txt") + SUFFIX_ALREADY_ENCRYPTED,
                      in("held.txt") + SUFFIX_NOT_WRITABLE, in("packed.bin") + SUFFIX_ENCRYPT_FAILED}),
              Sorted(program.Failures()));
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(before[i], ReadBytes(files.File(encryptNames[i]))) << encryptNames[i];
    EXPECT_TRUE(gui::SavePng(gui::Capture(program.Main()), "program-failures-encryption"));

    // Decryption batch.
    WriteBytes(in("wrong.txt"), TextBytes(2000, 5));
    sealer.Encrypt(in("wrong.txt"), "another");
    WriteBytes(in("ro-sealed.txt"), TextBytes(2000, 6));
    sealer.Encrypt(in("ro-sealed.txt"), PASSWORD);
    // Set after sealing, so that only the decryption job meets the attribute.
    SetFileAttributesA(in("ro-sealed.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    WriteBytes(in("damaged.txt"), TextBytes(2000, 7));
    sealer.Encrypt(in("damaged.txt"), PASSWORD);
    // The last byte before the closing tag. With a size of 100 and a tag of 10, the tag fills 90
    // to 99 and the damaged byte is 89. The password is still right, so the failure must differ
    // from the wrong-password one.
    const int64_t damagedAt = static_cast<int64_t>(ReadBytes(in("damaged.txt")).size()) - TAG_LENGTH - 1;
    Patch(in("damaged.txt"), damagedAt, Bytes{0x5A});
    WriteBytes(in("held-sealed.txt"), TextBytes(2000, 8));
    sealer.Encrypt(in("held-sealed.txt"), PASSWORD);
    WriteBytes(in("large-wrong.dat"), TextBytes(static_cast<size_t>(LARGE_FILE_SIZE), 9));
    sealer.Encrypt(in("large-wrong.dat"), "another");
    WriteBytes(in("zero-length.dat"), TextBytes(static_cast<size_t>(LARGE_FILE_SIZE), 10));
    sealer.Encrypt(in("zero-length.dat"), PASSWORD);
    // Only the four length bytes become zero; the password stays right, so the expected line is a
    // failed head decryption, not a wrong password.
    Patch(in("zero-length.dat"), HEAD_LENGTH_OFFSET, Bytes{0, 0, 0, 0});
    WriteText(in("plain.txt"), "plain text");

    // good.txt has to stay first: it is the one file whose bytes change, and the comparison below
    // starts at index 1.
    const Lines decryptNames = {"good.txt",    "wrong.txt",       "plain.txt",       "ro-sealed.txt",
                                "damaged.txt", "held-sealed.txt", "large-wrong.dat", "zero-length.dat"};
    before.clear();
    // Taken after sealing and patching, so the damaged files are compared with their damaged
    // state.
    for (const std::string& name : decryptNames) before.push_back(ReadBytes(files.File(name)));
    {
        CHeldFile held(in("held-sealed.txt"), FILE_SHARE_READ);
        ASSERT_TRUE(held.IsHeld());
        program.Press(IDC_DECRYPT_FILES);
        ASSERT_TRUE(program.PickFiles(files.Path(), decryptNames));
        ASSERT_TRUE(program.EnterPassword(PASSWORD, false));
        EXPECT_EQ(Lines{}, program.RunToEnd(CLOSING_TEXT_DECRYPT));
    }
    // A file that was never sealed counts as a success, with a suffix of its own, and keeps its
    // bytes.
    EXPECT_EQ(Sorted({in("good.txt") + SUFFIX_DECRYPTED, in("plain.txt") + SUFFIX_NOT_ENCRYPTED}),
              Sorted(program.Successes()));
    // The spaces after "Read/Write Error" are part of the expected line.
    EXPECT_EQ(Sorted({in("wrong.txt") + SUFFIX_CONTAINER_WRONG_PASSWORD, in("ro-sealed.txt") + SUFFIX_NOT_WRITABLE,
                      in("damaged.txt") + SUFFIX_RESULT_TEXT + "Read/Write Error     ",
                      in("held-sealed.txt") + SUFFIX_NOT_WRITABLE, in("large-wrong.dat") + SUFFIX_HEAD_WRONG_PASSWORD,
                      in("zero-length.dat") + SUFFIX_HEAD_DECRYPT_FAILED}),
              Sorted(program.Failures()));
    // The same size and seed give the same bytes again, so the original needs no saved copy.
    EXPECT_EQ(TextBytes(9000, 3), ReadBytes(in("good.txt")));
    for (size_t i = 1; i < decryptNames.size(); ++i)
        EXPECT_EQ(before[i], ReadBytes(files.File(decryptNames[i]))) << decryptNames[i];
    EXPECT_TRUE(gui::SavePng(gui::Capture(program.Main()), "program-failures-decryption"));

    // A file nobody may even read stops an encryption batch at it, with the system's text.
    WriteBytes(in("locked.txt"), TextBytes(1000, 11));
    WriteBytes(in("after.txt"), TextBytes(1000, 12));
    {
        // A share mode of 0 refuses every other open, even for reading.
        CHeldFile held(in("locked.txt"), 0);
        ASSERT_TRUE(held.IsHeld());
        program.Press(IDC_ENCRYPT_FILES);
        ASSERT_TRUE(program.PickFiles(files.Path(), {"locked.txt", "after.txt"}));
        ASSERT_TRUE(program.EnterPassword(PASSWORD, true));
        // This batch never reaches its closing text, so the test waits for the message box instead
        // of using RunToEnd.
        HWND box = gui::WaitForOtherDialog(program.Pid(), {program.Main()});
        ASSERT_NE(nullptr, box);
        const Lines texts = gui::StaticTexts(box);
        // The wording comes from the system, so any text that is not empty will do.
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) { return !t.empty(); }));
        EXPECT_TRUE(gui::SavePng(gui::Capture(GetDesktopWindow()), "program-failures-stopped-batch"));
        gui::Click(box, IDOK);
        ASSERT_TRUE(gui::WaitGone(box));
    }
    // No signal tells that nothing more will happen. The pause gives a batch that wrongly went on
    // time to add a line or change after.txt.
    Sleep(500);
    // Empty lists also show that the lines of the decryption batch were cleared when this one
    // started.
    EXPECT_EQ(Lines{}, program.Successes());
    EXPECT_EQ(Lines{}, program.Failures());
    EXPECT_EQ(CLOSING_TEXT_DECRYPT, program.Status()) << "a stopped batch keeps the last status";
    EXPECT_EQ(TextBytes(1000, 12), ReadBytes(in("after.txt"))) << "the rest of a stopped batch is skipped";

    EXPECT_TRUE(program.Running());
    // Read while the program is still running, so its exit cannot be what tidied the folder.
    Lines leftInHome = home.Names();
    EXPECT_EQ(Lines{"Ostrilan.exe"}, leftInHome) << "left in the program's folder";
    // Windows refuses to delete a read-only file, which would hinder removal of the scratch
    // folder.
    SetFileAttributesA(in("ro-sealed.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
