#include "shuffle/former_names.h"

#include "platform/errors.h"
#include "platform/state_file.h"
#include "platform/utf8.h"
#include "shuffle/folder_shuffle.h"
#include "shuffle/journal.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {
using TEntry = TJournalEntry;

// A state folder others could write to lets them put a link where a journal
// goes: refused, as ssh does for its folder. The error says why; the front
// that runs the step shows it (the Windows build has no console to print to).
void CheckStateFolder(const std::string& folder, bool writing) {
    const std::string problem = StateFolderProblem(folder);
    if (problem.empty())
        return;
    const std::string message = Format("The record of former names is not kept: %1.", {problem});
    if (writing)
        throw EWriteError(message);
    throw EFOpenError(message);
}
} // namespace

bool GivenByUs(std::string_view name, std::string_view former) {
    // The names given a file are of the kind its former name is.
    const TMusicKind kind = KindOfName(former).value_or(TMusicKind::Mp3);
    if (IsProgramName(name, kind))
        return true;
    // A fallback cuts the name the file bore in pass 2 by five characters
    // and adds ".mp3": from a temporary name that gives the former stem back,
    // from a name pass 1 could not move it cuts one character more
    // ("Track10.mp3" -> "Track1.mp3"), and a later step can cut that again.
    // So every prefix of the former stem that ends between two characters.
    const std::string_view extension = KindExtension(kind);
    if (name.size() <= extension.size() || name.substr(name.size() - extension.size()) != extension)
        return false;
    const std::string_view stem = name.substr(0, name.size() - extension.size());
    const std::string_view formerStem = StripExtension(former);
    if (stem.size() > formerStem.size() || formerStem.substr(0, stem.size()) != stem)
        return false;
    return stem.size() == formerStem.size() ||
           Utf16Prefix(formerStem, Utf16Length(stem)).size() == stem.size();
}

namespace {
bool SameFingerprint(const TFileIdentity& a, const TFileIdentity& b) {
    return a.Size == b.Size && a.ModifiedSec == b.ModifiedSec && a.ModifiedNsec == b.ModifiedNsec &&
           (!a.HasBirth || !b.HasBirth || (a.BirthSec == b.BirthSec && a.BirthNsec == b.BirthNsec));
}
} // namespace

TFormerNames::TFormerNames(std::string stateFolder) : stateFolder_(std::move(stateFolder)) {}

TFormerNames::~TFormerNames() = default;

std::string TFormerNames::DefaultStateFolder() {
    return ::StateFolder();
}

