#pragma once
// The game's own text files as MUGEN reads them: data/mugen.cfg, the
// motif's system.def, select.def and each stage's .def. ";" starts a comment
// anywhere; section and key names are case-insensitive; values are raw (the
// game removes no quotes); a file may start with the UTF-8 mark and end its
// lines with CR LF. Paths in them are relative to the game's folder, with
// "\" or "/", in any case: under Wine on Linux the game finds them whatever
// the case on disk, and the lookup here does the same.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// ASCII letters in lower case: how the game compares its names and keys.
std::string Lower(std::string_view s);

// One line of such a file, as the game reads it.
struct TGameLine {
    int Number = 0;            // counted from 1
    std::size_t Start = 0;     // where the line starts in the bytes
    std::size_t End = 0;       // where its text ends: before its CR LF, LF or end of file
    std::string Section;       // the section it stands in, lower case ("" before the first)
    std::string Key;           // lower case; empty for a line that is no "key = value"
    std::string Value;         // trimmed, up to the comment, raw
    std::size_t CommentAt = 0; // where its ";" stands, or End
    bool IsSection = false;    // a "[name]" line
};

class TGameText {
  public:
    explicit TGameText(std::string bytes);
    const std::string& Bytes() const { return bytes_; }
    const std::vector<TGameLine>& Lines() const { return lines_; }
    // The whole line as it stands, without its break.
    std::string_view Text(const TGameLine& line) const {
        return std::string_view(bytes_).substr(line.Start, line.End - line.Start);
    }
    // Its comment, from the ";" on; empty when it has none.
    std::string_view Comment(const TGameLine& line) const {
        return std::string_view(bytes_).substr(line.CommentAt, line.End - line.CommentAt);
    }
    // The first line of key in section (both in any case), as the game takes
    // the first of two; nullptr when there is none.
    const TGameLine* Find(std::string_view section, std::string_view key) const;
    // The "[section]" line itself; nullptr when there is none.
    const TGameLine* FindSection(std::string_view section) const;
    // The file's own line break: CR LF when its first break is one (or it has
    // none), else LF.
    std::string_view LineBreak() const;

  private:
    std::string bytes_;
    std::vector<TGameLine> lines_;
};

// A path as a game's file writes it, split at "\" and "/" into its parts;
// "." and empty parts left out.
std::vector<std::string> PathParts(std::string_view path);

// Looks paths up below the game's folder without regard to case, as Wine
// does for the game; each folder is read once.
class TCaseLookup {
  public:
    explicit TCaseLookup(std::string root) : root_(std::move(root)) {}
    const std::string& Root() const { return root_; }

    struct TFound {
        bool FolderExists = false; // every part but the last was found, as a folder
        bool Exists = false;       // the last part too
        std::string Folder;        // the folder found, as spelt on disk
        std::string Name;          // the last part: as spelt on disk, or as written
        std::string Path;          // Folder and Name joined
    };
    // The path (relative to the root; ".." climbs) as the disk spells it.
    TFound Find(std::string_view relative);
    // Whether the path is a folder, as Find found it.
    bool IsFolder(const std::string& path);

  private:
    struct TListing {
        bool Readable = false;
        // Folded name to the names on disk with that fold.
        std::map<std::string, std::vector<std::string>> Names;
    };
    const TListing& Listing(const std::string& folder);
    // The name on disk that name stands for in folder: itself when it is
    // there, else one that differs in case only; nothing when none does.
    std::optional<std::string> Match(const std::string& folder, const std::string& name);

    std::string root_;
    std::map<std::string, TListing> listings_;
    std::map<std::string, bool> folders_;
};

// What select.def offers: each stage, and each music= of a [Characters]
// line, in the file's order.
struct TSelectEntry {
    enum class TKind { Stage, Music } Kind = TKind::Stage;
    std::string Value;     // the stage file, or the music file, as written
    std::string Character; // the [Characters] line's character (empty for [ExtraStages])
    int Line = 0;
};
std::vector<TSelectEntry> SelectEntries(const TGameText& select);

// A stage's music, as its [Music] section has it.
struct TStageMusic {
    const TGameLine* BgMusic = nullptr; // the first bgmusic line, if any
    const TGameLine* MusicSection = nullptr;
    // Loop points that are set (not 0): the lines that set them.
    const TGameLine* LoopStart = nullptr;
    const TGameLine* LoopEnd = nullptr;
};
TStageMusic StageMusic(const TGameText& stage);

// A plain number ("0", "12", no sign, no leading zero) of at most nine
// digits, or nothing.
std::optional<int> TrackNumber(std::string_view stem);
