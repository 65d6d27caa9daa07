#include "shuffle/folder_shuffle.h"

#include "platform/file_identity.h"
#include "platform/folder_lock.h"
#include "platform/fs.h"
#include "platform/utf8.h"
#include "shuffle/random.h"
#include "shuffle/test_seams.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {
// Closes the folder when the step ends, however it ends: a folder kept open
// between ticks would stop its drive from being unmounted.
struct TCloseAtEnd {
    TFileListBox& listing;
    ~TCloseAtEnd() { listing.Close(); }
};

// Whether names a and b of the rename m are one file now. Where the folder's
// inode numbers don't survive a rename (FUSE without stable ones gives each
// name a number of its own), the file's size and modification time tell
// instead, where the rename says so or both names count two links or more:
// m's new name was free right before its link, so only that link made it.
bool OneFile(const TFolder& folder, const TLinkMove& m) {
    const auto from = EntryId(folder, m.From.c_str());
    const auto to = EntryId(folder, m.To.c_str());
    if (!from || !to)
        return false;
    if (from == to)
        return true;
    const TResult<TFileIdentity> x = ReadIdentity(folder, m.From.c_str(), false);
    const TResult<TFileIdentity> y = ReadIdentity(folder, m.To.c_str(), false);
    return x && y && SameFile(*x, *y, false) && (m.ByName || (x->Links >= 2 && y->Links >= 2));
}
} // namespace

bool FinishCutShortLinks(const TFileItems& items, const TFolder& folder, TNameRecord* record) {
    if (!record)
        return false;
    const std::vector<TLinkMove> moves = record->UnfinishedLinks(folder);
    if (moves.empty())
        return false;
    std::unordered_map<std::string_view, std::uint64_t> listed;
    for (int k = 0; k < items.Count(); ++k)
        listed.emplace(items.Strings(k), items.Inode(k));
    bool removed = false;
    for (const TLinkMove& m : moves) {
        // Both names looked at right before: a name that another program
        // has given to another file since the listing is left alone. (Only
        // a program renaming a file onto it in the instant between the look
        // and the removal could still lose that file; two Vintorels can't,
        // they hold the folder's lock.) The rename may be of another kind
        // than this listing's (a folder listed for its mp3 and its ogg
        // files): its names are looked at on disk then.
        const auto from = listed.find(m.From);
        const bool fromThere = from != listed.end() || EntryId(folder, m.From.c_str());
        const bool toThere = listed.count(m.To) || EntryId(folder, m.To.c_str());
        if (m.From == m.To || !fromThere || !toThere ||
            (from != listed.end() && from->second != 0 && m.Inode != 0 && from->second != m.Inode))
            continue;
        if (OneFile(folder, m) && !RemoveName(folder, m.From.c_str()))
            removed = removed || from != listed.end();
    }
    // Done with: a file under both names later on is no rename of ours.
    record->LinksDone(folder);
    return removed;
}

