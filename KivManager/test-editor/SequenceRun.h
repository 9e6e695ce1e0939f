#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>

class RunPrompt;
class frmTestSequence;

// The runs of a test sequence window: its run toolbar, the run state it
// shows, and the entries other windows post a step's outcome through. The
// test run library registers the factory; without one the run buttons stay
// disabled and the state shows as the document holds it.
class SequenceRun {
public:
    virtual ~SequenceRun() = default;
    // Acts on a run button's key (START, RESUME, STEP, NEXT, SHOW, STOP,
    // REPORT); other keys do nothing.
    virtual void ToolbarRun(const QString& key) = 0;
    // Stores and shows the run state, with the run buttons it allows.
    virtual void ShowRunState(int state) = 0;
    // The Studio's controller error, run or not.
    virtual void RunError(int errCode, const QString& errDesc, const QDateTime& errDate) = 0;
    // The window was asked to close while a step runs: the run goes on and
    // the operator is told how to stop it.
    virtual void CloseRequested() {}
    // A running step's transient was seen to start.
    virtual void TransientStarted() {}
    // The operator prompt of the runs, once one was made (none before).
    virtual RunPrompt* shownPrompt() { return nullptr; }
    // Opens the program of step i (a Steady State or Transient step) in the
    // output sequence editor for editing; false when it could not.
    virtual bool OpenStepProgram(int step)
    {
        (void)step;
        return false;
    }
};

using SequenceRunFactory = std::function<std::unique_ptr<SequenceRun>(frmTestSequence& window)>;
// The registered factory (empty: none); assigning an empty one unregisters it.
inline SequenceRunFactory& sequenceRunFactory()
{
    static SequenceRunFactory factory;
    return factory;
}
inline void SetSequenceRunFactory(SequenceRunFactory factory)
{
    sequenceRunFactory() = std::move(factory);
}