TJournal& TFormerNames::JournalFor(const TFolder& dir) {
    const std::string& folder = dir.Path();
    TEntryId folderId;
    if (const TSysError error = FolderId(dir, folderId))
        RaiseJournalRead(folder, error.Code);
    const TFolderKey id{folderId.Volume, folderId.File};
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
    TFolderKey namedId;
    std::string namedFolder;
    const bool exists = StateEntryId(named).has_value();
    const bool foreign = exists && ReadJournalHeader(named, namedId, namedFolder) &&
                         namedId != id && namedId.first == id.first;
    std::string adopt, adoptFolder;
    if (!exists || foreign) {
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
                    const bool inUse = PathId(adoptFolder).has_value();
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

// Finds what the record holds for files met in the folder now.
class TMatcher {
  public:
    TMatcher(const std::unordered_map<std::uint64_t, TEntry>& byInode, const TFolder& folder)
        : byInode_(byInode), folder_(folder) {}

    // Whether the last Find met a recorded inode that is another file now.
    bool Mismatched() const { return mismatched_; }

    const TEntry* Find(const TFileIdentity& id) {
        mismatched_ = false;
        if (const auto it = byInode_.find(id.Inode); it != byInode_.end()) {
            const TEntry& e = it->second;
            // A name this program gave proves nothing: a new file that got
            // a deleted one's inode may bear one too.
            if (SameFile(e.id, id))
                return &e;
            mismatched_ = true;
        }
        return Moved(id);
    }

  private:
    // A file under an inode number the record does not know, that is the
    // one recorded file no longer in the folder with the same birth time,
    // modification time and size: the mount made up new numbers.
    const TEntry* Moved(const TFileIdentity& id) {
        if (!absent_) {
            absent_.emplace();
            const auto present = AllFileNumbers(folder_);
            for (const auto& [inode, entry] : byInode_)
                if (!present.count(inode))
                    absent_->emplace(entry.id.Size, &entry);
        }
        const auto [first, last] = absent_->equal_range(id.Size);
        auto found = last;
        for (auto it = first; it != last; ++it) {
            if (!SameFingerprint(it->second->id, id))
                continue;
            if (found != last)
                return nullptr; // two candidates: neither is certain
            found = it;
        }
        if (found == last)
            return nullptr;
        const TEntry* e = found->second;
        absent_->erase(found);
        return e;
    }

    const std::unordered_map<std::uint64_t, TEntry>& byInode_;
    const TFolder& folder_;
    bool mismatched_ = false;
    std::optional<std::unordered_multimap<std::uint64_t, const TEntry*>> absent_;
};
} // namespace

namespace {
bool CompactionDue(const TJournal& journal, int count);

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
                 const TEntry* e, bool firstMeeting, std::vector<TEntry>& batch) {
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
        if (e ? !GivenByUsOrHas(*e, name) : (firstMeeting || !IsProgramName(name)))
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
            if (journal.listingInodesHold && journal.known.count(listed)) {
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

    // A name this program gives is a former name only in a folder met for
    // the first time: one that held "1.mp3" before. Later, a file under such
    // a name that the record does not know lost its entry (a damaged
    // journal), and a number would give the file no name back.
    const bool firstMeeting = journal.validEnd == 0 && !journal.lost;
    NoticeDoubts(journal, folder.Path(), items, count);
    TMatcher matcher(journal.byInode, folder);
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
        if (!ReadIdentity(folder, name.data(), useBirth_, id))
            continue; // gone: its rename will fail
        if (listed != id.Inode) {
            // The listing's numbers are not the files' own (some FUSE
            // mounts): every file gets a look at every step.
            journal.listingInodesHold = false;
            journal.known.clear();
        }
        met.push_back(listed);
        const TEntry* e = matcher.Find(id);
        if (const auto names = shared.find(listed);
            names != shared.end() && journal.listingInodesHold) {
            if (doneShared.insert(listed).second)
                RecordNames(items, names->second, id, e, firstMeeting, batch);
            continue;
        }
        if (!e) {
            if (firstMeeting || !IsProgramName(name))
                batch.push_back({id, std::string(name), {}});
        } else if (!GivenByUsOrHas(*e, name))
            batch.push_back({id, std::string(name), {}}); // renamed by hand since
        else if (!SameIdentity(e->id, id))
            batch.push_back({id, e->name, e->more}); // changed, or under a new inode number
    }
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
        const bool sameFolder = journal.folderId == journal.currentId;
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

void TFormerNames::BeforeLinking(const TFolder& folder, const std::vector<TLinkMove>& moves) {
    CheckStateFolder(stateFolder_, true);
    WriteLinkMoves(JournalFor(folder).path + ".links", moves, stateFolder_);
}

std::vector<TLinkMove> TFormerNames::UnfinishedLinks(const TFolder& folder) {
    CheckStateFolder(stateFolder_, false);
    return ReadLinkMoves(JournalFor(folder).path + ".links");
}

void TFormerNames::LinksDone(const TFolder& folder) {
    RemoveFile(JournalFor(folder).path + ".links");
}

std::vector<std::optional<std::string>> TFormerNames::FormerNames(const TFolder& folder,
                                                                  const TFileItems& items,
                                                                  std::vector<bool>* replaced) {
    const int count = items.Count();
    std::vector<std::optional<std::string>> names(static_cast<std::size_t>(count));
    if (replaced)
        replaced->assign(static_cast<std::size_t>(count), false);
    CheckStateFolder(stateFolder_, false);
    TJournal& journal = JournalFor(folder);
    if (!journal.Lock(false))
        return names;
    struct TUnlock {
        TJournal& j;
        ~TUnlock() { j.Unlock(); }
    } unlock{journal};
    TMatcher matcher(journal.byInode, folder);
    TFileIdentity id;
    // The names each recorded file bears now, in the listing's order.
    std::unordered_map<const TEntry*, std::vector<int>> bearers;
    for (int k = 0; k < count; ++k) {
        const std::string_view name = items.Strings(k);
        if (!ReadIdentity(folder, name.data(), useBirth_, id))
            continue;
        if (const TEntry* e = matcher.Find(id))
            bearers[e].push_back(k);
        else if (replaced && matcher.Mismatched())
            (*replaced)[static_cast<std::size_t>(k)] = true;
    }
    for (const auto& [e, ks] : bearers)
        PairNames(items, ks, *e, names);
    return names;
}
