/*
 * Provides a host object whose results make it visible how the engine passed arguments,
 * out-arguments, objects and errors. Scripts come in through Qt properties and invokable methods,
 * while the C++ side of a test inspects the same state through plain accessors such as progress(),
 * button() and nestedRefused(). The controls belong to the host, so it must outlive their use by a
 * script. RunAgain and Plug call back into the engine through the pointer given to the
 * constructor; the other members do not use that pointer.
 */
#pragma once

#include "KivError.h"
#include "ScriptEngine.h"

#include <QDateTime>
#include <QObject>
#include <QThread>
#include <QVariant>
#include <QVariantList>
#include <memory>
#include <vector>

// A control of the test host: a caption and a value.
class TestControl : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ caption WRITE setCaption)
    Q_PROPERTY(double Value READ value WRITE setValue)
    Q_PROPERTY(QString SelText READ caption WRITE setCaption)
public:
    // SelText goes through this same getter and setter, so a write to SelText shows up in Caption
    // and the other way round.
    QString caption() const { return mCaption; }
    void setCaption(const QString& c) { mCaption = c; }
    double value() const { return mValue; }
    void setValue(double v) { mValue = v; }

private:
    QString mCaption;
    double mValue = 0;
};

// The object tests give scripts: properties of several types, a
// ten-argument method, out-arguments, an indexed member, a failing member,
// a member that waits for the operator, and members that reach the engine.
class TestHost : public QObject {
    Q_OBJECT
    Q_PROPERTY(int RunErrCode READ runErrCode WRITE setRunErrCode)
    Q_PROPERTY(int RunCodeRun READ runCodeRun)
    Q_PROPERTY(int RunCodeDone READ runCodeDone)
    Q_PROPERTY(QString RunErrDesc READ runErrDesc WRITE setRunErrDesc)
    Q_PROPERTY(QDateTime RunErrDate READ runErrDate WRITE setRunErrDate)
    Q_PROPERTY(double Volts READ volts WRITE setVolts)
    Q_PROPERTY(bool Enabled READ enabled WRITE setEnabled)
    Q_PROPERTY(QVariantList Samples READ samples)
    Q_PROPERTY(QString Model READ model)
    Q_PROPERTY(QObject* RtfProgress READ rtfProgress)
public:
    explicit TestHost(ScriptEngine* engine = nullptr)
        : mEngine(engine)
    {
        mProgress.setObjectName(QStringLiteral("progress"));
        for (int i = 0; i < 3; ++i)
            mButtons.push_back(std::make_unique<TestControl>());
    }

    int runErrCode() const { return mRunErrCode; }
    void setRunErrCode(int c) { mRunErrCode = c; }
    // The two codes are fixed and read-only for scripts. RunErrCode starts at 2, equal to
    // RunCodeRun, until something writes it.
    int runCodeRun() const { return 2; }
    int runCodeDone() const { return 4; }
    QString runErrDesc() const { return mRunErrDesc; }
    void setRunErrDesc(const QString& d) { mRunErrDesc = d; }
    QDateTime runErrDate() const { return mRunErrDate; }
    void setRunErrDate(const QDateTime& d) { mRunErrDate = d; }
    double volts() const { return mVolts; }
    void setVolts(double v) { mVolts = v; }
    bool enabled() const { return mEnabled; }
    void setEnabled(bool e) { mEnabled = e; }
    QVariantList samples() const { return {1.5, 2.5, 3.5}; }
    QString model() const { return QStringLiteral("KIV-7"); }
    QObject* rtfProgress() { return &mProgress; }
    TestControl& progress() { return mProgress; }
    // For test code only, with no range check: i must be 0 to 2. Scripts use Button, which checks.
    TestControl& button(int i) { return *mButtons[size_t(i)]; }

