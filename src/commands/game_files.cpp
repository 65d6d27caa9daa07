/*
 * Reads the game's text files and finds on disk the files they name. TGameText splits the bytes
 * once into lines with their section, key and value, and SelectEntries and StageMusic draw the
 * listed stages and tracks and a stage's music settings from those lines. TCaseLookup resolves a
 * relative path part by part, whatever the case of its letters. It remembers each listing and
 * folder check, so one object doesn't notice later changes on disk.
 */
#include "commands/game_files.h"

#include "platform/folder_entries.h"
#include "platform/paths.h"
#include "platform/utf8.h"

#include <algorithm>

namespace {

// No '\n' here: the text is already split at it.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Returns a view into s, so it is valid only as long as the bytes behind s.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Listing stores names under this key and Match asks by it; both must fold alike or nothing is
// found.
std::string Folded(std::string_view name) {
    std::string key;
    AppendFoldedKey(name, key);
    return key;
}

} // namespace

// Changes ASCII letters only; the bytes of other UTF-8 characters pass through untouched.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Start, End and CommentAt are offsets into bytes_, the byte order mark counted, so they hold only
// while bytes_ stays as it is. A last line without a break still counts; a break at the very end
// adds no empty line.
TGameText::TGameText(std::string bytes) : bytes_(std::move(bytes)) {
    std::size_t at = 0;
    // The UTF-8 mark is no part of the first line.
    if (bytes_.compare(0, 3, "\xEF\xBB\xBF") == 0)
        at = 3;
    std::string section;
    int number = 0;
    while (at < bytes_.size()) {
        const std::size_t lf = bytes_.find('\n', at);
        const std::size_t next = lf == std::string::npos ? bytes_.size() : lf + 1;
        std::size_t end = lf == std::string::npos ? bytes_.size() : lf;
        // A '\r' is part of the break only before '\n'; elsewhere it stays in the line.
        if (lf != std::string::npos && end > at && bytes_[end - 1] == '\r')
            --end;
        TGameLine line;
        line.Number = ++number;
        line.Start = at;
        line.End = end;
        const std::string_view text = std::string_view(bytes_).substr(at, end - at);
        const std::size_t semicolon = text.find(';');
        // Without a semicolon this equals End, so Start to CommentAt is the line without its
        // comment either way.
        line.CommentAt = semicolon == std::string_view::npos ? end : at + semicolon;
        const std::string_view body = Trim(text.substr(0, line.CommentAt - at));
        // A line such as "[music" with no "]" is neither header nor key, even if it holds "=", and
        // the previous section goes on.
        if (body.size() >= 2 && body.front() == '[') {
            const std::size_t close = body.find(']');
            if (close != std::string_view::npos) {
                section = Lower(Trim(body.substr(1, close - 1)));
                line.IsSection = true;
            }
        } else if (const std::size_t eq = body.find('='); eq != std::string_view::npos) {
            // Split at the first "=": "A = b=C" gives key "a" and value "b=C", whose case is kept.
            line.Key = Lower(Trim(body.substr(0, eq)));
            line.Value = std::string(Trim(body.substr(eq + 1)));
        }
        // A header carries its own name too, which FindSection relies on.
        line.Section = section;
        lines_.push_back(std::move(line));
        at = next;
    }
}

// The first match wins, also across several sections of the same name. The pointer is into lines_.
const TGameLine* TGameText::Find(std::string_view section, std::string_view key) const {
    const std::string s = Lower(section), k = Lower(key);
    for (const TGameLine& line : lines_)
        if (!line.IsSection && line.Section == s && line.Key == k)
            return &line;
    return nullptr;
}

const TGameLine* TGameText::FindSection(std::string_view section) const {
    const std::string s = Lower(section);
    for (const TGameLine& line : lines_)
        if (line.IsSection && line.Section == s)
            return &line;
    return nullptr;
}

// The first break decides for the whole text; a text without one gets "\r\n".
std::string_view TGameText::LineBreak() const {
    const std::size_t lf = bytes_.find('\n');
    if (lf == std::string::npos || (lf > 0 && bytes_[lf - 1] == '\r'))
        return "\r\n";
    return "\n";
}

// Splits at either slash: "a//b\.\c" gives a, b, c. A leading slash is lost, and ".." is kept for
// the caller to resolve.
std::vector<std::string> PathParts(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t end = path.find_first_of("\\/", at);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view part = path.substr(at, end - at);
        if (!part.empty() && part != ".")
            parts.emplace_back(part);
        at = end + 1;
    }
    return parts;
}

// A folder that can't be read is remembered as well, with no names and Readable not set here.
const TCaseLookup::TListing& TCaseLookup::Listing(const std::string& folder) {
    auto [it, added] = listings_.try_emplace(folder);
    if (added) {
        if (auto names = FolderEntryNames(folder)) {
            it->second.Readable = true;
            for (std::string& name : *names)
                it->second.Names[Folded(name)].push_back(std::move(name));
        }
    }
    return it->second;
}

// Asked for "a.def" where "A.DEF" and "A.def" exist, it answers "A.DEF", since 'D' sorts before
// 'd'.
std::optional<std::string> TCaseLookup::Match(const std::string& folder, const std::string& name) {
    const TListing& listing = Listing(folder);
    const auto it = listing.Names.find(Folded(name));
    if (it == listing.Names.end())
        return std::nullopt;
    // The exact spelling first; of several others, the first in byte order,
    // so the answer never depends on the order the folder lists them in.
    const std::vector<std::string>& names = it->second;
    if (std::find(names.begin(), names.end(), name) != names.end())
        return name;
    return *std::min_element(names.begin(), names.end());
}

