#include "shuffle/former_names.h"

#include "platform/errors.h"
#include "platform/state_file.h"
#include "shuffle/folder_shuffle.h"
#include "shuffle/journal.h"
#include "shuffle/test_seams.h"

#include <algorithm>
#include <functional>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {
using TEntry = TJournalEntry;
} // namespace

// What this process has learnt of the folder whose journal it is, beside
// what the journal holds.
struct TRecordedFolder {
    explicit TRecordedFolder(std::string path) : journal(std::move(path)) {}

    TJournal journal;
    // The folder as this process last found it, for a new journal's header.
    TEntryId currentId;
    std::string currentPath;
    // The listing's numbers whose files it has looked at and found on
    // record, against the journal's version then; and whether the listing's
    // numbers are the files' own.
    std::unordered_set<std::uint64_t> known;
    std::uint64_t knownVersion = 0;
    bool listingInodesHold = true;
    // The folder's inode numbers don't survive the renames of a step (FUSE
    // mounts without stable ones): its files are followed by their names.
    bool byName = false;
    bool numbersChecked = false;

    // known, for the journal as read now.
    std::unordered_set<std::uint64_t>& Known() {
        if (knownVersion != journal.Version()) {
            known.clear();
            knownVersion = journal.Version();
        }
        return known;
    }
};

namespace {

// A state folder others could write to lets them put a link where a journal
// goes: refused, as ssh does for its folder. Raised as one of the program's
// errors, whose message says why.
void CheckStateFolder(const std::string& folder, bool writing) {
    const std::optional<std::string> problem = StateFolderProblem(folder);
    if (!problem)
        return;
    const std::string message = Format("The record of former names is not kept: %1.", {*problem});
    if (writing)
        throw EWriteError(message);
    throw EFOpenError(message);
}
} // namespace

