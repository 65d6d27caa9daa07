/*
 * Maps lines to settings by position, so the order of the Add calls when writing must match the
 * indexes used when reading.
 */
#include "settings/settings_record.h"

#include "settings/string_list.h"

std::optional<TSettings> ReadSettings(const TFileLocation& file, TShortSettings shortFile) {
    if (!FileExists(file))
        return std::nullopt;
    TStringList list;
    list.LoadFromFile(file);
    // For a file of one line, line(1) throws under Fail and gives empty text under Empty.
    const auto line = [&](int index) -> std::string {
        if (index < list.Count() || shortFile == TShortSettings::Fail)
            return list.Strings(index);
        return {};
    };
    TSettings settings;
    settings.GamePath = line(0);
    settings.IntervalText = line(1);
    const std::vector<std::string>& lines = list.Lines();
    // With fewer than two lines, begin() + 2 would pass the end.
    if (lines.size() > 2)
        settings.Folders.assign(lines.begin() + 2, lines.end());
    return settings;
}

void WriteSettings(const TSettings& settings, const TFileLocation& file) {
    TStringList list;
    list.Add(settings.GamePath);
    list.Add(settings.IntervalText);
    for (const std::string& folder : settings.Folders)
        list.Add(folder);
    list.SaveToFile(file);
}
