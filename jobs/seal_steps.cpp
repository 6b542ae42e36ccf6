/*
 * Seals and unseals single files, and members held in memory, through CJobCipher. The file entry
 * points choose the password, remember the file's times and put them back afterwards, while
 * SealSteps and UnsealSteps set up the engine and run it. The engine calls share
 * m_signatureDigits, which must be filled first: sealing takes the digits from the run's one
 * signature text, unsealing from the signature found in the sealed data.
 */
#include <cctype>

#include "jobs/crypt_jobs.h"
#include "jobs/job_cipher.h"
#include "jobs/kept_times.h"
#include "jobs/read_only_lift.h"
#include "jobs/temp_files.h"
#include "platform/fs.h"
#include "platform/system.h"

int CCryptJobs::SealFile(const std::string& path, const std::string& givenPassword, bool isTemporary) {
    const CJobsCall call(*this);
    const std::string& password = PasswordOrDefault(givenPassword);
    // Asked before SealSteps, whose lift clears the bit: the lift needs the earlier state to know
    // whether to set it again.
    const bool wasReadOnly = platform::IsReadOnly(path);
    // A temporary file's times matter to nobody.
    if (isTemporary) return SealSteps(path, password, true, wasReadOnly);
    const CKeptTimes times(path);
    const int code = SealSteps(path, password, false, wasReadOnly);
    // A file another program wrote meanwhile keeps the times it gave it.
    if (code != FC_SOURCE_CHANGED) times.Restore();
    return code;
}

// With `source`, the file already open is sealed and then closed here whatever the result; without
// it the engine is given the path alone. The password must be resolved by the caller, since no
// default is put in here.
int CCryptJobs::SealSteps(const std::string& path, const std::string& password, bool isTemporary,
                          bool wasReadOnly, platform::File* source) {
    // Declared first, so it is destroyed last: the bit goes back after the cipher and the
    // temporaries are gone.
    CReadOnlyLift readOnly(path, wasReadOnly);
    // The run's signature is fixed by its first seal.
    if (m_strSignatureText.empty()) m_strSignatureText = platform::LocalTimeStamp();
    SetSignatureDigits(m_strSignatureText);

    CJobCipher cipher;
    COwnTemporaries temporaries(PrivateFolder(), &m_idleRecords);
    cipher.SetTemporaryFileLog(&temporaries);
    cipher.ExpectFile(m_checkedFile);
    // A temporary file is made again by its job after any interruption: the disk need not hold it.
    // Another is told done only after its folder's flush, which later files of the folder share.
    cipher.SetDurability(isTemporary ? platform::Durability::Cached : platform::Durability::FolderLater);
    cipher.ReportTo(m_view);
    // The tag is written inside the engine's temporary file, so it lands together with the container.
    const std::string tag = isTemporary ? std::string() : cipher.PasswordTag(password);
    const int code = source != nullptr ? cipher.EncryptOpenFile(*source, path, password, m_signatureDigits, tag)
                                       : cipher.EncryptFile(path, password, m_signatureDigits, tag);
    if (source != nullptr) source->Close();
    // Owed once the rename is made: lines shown while the body was sealed could not wait for it.
    if (!isTemporary) m_flushedLines.Owe(path, JobFolderOf(path));
    // Any other code leaves the lift armed, and its destructor makes a file that was read-only so
    // again.
    if (code == FC_OK) readOnly.KeepCleared();
    return code;
}

int CCryptJobs::UnsealFile(const std::string& path, const std::string& givenPassword, int64_t bodyEnd) {
    const CJobsCall call(*this);
    CJobCipher cipher;
    // An empty signature means there is nothing to unseal, so the call ends before the times are
    // read or an engine step is set up.
    const std::string signature = cipher.ReadSignature(path);
    if (signature.empty()) return FC_NOT_ENCRYPTED;
    const CKeptTimes times(path);
    const int code = UnsealSteps(path, PasswordOrDefault(givenPassword), signature, bodyEnd);
    if (code != FC_SOURCE_CHANGED) times.Restore();
    return code;
}

// `signature` is a copy because SetSignatureDigits may pad it in place. An open `source` is closed
// here on success and failure alike, as in SealSteps.
int CCryptJobs::UnsealSteps(const std::string& path, const std::string& password, std::string signature,
                            int64_t bodyEnd, platform::File* source) {
    SetSignatureDigits(signature);
    CJobCipher cipher;
    COwnTemporaries temporaries(PrivateFolder(), &m_idleRecords);
    cipher.SetTemporaryFileLog(&temporaries);
    cipher.ExpectFile(m_checkedFile);
    cipher.SetDurability(platform::Durability::FolderLater);
    cipher.ReportTo(m_view);
    const int code = source != nullptr ? cipher.DecryptOpenFile(*source, path, password, m_signatureDigits, bodyEnd)
                                       : cipher.DecryptFile(path, password, m_signatureDigits, bodyEnd);
    if (source != nullptr) source->Close();
    m_flushedLines.Owe(path, JobFolderOf(path));
    return code;
}

