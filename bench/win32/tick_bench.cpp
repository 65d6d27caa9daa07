// One tick of the window's timer on a folder of 20,000 small mp3 files in
// the temporary folder (on Wine, inside the prefix's C: drive): the same
// call the window makes, TShuffleSession::Tick with the record of former
// names, beside a plain baseline written straight on Win32 in the same run:
// FindFirstFileW/FindNextFileW of "*.mp3", sort, then two passes of
// MoveFileW (every file to a temporary name, then to its final "N.mp3").
// The first tick, which writes every name into the record, is shown apart;
// then both run in turn, the pair led by each in turn. Times are the CPU
// time of this thread (user and kernel, GetThreadTimes) and wall time,
// medians of the repetitions. Prints the time per file and the ratio of CPU
// time (target <= 1.2). Under Wine on a case-sensitive file system each
// move reads the whole folder to be sure no other case of the new name
// exists, so the time per file grows with the folder, the same for both.
// usage: tick_bench [files] [repetitions]   (default 20000 and 3)
#include "bench_timing_win32.h"
#include "platform/errors.h"
#include "platform/file_list.h"
#include "platform/win32/wide.h"
#include "shuffle/former_names.h"
#include "shuffle/random.h"
#include "shuffle/session.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::wstring> ListMp3(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\*.mp3").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.emplace_back(data.cFileName);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

// The baseline; returns how many moves failed.
int BaselineTick(const std::wstring& folder) {
    std::vector<std::wstring> names = ListMp3(folder);
    std::sort(names.begin(), names.end());
    const std::wstring prefix = folder + L"\\";
    std::vector<std::wstring> temporary(names.size());
    int failed = 0;
    for (std::size_t k = 0; k < names.size(); ++k) {
        temporary[k] = prefix + names[k].substr(0, names[k].size() - 4) + L"_.mp3";
        failed += !MoveFileW((prefix + names[k]).c_str(), temporary[k].c_str());
    }
    for (std::size_t k = 0; k < names.size(); ++k)
        failed += !MoveFileW(temporary[k].c_str(), (prefix + std::to_wstring(k) + L".mp3").c_str());
    return failed;
}

// Whether the folder holds exactly 0.mp3 ... (n-1).mp3.
bool Numbered(const std::wstring& folder, int n) {
    std::vector<std::wstring> names = ListMp3(folder);
    if (static_cast<int>(names.size()) != n)
        return false;
    std::vector<bool> seen(static_cast<std::size_t>(n));
    for (const std::wstring& name : names) {
        const int j = _wtoi(name.c_str());
        if (j < 0 || j >= n || name != std::to_wstring(j) + L".mp3" ||
            seen[static_cast<std::size_t>(j)])
            return false;
        seen[static_cast<std::size_t>(j)] = true;
    }
    return true;
}

void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = data.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = folder + L"\\" + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path);
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const int n = argc > 1 ? std::max(1, _wtoi(argv[1])) : 20000;
    const int repetitions = argc > 2 ? std::max(1, _wtoi(argv[2])) : 3;
    SeedRandom(12345);

    const std::wstring root = bench::MakeTempFolder();
    const std::wstring music = root + L"\\music";
    if (root.empty() || !CreateDirectoryW(music.c_str(), nullptr)) {
        std::printf("can't make %ls (error %lu)\n", music.c_str(), GetLastError());
        return 1;
    }
    for (int k = 0; k < n; ++k) {
        wchar_t name[32];
        std::swprintf(name, 32, L"\\track%06d.mp3", k);
        HANDLE file =
            CreateFileW((music + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        DWORD written = 0;
        if (file == INVALID_HANDLE_VALUE || !WriteFile(file, "ID3", 3, &written, nullptr)) {
            std::printf("can't write %ls (error %lu)\n", (music + name).c_str(), GetLastError());
            return 1;
        }
        CloseHandle(file);
    }
    std::printf("%d files in %ls\n", n, music.c_str());
    std::fflush(stdout);

    // The window's tick: its hidden file list, the record in a state folder
    // of this run's own, one folder in the list.
    TFileListBox listing;
    TFormerNames record(FromWide(root + L"\\state"));
    TShuffleSession session(listing, record);
    const std::string folder = FromWide(music);
    const auto tick = [&] {
        session.Tick([] { return std::size_t{1}; }, [&](std::size_t) { return folder; });
    };

    int status = 0;
    try {
        const bench::Time first = bench::Measure(tick);
        std::printf("first tick, which records every name: %.1f us per file (cpu), %.1f us "
                    "(wall)\n",
                    first.cpu / n * 1e6, first.wall / n * 1e6);
        std::fflush(stdout);
        if (BaselineTick(music) != 0 || !Numbered(music, n)) {
            std::printf("the baseline did not number the files\n");
            status = 1;
        }
        std::vector<double> tickCpu, tickWall, baseCpu, baseWall;
        for (int r = 0; r < repetitions && status == 0; ++r) {
            for (int i = 0; i < 2; ++i) {
                if ((i == 0) == (r % 2 == 0)) {
                    const bench::Time t = bench::Measure(tick);
                    tickCpu.push_back(t.cpu);
                    tickWall.push_back(t.wall);
                } else {
                    int failed = 0;
                    const bench::Time t = bench::Measure([&] { failed = BaselineTick(music); });
                    if (failed)
                        status = 1;
                    baseCpu.push_back(t.cpu);
                    baseWall.push_back(t.wall);
                }
            }
            std::printf("  run %d: tick %.2f s cpu, %.2f s wall; baseline %.2f s cpu, %.2f s "
                        "wall\n",
                        r + 1, tickCpu.back(), tickWall.back(), baseCpu.back(), baseWall.back());
            std::fflush(stdout);
        }
        if (status != 0 || !Numbered(music, n)) {
            std::printf("a tick or the baseline did not number the files\n");
            status = 1;
        } else {
            const double tc = bench::Median(tickCpu), tw = bench::Median(tickWall);
            const double bc = bench::Median(baseCpu), bw = bench::Median(baseWall);
            std::printf("a tick of %d files (median of %d), per file: tick %.1f us cpu, %.1f us "
                        "wall; baseline %.1f us cpu, %.1f us wall\n",
                        n, repetitions, tc / n * 1e6, tw / n * 1e6, bc / n * 1e6, bw / n * 1e6);
            std::printf("tick/baseline: cpu %.2f (target <= 1.2: %s), wall %.2f\n", tc / bc,
                        tc / bc <= 1.2 ? "met" : "MISSED", tw / bw);
        }
    } catch (...) {
        std::printf("the tick failed: %s\n", CurrentErrorMessage().c_str());
        status = 1;
    }
    RemoveTree(root);
    return status;
}