bool TCaseLookup::IsFolder(const std::string& path) {
    auto [it, added] = folders_.try_emplace(path, false);
    if (added)
        it->second = IsExistingDirectory(path);
    return it->second;
}

// The result tells how far the walk came: with a folder missing, only Name is filled, as written;
// with just the file missing, Folder and Path say where it would be.
TCaseLookup::TFound TCaseLookup::Find(std::string_view relative) {
    TFound found;
    std::vector<std::string> parts = PathParts(relative);
    std::string folder = root_;
    if (parts.empty())
        return found;
    bool ok = IsFolder(folder);
    for (std::size_t i = 0; ok && i + 1 < parts.size(); ++i) {
        if (parts[i] == "..") {
            // Goes up by cutting the path's text, so "/games/mugen" becomes "/games"; a lone "/"
            // is kept whole. With nothing left to cut, the walk fails.
            const std::string_view up = FolderPart(folder);
            ok = !up.empty() && up.size() < folder.size();
            if (ok)
                folder = std::string(up.substr(0, up.size() > 1 ? up.size() - 1 : up.size()));
            continue;
        }
        const std::optional<std::string> name = Match(folder, parts[i]);
        ok = name.has_value();
        if (ok) {
            folder = PathInFolder(folder, *name);
            ok = IsFolder(folder);
        }
    }
    found.Name = parts.back();
    if (!ok)
        return found;
    found.FolderExists = true;
    found.Folder = folder;
    // A path ending in ".." names no file, so Exists stays false.
    if (found.Name != "..") {
        if (const std::optional<std::string> name = Match(folder, found.Name)) {
            found.Name = *name;
            found.Exists = true;
        }
    }
    found.Path = PathInFolder(folder, found.Name);
    if (found.Exists && IsFolder(found.Path))
        found.Exists = false; // a folder is no file to play or load
    return found;
}

// Entries keep file order and duplicates. "kfm, a.def, music=b.mp3" under "characters" gives a
// stage and a music entry, both with character "kfm"; a line under "extrastages" is one stage,
// commas included.
std::vector<TSelectEntry> SelectEntries(const TGameText& select) {
    std::vector<TSelectEntry> entries;
    for (const TGameLine& line : select.Lines()) {
        if (line.IsSection)
            continue;
        const std::string_view body =
            Trim(select.Text(line).substr(0, line.CommentAt - line.Start));
        if (body.empty())
            continue;
        if (line.Section == "extrastages") {
            entries.push_back({TSelectEntry::TKind::Stage, std::string(body), {}, line.Number});
            continue;
        }
        if (line.Section != "characters")
            continue;
        std::vector<std::string_view> fields;
        for (std::size_t at = 0;;) {
            const std::size_t comma = body.find(',', at);
            // For the last field comma is npos, and substr cuts the huge count to what is left.
            fields.push_back(Trim(body.substr(at, comma - at)));
            if (comma == std::string_view::npos)
                break;
            at = comma + 1;
        }
        const std::string character(fields[0]);
        // A random pick of characters takes a random stage.
        if (Lower(character) == "randomselect")
            continue;
        // Field 0 is the character. A music field counts at any later place, a plain word only as
        // the second field.
        for (std::size_t i = 1; i < fields.size(); ++i) {
            const std::string_view field = fields[i];
            const std::size_t eq = field.find('=');
            if (eq == std::string_view::npos) {
                // The second field is the stage ("random": any offered one).
                if (i == 1 && !field.empty() && Lower(field) != "random")
                    entries.push_back(
                        {TSelectEntry::TKind::Stage, std::string(field), character, line.Number});
                continue;
            }
            const std::string_view value = Trim(field.substr(eq + 1));
            if (Lower(Trim(field.substr(0, eq))) == "music" && !value.empty())
                entries.push_back(
                    {TSelectEntry::TKind::Music, std::string(value), character, line.Number});
        }
    }
    return entries;
}

// Each number has one spelling: "0" and "10" pass, "07" doesn't. Nine digits at most keep n within
// a 32-bit int.
std::optional<int> TrackNumber(std::string_view stem) {
    if (stem.empty() || stem.size() > 9 || (stem.size() > 1 && stem[0] == '0'))
        return std::nullopt;
    int n = 0;
    for (const char c : stem) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

// The pointers lead into stage, which must outlive the result. BgMusic is given even when its
// value is empty; the loop points aren't.
TStageMusic StageMusic(const TGameText& stage) {
    TStageMusic music;
    music.MusicSection = stage.FindSection("music");
    music.BgMusic = stage.Find("music", "bgmusic");
    // A loop point of 0 is none.
    const auto set = [](const TGameLine* line) {
        if (!line)
            return line;
        const std::string& v = line->Value;
        // Only a run of zeros is zero here: "0" and "00" give nullptr, "05" keeps its line.
        const bool zero =
            !v.empty() && std::all_of(v.begin(), v.end(), [](char c) { return c == '0'; });
        return v.empty() || zero ? nullptr : line;
    };
    music.LoopStart = set(stage.Find("music", "bgmloopstart"));
    music.LoopEnd = set(stage.Find("music", "bgmloopend"));
    return music;
}
