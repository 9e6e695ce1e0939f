#pragma once

#include "Database.h"
#include "KivError.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <concepts>
#include <exception>
#include <utility>

// Reply fields as the reading and writing steps take them.
namespace TransferFields {
// The first comma field of a reply.
QString firstField(const QString& reply);
// A field as a whole number (halves to even); anything else is a conversion
// error naming source.
int toInteger(const QString& text, const QString& source);
// A field as a number; anything else is a conversion error naming source.
double toNumber(const QString& text, const QString& source);
} // namespace TransferFields

class clsKiv;
class SettingsLender;

// A step's cancel by the user: the steps pass it on without the three-line
// wrapping of a failure.
struct StepCancel : KivError {
    using KivError::KivError;
};

// What the reading and the writing steps of a settings transfer share: the
// controller session and the settings database they work on, the borrowed
// connection of a session window, and the progress and status reporting.
//
// Progress goes through the progress model prgStatus and UpdateProgress
// (signal Progress), status text through ShowStatus (signals StatusMessage
// and StatusRow); both let the window system work meanwhile.
class SettingsStep : public QObject {
    Q_OBJECT
public:
    explicit SettingsStep(QObject* parent = nullptr);
    ~SettingsStep() override;

    // The controller session; the steps do not own it.
    clsKiv* mKiv = nullptr;
    // The settings database (a handle; copies share it).
    Database mdb;
    // The session window whose connection is borrowed (mFrmKiv), or none.
    void setLender(SettingsLender* lender);
    SettingsLender* lender() const;

    struct ProgressBar {
        int Min = 0;
        int Max = 100;
        int Value = 0;
        void set(int min, int value, int max) { Min = min; Value = value; Max = max; }
    } prgStatus;
    // Raises Progress with the percentage of prgStatus and lets the window
    // system work.
    void UpdateProgress();
    // Raises StatusMessage and StatusRow and lets the window system work.
    void ShowStatus(int row, const QString& text);

signals:
    void StatusMessage(const QString& status);
    void StatusRow(int row, const QString& status);
    void Progress(int percent);

protected:
    void pump();
    void mark(int n = 1);
    // A KivError -123 with three lines: the step's own sentence,
    // "Last command = "..."", and the cause.
    [[noreturn]] void fail(const QString& source, const QString& header, const QString& cause);
    // Runs a step's body and gives back what it returns. Any failure in it
    // ends the step as fail() does, with the failure's description (or the
    // exception's text) as the cause; a cancel by the user passes unchanged.
    // `header` is the step's sentence, or a function called once the step
    // has failed that gives it (it may first end what the step began).
    template <class Header, class Body>
    decltype(auto) failingAs(const QString& source, const Header& header, Body&& body)
    {
        try {
            return std::forward<Body>(body)();
        } catch (const StepCancel&) {
            throw;
        } catch (const KivError& e) {
            fail(source, headerText(header), e.description());
        } catch (const std::exception& e) {
            fail(source, headerText(header), QString::fromLocal8Bit(e.what()));
        }
    }

private:
    static QString headerText(const QString& header) { return header; }
    template <std::invocable Header>
    static QString headerText(const Header& header)
    {
        return header();
    }

    SettingsLender* mLender = nullptr;
    QPointer<QObject> mLenderObject;
};
