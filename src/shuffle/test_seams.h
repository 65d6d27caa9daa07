#pragma once
// The shuffle layer's switches that only tests throw, and the benchmarks'
// baselines, all here.
#include "platform/file_list.h"
#include "shuffle/folder_shuffle.h"
#include "shuffle/former_names.h"
#include "shuffle/name_record.h"

#include <functional>
#include <string>
#include <vector>

// The order of pass 1's renames. NumbersLast: ShuffleFolder's own. Drawn:
// the drawn order itself, what the new order is compared with.
enum class TFirstPassOrder { NumbersLast, Drawn };

// ShuffleFolder, with betweenPasses run after pass 1, before the second
// listing (where a test changes the folder), and pass 1 in the given order.
TFolderStep ShuffleFolderForTests(TFileListBox& listing, const std::string& folder,
                                  TNameRecord& record, const std::function<void()>& betweenPasses,
                                  std::vector<std::string>* held = nullptr,
                                  TFirstPassOrder order = TFirstPassOrder::NumbersLast);

// The same without a record: former names are not kept (the renaming
// alone).
TFolderStep ShuffleFolderForTests(TFileListBox& listing, const std::string& folder,
                                  const std::function<void()>& betweenPasses = {},
                                  std::vector<std::string>* held = nullptr,
                                  TFirstPassOrder order = TFirstPassOrder::NumbersLast);

// Makes the record behave as on a file system that gives no birth time.
void IgnoreBirthTimeForTests(TFormerNames& names);
