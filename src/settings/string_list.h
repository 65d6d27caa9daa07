#pragma once
// A list of lines with the window library's text-file form: read with
// byte-order-mark detection and its line-break rules, written in the ANSI
// code page (UTF-8 with a mark where that is the code page, or where a
// line does not fit in it; UTF-16 LE with a mark where a Windows name holds
// an unpaired surrogate) with CR LF after every line.
#include "platform/file_location.h"
#include "platform/whole_file.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TStringList {
  public:
    int Count() const { return static_cast<int>(lines_.size()); }
    void Add(std::string line) { lines_.push_back(std::move(line)); }
    void Clear() { lines_.clear(); }
    // Throws EStringListError naming the index when there is no such line.
    const std::string& Strings(int index) const;
    const std::vector<std::string>& Lines() const { return lines_; }

    // Replaces the lines with the file's. Throws EFOpenError when the file
    // can't be opened or read.
    void LoadFromFile(const TFileLocation& file);

    // Writes the lines as a whole new file that replaces the old one (see
    // ReplaceFileContent): a save that fails or is killed leaves the old
    // file as it was, or the whole new one. Throws EFCreateError when the
    // new file can't be made or put in place (the old file is then
    // unchanged), EWriteError when writing or flushing fails; either way no
    // temporary file is left.
    void SaveToFile(const TFileLocation& file) const;

    // The file form, without the file, in the given code page (the
    // system's by default).
    static std::string DecodeText(std::string_view bytes, unsigned codePage);
    static std::string DecodeText(std::string_view bytes);
    static std::vector<std::string> SplitLines(std::string_view text);
    static std::size_t CountLines(std::string_view text);
    static std::string EncodeLines(const std::vector<std::string>& lines, unsigned codePage);
    static std::string EncodeLines(const std::vector<std::string>& lines);

    // Larger files, and files of more lines, are refused rather than read.
    // What a file costs in memory follows its lines more than its bytes:
    // every line past the second becomes a folder entry, about 250 bytes
    // each in the program, and a line can be a single byte. At both caps the
    // program stays near half a gigabyte (bench/settings_memory_bench),
    // while a real settings file of thousands of folders is a few hundred
    // kilobytes.
    static constexpr std::int64_t MaxFileSize = std::int64_t{16} << 20;
    static constexpr std::size_t MaxLines = 1000000;

  private:
    std::vector<std::string> lines_;
};
