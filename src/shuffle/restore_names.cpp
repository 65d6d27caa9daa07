#include "shuffle/restore_names.h"

#include "platform/errors.h"
#include "platform/file_list.h"
#include "platform/folder_lock.h"
#include "platform/fs.h"
#include "platform/state_file.h"
#include "shuffle/folder_shuffle.h"

#include <algorithm>

#include <optional>
#include <unordered_map>

namespace {
struct TCloseAtEnd {
    TFileListBox& listing;
    ~TCloseAtEnd() { listing.Close(); }
};

// One file on its way back.
struct TPending {
    std::size_t file; // in the report
    std::string current;
    bool open = true;
};

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// Whether name still names the file after its rename to target: a rename
// between two names of one file does nothing and says it worked. Only what
// the folder says counts as done.
bool StillNamed(const TFolder& folder, const std::string& name, const std::string& target) {
    const auto there = EntryId(folder, target.c_str());
    if (!there)
        return true;
    if (EntryId(folder, name.c_str()) != there)
        return false;
    // Found under its old name too: on a file system that ignores case
    // that is the file's new name found again, when the names differ in
    // case alone; else the folder's own list decides.
    if (SameIgnoringAsciiCase(name, target))
        return false;
    const std::vector<std::string> names = FileNames(folder.Path());
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The renames in the order the names allow: a file whose former name is
// free moves first, and a file waiting for the name another file bears moves
// right after that one has gone. Files whose names go round in a ring
// ("1.mp3" was "2.mp3", "2.mp3" was "1.mp3") wait for each other: one of
// each ring steps aside under a temporary name, which this program gives
// too. Each file is tried a bounded number of times, so a restore takes time
// in proportion to the files.
void Restore(const TFolder& folder, TFolderMover& mover, std::vector<TRestoredFile>& files,
             std::vector<TPending>& pending) {
    auto SameEntry = [&folder](const std::string& a, const std::string& b) {
        const auto id = EntryId(folder, a.c_str());
        return id && id == EntryId(folder, b.c_str());
    };
    const std::size_t n = pending.size();
    // Who bears which name now, among the files still on their way.
    std::unordered_map<std::string, std::size_t> byName;
    byName.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        byName[pending[i].current] = i;
    // waiting[i]: the files whose former name pending[i] bears now.
    std::vector<std::vector<std::size_t>> waiting(n);
    std::vector<std::size_t> ready;
    // The file bearing name, if it is itself on its way.
    auto holder = [&](const std::string& name, std::size_t self) -> std::optional<std::size_t> {
        const auto it = byName.find(name);
        if (it == byName.end() || it->second == self || !pending[it->second].open)
            return std::nullopt;
        return it->second;
    };
    for (std::size_t i = 0; i < n; ++i) {
        if (const auto k = holder(files[pending[i].file].FormerName, i))
            waiting[*k].push_back(i);
        else
            ready.push_back(i);
    }
    // Whatever became of i, the files waiting for its name try again: they
    // move now, or find the name kept.
    auto release = [&](std::size_t i) {
        for (const std::size_t j : waiting[i])
            ready.push_back(j);
        waiting[i].clear();
    };
    auto finish = [&](std::size_t i, TRestoreOutcome outcome, TSysError error = {}) {
        TPending& p = pending[i];
        p.open = false;
        files[p.file].Outcome = outcome;
        files[p.file].Error = error;
        release(i);
    };
    auto moved = [&](std::size_t i, const std::string& target) {
        TPending& p = pending[i];
        byName.erase(p.current);
        finish(i, StillNamed(folder, p.current, target) ? TRestoreOutcome::Remains
                                                        : TRestoreOutcome::Restored);
    };
    auto tryMove = [&](std::size_t i) {
        TPending& p = pending[i];
        if (!p.open)
            return;
        const std::string& target = files[p.file].FormerName;
        const TSysError failed = mover.Move(p.current.c_str(), target.c_str());
        if (failed.What == TSysError::Exists && SameEntry(p.current, target) &&
            !RenameOverSelf(folder, p.current.c_str(), target.c_str())) {
            // A file system that ignores case found the file itself under
            // its former name: "Song.mp3" back to "Song.MP3". Or the file
            // has both names (a hard link): then the rename did nothing,
            // and this name is still there.
            moved(i, target);
        } else if (failed.What == TSysError::Exists) {
            if (const auto k = holder(target, i))
                waiting[*k].push_back(i); // the file in the way is itself on its way
            else
                finish(i, TRestoreOutcome::Taken);
        } else if (!failed) {
            moved(i, target);
        } else {
            finish(i,
                   failed.What == TSysError::InUse ? TRestoreOutcome::Held
                                                   : TRestoreOutcome::Failed,
                   failed);
        }
    };

    std::vector<bool> asideOnce(n, false);
    std::size_t next = 0; // the next file that may step aside
    for (;;) {
        while (!ready.empty()) {
            const std::size_t i = ready.back();
            ready.pop_back();
            tryMove(i);
        }
        // Every file left waits for another one: a ring. One steps aside.
        while (next < n && (!pending[next].open || asideOnce[next]))
            ++next;
        if (next == n)
            break;
        const std::size_t i = next;
        asideOnce[i] = true;
        TPending& p = pending[i];
        // Aside under a name of its own kind, which stays in the listing.
        const std::string_view extension =
            KindExtension(KindOfName(p.current).value_or(TMusicKind::Mp3));
        std::string aside(StripExtension(p.current));
        TSysError failed = NameTaken();
        for (int tries = 0; tries < 32 && failed.What == TSysError::Exists; ++tries) {
            aside += '_';
            failed = mover.Move(p.current.c_str(), (aside + std::string(extension)).c_str());
        }
        if (!failed) {
            byName.erase(p.current);
            p.current = aside + std::string(extension);
            byName[p.current] = i;
            release(i); // its old name is free
        } else {
            finish(i,
                   failed.What == TSysError::InUse ? TRestoreOutcome::Held
                                                   : TRestoreOutcome::Failed,
                   failed);
        }
    }
    for (std::size_t i = 0; i < n; ++i)
        if (pending[i].open)
            finish(i, TRestoreOutcome::Taken);
}
} // namespace

bool TRestoreReport::Ok() const {
    return Kind == TRestoreKind::Done && Count(TRestoreOutcome::NotRecorded) == 0 &&
           Count(TRestoreOutcome::Taken) == 0 && Count(TRestoreOutcome::Held) == 0 &&
           Count(TRestoreOutcome::Failed) == 0 && Count(TRestoreOutcome::Remains) == 0 &&
           Count(TRestoreOutcome::Replaced) == 0;
}

int TRestoreReport::Count(TRestoreOutcome outcome) const {
    int count = 0;
    for (const TRestoredFile& f : Files)
        count += f.Outcome == outcome;
    return count;
}

TRestoreReport RestoreFormerNames(const std::string& folder, TFormerNames& names) {
    TRestoreReport report;
    report.Folder = folder;
    TFileListBox listing;
    TCloseAtEnd closeAtEnd{listing};
    try {
        listing.ApplyFilePath(folder);
        report.Folder = listing.Directory(); // without the entry's mask
        const TFolder& dir = listing.Folder();
        const TFolderLock lock(dir);
        if (lock.Busy()) {
            report.Kind = TRestoreKind::Busy;
            report.Message = "another program is shuffling this folder right now";
            return report;
        }
        // Every kind the record may know comes back, whichever the entry
        // names, and a file of any kind left under a name of ours is told
        // of: the folder may have been shuffled for another kind too.
        listing.ListEveryKind();
        listing.UpdateWithEveryLink();
        const TFileItems& items = listing.Items();
        // A step or a restore cut short between a link and its unlink: the
        // file's other name would stay for good beside its former one.
        if (FinishCutShortLinks(items, dir, &names))
            listing.Update();
        std::vector<bool> replaced;
        const auto former = names.FormerNames(dir, items, &replaced);
        std::vector<TPending> pending;
        for (int k = 0; k < items.Count(); ++k) {
            const std::string_view name = items.Strings(k);
            const auto& was = former[static_cast<std::size_t>(k)];
            if (!was) {
                if (IsProgramName(name))
                    report.Files.push_back({std::string(name),
                                            {},
                                            replaced[static_cast<std::size_t>(k)]
                                                ? TRestoreOutcome::Replaced
                                                : TRestoreOutcome::NotRecorded});
                continue;
            }
            if (*was == name || !GivenByUs(name, *was))
                continue; // never renamed by us, or renamed by hand since
            pending.push_back({report.Files.size(), std::string(name)});
            report.Files.push_back({std::string(name), *was, TRestoreOutcome::Restored});
        }
        TFolderMover mover(dir);
        // Its own renames of a link and an unlink are written down as the
        // steps' are, so that a kill between the two is healed too. A record
        // that can't be written (read-only) costs only that.
        bool linked = false;
        mover.BeforeEachLink([&](const char* from, const char* to) {
            try {
                names.LinkUnderWay(dir, from ? from : "", to ? to : "");
                linked = true;
            } catch (const Exception&) {
            }
        });
        Restore(dir, mover, report.Files, pending);
        if (linked)
            names.LinksDone(dir);
    } catch (const Exception& e) {
        report.Kind = TRestoreKind::Failed;
        report.Message = e.Message();
    }
    return report;
}

namespace {
// A name as one line of the report: a control character (a newline in a
// former name, say) would split it or move the cursor.
std::string Printable(std::string_view name) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b != 0x7F) {
            out.push_back(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += "\\x";
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 0xF]);
        }
    }
    return out;
}
} // namespace