namespace {
// Whether the link at position k, renamed to target, would point at itself:
// a link "menu.mp3" to "0.mp3" that is given the number 0. It would then lead
// nowhere, drop out of every listing and hold that number for good.
bool WouldPointAtItself(const TFileItems& items, int k, const TFolder& folder,
                        const std::string& target) {
    if (!items.HasLinks() || !items.IsLink(k))
        return false;
    const std::string link = LinkText(folder, items.Strings(k).data());
    std::string_view text = link;
    while (text.substr(0, 2) == "./")
        text.remove_prefix(2);
    return !text.empty() && text == target;
}

// Pass 2 gives number j to the entry at position v[j]. Where that entry is a
// link that the number would point at itself, it trades places with another
// entry, so that the number still goes to a file and not to a loop: a hole
// at "0.mp3" is a stage without music.
void KeepLinksOffTheirTargets(const TFileItems& items, const TFolder& folder, TMusicKind kind,
                              std::vector<std::int32_t>& v) {
    if (!items.HasLinks())
        return;
    const auto n = static_cast<int>(v.size());
    const int listed = items.Count();
    std::string mine;
    std::string theirs;
    for (int j = 0; j < n; ++j) {
        const int k = v[static_cast<std::size_t>(j)];
        if (k >= listed || !items.IsLink(k))
            continue;
        mine = NumberedName(j, kind);
        if (!WouldPointAtItself(items, k, folder, mine))
            continue;
        for (int other = 0; other < n; ++other) {
            const int k2 = v[static_cast<std::size_t>(other)];
            if (other == j || k2 >= listed)
                continue;
            theirs = NumberedName(other, kind);
            if (!WouldPointAtItself(items, k2, folder, mine) &&
                !WouldPointAtItself(items, k, folder, theirs)) {
                std::swap(v[static_cast<std::size_t>(j)], v[static_cast<std::size_t>(other)]);
                break;
            }
        }
    }
}

// The number a name bears ("12.mp3" -> 12), below n; nothing for any other.
std::optional<int> NumberBelow(std::string_view name, TMusicKind kind, int n) {
    if (!IsProgramName(name, kind))
        return std::nullopt;
    const std::string_view stem = name.substr(0, name.size() - KindExtension(kind).size());
    if (stem.back() == '_')
        return std::nullopt;
    int number = 0;
    const auto [end, error] = std::from_chars(stem.data(), stem.data() + stem.size(), number);
    if (error != std::errc() || end != stem.data() + stem.size() || number >= n)
        return std::nullopt;
    return number;
}

// Whether one rename of pass 1 can take a name another one needs, where
// case is folded as Windows and Wine fold it: a listed name that is another
// one's temporary name ("X_.mp3" beside "X.mp3"), or two names with one
// temporary name ("X.mp3" beside "X.MP3"). Only then does the order of pass
// 1 decide which of its files move.
bool TemporaryNamesMeet(const TFileItems& items, TMusicKind kind) {
    const int n = items.Count();
    const std::size_t suffix = KindExtension(kind).size() + 1; // "_.mp3"
    std::string key, other;
    const auto keyAt = [&items](int k, std::string& out) {
        out.clear();
        AppendFoldedKey(items.Strings(k), out);
    };
    // The listing is in the order of these keys: equal ones stand together.
    for (int k = 0; k < n; ++k) {
        keyAt(k, key);
        if (k > 0 && key == other)
            return true;
        std::swap(key, other);
    }
    for (int k = 0; k < n; ++k) {
        const std::string_view name = items.Strings(k);
        if (name.size() <= suffix || name[name.size() - suffix] != '_')
            continue;
        // The key of the name whose temporary name this is: the "_" out.
        keyAt(k, key);
        key.erase(key.size() - suffix, 1);
        int low = 0;
        int high = n;
        while (low < high) {
            const int middle = low + (high - low) / 2;
            keyAt(middle, other);
            if (other < key)
                low = middle + 1;
            else
                high = middle;
        }
        if (low < n) {
            keyAt(low, other);
            if (other == key)
                return true;
        }
    }
    return false;
}

// Pass 1 frees a number when it moves the file that bears it, and pass 2
// gives the numbers out again from 0 up, after the second listing: a stage
// that loads in between finds no track under that number. So the files that
// bear a number move last, the highest number first: 0.mp3 is away for the
// second listing, not for most of the pass. Which files move is the same in any
// order unless the pass's names meet (TemporaryNamesMeet); there v's own
// order stays. The indices into v in the order pass 1 takes them; none for
// v's own order.
std::vector<std::int32_t> FirstPassOrder(const TFileItems& items, TMusicKind kind,
                                         const std::vector<std::int32_t>& v) {
    const auto n = static_cast<int>(v.size());
    std::vector<std::int32_t> bearer(static_cast<std::size_t>(n), -1); // number -> j
    std::vector<bool> numbered(static_cast<std::size_t>(n), false);    // by j
    bool any = false;
    for (int j = 0; j < n; ++j)
        if (const auto number =
                NumberBelow(items.Strings(v[static_cast<std::size_t>(j)]), kind, n)) {
            bearer[static_cast<std::size_t>(*number)] = j;
            numbered[static_cast<std::size_t>(j)] = true;
            any = true;
        }
    if (!any || TemporaryNamesMeet(items, kind))
        return {};
    std::vector<std::int32_t> order;
    order.reserve(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j)
        if (!numbered[static_cast<std::size_t>(j)])
            order.push_back(j);
    for (int number = n - 1; number >= 0; --number)
        if (const int j = bearer[static_cast<std::size_t>(number)]; j >= 0)
            order.push_back(j);
    return order;
}

// Pass 2 gives number j to the entry at position v[j] of the second listing.
// A file that pass 1 could not move (the game plays it) would leave the
// number it was drawn for without a track, and its own number would send the
// file drawn for it to a temporary name: a stage naming either is silent. So
// such a file keeps its own number and the file drawn for that number takes
// the one the stuck file was drawn for; a stuck file without a number of the
// rotation is given the highest free one, so the holes, if any, come last.
void KeepStuckNumbers(const TFileItems& items, TMusicKind kind,
                      const std::vector<std::string>& stuck, std::vector<std::int32_t>& v) {
    const auto n = static_cast<int>(v.size());
    std::vector<int> drawnFor(static_cast<std::size_t>(n)); // position -> j
    for (int j = 0; j < n; ++j)
        drawnFor[static_cast<std::size_t>(v[static_cast<std::size_t>(j)])] = j;
    std::vector<bool> claimed(static_cast<std::size_t>(n), false);
    const auto give = [&](int p, int number) {
        const int was = drawnFor[static_cast<std::size_t>(p)];
        const int other = v[static_cast<std::size_t>(number)];
        v[static_cast<std::size_t>(number)] = p;
        v[static_cast<std::size_t>(was)] = other;
        drawnFor[static_cast<std::size_t>(p)] = number;
        drawnFor[static_cast<std::size_t>(other)] = was;
        claimed[static_cast<std::size_t>(number)] = true;
    };
    // Where each stuck file stands now: its name has not changed.
    std::vector<std::pair<int, std::optional<int>>> found; // position, own number
    const int listed = std::min(n, items.Count());
    for (int p = 0; p < listed && found.size() < stuck.size(); ++p)
        if (std::find(stuck.begin(), stuck.end(), items.Strings(p)) != stuck.end())
            found.emplace_back(p, NumberBelow(items.Strings(p), kind, n));
    for (const auto& [p, number] : found)
        if (number && !claimed[static_cast<std::size_t>(*number)])
            give(p, *number);
    int last = n - 1;
    for (const auto& [p, number] : found) {
        if (number && claimed[static_cast<std::size_t>(*number)] &&
            v[static_cast<std::size_t>(*number)] == p)
            continue;
        while (last >= 0 && claimed[static_cast<std::size_t>(last)])
            --last;
        if (last < 0)
            return;
        give(p, last);
    }
}

// A move of the entry at position k; a link that would point at itself
// counts as a taken name.
TSysError MoveEntry(TFolderMover& mover, const TFileItems& items, int k, const TFolder& folder,
                    const std::string& target) {
    if (WouldPointAtItself(items, k, folder, target))
        return NameTaken();
    return mover.Move(items.Strings(k).data(), target.c_str());
}
} // namespace

