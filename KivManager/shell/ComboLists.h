#pragma once

#include <QString>

class QComboBox;

// History lists of combo boxes. A combo box carries its own settings address
// in two properties: "Tag" (the section) and "DataField" (the key). The list
// is stored as one value, the items joined by CR; the selected index is
// stored under the key followed by " Index" (-1: nothing selected).

void SetComboListAddress(QComboBox* combo, const QString& section, const QString& key);
QString ComboSection(const QComboBox* combo);
QString ComboKey(const QComboBox* combo);

// Fills the combo from its stored list (or defaultList, items joined by CR,
// when the key does not exist); the first empty item ends the list. Selects
// the stored index; an index that is no number, or lies outside the list,
// selects nothing.
void LoadComboListSetting(QComboBox* combo, const QString& defaultList);
// Stores the combo's items and selected index.
void SaveComboListSetting(QComboBox* combo);

// Exchanges a combo's items with a text file (one item a line, CR LF,
// Windows-1252). With an empty filePath the user chooses the file
// ("Export <key> to:" / "Import <key> from:", filter "Text (*.txt)|*.txt",
// starting in the program folder); a cancelled choice does nothing. Export
// asks before it replaces an existing file. Failures are reported in a
// message box titled "Error"; an import keeps the items read so far. The
// lists are not stored in the settings here.
void ImportExportComboList(bool exportList, QComboBox* combo, const QString& filePath = QString());
