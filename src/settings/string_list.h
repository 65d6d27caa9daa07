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
    // Creates the file or empties it, then writes the lines. Throws
    // EFCreateError when it can't be created or emptied (the file is then
    // unchanged), EWriteError when writing stops short.
    void SaveToFile(const TFileLocation& file) const;

    // The file form, without the file.
    static QString DecodeText(const QByteArray& bytes);
    static QStringList SplitLines(const QString& text);
    static QByteArray EncodeLines(const QStringList& lines);

    // Larger files are refused rather than read: no settings file comes
    // near it, and reading one that big could take the machine's memory.
    static constexpr std::int64_t MaxFileSize = std::int64_t{64} << 20;

  private:
    QStringList lines_;
};
