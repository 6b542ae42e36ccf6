#include <optional>

#include "crypto/strong_batch.h"
#include "jobs/crypt_jobs.h"
#include "jobs/kept_times.h"
#include "jobs/read_only_lift.h"
#include "jobs/refusal_reason.h"
#include "jobs/strong_file_job.h"
#include "jobs/strong_texts.h"
#include "jobs/temp_files.h"
#include "platform/text_codec.h"

CStrongBatch* CCryptJobs::StrongBatch(const std::string& path, const std::string& password) {
    if (!m_strongBatch) {
        // Strict code page 936, as the password rule took it.
        const std::optional<std::string> bytes = platform::Utf8ToCp936(password);
        if (!bytes) {
            m_view.ShowMessage(path + ": " + MSG_PASSWORD_NO_CODE_PAGE_FORM);
            m_bBatchStopped = true;
            return nullptr;
        }
        m_strongBatch = std::make_unique<CStrongBatch>(*bytes);
    }
    return m_strongBatch.get();
}

int CCryptJobs::MakeSealingKey(CStrongBatch& batch) {
    const uint8_t* kdfSalt = nullptr;
    const uint8_t* masterKey = nullptr;
    // A failed derivation is told again for every file, never tried again.
    if (batch.SealingKeySettled()) return batch.SealingKey(kdfSalt, masterKey);
    m_view.SetStatusText(STATUS_MAKING_KEY);
    const int code = batch.SealingKey(kdfSalt, masterKey);
    ShowSuccessCount();
    return code;
}

int CCryptJobs::StrongDerivations() const {
    return m_strongBatch ? m_strongBatch->Derivations() : m_nLastDerivations;
}

void CCryptJobs::TellStrongFailure(const std::string& path, int code, bool encrypting) {
    switch (code) {
    case SC_WRONG_PASSWORD:
        AddFailureLine(path + SUFFIX_STRONG_WRONG_PASSWORD);
        break;
    case SC_DAMAGED:
    case SC_OTHER_FORM:
        AddFailureLine(path + SUFFIX_STRONG_DAMAGED);
        break;
    case SC_UNSUPPORTED:
        AddFailureLine(path + SUFFIX_STRONG_UNSUPPORTED);
        break;
    case SC_KDF_MEMORY:
        AddFailureLine(path + SUFFIX_STRONG_KDF_MEMORY);
        break;
    case SC_DLL_MISSING:
        m_view.ShowMessage(MSG_STRONG_DLL_MISSING);
        m_bBatchStopped = true;
        break;
    case SC_NO_RANDOM:
        m_view.ShowMessage(MSG_STRONG_NO_RANDOM);
        m_bBatchStopped = true;
        break;
    case SC_BATCH_STOPPED:
        m_bBatchStopped = true;
        break;
    default: {
        // What the replace or the file's metadata refused names its reason.
        const char* reason = IsFileCode(code) ? RefusalReason(FileCodeOf(code)) : nullptr;
        AddFailureLine(path + (reason != nullptr ? reason : encrypting ? SUFFIX_ENCRYPT_FAILED
                                                                       : SUFFIX_HEAD_DECRYPT_FAILED));
        break;
    }
    }
}

void CCryptJobs::EncryptStrong(const std::string& path, const std::string& target, const std::string& password,
                               bool wasReadOnly, const CKeptTimes& times) {
    if (password.empty()) {
        // No built-in password stands in: nothing is sealed, not even in the older container.
        m_view.ShowMessage(MSG_STRONG_PASSWORD_EMPTY);
        m_bBatchStopped = true;
        return;
    }
    CStrongBatch* batch = StrongBatch(path, password);
    if (!batch) return;
    const int keyed = MakeSealingKey(*batch);
    if (keyed != SC_OK) {
        TellStrongFailure(path, keyed, true);
        return;
    }
    CReadOnlyLift lift(target, wasReadOnly);
    if (!lift.Lifted()) {
        AddFailureLine(path + SUFFIX_NOT_WRITABLE);
        return;
    }
    // A large file's head is sealed in place when it packs small enough, else the whole file.
    const bool large = platform::FileLength(target) >= LARGE_FILE_SIZE;
    int code = large ? SealStrongHead(target, *batch, times.Times()) : SC_HEAD_DOES_NOT_FIT;
    const bool head = code != SC_HEAD_DOES_NOT_FIT;
    if (!head) {
        // A rewrite would give the sealed content to this name alone (a small file's links
        // were looked at before its key).
        if (large && RefusedHardLinks(path, target)) return;
        COwnTemporaries temporaries(PrivateFolder(), &m_idleRecords);
        code = SealStrongWhole(target, *batch, temporaries, m_checkedFile);
    }
    if (!SourceChanged(code)) times.Restore();
    if (code != SC_OK) {
        TellStrongFailure(path, code, true);
        return;
    }
    lift.KeepCleared();
    const char* suffix = head ? SUFFIX_STRONG_HEAD_ENCRYPTED : large ? SUFFIX_STRONG_WHOLE_OF_LARGE
                                                                      : SUFFIX_STRONG_ENCRYPTED;
    AddSuccessLine(path + suffix);
}

void CCryptJobs::DecryptStrong(const std::string& path, const std::string& target, const std::string& password,
                               const CKeptTimes& times, bool writable) {
    StrongHeader header;
    int code = InspectStrongFile(target, header);
    if (code != SC_OK) {
        TellStrongFailure(path, code, false);
        return;
    }
    // A head is written in place, for every name at once; a whole file is rewritten.
    const bool head = header.form == STRONG_HEAD;
    if (!head && RefusedHardLinks(path, target)) return;
    if (!writable) {
        AddFailureLine(path + SUFFIX_NOT_WRITABLE);
        return;
    }
    if (password.empty()) {
        // The older files of the batch still open with the default password; this one cannot.
        AddFailureLine(path + SUFFIX_STRONG_NO_PASSWORD);
        return;
    }
    CStrongBatch* batch = StrongBatch(path, password);
    if (!batch) return;
    COwnTemporaries temporaries(PrivateFolder(), &m_idleRecords);
    code = head ? OpenStrongHead(target, *batch, times.Times()) : OpenStrongWhole(target, *batch, temporaries, m_checkedFile);
    if (!SourceChanged(code)) times.Restore();
    if (code != SC_OK) {
        TellStrongFailure(path, code, false);
        if (batch->Stopped() && !m_bBatchStopped) {
            m_view.ShowMessage(MSG_STRONG_TOO_MANY_WRONG);
            m_bBatchStopped = true;
        }
        return;
    }
    AddSuccessLine(path + SUFFIX_DECRYPTED);
}
