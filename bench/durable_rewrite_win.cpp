// The floor of a sealing tool on Windows: every file of a folder read, written anew beside
// itself, flushed to the disk and moved over the original.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

bool Rewrite(const std::wstring& path, std::vector<char>& buffer) {
    const std::wstring temp = path + L".tmp";
    const HANDLE from = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (from == INVALID_HANDLE_VALUE) return false;
    const HANDLE to = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    bool ok = to != INVALID_HANDLE_VALUE;
    for (DWORD got = 0; ok && ReadFile(from, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got > 0;) {
        DWORD put = 0;
        // A write that stores fewer bytes than were read counts as a failure and ends the loop.
        ok = WriteFile(to, buffer.data(), got, &put, nullptr) && put == got;
    }
    // Both handles must be closed before the move: neither was opened with delete sharing, so
    // Windows would refuse to replace the original or rename the copy. A failed write or flush
    // leaves the original in place.
    CloseHandle(from);
    if (to != INVALID_HANDLE_VALUE) ok = FlushFileBuffers(to) && CloseHandle(to) && ok;
    return ok && MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: durable_rewrite_win FOLDER\n");
        return 2;
    }
    const std::wstring folder = argv[1];
    // The names are collected before the first rewrite; otherwise a new .tmp file or a replaced
    // original could turn up in the search still running.
    std::vector<std::wstring> files;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 1;
    do {
        // The directory test also drops the "." and ".." entries; subfolders are not entered.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) files.push_back(folder + L"\\" + found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    // One buffer of 1,433,600 bytes serves all files, so allocation is not repeated per file.
    std::vector<char> buffer(8 * 179200);
    int failed = 0;
    for (const std::wstring& file : files)
        if (!Rewrite(file, buffer)) ++failed;
    if (failed != 0) std::fprintf(stderr, "durable_rewrite_win: %d files failed\n", failed);
    return failed == 0 ? 0 : 1;
}