namespace {
// What became of a file, as the pattern of a line of the report: %1 the
// folder, %2 the file's name, %3 its former name, %4 the system's error.
std::string_view LinePattern(TRestoreOutcome outcome) {
    static constexpr std::pair<TRestoreOutcome, std::string_view> kLines[] = {
        {TRestoreOutcome::Restored, "%1/%2 -> %3"},
        {TRestoreOutcome::NotRecorded, "%1/%2: kept: no former name recorded"},
        {TRestoreOutcome::Taken, "%1/%2: kept: its former name \"%3\" is taken by another file"},
        {TRestoreOutcome::Held, "%1/%2: kept: another program has it open"},
        {TRestoreOutcome::Failed, "%1/%2: kept: can't be renamed to \"%3\": %4"},
        {TRestoreOutcome::Replaced, "%1/%2: kept: not the file recorded under its number (a new "
                                    "file in the place of a deleted one)"},
        {TRestoreOutcome::Remains,
         "%1/%2: kept: the file has its former name \"%3\" too, under both names"},
    };
    for (const auto& [which, pattern] : kLines)
        if (which == outcome)
            return pattern;
    return {};
}
} // namespace

std::string DescribeRestore(const TRestoreReport& report) {
    const std::string folder = Printable(report.Folder);
    if (report.Kind == TRestoreKind::Busy)
        return Format("%1: left alone: %2.\n", {folder, report.Message});
    std::string text;
    for (const TRestoredFile& f : report.Files)
        text += Format(LinePattern(f.Outcome), {folder, Printable(f.Name), Printable(f.FormerName),
                                                f.Error ? f.Error.Text() : std::string()}) +
                '\n';
    if (const int unnamed =
            report.Count(TRestoreOutcome::NotRecorded) + report.Count(TRestoreOutcome::Replaced);
        unnamed > 0)
        text += Format(unnamed == 1 ? "%1: %2 file still bears a name this program gives, with no "
                                      "former name recorded\n"
                                    : "%1: %2 files still bear names this program gives, with no "
                                      "former name recorded\n",
                       {folder, std::to_string(unnamed)});
    if (report.Kind == TRestoreKind::Failed) {
        const std::string problem = Printable(report.Message);
        text += problem.find(folder) != std::string::npos ? problem + '\n'
                                                          : Format("%1: %2\n", {folder, problem});
    } else if (report.Files.empty())
        text += Format("%1: nothing to restore\n", {folder});
    return text;
}
