#include "shuffle/former_names.h"

#include "platform/errors.h"
#include "platform/state_file.h"
#include "shuffle/folder_shuffle.h"
#include "shuffle/journal.h"

#include <algorithm>
#include <functional>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {
using TEntry = TJournalEntry;

// A state folder others could write to lets them put a link where a journal
// goes: refused, as ssh does for its folder. The error says why; the front
// that runs the step shows it (the Windows build has no console to print to).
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
bool SameFingerprint(const TFileIdentity& a, const TFileIdentity& b) {
    return a.Size == b.Size && a.ModifiedSec == b.ModifiedSec && a.ModifiedNsec == b.ModifiedNsec &&
           (!a.HasBirth || !b.HasBirth || (a.BirthSec == b.BirthSec && a.BirthNsec == b.BirthNsec));
}
} // namespace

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
// journal's chain may fit: a folder of other tracks fits none.
std::string JournalOfItsChain(const TFolder& folder, const std::string& stateFolder) {
    struct TAt {
        std::string name;
        TFileIdentity id;
    };
    std::vector<TAt> ours;
    for (std::string& name : FileNames(folder.Path()))
        if (IsProgramName(name))
            if (const TResult<TFileIdentity> id = ReadIdentity(folder, name.c_str(), false, false))
                ours.push_back({std::move(name), *id});
    if (ours.empty())
        return {};
    std::string found;
    for (const std::string& name : FileNames(stateFolder)) {
        const std::string other = JoinPath(stateFolder, name);
        TFolderKey key;
        std::string otherFolder;
        if (!IsJournalName(name) || !ReadJournalHeader(other, key, otherFolder) ||
            PathId(otherFolder))
            continue;
        std::unordered_multimap<std::string, const TPassMove*> chain;
        const std::vector<TPassMove> moves = ReadPassMoves(other + ".links");
        for (const TPassMove& p : moves)
            if (p.named) {
                chain.emplace(p.move.To, &p);
                chain.emplace(p.move.From, &p);
            }
        std::size_t fits = 0;
        for (const TAt& at : ours) {
            const auto [first, last] = chain.equal_range(at.name);
            fits += std::any_of(first, last, [&](const auto& c) {
                return c.second->size == at.id.Size && c.second->modifiedSec == at.id.ModifiedSec &&
                       c.second->modifiedNsec == at.id.ModifiedNsec;
            });
        }
        if (fits * 4 < ours.size() * 3 || (fits < 2 && ours.size() > 1))
            continue;
        if (!found.empty())
            return {}; // two fit: neither is certain
        found = other;
    }
    return found;
}
} // namespace

TFormerNames::TFormerNames(std::string stateFolder) : stateFolder_(std::move(stateFolder)) {}

TFormerNames::~TFormerNames() = default;

std::string TFormerNames::DefaultStateFolder() {
    return ::StateFolder();
}

