#pragma once

#include "ReportTemplates.h"
#include "RichAppender.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTextDocument>
#include <memory>

// One form field of a report, as found in its template.
struct ReportFieldEntry {
    QString Name;
    qint32 ObjectId = 0;   // the field's place among the document's fields, from 1
    qint32 FieldType = 0;  // 2 text field, 3 check box
    QString Typeface;      // text fields
    qint32 TwipsSize = 0;  // text fields: character size in twips
    qint32 Style = 0;      // text fields: 1 bold, 2 italic, 4 underline
};

// A test report: a rich-text document that starts as a copy of a report
// template, with the template's form fields, a changed state that drives
// the window caption, and the file it is saved to. The test sequence window
// and the test plan window write into it while tests run.
class ReportDocument : public QObject {
    Q_OBJECT
public:
    // What the document asks of the window that shows it.
    class Host {
    public:
        virtual ~Host() = default;
        virtual void activateForm() {}           // bring the window to the front
        virtual void formActivate() {}           // the window's activation step
        virtual void saveAsDialog() {}           // Save As
        virtual void updateToolbarState() {}
        virtual void hideWindow() {}
        virtual QString caption() const { return mCaption; }
        virtual void setCaption(const QString& caption) { mCaption = caption; }

    private:
        QString mCaption;
    };

    explicit ReportDocument(QObject* parent = nullptr);
    ~ReportDocument() override;

    void setHost(Host* host) { mHost = host ? host : &mNoHost; }
    QTextDocument* document() { return &mDoc; }
    const QTextDocument* document() const { return &mDoc; }
    ReportTemplates& templates() { return mTemplates; }
    const ReportTemplates& templates() const { return mTemplates; }
    RichAppender& appender() { return *mAppender; }

    // The folder of report files: the setting "\Test Reports", else the
    // program's "Test Reports" folder.
    static QString reportFolder();
    static void setReportFolder(const QString& folder);
    static QString reportFolderKey() { return QStringLiteral("\\Test Reports"); }
    // The first of untitled.rtf, untitled #1.rtf, ... that no file in the
    // folder has.
    static QString freeName(const QString& folder);

    // ---- starting, loading and saving ----
    void Init();
    void Clear();
    bool LoadFile(const QString& path);
    bool SaveFile(const QString& path);
    bool PromptSave();
    // The close protocol: mode 0 the close box (the window only hides), a
    // negative mode an owner closing (it asks to save a changed report).
    void Form_QueryUnload(int& cancel, int unloadMode);

    // ---- state ----
    bool Dirty() const { return mDirty; }
    void setDirty(bool dirty);
    QString reportPath() const { return mReportPath; }
    void GetFile(QString& path, bool& dirty, QString& templateName) const;
    QString templateName() const { return mTemplateName; }
    // The report was loaded from its path or saved to it since it started:
    // only then may Save write to that path without asking for a name.
    bool pathIsOwn() const { return mPathOwn; }
    // Save is offered: the report is changed and its own file exists.
    bool saveAllowed() const;
    // "Test Report - " and the file's name, "*" while changed.
    QString composedCaption() const;

    // ---- form fields ----
    const QList<ReportFieldEntry>& fields() const { return mFields; }
    bool CheckFormField(const QString& name) const;
    // A negative index throws KivError (9, "Subscript out of range").
    bool GetFormFieldInfo(int index, QString& name, qint32& objectId, qint32& fieldType) const;
    bool GetFormField(const QString& name, QString& value, bool unused = false) const;
    bool SetFormField(const QString& name, const QString& value, bool checkBox);

    // ---- templates ----
    // Lists the templates again and takes the stored choice.
    void BuildTemplateMenu();
    bool GetReportTemplate(int index, QString& name) const;
    bool SetReportTemplate(const QString& name);
    // The user chose template entry k (from the New submenu or the drop-down).
    void chooseTemplate(int k);

signals:
    void TemplateReload(const QString& templateName);
    void FileDirty(bool dirty);

private:
    void scanFields();
    void refreshCaption();
    void askSave(const QString& title, int& answer);

    QTextDocument mDoc;
    std::unique_ptr<RichAppender> mAppender;
    ReportTemplates mTemplates;
    Host mNoHost;
    Host* mHost = &mNoHost;
    QString mReportPath;
    QString mTemplateName = QStringLiteral("Blank");
    bool mDirty = false;
    bool mPathOwn = false;
    QList<ReportFieldEntry> mFields;
};
