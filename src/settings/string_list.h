#pragma once
// A list of lines with the window library's text-file form: read with
// byte-order-mark detection and its line-break rules, written as UTF-8 with
// a mark and CR LF after every line.
#include "settings/file_location.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

class TStringList {
  public:
    int Count() const { return static_cast<int>(lines_.size()); }
    void Add(const QString& line) { lines_.append(line); }
    void Clear() { lines_.clear(); }
    // Throws EStringListError naming the index when there is no such line.
    const QString& Strings(int index) const;
    const QStringList& Lines() const { return lines_; }

    // Replaces the lines with the file's. Throws EFOpenError when the file
    // can't be opened or read.
    void LoadFromFile(const TFileLocation& file);
    // How a save makes its new file: without a name until it is complete
    // where the file system can (nothing is left behind by a save that is
    // killed), else under a hidden temporary name. Named forces the second
    // way (tests).
    enum class TNewFile { Auto, Named };

    // Writes the lines as a whole new file beside the old one, flushes it to
    // the disk, renames it over the old one and flushes the folder: a save
    // that fails or is killed leaves the old file as it was, or the whole
    // new one. A symbolic link stays a link: the file it leads to is
    // replaced, in that file's folder, keeping its permissions. Readers may
    // read the old file meanwhile; a save is refused while another process
    // holds an exclusive lock on it. Devices and FIFOs are written in place.
    // Throws EFCreateError when the new file can't be made or put in place
    // (the old file is then unchanged), EWriteError when writing or flushing
    // fails; either way no temporary file is left.
    void SaveToFile(const TFileLocation& file, TNewFile how = TNewFile::Auto) const;

    // The file form, without the file.
    static QString DecodeText(const QByteArray& bytes);
    static QStringList SplitLines(const QString& text);
    static qsizetype CountLines(const QString& text);
    static QByteArray EncodeLines(const QStringList& lines);

    // Larger files, and files of more lines, are refused rather than read.
    // What a file costs in memory follows its lines more than its bytes:
    // every line past the second becomes a folder entry of the window, about
    // 250 bytes each, and a line can be a single byte. At both caps the
    // program stays near half a gigabyte (bench/settings_memory_bench),
    // while a real settings file of thousands of folders is a few hundred
    // kilobytes.
    static constexpr std::int64_t MaxFileSize = std::int64_t{16} << 20;
    static constexpr qsizetype MaxLines = 1000000;

  private:
    QStringList lines_;
};