TJournal& TFormerNames::JournalFor(const TFolder& dir) {
    const std::string& folder = dir.Path();
    const TResult<TEntryId> folderId = FolderId(dir);
    if (!folderId)
        RaiseJournalRead(folder, folderId.Error().Code);
    const TFolderKey id{folderId->Volume, folderId->File};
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
    TFolderKey namedId;
    std::string namedFolder;
    const bool exists = static_cast<bool>(StateEntryId(named));
    const bool foreign = exists && ReadJournalHeader(named, namedId, namedFolder) &&
                         namedId != id && namedId.first == id.first && KeepsFileNumbers(dir);
    std::string adopt, adoptFolder;
    if (!exists && !KeepsFileNumbers(dir)) {
        adopt = JournalOfItsChain(dir, stateFolder_);
        TFolderKey ignored;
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
            TFolderKey otherId;
            std::string otherFolder;
            if (!IsJournalName(name) || other == named ||
                !ReadJournalHeader(other, otherId, otherFolder) || otherId != id)
                continue;
            const auto there = PathId(otherFolder);
            if (there && TFolderKey{there->Volume, there->File} == id) {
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
        TJournal old;
        old.path = adopt;
        try {
            if (old.Lock(false)) {
                struct TUnlock {
                    TJournal& j;
                    ~TUnlock() { j.Unlock(); }
                } unlock{old};
                if (!StateEntryId(path)) {
                    const bool inUse = static_cast<bool>(PathId(adoptFolder));
                    // The renames on record beside it go first: a journal
                    // found under the new path is looked for nowhere else.
                    for (const char* beside : {".links", ".moving"})
                        if (!inUse && StateEntryId(adopt + beside))
                            // One that can't be moved stays unread at the old
                            // path: what it held is lost, as a damaged one's.
                            (void)RenameOver(adopt + beside, path + beside);
                    old.path = path;
                    old.Compact(id, canonical, nullptr, stateFolder_, inUse ? "" : adopt);
                }
            }
        } catch (const EWriteError&) {
            // A state folder that can't be written (a restore from a
            // read-only one): read the journal where it is.
            if (!StateEntryId(path))
                path = adopt;
        }
    }
    auto& slot = journals_[path];
    if (!slot) {
        slot = std::make_unique<TJournal>();
        slot->path = path;
    }
    TJournal& journal = *slot;
    // Another folder, or the same one mounted anew: inode numbers from
    // before mean nothing now.
    journal.known.clear();
    journal.listingInodesHold = true;
    journal.currentId = id;
    journal.currentPath = canonical;
    folders_[folder] = {id, &journal};
    return journal;
}

void TFormerNames::NoticeDoubts(const TJournal& journal, const std::string& folder,
                                const TFileItems& items, int count) {
    auto once = [&](const char* kind, std::string text) {
        if (noticed_.insert(std::string(kind) + '\n' + folder).second)
            notices_.push_back(std::move(text));
    };
    if (journal.lost) {
        once("lost", Format("\"%1\": the record of its former names was removed while in use; "
                            "names this program gives are no longer taken for former names",
                            {folder}));
        return;
    }
    if (journal.validEnd != 0)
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
    return JournalFor(folder).path;
}

namespace {
bool SameIdentity(const TFileIdentity& a, const TFileIdentity& b) {
    return a.Inode == b.Inode && a.HasBirth == b.HasBirth && a.BirthSec == b.BirthSec &&
           a.BirthNsec == b.BirthNsec && a.ModifiedSec == b.ModifiedSec &&
           a.ModifiedNsec == b.ModifiedNsec && a.Size == b.Size &&
           a.HasGeneration == b.HasGeneration && a.Generation == b.Generation;
}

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
    explicit TChain(const std::string& path) {
        std::string lastFrom;
        for (TPassMove& p : ReadPassMoves(path)) {
            // A second move of one name is what pass 2 falls back to when
            // the number is taken: it counts only where nothing else does.
            const bool fallback = !lastFrom.empty() && p.move.From == lastFrom;
            lastFrom = p.move.From;
            if (!p.named)
                continue;
            TFileIdentity id;
            id.Size = p.size;
            id.ModifiedSec = p.modifiedSec;
            id.ModifiedNsec = p.modifiedNsec;
            id.HasSample = p.sampled;
            id.Sample = p.sample;
            entries_.push_back({id, p.names.front(), {p.names.begin() + 1, p.names.end()}});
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
        for (auto it = first; it != last; ++it) {
            const TEntry& e = entries_[it->second.first];
            if (e.id.Size == id.Size && e.id.ModifiedSec == id.ModifiedSec &&
                e.id.ModifiedNsec == id.ModifiedNsec)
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
                if (e->id.HasSample && e->id.Sample != id.Sample)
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
    TMatcher(TJournal& journal, const TFolder& folder)
        : journal_(journal), byInode_(journal.byInode), folder_(folder) {}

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
                if (!journal_.byName || e.id.HasBirth || e.id.HasGeneration)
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
            journal_.byName = true;
        return e;
    }

  private:
    const TEntry* ByChain(TFileIdentity& id, std::string_view name) {
        if (!chain_)
            chain_.emplace(journal_.path + ".links");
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
            journal_.byName = true;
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
            if (!SameFingerprint(e->id, id))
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
                if (SameFingerprint(it->second->id, id) && !SameNames(*it->second, *found) &&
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
            it = SameFingerprint(it->second->id, id) && SameNames(*it->second, *found)
                     ? absent_->erase(it)
                     : std::next(it);
        return found;
    }

    TJournal& journal_;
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
bool CompactionDue(const TJournal& journal, int count);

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
bool KeepsOthersKey(const TJournal& journal, const std::string& stateFolder) {
    if (!journal.hasHeader || journal.folderId == journal.currentId ||
        journal.folderId.first != journal.currentId.first)
        return false;
    for (const std::string& name : FileNames(stateFolder)) {
        const std::string other = JoinPath(stateFolder, name);
        TFolderKey otherId;
        std::string otherFolder;
        if (IsJournalName(name) && other != journal.path &&
            ReadJournalHeader(other, otherId, otherFolder) && otherId == journal.folderId)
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
    if (!e || !SameIdentity(e->id, id) || e->Count() != next.Count())
        batch.push_back(std::move(next));
}
} // namespace

void TFormerNames::Record(TJournal& journal, const TFolder& folder, const TFileItems& items,
                          int count, bool firstPass) {
    // A file that pass 1 moved (its temporary name is listed now, its name
    // before is not) is the one pass 1's record looked at: where files are
    // followed by their names, pass 2 takes it from there without a look,
    // which on a FUSE mount costs a call to the file system's process.
    std::unordered_map<std::string, TEntry> moved;
    if (!firstPass && journal.byName && !linkedMoves_.empty()) {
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
            if (journal.listingInodesHold && !journal.byName && journal.known.count(listed)) {
                const auto it = journal.byInode.find(listed);
                const std::string_view name = items.Strings(k);
                if (it != journal.byInode.end() && GivenByUsOrHas(it->second, name))
                    continue;
            }
            look.push_back(k);
        }
    };
    toLook();
    // Due or not is known for sure only once the journal is read, below: a
    // process's first step (all of a one-tick session) reads it there.
    bool compact = firstPass && (journal.validEnd == 0 || CompactionDue(journal, count));
    if (look.empty() && !compact)
        return;

    if (const TSysError error = MakeFolderTree(stateFolder_))
        RaiseJournalWrite(stateFolder_, error.Code);
    CheckStateFolder(stateFolder_, true);
    journal.Lock(true);
    struct TUnlock {
        TJournal& j;
        ~TUnlock() { j.Unlock(); }
    } unlock{journal};
    toLook(); // another process may have changed the journal meanwhile
    compact = firstPass && CompactionDue(journal, count);

    // A file whose identity the record has never seen has the name it shows
    // as its former name, whatever its shape: "7.mp3" or "Theme_.mp3" copied
    // in during a run. Not where the record may have lost the file's entry
    // (a damaged journal, or one removed while in use), nor where the file
    // may be one it knows under another number: a number would give the
    // file no name back.
    const bool firstMeeting = journal.validEnd == 0 && !journal.lost;
    NoticeDoubts(journal, folder.Path(), items, count);
    TMatcher matcher(journal, folder);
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
        const TResult<TFileIdentity> read =
            ReadIdentity(folder, name.data(), useBirth_, !journal.byName);
        if (!read)
            continue; // gone: its rename will fail
        id = *read;
        if (!journal.numbersChecked) {
            // A folder whose listing shows numbers that are not the files'
            // own (FUSE without use_ino shows none) is one whose numbers don't
            // survive a rename either.
            journal.numbersChecked = true;
            if (!AllFileNumbers(folder).count(id.Inode))
                journal.byName = true;
        }
        if (listed != id.Inode) {
            // The listing's numbers are not the files' own (some FUSE
            // mounts, whose numbers don't survive a rename either): every
            // file gets a look at every step, and is followed by its names.
            journal.listingInodesHold = false;
            journal.byName = true;
            journal.known.clear();
        }
        met.push_back(listed);
        const TEntry* e = matcher.Find(id, name);
        const bool ownNames = firstMeeting ||
                              (!matcher.Uncertain() && !journal.lostFrames && !journal.lost) ||
                              !IsProgramName(name);
        if (const auto names = shared.find(listed);
            names != shared.end() && journal.listingInodesHold) {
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
        else if (!SameIdentity(e->id, id) && !matcher.ByChain())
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
    if (journal.byName)
        SampleWhereAlike(folder, passNames_);
    if (!batch.empty())
        journal.Append(std::move(batch), journal.currentId, journal.currentPath, stateFolder_);
    if (journal.listingInodesHold)
        journal.known.insert(met.begin(), met.end());

    if (!compact)
        return;
    // Entries of files that are gone are dropped only while the folder is
    // the one the journal was last written for: another drive mounted at the
    // same place must not wipe the names of the one that belongs there.
    journal.compactFrom = 2 * journal.records;
    try {
        // Nor where the folder's numbers are not the files' own: every file
        // would pass for gone.
        const bool sameFolder = journal.folderId == journal.currentId && !journal.byName;
        const auto present =
            sameFolder ? AllFileNumbers(folder) : std::unordered_set<std::uint64_t>{};
        const bool keepKey = KeepsOthersKey(journal, stateFolder_);
        journal.Compact(keepKey ? journal.folderId : journal.currentId,
                        keepKey ? journal.folderPath : journal.currentPath,
                        sameFolder ? &present : nullptr, stateFolder_);
        journal.compactFrom = std::max<std::size_t>(2 * journal.records, 1024);
    } catch (const Exception&) {
        // The entries are safe in the old journal; a later step tries again.
    }
}

namespace {
// Superseded entries and entries of files that are gone pile up; a new
// journal without them replaces the old one once they outnumber the rest.
bool CompactionDue(const TJournal& journal, int count) {
    const std::size_t live = journal.byInode.size();
    const auto listed = static_cast<std::size_t>(count);
    return journal.records >= journal.compactFrom &&
           (journal.records > 2 * live + 1024 || live > 2 * listed + 1024);
}
} // namespace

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
            p.size = e.id.Size;
            p.modifiedSec = e.id.ModifiedSec;
            p.modifiedNsec = e.id.ModifiedNsec;
            p.sampled = e.id.HasSample;
            p.sample = e.id.Sample;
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
void WriteKindsMoves(const std::string& path, std::vector<TPassMove> pass,
                     const std::string& stateFolder) {
    auto kindOf = [](const TPassMove& p) { return KindOfName(p.move.To); };
    std::vector<std::optional<TMusicKind>> mine;
    for (const TPassMove& p : pass)
        if (std::find(mine.begin(), mine.end(), kindOf(p)) == mine.end())
            mine.push_back(kindOf(p));
    for (TPassMove& p : ReadPassMoves(path))
        if (std::find(mine.begin(), mine.end(), kindOf(p)) == mine.end())
            pass.push_back(std::move(p));
    WritePassMoves(path, pass, stateFolder);
}
} // namespace

void TFormerNames::AfterLinking(const TFolder& folder, const std::vector<TLinkMove>& shown) {
    TJournal& journal = JournalFor(folder);
    if (!journal.byName)
        return; // the journal knows the files by their numbers
    CheckStateFolder(stateFolder_, true);
    WriteKindsMoves(journal.path + ".links", PassMoves(shown, passNames_, true), stateFolder_);
}

void TFormerNames::BeforeLinking(const TFolder& folder, const std::vector<TLinkMove>& moves) {
    CheckStateFolder(stateFolder_, true);
    TJournal& journal = JournalFor(folder);
    WriteKindsMoves(journal.path + ".links", PassMoves(moves, passNames_, false), stateFolder_);
    linkedMoves_ = moves;
    linkedNames_ = passNames_;
}

void TFormerNames::LinkUnderWay(const TFolder& folder, std::string_view from, std::string_view to) {
    const TJournal& journal = JournalFor(folder);
    const std::string path = journal.path + ".moving";
    if (!moving_.IsOpen() || movingPath_ != path) {
        moving_.Close();
        CheckStateFolder(stateFolder_, true);
        if (const TSysError error = MakeFolderTree(stateFolder_))
            RaiseJournalWrite(stateFolder_, error.Code);
        if (const TSysError error = moving_.Open(path, TStateFile::TOpen::Create))
            RaiseJournalWrite(path, error.Code);
        movingPath_ = path;
    }
    WriteMoveUnderWay(moving_, from, to, journal.byName);
}

std::vector<TLinkMove> TFormerNames::UnfinishedLinks(const TFolder& folder) {
    // Nothing is taken from a folder others may write to (the step's record
    // refuses it then, and says so): a planted rename could cost a name.
    if (StateFolderProblem(stateFolder_))
        return {};
    const auto m = ReadMoveUnderWay(JournalFor(folder).path + ".moving");
    return m ? std::vector<TLinkMove>{*m} : std::vector<TLinkMove>{};
}

void TFormerNames::LinksDone(const TFolder& folder) {
    TJournal& journal = JournalFor(folder);
    if (movingPath_ == journal.path + ".moving")
        moving_.Close();
    // A removal that fails leaves what a kill right before it would, which
    // the next step is ready for (usually there is nothing to remove).
    (void)RemoveFile(journal.path + ".moving");
    // Where files are followed by their names, the last pass's renames are
    // what the next step finds them by. Kept too until a look at the files
    // has shown that the folder keeps its numbers: a heal at a process's
    // start, before any look, must leave the chain for the look that follows.
    if (journal.numbersChecked && !journal.byName)
        (void)RemoveFile(journal.path + ".links"); // as for ".moving"
}

std::vector<std::optional<std::string>> TFormerNames::FormerNames(const TFolder& folder,
                                                                  const TFileItems& items,
                                                                  std::vector<bool>* replaced,
                                                                  std::vector<bool>* known) {
    const int count = items.Count();
    std::vector<std::optional<std::string>> names(static_cast<std::size_t>(count));
    if (replaced)
        replaced->assign(static_cast<std::size_t>(count), false);
    if (known)
        known->assign(static_cast<std::size_t>(count), false);
    CheckStateFolder(stateFolder_, false);
    TJournal& journal = JournalFor(folder);
    if (!journal.Lock(false))
        return names;
    struct TUnlock {
        TJournal& j;
        ~TUnlock() { j.Unlock(); }
    } unlock{journal};
    if (!journal.numbersChecked) {
        journal.numbersChecked = true;
        if (!KeepsFileNumbers(folder))
            journal.byName = true;
    }
    TMatcher matcher(journal, folder);
    TFileIdentity id;
    // The names each recorded file bears now, in the listing's order.
    std::unordered_map<const TEntry*, std::vector<int>> bearers;
    for (int k = 0; k < count; ++k) {
        const std::string_view name = items.Strings(k);
        const TResult<TFileIdentity> read =
            ReadIdentity(folder, name.data(), useBirth_, !journal.byName);
        if (!read)
            continue;
        id = *read;
        if (const TEntry* e = matcher.Find(id, name)) {
            bearers[e].push_back(k);
            if (known)
                (*known)[static_cast<std::size_t>(k)] = true;
        } else if (replaced && matcher.Mismatched())
            (*replaced)[static_cast<std::size_t>(k)] = true;
    }
    for (const auto& [e, ks] : bearers)
        PairNames(items, ks, *e, names);
    return names;
}