    // Each argument has its own weight, so arguments passed in the wrong order change the sum. The
    // numbers 1 to 10 in order give 385; with the first two swapped they give 384.
    Q_INVOKABLE int Sum10(int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8, int a9, int a10)
    {
        return a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5 + 6 * a6 + 7 * a7 + 8 * a8 + 9 * a9 + 10 * a10;
    }
    // Ten arguments, three of them out-arguments.
    Q_INVOKABLE bool GetInfo(int index, QVariant& name, QVariant& when, QVariant& data, const QString& prefix,
                             double scale, bool upper, int count, QVariant& total, int spare)
    {
        (void)spare;
        // The out-arguments stand between the others, so each must be matched by position. With
        // index 3, prefix "x", scale 0.5, upper true and count 3, name is "XITEM3", data is 0,
        // 0.5, 1 and total is 1.5. A count of 0 or less leaves data empty and total 0.
        QString n = prefix + QStringLiteral("item%1").arg(index);
        name = upper ? n.toUpper() : n;
        when = QDateTime(QDate(2024, 3, 14), QTime(10, 15, 2));
        QVariantList l;
        double sum = 0;
        for (int i = 0; i < count; ++i) {
            l.append(i * scale);
            sum += i * scale;
        }
        data = l;
        total = sum;
        return true;
    }
    // The result and the out-argument differ for most inputs, so mixing them up shows: Scale(2.5,
    // 2) returns 4.5 and sets out to 5.
    Q_INVOKABLE double Scale(double x, int factor, QVariant& out)
    {
        out = x * factor;
        return x + factor;
    }
    double scaleDirect(double x, int factor, QVariant& out) { return Scale(x, factor, out); }
    Q_INVOKABLE QObject* Button(int index)
    {
        if (index < 0 || index >= int(mButtons.size()))
            throw KivError(9, QStringLiteral("TestHost"), QStringLiteral("No button %1").arg(index));
        return mButtons[size_t(index)].get();
    }
    // A property with an argument: read with the index, written with the
    // index and the value.
    Q_INVOKABLE int Flags(int index) const { return mFlags.value(index); }
    // The number of arguments selects the overload. Writing outside 0 to 2 raises error 9, whereas
    // reading there gives 0, the default of QList::value.
    Q_INVOKABLE void Flags(int index, int value)
    {
        if (index < 0 || index >= mFlags.size())
            throw KivError(9, QString(), QStringLiteral("Subscript out of range"));
        mFlags[index] = value;
    }
    Q_INVOKABLE void Fail(int number)
    {
        throw KivError(number, QStringLiteral("TestHost.Fail"), QStringLiteral("The host failed"));
    }
    // Waits as a dialog would: the time-out clock stands still.
    Q_INVOKABLE void WaitForOperator(int ms)
    {
        // Has to be a named local declared before the sleep, so that it lives until the wait is
        // over.
        ScriptWaitScope wait;
        QThread::msleep(ulong(ms));
    }
    // Waits without telling the engine.
    Q_INVOKABLE void Busy(int ms) { QThread::msleep(ulong(ms)); }
    Q_INVOKABLE bool RunAgain()
    {
        // Called from a script, this asks for a second run while the first is still active. Any
        // false from run counts as refused, so the script must define Other for the flag to mean
        // that.
        mNestedRefused = !mEngine->run(QStringLiteral("Other"));
        return !mNestedRefused;
    }
    Q_INVOKABLE void Plug(const QString& name)
    {
        // The host owns the control and passes the engine a plain pointer. One is held at a time:
        // another Plug deletes the earlier control.
        mPlugin = std::make_unique<TestControl>();
        mPlugin->setCaption(QStringLiteral("plugged"));
        mEngine->addObject(name, mPlugin.get());
    }
    bool nestedRefused() const { return mNestedRefused; }

private:
    ScriptEngine* mEngine;
    int mRunErrCode = 2;
    QString mRunErrDesc;
    QDateTime mRunErrDate;
    double mVolts = 0;
    bool mEnabled = false;
    TestControl mProgress;
    std::vector<std::unique_ptr<TestControl>> mButtons;
    std::unique_ptr<TestControl> mPlugin;
    bool mNestedRefused = false;
    QList<int> mFlags{0, 0, 0};
};
