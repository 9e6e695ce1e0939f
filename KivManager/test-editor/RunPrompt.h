#pragma once

#include <QString>
#include <functional>
#include <memory>

// The operator prompt of a test sequence window's runs, as the runs use it:
// STOP closes it, a running transient step tells it its time, and it hands
// back the operator's verdict on a transient. The prompt window's library
// registers the factory; without one a window's runs have no prompt.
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
