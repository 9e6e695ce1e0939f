#pragma once

#include <QString>
#include <QObject>
#include <functional>
#include <memory>

class QWidget;
class RichAppender;

// The report window as the test sequence window holds it: the window
// creates it when it loads and starts a report in it; runs write into it.
// The report window's library registers the factory; without one the test
// sequence window has no report and every request to it passes.
class SequenceReport {
public:
    virtual ~SequenceReport() = default;
    virtual QWidget* window() = 0;
    // Starts a new report from the chosen template.
    virtual void Init() = 0;
    // Asks to save a changed report: false when its changes must stay.
    virtual bool PromptSave() = 0;
    // The close request with an unload mode (-1 an owner closing): true
    // when the user cancelled.
    virtual bool Form_QueryUnload(int unloadMode) = 0;
    // Where runs write into the report.
    virtual RichAppender& appender() = 0;
    // Whether the report's template has a form field of exactly this name
    // (an empty name passes).
    virtual bool CheckFormField(const QString& name) = 0;
    // The form field at a 0-based index of the template's fields: its name
    // and type (2 text, 3 check box); false past the last one.
    virtual bool GetFormFieldInfo(int index, QString& name, int& fieldType)
    {
        (void)index, (void)name, (void)fieldType;
        return false;
    }
    // Sets the report's form field of that name and kind ("On" ticks a check
    // box); nothing for an empty name or one the report does not hold.
    virtual bool SetFormField(const QString& name, const QString& value, bool checkBox)
    {
        (void)name, (void)value, (void)checkBox;
        return false;
    }
    // Calls `changed` whenever the report's unsaved state changes, for as
    // long as `context` lives or until the connection is broken. Every
    // window that shows the report's state subscribes on its own.
    virtual QMetaObject::Connection subscribeFileDirty(QObject* context, std::function<void()> changed)
    {
        (void)context, (void)changed;
        return {};
    }
    // Calls `reloaded` after the report started again from its template (a
    // new template, or the same one read again), as above.
    virtual QMetaObject::Connection subscribeTemplateReload(QObject* context, std::function<void()> reloaded) = 0;
    // The template the report was made from.
    virtual QString templateName() const { return QString(); }
    // Makes the report anew from the named template (asking first to save
    // a changed report); false when no template has that name.
    virtual bool SetReportTemplate(const QString& name)
    {
        (void)name;
        return true;
    }
    // The report holds changes not saved.
    virtual bool Dirty() const { return false; }
    // The report's file (empty before it was saved), whether it holds
    // changes not saved, and its template.
    virtual void GetFile(QString& path, bool& dirty, QString& templateName) const
    {
        path.clear();
        dirty = Dirty();
        templateName = this->templateName();
    }
    // Saves the report as rich text to `path`, or to its own file when the
    // path is empty; false when it was not saved.
    virtual bool SaveFile(const QString& path)
    {
        (void)path;
        return false;
    }
    // The name of the template at a 0-based index of the template list;
    // false past the last one.
    virtual bool GetReportTemplate(int index, QString& name) const
    {
        (void)index, (void)name;
        return false;
    }
    // The value of the named form field: its text, or "On" / "Off" for a
    // check box; false when no field has that name.
    virtual bool GetFormField(const QString& name, QString& value) const
    {
        (void)name, (void)value;
        return false;
    }
};

using SequenceReportFactory = std::function<std::unique_ptr<SequenceReport>(QWidget* owner)>;
void SetSequenceReportFactory(SequenceReportFactory factory);
const SequenceReportFactory& GetSequenceReportFactory();
