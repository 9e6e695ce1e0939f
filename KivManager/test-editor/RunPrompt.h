#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <memory>

// The operator prompt of a test sequence window's runs, as the runs use it:
// STOP closes it, a running transient step tells it its time, and it hands
// back the operator's verdict on a transient. The prompt window's library
// registers the factory; without one a window's runs have no prompt.
class KeyedStatusBar;

class RunPrompt {
public:
    virtual ~RunPrompt() = default;
    // Ends a shown prompt (its verdict goes to TransientResult); a hidden
    // prompt stays as it is.
    virtual void ClosePrompt() = 0;
    // The seconds since the transient step's trigger.
    virtual void UpdateProgress(double seconds) = 0;
    virtual bool isShown() const = 0;
    virtual void bringToFront() = 0;
    // Shows the prompt without waiting: the caption, the mode (2 for a
    // transient), the message (rich text) and, for a transient, its time
    // limits in seconds (-1: none).
    virtual void ShowPrompt(const QString& caption, int mode, const QString& message, double minTime, double maxTime)
    {
        (void)caption, (void)mode, (void)message, (void)minTime, (void)maxTime;
    }
    // The controller's status text and the progress of its operation, as
    // the prompt's status bar shows them.
    virtual void StatusMessage(const QString& text) { (void)text; }
    virtual void progress(int percent) { (void)percent; }
    // Each panel of `bar` passes its look, text and visibility to the
    // prompt's panel of the same key; keys the prompt lacks are skipped.
    virtual void copyStatusBar(const KeyedStatusBar& bar) { (void)bar; }
    // The operator's answer when the prompt last closed: 4 Pass, 5 Fail,
    // and 3 (Stop) for Stop or a prompt closed any other way.
    virtual int result() const { return 3; }
    // One row of the input form as the operator left it: the item's label
    // and type, the value shown, the value's cell data (a check box's "On"
    // or "Off") and the report field that receives it.
    struct InputRow {
        QString label;
        int type = -1;
        QString shown;
        QString cellData;
        QString field;
    };
    virtual QList<InputRow> inputRows() const { return {}; }
    // The prompt's window (for the runs that show it).
    virtual QObject* window() const = 0;
    // Receives the verdict whenever a shown prompt closes.
    std::function<void(int errCode, const QString& errDesc)> TransientResult;
};

using RunPromptFactory = std::function<std::unique_ptr<RunPrompt>()>;
inline RunPromptFactory& runPromptFactory()
{
    static RunPromptFactory factory;
    return factory;
}
inline void SetRunPromptFactory(RunPromptFactory factory)
{
    runPromptFactory() = std::move(factory);
}
