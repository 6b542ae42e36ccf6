// Times the jobs over a folder of 2000 small files: an ordinary seal, a strong seal, and the
// strong container's key derivation on its own. The goal: strong <= 1.3 x (ordinary + key).
// Usage: strong_folder_bench [runs] [folder]; the folder (made and emptied by the bench)
// defaults to one beside the program.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "crypto/strong_batch.h"
#include "jobs/crypt_jobs.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "platform/system.h"
#include "platform/text_codec.h"

namespace {

const int FILE_COUNT = 2000;
// The last character is outside ASCII, so the password's UTF-8 and CP936 forms differ: 18 bytes
// against 17. DeriveKey therefore has to convert it.
const char PASSWORD[] = "bench password 强";

// Counts the lines; shows nothing.
class CCountingView : public IJobView {
public:
    // Messages go to the error stream, which keeps the figures on standard output apart from them.
    void ShowMessage(const std::string& text) override { std::fprintf(stderr, "message: %s\n", text.c_str()); }
    // Every list other than LIST_SUCCESS is counted as failure. SealFolder judges the batch by
    // these two counts alone.
    void AddListLine(ListId list, const std::string&) override { ++(list == LIST_SUCCESS ? m_success : m_failure); }
    void ClearList(ListId list) override { (list == LIST_SUCCESS ? m_success : m_failure) = 0; }
    int ListCount(ListId list) const override { return list == LIST_SUCCESS ? m_success : m_failure; }
    std::string ListLine(ListId, int) const override { return std::string(); }
    void SetStatusText(const std::string&) override {}
    int MeasureLineWidth(const std::string&) override { return 0; }
    int ListExtent(ListId) const override { return 0; }
    void SetListExtent(ListId, int) override {}

private:
    int m_success = 0;
    int m_failure = 0;
};

// Sizes from 100 bytes to about 8 KiB, the same bytes on every run.
bool WriteSmallFiles(const std::string& folder) {
    // The files of the run before are sealed by now, so the folder is emptied first and each batch
    // meets plain files. remove_all takes everything below the path, so it must name a folder of
    // the bench's own.
    std::filesystem::remove_all(std::filesystem::u8path(folder));
    std::filesystem::create_directories(std::filesystem::u8path(folder));
    // Restarted on every call, which is what makes the bytes the same each time.
    uint32_t state = 12345;
    for (int i = 0; i < FILE_COUNT; ++i) {
        // File 0 has 100 bytes, file 1 has 137 and file 216 has 8092; at file 217 the product
        // passes 8000 and the size falls back to 129.
        std::string bytes(100 + (i * 37) % 8000, '\0');
        for (char& c : bytes) {
            state = state * 1103515245u + 12345u;
            // Uses the upper bits because the low bits of such a generator repeat after a short
            // cycle. The result is a printable character, from 32 to 121.
            c = static_cast<char>(' ' + (state >> 16) % 90);
        }
        platform::File file;
        char name[32];
        std::snprintf(name, sizeof name, "f%04d.txt", i);
        if (!file.Open(platform::JoinPath(folder, name), platform::OpenMode::Create) ||
            !file.Write(bytes.data(), bytes.size()) || !file.Close())
            return false;
    }
    return true;
}

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return took.count();
}

// One encryption batch over fresh files; negative when a file was not sealed.
double SealFolder(const std::string& folder, const std::string& privateFolder, bool strong) {
    // Writing the files comes before the clock starts, so it is not part of the batch's time.
    if (!WriteSmallFiles(folder)) return -1;
    CCountingView view;
    CCryptJobs jobs(view, "Ost7#r2L");
    jobs.SetPrivateFolder(privateFolder);
    jobs.SetStrong(strong);
    // Only the three batch calls are timed, in the order they must run. A strong batch makes its
    // key derivation inside this span, which is why the goal adds the key time to the ordinary
    // one.
    const double took = Seconds([&] {
        jobs.BeginBatch();
        jobs.RunPaths({folder}, WALK_ENCRYPT, PASSWORD);
        jobs.EndBatch(WALK_ENCRYPT);
    });
    // A batch that left files out would look fast, so its time is thrown away. A strong batch must
    // also have derived exactly one key, as the goal allows for just one derivation.
    if (view.ListCount(LIST_SUCCESS) != FILE_COUNT || view.ListCount(LIST_FAIL) != 0 ||
        (strong && jobs.StrongDerivations() != 1))
        return -1;
    return took;
}

// The derivation a strong batch makes once, on its own.
double DeriveKey() {
    // The batch is given the password as CP936 bytes. The result is dereferenced directly, so
    // PASSWORD must keep to characters that CP936 has.
    const std::optional<std::string> bytes = platform::Utf8ToCp936(PASSWORD);
    // A new object for each call, so it holds no key of an earlier run. It is made before the
    // clock starts.
    CStrongBatch batch(*bytes);
    const uint8_t* salt = nullptr;
    const uint8_t* key = nullptr;
    int code = SC_OK;
    const double took = Seconds([&] { code = batch.SealingKey(salt, key); });
    return code == SC_OK ? took : -1;
}

// Takes a copy because sorting reorders the values. The vector must not be empty, which main
// ensures with at least one run.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string data = argc > 2 ? argv[2] : platform::JoinPath(platform::ProgramFolder(), "strong-folder-data");
    // The private folder lies beside the sealed folder, not inside it, so the batch does not walk
    // into it and WriteSmallFiles does not delete it.
    const std::string folder = platform::JoinPath(data, "files"), privateFolder = platform::JoinPath(data, "private");
    std::filesystem::create_directories(std::filesystem::u8path(privateFolder));
    // Asked before the first run, so a missing library is reported at once and not as a failed
    // batch.
    if (!Gcrypt()) {
        std::fprintf(stderr, "libgcrypt did not load\n");
        return 1;
    }
    std::vector<double> ordinary, strong, kdf;
    for (int run = 0; run < runs; ++run) {
        // Alternated, so a drift of the machine's load falls on both.
        const bool strongFirst = run % 2 == 1;
        // Run 0 does ordinary then strong, run 1 strong then ordinary, and so on.
        for (bool isStrong : {strongFirst, !strongFirst}) {
            const double took = SealFolder(folder, privateFolder, isStrong);
            if (took < 0) {
                std::fprintf(stderr, "run %d: the %s batch did not seal every file\n", run + 1,
                             isStrong ? "strong" : "ordinary");
                return 1;
            }
            (isStrong ? strong : ordinary).push_back(took);
        }
        kdf.push_back(DeriveKey());
        if (kdf.back() < 0) {
            std::fprintf(stderr, "run %d: the key derivation failed\n", run + 1);
            return 1;
        }
        std::printf("run %d: ordinary %.3f s, strong %.3f s, key %.3f s\n", run + 1, ordinary.back(), strong.back(),
                    kdf.back());
    }
    std::filesystem::remove_all(std::filesystem::u8path(folder));
    const double o = Median(ordinary), s = Median(strong), k = Median(kdf);
    std::printf("%d files, medians of %d: ordinary %.3f s, strong %.3f s, key derivation %.3f s\n", FILE_COUNT, runs,
                o, s, k);
    // With ordinary 1.0 s, key 0.5 s and strong 1.8 s the first figure is 1.8 / 1.5 = 1.20, within
    // the goal. The others are then 1.3 s and 1.30 x ordinary, the cost of strong sealing without
    // its derivation.
    std::printf("strong / (ordinary + key) = %.2f (goal <= 1.30); strong - key = %.3f s, %.2f x ordinary\n",
                s / (o + k), s - k, (s - k) / o);
    return 0;
}