bool IsProgramName(std::string_view name, TMusicKind kind) {
    const std::string_view extension = KindExtension(kind);
    if (name.size() < extension.size() || name.substr(name.size() - extension.size()) != extension)
        return false;
    const std::string_view stem = name.substr(0, name.size() - extension.size());
    if (!stem.empty() && stem.back() == '_')
        return true;
    if (stem.empty() || stem.size() > 10 || (stem.size() > 1 && stem.front() == '0'))
        return false;
    return std::all_of(stem.begin(), stem.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsProgramName(std::string_view name) {
    const std::optional<TMusicKind> kind = KindOfName(name);
    return kind && IsProgramName(name, *kind);
}

// A step builds a temporary name for every file in pass 1 and a numbered
// one in pass 2: plain loops and one append each (find_first_of would call
// memchr for every character).
std::string_view StripExtension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return name;
    for (std::size_t i = dot + 1; i < name.size(); ++i)
        if (name[i] == '\\' || name[i] == ':')
            return name;
    return name.substr(0, dot);
}

void AppendTemporaryName(std::string_view name, std::string& out, TMusicKind kind) {
    const std::string_view extension = KindExtension(kind);
    char suffix[16] = "_";
    std::copy(extension.begin(), extension.end(), suffix + 1);
    out.append(StripExtension(name)).append(suffix, extension.size() + 1);
}

std::string TemporaryName(std::string_view name, TMusicKind kind) {
    std::string result;
    AppendTemporaryName(name, result, kind);
    return result;
}

void AppendNumberedName(int j, std::string& out, TMusicKind kind) {
    const std::string_view extension = KindExtension(kind);
    char text[32];
    char* end = std::to_chars(text, text + 16, j).ptr;
    end = std::copy(extension.begin(), extension.end(), end);
    out.append(text, end);
}

std::string NumberedName(int j, TMusicKind kind) {
    std::string result;
    AppendNumberedName(j, result, kind);
    return result;
}

std::string FallbackName(std::string_view name, TMusicKind kind) {
    const std::string_view extension = KindExtension(kind);
    // The length of the temporary suffix: "_" and the extension.
    const std::size_t cut = extension.size() + 1;
    const std::size_t length = Utf16Length(name);
    std::string result;
    if (length > cut)
        result.assign(Utf16Prefix(name, length - cut));
    result.append(extension);
    return result;
}

namespace {
// Whether the listing shows name, in any case: it is in the order of the
// names' folded keys.
bool Listed(const TFileItems& items, std::string_view name) {
    std::string key, at;
    AppendFoldedKey(name, key);
    int low = 0, high = items.Count();
    while (low < high) {
        const int mid = low + (high - low) / 2;
        at.clear();
        AppendFoldedKey(items.Strings(mid), at);
        if (at < key)
            low = mid + 1;
        else
            high = mid;
    }
    if (low == items.Count())
        return false;
    at.clear();
    AppendFoldedKey(items.Strings(low), at);
    return at == key;
}

// The renames of each pass go on record before the pass links its first
// file, on a file system where renames are made of a link and an unlink;
// the record is cleared once the step is over, however it ends but by a
// kill: a pass that fails leaves no file under two names.
struct TLinksOnRecord {
    TNameRecord* record;
    const TFolder& folder;
    bool written = false;

    // items: the pass's listing, which shows every name of the kind a link
    // of the pass may meet (the folder is locked; only the pass's own links
    // add names, and the mover looks at those).
    void Before(TFolderMover& mover, const TFileItems& items,
                std::function<std::vector<TLinkMove>()> moves) {
        if (!record)
            return;
        mover.FreeAsListed([&items](const char* to) { return !Listed(items, to); });
        mover.BeforeFirstLink([this, moves = std::move(moves)] {
            record->BeforeLinking(folder, moves());
            written = true;
        });
        mover.BeforeEachLink([this](const char* from, const char* to) {
            record->LinkUnderWay(folder, from ? from : "", to ? to : "");
        });
    }
    // After the pass: the name each of its files bears now.
    void After(const std::vector<TLinkMove>& shown) const {
        if (written)
            record->AfterLinking(folder, shown);
    }
    ~TLinksOnRecord() {
        if (written)
            try {
                record->LinksDone(folder);
            } catch (const std::exception&) {
                // Left behind, it names renames that are finished: a file
                // under both of those names is one no step has made since.
            }
    }
};

void SecondPass(TFolderMover& mover, TLinksOnRecord& linksOnRecord, const TFileItems& items,
                const TFolder& dir, TMusicKind kind, const std::vector<std::int32_t>& v, int n,
                std::vector<std::string>& inUse);

TFolderStep Step(TFileListBox& listing, const std::string& folder, TNameRecord* record,
                 const std::function<void()>& betweenPasses, std::vector<std::string>* held,
                 TFirstPassOrder firstPassOrder) {
    if (held)
        held->clear();
    TCloseAtEnd closeAtEnd{listing};
    listing.ApplyFilePath(folder);
    const TFolder& dir = listing.Folder();
    const TMusicKind kind = listing.Kind();
    // Held from before the first listing to after the last rename.
    const TFolderLock lock(dir);
    if (lock.Busy())
        return TFolderStep::Busy;
    listing.Update();
    const TFileItems& items = listing.Items();
    if (FinishCutShortLinks(items, dir, record))
        listing.Update();
    const int n = items.Count();
    std::vector<std::int32_t> v = ShuffleIndices(n);
    if (n == 0)
        return TFolderStep::Done;

    // The names go on record before the first of them changes.
    if (record)
        record->BeforeFirstPass(dir, items, n);
    TFolderMover mover(dir);
    TLinksOnRecord linksOnRecord{record, dir};
    // What pass 1 moved, to undo it when pass 2 can't be recorded: the
    // former names, one after the other.
    std::string moved;
    std::vector<std::size_t> movedEnds;
    std::string target;
    target.reserve(256);
    linksOnRecord.Before(mover, items, [&] {
        std::vector<TLinkMove> moves;
        moves.reserve(static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k)
            moves.push_back({items.Inode(k), std::string(items.Strings(k)),
                             TemporaryName(items.Strings(k), kind)});
        return moves;
    });
    // The files pass 1 could not move, by name (the listing's views end with
    // it), and of those the ones another process holds, with the index into v
    // of each.
    std::vector<std::string> stuck;
    std::vector<std::string> inUse;
    std::vector<int> inUseDrawn;
    const std::vector<std::int32_t> order = firstPassOrder == TFirstPassOrder::NumbersLast
                                                ? FirstPassOrder(items, kind, v)
                                                : std::vector<std::int32_t>{};
    for (int i = 0; i < n; ++i) {
        const int j = order.empty() ? i : order[static_cast<std::size_t>(i)];
        const int k = v[static_cast<std::size_t>(j)];
        target.clear();
        AppendTemporaryName(items.Strings(k), target, kind);
        const TSysError failed = MoveEntry(mover, items, k, dir, target);
        if (!failed) {
            if (record) {
                moved.append(items.Strings(k));
                movedEnds.push_back(moved.size());
            }
        } else {
            stuck.emplace_back(items.Strings(k));
            if (failed.What == TSysError::InUse) {
                inUse.push_back(stuck.back());
                inUseDrawn.push_back(j);
            }
        }
    }
    // The held ones in v's order, as they would have been met in it.
    if (!order.empty() && inUse.size() > 1) {
        std::vector<std::pair<int, std::string>> drawn;
        for (std::size_t i = 0; i < inUse.size(); ++i)
            drawn.emplace_back(inUseDrawn[i], std::move(inUse[i]));
        std::sort(drawn.begin(), drawn.end());
        for (std::size_t i = 0; i < inUse.size(); ++i)
            inUse[i] = std::move(drawn[i].second);
    }

    if (betweenPasses)
        betweenPasses();
    listing.Refresh();
    if (!stuck.empty())
        KeepStuckNumbers(items, kind, stuck, v);
    KeepLinksOffTheirTargets(items, dir, kind, v);
    // Left at their temporary names the files would give no stage any music
    // for as long as the record can't be written: each goes back to the name
    // it had, which is on record already.
    auto undoFirstPass = [&] {
        mover.BeforeFirstLink({});
        mover.BeforeEachLink({});
        std::size_t begin = 0;
        for (const std::size_t end : movedEnds) {
            const std::string former = moved.substr(begin, end - begin);
            begin = end;
            // One that can't go back keeps its temporary name, which the
            // record and a restore know.
            (void)mover.Move(TemporaryName(former, kind).c_str(), former.c_str());
        }
    };
    try {
        // Files that came in between the listings can stand where pass 2 looks.
        if (record)
            record->BeforeSecondPass(dir, items, std::min(n, items.Count()));
        SecondPass(mover, linksOnRecord, items, dir, kind, v, n, inUse);
    } catch (const EWriteError&) {
        undoFirstPass();
        throw;
    } catch (const EFOpenError&) {
        undoFirstPass();
        throw;
    }
    if (held)
        *held = std::move(inUse);
    return TFolderStep::Done;
}

// inUse: the files pass 1 found held; those that pass 2 could move after all
// (let go in between) are taken out.
void SecondPass(TFolderMover& mover, TLinksOnRecord& linksOnRecord, const TFileItems& items,
                const TFolder& dir, TMusicKind kind, const std::vector<std::int32_t>& v, int n,
                std::vector<std::string>& inUse) {
    std::string target;
    linksOnRecord.Before(mover, items, [&] {
        std::vector<TLinkMove> moves;
        for (int j = 0; j < n; ++j) {
            const int k = v[static_cast<std::size_t>(j)];
            if (k >= items.Count())
                continue;
            const std::string_view m = items.Strings(k);
            // A file that bears its number already is not moved; it is
            // written down all the same, for the names it bears.
            if (m == NumberedName(j, kind)) {
                moves.push_back({items.Inode(k), std::string(m), std::string(m)});
                continue;
            }
            moves.push_back({items.Inode(k), std::string(m), NumberedName(j, kind)});
            moves.push_back({items.Inode(k), std::string(m), FallbackName(m, kind)});
        }
        return moves;
    });

    // What each file is called after the pass: its name (0), its number (1)
    // or its fallback (2). Told to the record where the pass linked.
    std::vector<std::uint8_t> outcome(static_cast<std::size_t>(n), 0);
    for (int j = 0; j < n; ++j) {
        const int k = v[static_cast<std::size_t>(j)];
        const std::string_view m = items.Strings(k);
        target.clear();
        AppendNumberedName(j, target, kind);
        // Already bearing its number (pass 1 could not move it): done. A
        // rename onto itself would answer "already exists" and send the
        // file to its fallback name.
        if (m == target)
            continue;
        const TSysError failed = MoveEntry(mover, items, k, dir, target);
        if (!failed)
            outcome[static_cast<std::size_t>(j)] = 1;
        if (failed.What == TSysError::Exists) {
            // A fallback that begins with "." ("0.mp3" gives ".mp3") is a
            // hidden name: the file would drop out of every listing, and
            // out of sight, for good. It keeps its name instead.
            const std::string fallback = FallbackName(m, kind);
            if (fallback.front() != '.' && !MoveEntry(mover, items, k, dir, fallback))
                outcome[static_cast<std::size_t>(j)] = 2;
        }
        if (outcome[static_cast<std::size_t>(j)] != 0 && !inUse.empty())
            std::erase(inUse, m);
    }
    if (!linksOnRecord.written)
        return;
    std::vector<TLinkMove> shown;
    shown.reserve(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) {
        const int k = v[static_cast<std::size_t>(j)];
        if (k >= items.Count())
            continue;
        const std::string m(items.Strings(k));
        const std::uint8_t o = outcome[static_cast<std::size_t>(j)];
        shown.push_back({items.Inode(k), m,
                         o == 1   ? NumberedName(j, kind)
                         : o == 2 ? FallbackName(m, kind)
                                  : m});
    }
    linksOnRecord.After(shown);
}
} // namespace

TFolderStep ShuffleFolder(TFileListBox& listing, const std::string& folder, TNameRecord& record,
                          std::vector<std::string>* held) {
    return Step(listing, folder, &record, {}, held, TFirstPassOrder::NumbersLast);
}

TFolderStep ShuffleFolderForTests(TFileListBox& listing, const std::string& folder,
                                  TNameRecord& record, const std::function<void()>& betweenPasses,
                                  std::vector<std::string>* held, TFirstPassOrder order) {
    return Step(listing, folder, &record, betweenPasses, held, order);
}

TFolderStep ShuffleFolderForTests(TFileListBox& listing, const std::string& folder,
                                  const std::function<void()>& betweenPasses,
                                  std::vector<std::string>* held, TFirstPassOrder order) {
    return Step(listing, folder, nullptr, betweenPasses, held, order);
}
