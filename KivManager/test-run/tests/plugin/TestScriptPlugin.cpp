// A script plug-in for the tests: "foo" takes the script's TM and answers
// with what it reads through it; "refusing" turns its load down.

#include "ScriptPlugin.h"

#include <QObject>
#include <QPointer>
#include <QString>

class TestScriptPlugin : public QObject, public ScriptPlugin {
    Q_OBJECT
#ifdef KIV_TEST_SCRIPT_PLUGIN_Refusing
    Q_PLUGIN_METADATA(IID ScriptPlugin_iid FILE "refusing.json")
#else
    Q_PLUGIN_METADATA(IID ScriptPlugin_iid FILE "foo.json")
#endif
    Q_INTERFACES(ScriptPlugin)
public:
    bool init(QObject* tm) override
    {
        mTm = tm;
#ifdef KIV_TEST_SCRIPT_PLUGIN_Refusing
        return false;
#else
        return tm != nullptr;
#endif
    }
    // The running step and the step count, read back through TM.
    Q_INVOKABLE QString Where() const
    {
        if (!mTm)
            return QString();
        return QStringLiteral("step %1 of %2").arg(mTm->property("RunStep").toInt()).arg(mTm->property("StepCount").toInt());
    }

private:
    QPointer<QObject> mTm;
};

#include "TestScriptPlugin.moc"