// Gives the held folder only when `path` is spelled just as that folder spells its entry. The last
// component is cut off and the path rebuilt from it: for a path ending in "a.txt",
// EntryPath("a.txt") must give the same string. Another spelling of the same place compares
// unequal and gets null.
std::shared_ptr<const platform::HeldFolder> CCryptJobs::JobFolderOf(const std::string& path) const {
    if (m_jobFolder == nullptr) return nullptr;
    const size_t separator = platform::LastSeparator(path);
    const std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
    return m_jobFolder->EntryPath(name) == path ? m_jobFolder : nullptr;
}

// Works on bytes alone, so no times, read-only bit or temporary record is involved. It shares the
// signature text with SealSteps: whichever seals first in a run fixes it for both.
int CCryptJobs::SealMember(const std::vector<uint8_t>& member, const std::string& givenPassword,
                           std::vector<uint8_t>& sealed) {
    // The run's signature is fixed by its first seal.
    if (m_strSignatureText.empty()) m_strSignatureText = platform::LocalTimeStamp();
    SetSignatureDigits(m_strSignatureText);
    CJobCipher cipher;
    return cipher.SealBytes(member.data(), member.size(), PasswordOrDefault(givenPassword), m_signatureDigits, sealed);
}

// The signature is taken from the sealed bytes themselves; when there is none, `member` is left
// untouched.
int CCryptJobs::UnsealMember(const uint8_t* sealed, size_t length, const std::string& givenPassword,
                             std::vector<uint8_t>& member) {
    std::string signature = CFileCipher::SignatureOf(sealed, length);
    if (signature.empty()) return FC_NOT_ENCRYPTED;
    SetSignatureDigits(signature);
    CJobCipher cipher;
    return cipher.UnsealBytes(sealed, length, PasswordOrDefault(givenPassword), m_signatureDigits, member);
}

// Replaces the digits the next engine call will use. `text` may grow, so a short
// m_strSignatureText stays padded after its first use.
void CCryptJobs::SetSignatureDigits(std::string& text) { SignatureDigits(text, m_signatureDigits); }

// Fills the whole array whatever the text: a short one is padded with '0', the excess of a long
// one is ignored, and a character that is no digit counts as 0. So "2a7" gives 2, 0, 7 and then
// zeros.
void CCryptJobs::SignatureDigits(std::string& text, int digits[SIGNATURE_LENGTH]) {
    if (text.size() < SIGNATURE_LENGTH) text.append(SIGNATURE_LENGTH - text.size(), '0');
    for (int i = 0; i < SIGNATURE_LENGTH; ++i) {
        // The unsigned form matters: isdigit is undefined for a negative value, which a byte above
        // 127 becomes where char is signed.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        digits[i] = std::isdigit(c) ? c - '0' : 0;
    }
}

platform::FileTimes CCryptJobs::SaveFileTimes(const std::string& path) { return platform::ReadFileTimes(path); }

void CCryptJobs::RestoreFileTimes(const std::string& path, const platform::FileTimes& times) {
    // Times not marked valid are not written, so the file keeps those it has.
    if (times.valid) platform::WriteFileTimes(path, times);
}

// Several codes share one text, and `afterDecryption` matters for FC_OK alone. A code not listed,
// such as FC_HARD_LINKED, gives an empty string, so a caller cannot count on having something to
// show.
std::string CCryptJobs::SealResultText(int code, bool afterDecryption) {
    switch (code) {
    case FC_OK:
        return afterDecryption ? SEAL_TEXT_DECRYPTED : SEAL_TEXT_ENCRYPTED;
    case FC_SOURCE_ERROR:
    case FC_SOURCE_CHANGED:
        return "Source Error      ";
    case FC_DEST_ERROR:
    case FC_REPLACE_ERROR:
        return "Dest Error        ";
    case FC_LOW_MEMORY:
        return "Insufficient Memory - Set Smaller ChunkSize!    ";
    case FC_ALREADY_ENCRYPTED:
        return "File already encrypted!      ";
    case FC_NOT_ENCRYPTED:
        return "File Not Encrypted!         ";
    case FC_CIPHER_ERROR:
    case FC_MALFORMED:
    case FC_WRITE_ERROR:
        return "Read/Write Error     ";
    case FC_ALLOC_ERROR:
        return "Allocation Error      ";
    case FC_SIGNATURE_MISMATCH:
        return "User Signature Mismatch!         ";
    default:
        return std::string();
    }
}
