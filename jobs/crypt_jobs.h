#pragma once
// The file jobs, batches, result lists and saved logs: the portable base of the main window.
#include <cstdint>
#include <string>
#include <vector>

#include "crypto/file_cipher.h"
#include "jobs/head_layout.h"
#include "jobs/job_texts.h"
#include "jobs/job_view.h"
#include "platform/fs.h"

const int64_t LARGE_FILE_SIZE = 30485760;
const int TAG_LENGTH = 32;

enum SizeClass { SIZE_EMPTY = 0, SIZE_SMALL = 1, SIZE_LARGE = 2, SIZE_UNREADABLE = -1 };
enum WalkMode { WALK_ENCRYPT = 0, WALK_DECRYPT = 1 };

enum SaveLogResult { SAVE_LOG_OK, SAVE_LOG_SUCCESS_FAILED, SAVE_LOG_FAILURE_FAILED };

class CCryptJobs {
public:
    CCryptJobs(IJobView& view, std::string defaultPassword);
    virtual ~CCryptJobs();

    // A batch: empties both lists, runs the jobs, sets the closing text unless it stopped.
    void BeginBatch();
    void RunFiles(const std::vector<std::string>& paths, WalkMode mode, const std::string& password);
    // Files as file jobs, folders walked, in the order given; a path that does not exist stops the batch.
    void RunPaths(const std::vector<std::string>& paths, WalkMode mode, const std::string& password);
    void EndBatch(WalkMode mode);
    bool BatchStopped() const { return m_bBatchStopped; }
    // True once the view asked the running batch to end; checked between file jobs.
    bool UserStopped();

    void EncryptOneFile(const std::string& path, const std::string& password);
    void DecryptOneFile(const std::string& path, const std::string& password);
    bool IsEncryptedFile(const std::string& path);
    int GetSizeClass(const std::string& path);

    bool HeadEncrypt(const std::string& path, const std::string& password);
    bool HeadDecrypt(const std::string& path, const std::string& password);
    std::string UnsealTempPath(const std::string& path) const;

    int SealFile(const std::string& path, const std::string& password, bool isTemporary);
    // bodyEnd: unseal only the file's first bodyEnd bytes (the container without its tag); -1 all.
    int UnsealFile(const std::string& path, const std::string& password, int64_t bodyEnd = -1);
    int UnsealCopy(const std::string& sourcePath, const std::string& copyPath, const std::string& password);
    void SetSignatureDigits(std::string& text);
    platform::FileTimes SaveFileTimes(const std::string& path);
    void RestoreFileTimes(const std::string& path, const platform::FileTimes& times);
    static std::string SealResultText(int code, bool afterDecryption);

    void WalkFolder(const std::string& folder, WalkMode mode, const std::string& password);

    void AddSuccessLine(const std::string& line);
    void AddFailureLine(const std::string& line);
    void UpdateListExtent(ListId list, const std::string& line);

    // Writes N + "_Suc" and N + "_Fail": each list's lines, each followed by CR LF.
    SaveLogResult SaveLogs(const std::string& name);
    // The message to show for a failed save; empty for SAVE_LOG_OK.
    static std::string SaveLogMessage(SaveLogResult result);

    static std::string PasswordTag(const std::string& password);

    // Where the head jobs keep their temporary files and journal; the program's folder by default.
    void SetProgramFolder(const std::string& folder) {
        m_strProgramFolder = folder;
        m_bHeadCopiesMayRemain = true;
    }
    const std::string& ProgramFolder() const { return m_strProgramFolder; }
    // Puts back a head that an interrupted job was writing; false when a journal stays pending.
    bool CompletePendingJournal();

    int m_nSuccessCount = 0;
    std::string m_strDefaultPassword;
    int m_signatureDigits[SIGNATURE_LENGTH] = {};
    std::string m_strSignatureText;

protected:
    IJobView& m_view;
    bool m_bBatchStopped = false;
    bool m_bUserStopped = false;

private:
    const std::string& PasswordOrDefault(const std::string& password) const;
    std::string TempPath(const char* name) const;
    void StopBatch(const std::string& path, unsigned errorCode);
    void DecryptHeadForm(const std::string& path, const std::string& password, const platform::FileTimes& times);
    void DecryptContainer(const std::string& path, const std::string& password, const std::string& signature,
                          const std::string& tag, const platform::FileTimes& times);

    // The steps of SealFile, UnsealFile, HeadEncrypt and HeadDecrypt without saving and
    // restoring the file's times: a file job saves them once, before its probes read the
    // file, and puts them back itself; the head steps keep them in the journal. The password
    // is the one to use, default in place.
    int SealSteps(const std::string& path, const std::string& password, bool isTemporary, bool wasReadOnly);
    // signature: what ReadSignature gave for the file.
    int UnsealSteps(const std::string& path, const std::string& password, std::string signature, int64_t bodyEnd);
    bool HeadEncryptSteps(const std::string& path, const std::string& password, bool wasReadOnly,
                          const platform::FileTimes& times);
    bool HeadDecryptSteps(const std::string& path, const std::string& password, const platform::FileTimes& times);
    bool WriteHead(const std::string& path, const uint8_t* head, const uint8_t* original,
                   const platform::FileTimes& times);

    std::string m_strProgramFolder;
    unsigned m_nSizeErrorCode = 0;
    // Only an earlier run or a head job can leave head copies behind; the next job looks for them.
    bool m_bHeadCopiesMayRemain = true;
};
