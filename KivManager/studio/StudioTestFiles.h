#pragma once

#include <QString>
#include <vector>

// The test plans (.tpl) and test sequences (.tsq) under a folder, as the
// Studio's Duva Reridav menu lists them: folders and files in pre-order,
// each folder before its contents, in the order the file system lists them.
// Symbolic links are not followed (a link to a folder above would loop),
// hidden entries are not listed, and extensions are compared exactly.
struct StudioTestFileEntry {
    QString path;      // full path; a folder's ends with the separator
    bool folder = false;
    int parent = -1;   // index of the parent folder's entry; -1 for entry 0
    int id = 0;        // menu id of a file (24836 upward, in entry order)
};

namespace StudioTestFiles {

constexpr int kNewPlan = 24832;
constexpr int kNewSequence = 24833;
constexpr int kOpen = 24834;
constexpr int kSeparator = 24835;
constexpr int kFirstFile = 24836;

// Entry 0 is the folder itself; the others follow in walk order.
std::vector<StudioTestFileEntry> collect(const QString& root);

// The caption of an entry: a folder's own name, a file's name with its
// extension, with "&" doubled so it shows as written.
QString caption(const StudioTestFileEntry& e);

// The entry of a menu id, or nullptr.
const StudioTestFileEntry* byId(const std::vector<StudioTestFileEntry>& entries, int id);

// Whether a chosen file goes to the test plan window (".tpl", any case)
// rather than to the test sequence window.
bool isPlan(const QString& path);

} // namespace StudioTestFiles