namespace {
// Whether name is stem followed by at least one "_" and the extension of
// kind: a temporary name of a file that bore stem, or the name a restore's
// file steps aside to.
bool TemporaryOf(std::string_view name, std::string_view stem, TMusicKind kind) {
    const std::string_view extension = KindExtension(kind);
    if (name.size() < stem.size() + 1 + extension.size() || !name.starts_with(stem) ||
        !name.ends_with(extension))
        return false;
    const std::string_view rest =
        name.substr(stem.size(), name.size() - stem.size() - extension.size());
    return std::all_of(rest.begin(), rest.end(), [](char c) { return c == '_'; });
}

// A number of the kind, or the temporary name of one.
bool NumberName(std::string_view name, TMusicKind kind) {
    std::string_view stem = StripExtension(name);
    while (stem.ends_with('_'))
        stem.remove_suffix(1);
    return IsProgramName(name, kind) && !stem.empty() &&
           std::all_of(stem.begin(), stem.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A number of any kind, or the temporary name of one.
bool NumberName(std::string_view name) {
    const std::optional<TMusicKind> kind = KindOfName(name);
    return kind && NumberName(name, *kind);
}
} // namespace

bool GivenByUs(std::string_view name, std::string_view former) {
    // Only the exact names a step gives, all of the kind the former name is:
    // a number and its temporary name; the temporary name and what pass 2
    // falls back to from it (the former stem, ".mp3"); and, for a file pass 1
    // could not move, the former name cut by its fallback, with that cut's
    // own temporary name. Any other name, "Ryu.mp3" for "Ryu Stage
    // Theme.mp3" or "Ken_.mp3", is the user's.
    const TMusicKind kind = KindOfName(former).value_or(TMusicKind::Mp3);
    if (NumberName(name, kind) || TemporaryOf(name, StripExtension(former), kind) ||
        name == FallbackName(TemporaryName(former, kind), kind))
        return true;
    const std::string cut = FallbackName(former, kind);
    return name == cut || TemporaryOf(name, StripExtension(cut), kind);
}

namespace {
// Whether the numbers the folder's listing gives are its files' own: not so
// on FUSE mounts without stable inode numbers (the listing gives none),
// whose numbers don't survive a rename or a mount either. An empty folder
// loses nothing either way.
bool KeepsFileNumbers(const TFolder& folder) {
    const auto numbers = AllFileNumbers(folder);
    for (const std::string& name : FileNames(folder.Path()))
        if (const TResult<TFileIdentity> id = ReadIdentity(folder, name.c_str(), false, false))
            return numbers.count(id->Inode) != 0;
    return true;
}

// The journal of a folder that is no longer where it was written for, whose
// files bear the names its last pass gave them: on a mount without stable
// inode numbers (sshfs, exFAT) the same folder renamed, or mounted again at
// another place, where no key finds it. Nearly all of the folder's names
// of ours must be on that chain with their size and time, and no other
// journal's chain may fit: a folder of other tracks fits none. Where two
// fit (a step killed before its first rename left a journal that the next
// step, finding no name of ours, could not take up), the one whose rename
// under way was cut short here, both its names in the folder, is the one
// that wrote last.
std::string JournalOfItsChain(const TFolder& folder, const std::string& stateFolder) {
    struct TAt {
        std::string name;
        TFileIdentity id;
    };
    std::vector<TAt> ours;
    const std::vector<std::string> names = FileNames(folder.Path());
    for (const std::string& name : names)
        if (IsProgramName(name))
            if (TResult<TFileIdentity> id = ReadIdentity(folder, name.c_str(), false, false))
                ours.push_back({name, std::move(*id)});
    if (ours.empty())
        return {};
    auto named = [&names](const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    std::vector<std::pair<std::string, bool>> fitting; // with whether a rename was cut here
    for (const std::string& name : FileNames(stateFolder)) {
        const std::string other = JoinPath(stateFolder, name);
        TEntryId key;
        std::string otherFolder;
        if (!IsJournalName(name) || !ReadJournalHeader(other, key, otherFolder) ||
            PathId(otherFolder))
            continue;
        std::unordered_multimap<std::string, const TPassMove*> chain;
        TJournal journal(other);
        const TJournal::THold held = journal.HoldFiles(false);
        const std::vector<TPassMove> moves = journal.ReadMoves(held);
        for (const TPassMove& p : moves)
            if (p.named) {
                chain.emplace(p.move.To, &p);
                chain.emplace(p.move.From, &p);
            }
        std::size_t fits = 0;
        for (const TAt& at : ours) {
            const auto [first, last] = chain.equal_range(at.name);
            fits += std::any_of(
                first, last, [&](const auto& c) { return SameFile(c.second->id, at.id, false); });
        }
        if (fits * 4 < ours.size() * 3 || (fits < 2 && ours.size() > 1))
            continue;
        const auto cut = journal.ReadMoveUnderWay(held);
        fitting.emplace_back(other, cut && named(cut->From) && named(cut->To));
    }
    if (fitting.size() == 1)
        return fitting.front().first;
    std::string found;
    for (const auto& [other, cut] : fitting)
        if (cut) {
            if (!found.empty())
                return {}; // neither is certain
            found = other;
        }
    return found;
}
} // namespace

TFormerNames::TFormerNames(std::string stateFolder) : stateFolder_(std::move(stateFolder)) {}

void IgnoreBirthTimeForTests(TFormerNames& names) {
    names.useBirth_ = false;
}

TFormerNames::~TFormerNames() = default;

std::string TFormerNames::DefaultStateFolder() {
    return ::StateFolder();
}

TRecordedFolder& TFormerNames::JournalFor(const TFolder& dir) {
    const std::string& folder = dir.Path();
    const TResult<TEntryId> read = FolderId(dir);
    if (!read)
        RaiseJournalRead(folder, read.Error());
    const TEntryId id = *read;
    if (const auto it = folders_.find(folder); it != folders_.end() && it->second.first == id)
        return *it->second.second;

    const std::string canonical = CanonicalPath(folder);
    const std::string named = JoinPath(stateFolder_, JournalName(canonical));
    std::string path = named;
    // The journal under this path may have been written for another folder
    // of this volume that stood here: renamed away, and this one made in its
    // place. It stays that folder's (its key finds it there); this one's
    // own, if it has one, is found by its key and used where it lies. On
    // another volume it is this folder's, mounted anew.
    //
    // Only where the folder's file system keeps its numbers: FUSE mounts
    // without stable ones (sshfs, a passthrough without use_ino) number
    // folders anew at each mount, from the same small counts, and may get
    // the device number of one unmounted before, so another folder's key
    // would be this one's. There the path alone is the folder's key.
    TEntryId namedId;
    std::string namedFolder;
    const bool exists = static_cast<bool>(StateEntryId(named));
    const bool foreign = exists && ReadJournalHeader(named, namedId, namedFolder) &&
                         namedId != id && namedId.Volume == id.Volume && KeepsFileNumbers(dir);
    std::string adopt, adoptFolder;
    if (!exists && !KeepsFileNumbers(dir)) {
        adopt = JournalOfItsChain(dir, stateFolder_);
        TEntryId ignored;
        if (!adopt.empty() && !ReadJournalHeader(adopt, ignored, adoptFolder))
            adopt.clear();
    } else if (foreign || !exists) {
        // No journal of its own under this path: the folder may have been
        // renamed, or be reached by another path (a bind mount). Its key
        // finds it. A journal left where another folder stands now comes
        // last: that folder may still use it, and a newer copy may exist.
        std::string left, leftFolder;
        for (const std::string& name : FileNames(stateFolder_)) {
            const std::string other = JoinPath(stateFolder_, name);
            TEntryId otherId;
            std::string otherFolder;
            if (!IsJournalName(name) || other == named ||
                !ReadJournalHeader(other, otherId, otherFolder) || otherId != id)
                continue;
            const auto there = PathId(otherFolder);
            if (there && *there == id) {
                path = other; // the same folder by another path: one journal
                adopt.clear();
                break;
            }
            if (there) {
                if (left.empty())
                    left = other, leftFolder = otherFolder;
            } else if (adopt.empty()) {
                adopt = other, adoptFolder = otherFolder;
            }
        }
        if (adopt.empty() && path == named && !left.empty())
            adopt = left, adoptFolder = leftFolder;
        if (foreign && !adopt.empty()) {
            // Its own name is taken by the other folder's journal.
            path = adopt;
            adopt.clear();
        }
    }
    if (!adopt.empty()) {
        // Moved under the folder's new path, with a header that says so; a
        // journal another folder stands at the path of is copied instead,
        // since that folder may be using it.
        auto& target = journals_[path];
        if (!target)
            target = std::make_unique<TRecordedFolder>(path);
        TJournal old(adopt);
        try {
            // Both locks, always in the order of their paths.
            std::optional<TJournal::THold> mine, theirs;
            if (path < adopt)
                mine.emplace(target->journal.HoldFiles(true));
            theirs.emplace(old.Hold(false));
            if (!mine)
                mine.emplace(target->journal.HoldFiles(true));
            if (*theirs && !StateEntryId(path))
                target->journal.Adopt(*mine, old, *theirs, !PathId(adoptFolder), id, canonical,
                                      stateFolder_);
        } catch (const EWriteError&) {
            // A state folder that can't be written (a restore from a
            // read-only one): read the journal where it is.
            if (!StateEntryId(path))
                path = adopt;
        }
    }
    auto& slot = journals_[path];
    if (!slot)
        slot = std::make_unique<TRecordedFolder>(path);
    TRecordedFolder& recorded = *slot;
    // Another folder, or the same one mounted anew: inode numbers from
    // before mean nothing now.
    recorded.known.clear();
    recorded.listingInodesHold = true;
    recorded.currentId = id;
    recorded.currentPath = canonical;
    folders_[folder] = {id, &recorded};
    return recorded;
}

void TFormerNames::NoticeDoubts(const TJournal& journal, const std::string& folder,
                                const TFileItems& items, int count) {
    auto once = [&](const char* kind, std::string text) {
        if (noticed_.insert(std::string(kind) + '\n' + folder).second)
            notices_.push_back(std::move(text));
    };
    if (journal.Lost()) {
        once("lost", Format("\"%1\": the record of its former names was removed while in use; "
                            "names this program gives are no longer taken for former names",
                            {folder}));
        return;
    }
    if (!journal.Empty())
        return;
    for (int k = 0; k < count; ++k)
        if (!IsProgramName(items.Strings(k)))
            return;
    // Numbers alone, and no record: the user's own names, or a folder
    // shuffled before whose record is gone. Only a person can tell.
    once("numbers", Format("\"%1\": met for the first time, with every track under a name this "
                           "program gives: if it was shuffled before, its record of former names "
                           "is lost, and these names are recorded as its tracks' former names",
                           {folder}));
}

std::vector<std::string> TFormerNames::TakeNotices() {
    return std::exchange(notices_, {});
}

std::string TFormerNames::JournalPath(const TFolder& folder) {
    return JournalFor(folder).journal.Path();
}

namespace {
bool SameNames(const TEntry& a, const TEntry& b) {
    return a.name == b.name && a.more == b.more;
}

// Whether name is one a step gives the file recorded as e, a number aside:
// it tells two recorded files apart where a number would not.
bool NamedLike(const TEntry& e, std::string_view name) {
    if (e.Has(name))
        return true;
    if (NumberName(name))
        return false;
    if (GivenByUs(name, e.name))
        return true;
    return std::any_of(e.more.begin(), e.more.end(),
                       [&](const std::string& n) { return GivenByUs(name, n); });
}

// The names each file may bear after the last pass written down where the
// folder's inode numbers don't survive a rename: both names of every rename,
// with the names on record for the file that makes it; or, once the pass is
// over, the name each file bears.
class TChain {
  public:
    explicit TChain(std::vector<TPassMove> moves) {
        std::string lastFrom;
        for (TPassMove& p : moves) {
            // A second move of one name is what pass 2 falls back to when
            // the number is taken: it counts only where nothing else does.
            const bool fallback = !lastFrom.empty() && p.move.From == lastFrom;
            lastFrom = p.move.From;
            if (!p.named)
                continue;
            entries_.push_back({p.id, p.names.front(), {p.names.begin() + 1, p.names.end()}});
            const std::size_t at = entries_.size() - 1;
            if (p.move.To != p.move.From)
                byName_.emplace(std::move(p.move.To), std::make_pair(at, fallback));
            if (!fallback)
                byName_.emplace(std::move(p.move.From), std::make_pair(at, false));
        }
    }

    // The file that bears name now, confirmed by its size and time; nothing
    // when none is, or when two files that may bear it are alike. Where the
    // candidates' content was sampled, the sample of the file now (sampled
    // on demand) decides between them.
    const TEntry* Find(std::string_view name, TFileIdentity& id,
                       const std::function<bool(TFileIdentity&)>& sample, bool& uncertain) const {
        const auto [first, last] = byName_.equal_range(std::string(name));
        std::vector<std::pair<const TEntry*, bool>> alike; // with whether a fallback
        TFileIdentity unsampled = id;                      // the samples decide below
        unsampled.HasSample = false;
        for (auto it = first; it != last; ++it) {
            const TEntry& e = entries_[it->second.first];
            if (SameFile(e.id, unsampled, false))
                alike.emplace_back(&e, it->second.second);
        }
        // A sample decides even between one candidate and none: a pass cut
        // short leaves a name on the chain that another file of the same
        // size and time may bear now.
        const bool sampled = std::any_of(alike.begin(), alike.end(),
                                         [](const auto& c) { return c.first->id.HasSample; });
        if (sampled && sample(id)) {
            const TEntry* found = nullptr;
            for (const auto& [e, fallback] : alike) {
                // One without a sample could be it as well as any.
                if (!SameFile(e->id, id, false))
                    continue;
                if (found && !SameNames(*found, *e)) {
                    uncertain = true;
                    return nullptr;
                }
                found = e;
            }
            return found;
        }
        for (const bool fallback : {false, true}) {
            const TEntry* found = nullptr;
            for (const auto& [e, isFallback] : alike) {
                if (isFallback != fallback)
                    continue;
                if (found && !SameNames(*found, *e)) {
                    uncertain = true;
                    return nullptr;
                }
                found = e;
            }
            if (found)
                return found;
        }
        return nullptr;
    }

  private:
    std::vector<TEntry> entries_;
    std::multimap<std::string, std::pair<std::size_t, bool>> byName_; // entry, a fallback
};

// Finds what the record holds for files met in the folder now.
class TMatcher {
  public:
    TMatcher(TRecordedFolder& recorded, const TJournal::THold& hold, const TFolder& folder)
        : recorded_(recorded), hold_(hold), byInode_(recorded.journal.Entries()), folder_(folder) {}

    // Whether the last Find met a recorded inode that is another file now.
    bool Mismatched() const { return mismatched_; }
    // Whether the last Find met recorded files it could be, but could not
    // tell which: it is no file the record has never seen.
    bool Uncertain() const { return uncertain_; }

    // Whether the last Find found the file by the chain of its names.
    bool ByChain() const { return byChain_; }

    // id may gain a sample of the file's content (where sizes and times tie).
    const TEntry* Find(TFileIdentity& id, std::string_view name) {
        mismatched_ = false;
        uncertain_ = false;
        byChain_ = false;
        if (const auto it = byInode_.find(id.Inode); it != byInode_.end()) {
            const TEntry& e = it->second;
            // A name this program gave proves nothing: a new file that got
            // a deleted one's inode may bear one too.
            if (SameFile(e.id, id)) {
                // Where the folder's numbers may not hold, and only size and
                // time confirmed it, a number proves little: a mount made
                // anew hands out the same small ones again. The chain of
                // names, newer, decides where it knows the file for sure.
                if (!recorded_.byName || e.id.HasBirth || e.id.HasGeneration)
                    return &e;
                const TEntry* chained = ByChain(id, name);
                uncertain_ = false;
                if (chained && !SameNames(*chained, e))
                    return chained;
                byChain_ = false;
                return &e;
            }
            mismatched_ = true;
        }
        // Not under its number: the mount makes up new ones (FUSE without
        // stable inode numbers). The chain of its names finds it, its size
        // and time confirming; else the one recorded file it can be.
        if (const TEntry* e = ByChain(id, name); e || uncertain_)
            return e;
        const TEntry* e = Moved(id, name);
        if (e)
            recorded_.byName = true;
        return e;
    }

  private:
    const TEntry* ByChain(TFileIdentity& id, std::string_view name) {
        if (!chain_)
            chain_.emplace(recorded_.journal.ReadMoves(hold_));
        auto sample = [&](TFileIdentity& now) {
            if (!now.HasSample)
                if (const TResult<std::uint64_t> s =
                        ReadSample(folder_, std::string(name).c_str())) {
                    now.HasSample = true;
                    now.Sample = *s;
                }
            return now.HasSample;
        };
        const TEntry* e = chain_->Find(name, id, sample, uncertain_);
        if (e) {
            recorded_.byName = true;
            byChain_ = true;
        }
        return e;
    }

    // A file under an inode number the record does not know, that is the
    // one recorded file no longer in the folder with the same birth time,
    // modification time and size: the mount made up new numbers. Entries
    // with the same names are one file's, written under each number it had.
    const TEntry* Moved(const TFileIdentity& id, std::string_view name) {
        if (!absent_) {
            absent_.emplace();
            const auto present = AllFileNumbers(folder_);
            for (const auto& [inode, entry] : byInode_)
                if (!present.count(inode))
                    absent_->emplace(entry.id.Size, &entry);
        }
        const auto [first, last] = absent_->equal_range(id.Size);
        const TEntry* found = nullptr;
        bool several = false;
        for (auto it = first; it != last; ++it) {
            const TEntry* e = it->second;
            if (!SameFile(e->id, id, false))
                continue;
            if (!found)
                found = e;
            else if (!SameNames(*found, *e)) {
                several = true;
                // Where the name tells them apart ("Song_.mp3" is Song's).
                if (NamedLike(*e, name) && !NamedLike(*found, name))
                    found = e;
            }
        }
        if (several) {
            std::size_t alike = 0;
            for (auto it = first; it != last; ++it)
                if (SameFile(it->second->id, id, false) && !SameNames(*it->second, *found) &&
                    NamedLike(*it->second, name) == NamedLike(*found, name))
                    ++alike;
            if (alike > 0 || !NamedLike(*found, name)) {
                uncertain_ = true;
                return nullptr; // two candidates: neither is certain
            }
        }
        if (!found)
            return nullptr;
        for (auto it = first; it != last;)
            it = SameFile(it->second->id, id, false) && SameNames(*it->second, *found)
                     ? absent_->erase(it)
                     : std::next(it);
        return found;
    }

    TRecordedFolder& recorded_;
    const TJournal::THold& hold_;
    const std::unordered_map<std::uint64_t, TEntry>& byInode_;
    const TFolder& folder_;
    bool mismatched_ = false;
    bool uncertain_ = false;
    bool byChain_ = false;
    std::optional<TChain> chain_;
    std::optional<std::unordered_multimap<std::uint64_t, const TEntry*>> absent_;
};
} // namespace

namespace {

// Files of one size and modification time (copies, loops of one length,
// times to the second) are told apart by their names alone where inode
// numbers don't hold: their chain entries get a sample of their content
// too, so that a chain a kill left unsure still finds each.
void SampleWhereAlike(const TFolder& folder, std::unordered_map<std::string, TEntry>& files) {
    std::map<std::tuple<std::uint64_t, std::int64_t, std::uint32_t>, int> alike;
    auto key = [](const TEntry& e) {
        return std::make_tuple(e.id.Size, e.id.ModifiedSec, e.id.ModifiedNsec);
    };
    for (const auto& [name, e] : files)
        ++alike[key(e)];
    for (auto& [name, e] : files)
        if (!e.id.HasSample && alike[key(e)] > 1)
            if (const TResult<std::uint64_t> s = ReadSample(folder, name.c_str())) {
                e.id.HasSample = true;
                e.id.Sample = *s;
            }
}

// Whether a compaction must keep the key in the journal's header: the
// journal was written for another folder of this volume that stood at this
// path (renamed away, this one made in its place), and that folder has no
// journal of its own yet. Its key is how it finds its names.
bool KeepsOthersKey(const TRecordedFolder& recorded, const std::string& stateFolder) {
    const TJournal& journal = recorded.journal;
    if (!journal.HasHeader() || journal.Folder() == recorded.currentId ||
        journal.Folder().Volume != recorded.currentId.Volume)
        return false;
    for (const std::string& name : FileNames(stateFolder)) {
        const std::string other = JoinPath(stateFolder, name);
        TEntryId otherId;
        std::string otherFolder;
        if (IsJournalName(name) && other != journal.Path() &&
            ReadJournalHeader(other, otherId, otherFolder) && otherId == journal.Folder())
            return false;
    }
    return true;
}

bool GivenByUsOrHas(const TEntry& e, std::string_view name) {
    if (e.Has(name) || GivenByUs(name, e.name))
        return true;
    return std::any_of(e.more.begin(), e.more.end(),
                       [&](const std::string& n) { return GivenByUs(name, n); });
}

// The listed inode numbers that stand for more than one of the first count
// names, with the positions of those names; empty for most folders.
std::unordered_map<std::uint64_t, std::vector<int>> SharedInodes(const TFileItems& items,
                                                                 int count) {
    std::vector<std::pair<std::uint64_t, int>> byInode;
    byInode.reserve(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k)
        if (items.Inode(k) != 0)
            byInode.emplace_back(items.Inode(k), k);
    std::sort(byInode.begin(), byInode.end());
    std::unordered_map<std::uint64_t, std::vector<int>> shared;
    for (std::size_t i = 0; i < byInode.size();) {
        std::size_t end = i + 1;
        while (end < byInode.size() && byInode[end].first == byInode[i].first)
            ++end;
        if (end - i > 1)
            for (std::size_t j = i; j < end; ++j)
                shared[byInode[i].first].push_back(byInode[j].second);
        i = end;
    }
    return shared;
}

// The file that positions ks of items name, which the record holds as e (or
// does not hold): each of its names that is on record, or that this program
// gave, stands for a recorded name; a name of the user's that the record
// lacks joins them (a hard link made since, or a name given by hand).
// Recorded names no name stands for now are kept: a link the user removed
// costs nothing, and the order the record has stays.
void RecordNames(const TFileItems& items, const std::vector<int>& ks, const TFileIdentity& id,
                 const TEntry* e, bool ownNames, std::vector<TEntry>& batch) {
    TEntry next{id, {}, {}};
    auto add = [&](std::string_view name) {
        if (next.name.empty())
            next.name = name;
        else if (!next.Has(name))
            next.more.emplace_back(name);
    };
    if (e) {
        add(e->name);
        for (const std::string& n : e->more)
            add(n);
    }
    for (const int k : ks) {
        const std::string_view name = items.Strings(k);
        if (e ? !GivenByUsOrHas(*e, name) : (ownNames || !IsProgramName(name)))
            add(name);
    }
    if (next.name.empty())
        return;
    if (!e || !SameRecord(e->id, id) || e->Count() != next.Count())
        batch.push_back(std::move(next));
}
} // namespace

void TFormerNames::Record(TRecordedFolder& recorded, const TFolder& folder, const TFileItems& items,
                          int count, bool firstPass) {
    TJournal& journal = recorded.journal;
    // A file that pass 1 moved (its temporary name is listed now, its name
    // before is not) is the one pass 1's record looked at: where files are
    // followed by their names, pass 2 takes it from there without a look,
    // which on a FUSE mount costs a call to the file system's process.
    std::unordered_map<std::string, TEntry> moved;
    if (!firstPass && recorded.byName && !linkedMoves_.empty()) {
        std::unordered_set<std::string_view> listed;
        for (int k = 0; k < items.Count(); ++k)
            listed.insert(items.Strings(k));
        for (const TLinkMove& m : linkedMoves_)
            if (const auto it = linkedNames_.find(m.From); it != linkedNames_.end() &&
                                                           m.From != m.To && listed.count(m.To) &&
                                                           !listed.count(m.From))
                moved.insert_or_assign(m.To, it->second);
    }
    linkedMoves_.clear();
    linkedNames_.clear();
    passNames_.clear(); // this pass's alone
    if (count <= 0)
        return;
    // The files looked at before in this process, under the inode number the
    // listing gives and under a name this program gave or the recorded one,
    // are known without a look: asking the file system about each of 20,000
    // files at every tick would cost as much again as a tenth of the step.
    // A deleted file's inode that a new file got since shows up by its new
    // name; only a new file that the user gave a name like the ones this
    // program gives, and that got a freed inode, would pass for the old one.
    std::vector<int> look;
    auto toLook = [&] {
        look.clear();
        for (int k = 0; k < count; ++k) {
            const std::uint64_t listed = items.Inode(k);
            if (recorded.listingInodesHold && !recorded.byName && recorded.Known().count(listed)) {
                const auto it = journal.Entries().find(listed);
                const std::string_view name = items.Strings(k);
                if (it != journal.Entries().end() && GivenByUsOrHas(it->second, name))
                    continue;
            }
            look.push_back(k);
        }
    };
    toLook();
    // Due or not is known for sure only once the journal is read, below: a
    // process's first step (all of a one-tick session) reads it there.
    bool compact =
        firstPass && (journal.Empty() || journal.CompactionDue(static_cast<std::size_t>(count)));
    if (look.empty() && !compact)
        return;

    if (const TSysError error = MakeFolderTree(stateFolder_))
        RaiseJournalWrite(stateFolder_, error);
    CheckStateFolder(stateFolder_, true);
    const TJournal::THold held = journal.Hold(true);
    toLook(); // another process may have changed the journal meanwhile
    compact = firstPass && journal.CompactionDue(static_cast<std::size_t>(count));

    // A file whose identity the record has never seen has the name it shows
    // as its former name, whatever its shape: "7.mp3" or "Theme_.mp3" copied
    // in during a run. Not where the record may have lost the file's entry
    // (a damaged journal, or one removed while in use), nor where the file
    // may be one it knows under another number: a number would give the
    // file no name back.
    const bool firstMeeting = journal.Empty() && !journal.Lost();
    NoticeDoubts(journal, folder.Path(), items, count);
    TMatcher matcher(recorded, held, folder);
    std::vector<TEntry> batch;
    std::vector<std::uint64_t> met;
    met.reserve(look.size());
    // The files with more than one name (hard links) are looked at whole,
    // all their names at once.
    const auto shared = SharedInodes(items, count);
    std::unordered_set<std::uint64_t> doneShared;
    TFileIdentity id;
    for (const int k : look) {
        const std::uint64_t listed = items.Inode(k);
        const std::string_view name = items.Strings(k);
        if (const auto it = moved.find(std::string(name)); it != moved.end()) {
            passNames_.insert_or_assign(it->first, std::move(it->second));
            continue;
        }
        TResult<TFileIdentity> read =
            ReadIdentity(folder, name.data(), useBirth_, !recorded.byName);
        if (!read)
            continue; // gone: its rename will fail
        id = std::move(*read);
        if (!recorded.numbersChecked) {
            // A folder whose listing shows numbers that are not the files'
            // own (FUSE without use_ino shows none) is one whose numbers don't
            // survive a rename either.
            recorded.numbersChecked = true;
            if (!AllFileNumbers(folder).count(id.Inode))
                recorded.byName = true;
        }
        if (listed != id.Inode) {
            // The listing's numbers are not the files' own (some FUSE
            // mounts, whose numbers don't survive a rename either): every
            // file gets a look at every step, and is followed by its names.
            recorded.listingInodesHold = false;
            recorded.byName = true;
            recorded.Known().clear();
        }
        met.push_back(listed);
        const TEntry* e = matcher.Find(id, name);
        const bool ownNames = firstMeeting ||
                              (!matcher.Uncertain() && !journal.LostFrames() && !journal.Lost()) ||
                              !IsProgramName(name);
        if (const auto names = shared.find(listed);
            names != shared.end() && recorded.listingInodesHold) {
            if (doneShared.insert(listed).second)
                RecordNames(items, names->second, id, e, ownNames, batch);
            continue;
        }
        const std::size_t before = batch.size();
        if (!e) {
            if (ownNames)
                batch.push_back({id, std::string(name), {}});
        } else if (!GivenByUsOrHas(*e, name))
            batch.push_back({id, std::string(name), {}}); // renamed by hand since
        else if (!SameRecord(e->id, id) && !matcher.ByChain())
            // Changed, or under a new inode number. Not where the chain of
            // its names found it: the chain carries the file on, and a
            // journal told of every new number would grow with every pass.
            batch.push_back({id, e->name, e->more});
        // What a pass that links and unlinks writes down beside its renames:
        // where the folder's inode numbers turn out not to survive them (as
        // the first renames may show), the chain of names finds the files.
        if (const TEntry* now = batch.size() > before ? &batch.back() : e)
            passNames_.insert_or_assign(std::string(name), TEntry{id, now->name, now->more});
    }
    if (recorded.byName)
        SampleWhereAlike(folder, passNames_);
    if (!batch.empty())
        journal.Append(held, std::move(batch), recorded.currentId, recorded.currentPath,
                       stateFolder_);
    if (recorded.listingInodesHold)
        recorded.Known().insert(met.begin(), met.end());

    if (!compact)
        return;
    // Entries of files that are gone are dropped only while the folder is
    // the one the journal was last written for: another drive mounted at the
    // same place must not wipe the names of the one that belongs there.
    journal.PutOffCompaction();
    try {
        // Nor where the folder's numbers are not the files' own: every file
        // would pass for gone.
        const bool sameFolder = journal.Folder() == recorded.currentId && !recorded.byName;
        const auto present =
            sameFolder ? AllFileNumbers(folder) : std::unordered_set<std::uint64_t>{};
        const bool keepKey = KeepsOthersKey(recorded, stateFolder_);
        journal.Compact(held, keepKey ? journal.Folder() : recorded.currentId,
                        keepKey ? journal.FolderPath() : recorded.currentPath,
                        sameFolder ? &present : nullptr, stateFolder_);
        journal.PutOffCompaction(1024);
    } catch (const Exception&) {
        // The entries are safe in the old journal; a later step tries again.
    }
}

namespace {
// Gives each name at positions ks of items, all names of the file recorded
// as e, a recorded name of its own: a name on record is its own former
// name; a temporary or fallback name takes the name it was made from; a
// number takes the first recorded name left. A name of the user's that the
// record lacks gets none, and nor does a number when the names run out.
void PairNames(const TFileItems& items, const std::vector<int>& ks, const TEntry& e,
               std::vector<std::optional<std::string>>& names) {
    std::vector<const std::string*> left{&e.name};
    for (const std::string& n : e.more)
        left.push_back(&n);
    auto take = [&](int k, auto matches) {
        auto& slot = names[static_cast<std::size_t>(k)];
        if (slot)
            return;
        const std::string_view name = items.Strings(k);
        for (auto& r : left)
            if (r && matches(name, *r)) {
                slot = *r;
                r = nullptr;
                return;
            }
    };
    for (const int k : ks)
        take(k, [](std::string_view name, const std::string& r) { return name == r; });
    for (const int k : ks)
        take(k, [](std::string_view name, const std::string& r) {
            return name == TemporaryName(r, KindOfName(r).value_or(TMusicKind::Mp3)) ||
                   (!IsProgramName(name) && GivenByUs(name, r));
        });
    for (const int k : ks)
        take(k, [](std::string_view name, const std::string&) { return IsProgramName(name); });
}
} // namespace

void TFormerNames::BeforeFirstPass(const TFolder& folder, const TFileItems& items, int count) {
    linking_ = nullptr;
    Record(JournalFor(folder), folder, items, count, true);
}

void TFormerNames::BeforeSecondPass(const TFolder& folder, const TFileItems& items, int count) {
    Record(JournalFor(folder), folder, items, count, false);
}

namespace {
// The moves of a pass as written beside the journal, each with the names of
// the file that makes it where the last record looked at it (by its name
// before the pass). shown: the names after the pass, each standing for
// itself alone.
std::vector<TPassMove> PassMoves(const std::vector<TLinkMove>& moves,
                                 const std::unordered_map<std::string, TJournalEntry>& passNames,
                                 bool shown) {
    std::vector<TPassMove> pass;
    pass.reserve(moves.size());
    for (const TLinkMove& m : moves) {
        TPassMove p;
        p.move = m;
        if (shown)
            p.move.From = m.To;
        if (const auto it = passNames.find(m.From); it != passNames.end()) {
            const TJournalEntry& e = it->second;
            p.named = true;
            p.id = e.id;
            p.names.push_back(e.name);
            p.names.insert(p.names.end(), e.more.begin(), e.more.end());
        }
        pass.push_back(std::move(p));
    }
    return pass;
}
} // namespace

namespace {
// A folder's kinds share its renames on record: a step writes its own
// kind's in place of that kind's earlier ones and keeps the others', so an
// entry "X" and "X/*.ogg" never wipe each other's chain of names.
void WriteKindsMoves(TJournal& journal, std::vector<TPassMove> pass,
                     const std::string& stateFolder) {
    if (const TSysError error = MakeFolderTree(stateFolder))
        RaiseJournalWrite(stateFolder, error);
    const TJournal::THold held = journal.HoldFiles(true);
    auto kindOf = [](const TPassMove& p) { return KindOfName(p.move.To); };
    std::vector<std::optional<TMusicKind>> mine;
    for (const TPassMove& p : pass)
        if (std::find(mine.begin(), mine.end(), kindOf(p)) == mine.end())
            mine.push_back(kindOf(p));
    for (TPassMove& p : journal.ReadMoves(held))
        if (std::find(mine.begin(), mine.end(), kindOf(p)) == mine.end())
            pass.push_back(std::move(p));
    journal.WriteMoves(held, pass, stateFolder);
}
} // namespace

void TFormerNames::AfterLinking(const TFolder& folder, const std::vector<TLinkMove>& shown) {
    TRecordedFolder& recorded = JournalFor(folder);
    if (!recorded.byName)
        return; // the journal knows the files by their numbers
    CheckStateFolder(stateFolder_, true);
    WriteKindsMoves(recorded.journal, PassMoves(shown, passNames_, true), stateFolder_);
}

void TFormerNames::BeforeLinking(const TFolder& folder, const std::vector<TLinkMove>& moves) {
    CheckStateFolder(stateFolder_, true);
    TRecordedFolder& recorded = JournalFor(folder);
    WriteKindsMoves(recorded.journal, PassMoves(moves, passNames_, false), stateFolder_);
    linking_ = &folder;
    linkingRecord_ = &recorded;
    linkedMoves_ = moves;
    linkedNames_ = passNames_;
}

void TFormerNames::LinkUnderWay(const TFolder& folder, std::string_view from, std::string_view to) {
    TRecordedFolder& recorded = linking_ == &folder ? *linkingRecord_ : JournalFor(folder);
    CheckStateFolder(stateFolder_, true);
    if (const TSysError error = MakeFolderTree(stateFolder_))
        RaiseJournalWrite(stateFolder_, error);
    recorded.journal.WriteMoveUnderWay(recorded.journal.HoldFiles(true), from, to, recorded.byName,
                                       stateFolder_);
}

std::vector<TLinkMove> TFormerNames::UnfinishedLinks(const TFolder& folder) {
    // Nothing is taken from a folder others may write to (recording refuses
    // it too, and says so): a planted rename could cost a name.
    if (StateFolderProblem(stateFolder_))
        return {};
    TJournal& journal = JournalFor(folder).journal;
    const auto m = journal.ReadMoveUnderWay(journal.HoldFiles(false));
    return m ? std::vector<TLinkMove>{*m} : std::vector<TLinkMove>{};
}

void TFormerNames::LinksDone(const TFolder& folder) {
    linking_ = nullptr;
    TRecordedFolder& recorded = JournalFor(folder);
    const TJournal::THold held = recorded.journal.HoldFiles(false);
    recorded.journal.ClearMoveUnderWay(held);
    // Where files are followed by their names, the last pass's renames are
    // what the next step finds them by. Kept too until a look at the files
    // has shown that the folder keeps its numbers: a heal at a process's
    // start, before any look, must leave the chain for the look that follows.
    if (recorded.numbersChecked && !recorded.byName)
        recorded.journal.ClearMoves(held);
}

std::vector<std::optional<std::string>> TFormerNames::FormerNames(const TFolder& folder,
                                                                  const TFileItems& items,
                                                                  std::vector<bool>* replaced) {
    const int count = items.Count();
    std::vector<std::optional<std::string>> names(static_cast<std::size_t>(count));
    if (replaced)
        replaced->assign(static_cast<std::size_t>(count), false);
    CheckStateFolder(stateFolder_, false);
    TRecordedFolder& recorded = JournalFor(folder);
    const TJournal::THold held = recorded.journal.Hold(false);
    if (!held)
        return names;
    if (!recorded.numbersChecked) {
        recorded.numbersChecked = true;
        if (!KeepsFileNumbers(folder))
            recorded.byName = true;
    }
    TMatcher matcher(recorded, held, folder);
    TFileIdentity id;
    // The names each recorded file bears now, in the listing's order.
    std::unordered_map<const TEntry*, std::vector<int>> bearers;
    for (int k = 0; k < count; ++k) {
        const std::string_view name = items.Strings(k);
        TResult<TFileIdentity> read =
            ReadIdentity(folder, name.data(), useBirth_, !recorded.byName);
        if (!read)
            continue;
        id = std::move(*read);
        if (const TEntry* e = matcher.Find(id, name))
            bearers[e].push_back(k);
        else if (replaced && matcher.Mismatched())
            (*replaced)[static_cast<std::size_t>(k)] = true;
    }
    for (const auto& [e, ks] : bearers)
        PairNames(items, ks, *e, names);
    return names;
}
