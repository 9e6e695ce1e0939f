#pragma once

#include <QString>
#include <QStringList>

// The report templates: the ".rtf" files of the template folder, in order
// of their names (letter case ignored), offered after "Blank" (an empty
// page). The choice is kept in the per-user setting "Test Report Template"
// (the template's name without extension; empty for Blank).
class ReportTemplates {
public:
    // The folder the program's templates live in.
    static QString defaultFolder();
    static QString settingKey() { return QStringLiteral("Test Report Template"); }

    explicit ReportTemplates(QString folder = defaultFolder());

    QString folder() const { return mFolder; }

    // Lists the folder again and takes the stored choice. A stored name
    // that matches no entry exactly (letter case counts) is forgotten:
    // Blank is chosen and the setting cleared.
    void Build();

    // Entry 0 is "Blank", entry i the name of file i - 1 without extension;
    // as last built.
    const QStringList& captions() const { return mCaptions; }
    int count() const { return int(mCaptions.size()); }
    // The chosen entry (0 for Blank).
    int chosen() const { return mChosen; }
    // The chosen template's name, or "Blank".
    QString templateName() const { return mTemplateName; }
    // The chosen template's file, or "" for Blank.
    QString chosenFile() const;

    // Chooses entry k and stores the choice (the report starts from it at
    // its next new start). An entry outside the list chooses Blank.
    void choose(int k);

private:
    QString mFolder;
    QStringList mFiles;
    QStringList mCaptions{QStringLiteral("Blank")};
    int mChosen = 0;
    QString mTemplateName = QStringLiteral("Blank");
};
