/*
 * Checks the border between scripts and Qt objects: property access, method calls with arguments
 * written back, object chains, host errors and value conversion. Most tests send a short function
 * body through a fixture that turns the result or the error into one string, and then often look
 * at the host object itself to see that a write arrived. Others drive the engine directly, where
 * they need an object that is deleted early, a script from a file, or conversions called from C++.
 */
#include "ScriptEngine.h"
#include "TestEnv.h"
#include "TestHost.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// The order of the members matters: host takes the address of engine, so engine has to be declared
// first. Destruction goes the other way, host before engine.
struct Fixture {
    ScriptEngine engine;
    TestHost host {&engine};
    Fixture() { engine.addObject(QStringLiteral("TM"), &host); }

    QString run(const QString& body)
    {
        if (!engine.addCode(QStringLiteral("Function F()\n") + body + QStringLiteral("\nEnd Function\n")))
            return QStringLiteral("compile error %1").arg(engine.error().number);
        QVariant r;
        // Each arg call fills the lowest markers still open, so the calls must follow the order of
        // %1 to %4. Source and description go in together, which keeps a marker inside the source
        // from being filled with the description.
        if (!engine.run(QStringLiteral("F"), {}, &r))
            return QStringLiteral("error %1 %2 %3 at %4").arg(engine.error().number).arg(engine.error().source, engine.error().description).arg(engine.error().line);
        return r.toString();
    }
};

} // namespace

// Property names ignore case, and a written value is converted to the type of the property: 1
// becomes True in a Boolean, and "7.25" becomes a number.
TEST(ScriptHost, PropertiesReadAndWriteInAnyCase)
{
    Fixture f;
    EXPECT_EQ(f.run(QStringLiteral("tm.volts = 120.5: TM.ENABLED = 1\nF = TM.Volts & \" \" & tm.enabled & \" \" & TM.Model & \" \" & TypeName(TM.RunCodeRun)")),
              QStringLiteral("120.5 True KIV-7 Long"));
    // Reads the value on the C++ side, so a write that only changed something inside the script
    // would be noticed.
    EXPECT_DOUBLE_EQ(f.host.volts(), 120.5);
    EXPECT_TRUE(f.host.enabled());
    // A number as text goes into a number property; a date into a date.
    EXPECT_EQ(f.run(QStringLiteral("TM.Volts = \"7.25\"\nTM.RunErrDate = DateSerial(2024, 3, 14) + TimeSerial(10, 15, 2)\nF = Year(TM.RunErrDate)")),
              QStringLiteral("2024"));
    EXPECT_DOUBLE_EQ(f.host.volts(), 7.25);
    EXPECT_EQ(f.host.runErrDate(), QDateTime(QDate(2024, 3, 14), QTime(10, 15, 2)));
    // A list property is an array.
    EXPECT_EQ(f.run(QStringLiteral("Dim s: s = TM.Samples\nF = UBound(s) & \" \" & s(2) & \" \" & TM.Samples(1)")), QStringLiteral("2 3.5 2.5"));
    // A read-only property refuses a write; a text that is no number is a mismatch.
    EXPECT_EQ(f.run(QStringLiteral("TM.Model = \"x\"")),
              QStringLiteral("error 438 Script runtime error Object doesn't support this property or method: 'Model' at 2"));
    EXPECT_EQ(f.run(QStringLiteral("TM.Volts = \"abc\"")), QStringLiteral("error 13 Script runtime error Type mismatch at 2"));
}

// Covers a call with ten arguments and variables that the host fills in. Ten ones give 55, which
// is 1 + 2 + ... + 10, and not the plain sum of 10.
TEST(ScriptHost, TenArgumentCallWithOutArguments)
{
    Fixture f;
    EXPECT_EQ(f.run(QStringLiteral("F = TM.Sum10(1, 1, 1, 1, 1, 1, 1, 1, 1, 1)")), QStringLiteral("55"));
    // The four variables start out Empty and get their types from the host: a string, a date, an
    // array with upper bound 3 and a number. Literals are accepted in the other places, where
    // nothing can be written back.
    EXPECT_EQ(f.run(QStringLiteral(
                  "Dim name, when, data, total, ok\n"
                  "ok = TM.GetInfo(3, name, when, data, \"x\", 0.5, True, 4, total, 0)\n"
                  "F = ok & \" \" & name & \" \" & Year(when) & \" \" & UBound(data) & \" \" & data(3) & \" \" & total & \" \" & TypeName(when)")),
              QStringLiteral("True XITEM3 2024 3 1.5 3 Date"));
    // An argument in parentheses goes by value: nothing comes back.
    EXPECT_EQ(f.run(QStringLiteral("Dim o: o = 1\nCall TM.Scale(2, 3, (o))\nF = o")), QStringLiteral("1"));
    // Without the parentheses the variable itself is passed, so the product 2 * 3 comes back in o.
    EXPECT_EQ(f.run(QStringLiteral("Dim o: TM.Scale 2, 3, o\nF = o")), QStringLiteral("6"));
    EXPECT_EQ(f.run(QStringLiteral("F = TM.Sum10(1, 2)")),
              QStringLiteral("error 450 Script runtime error Wrong number of arguments or invalid property assignment: 'Sum10' at 2"));
}

TEST(ScriptHost, ChainsAndIndexedMembers)
{
    Fixture f;
    // The same host now has two names, so what a script writes through UI or TM can be read from
    // one C++ object.
    f.engine.addObject(QStringLiteral("UI"), &f.host);
    EXPECT_EQ(f.run(QStringLiteral("UI.Button(1).Caption = \"Go\"\nTM.RtfProgress.Caption = \"Hello World!\"\nF = UI.Button(1).Caption")),
              QStringLiteral("Go"));
    EXPECT_EQ(f.host.button(1).caption(), QStringLiteral("Go"));
    EXPECT_EQ(f.host.progress().caption(), QStringLiteral("Hello World!"));
    // Set keeps a reference, not a copy: the value written through b shows up in UI.Button(2), and
    // Is finds that both are the same object.
    EXPECT_EQ(f.run(QStringLiteral("Dim b\nSet b = UI.Button(2)\nb.Value = 3\nF = TypeName(b) & \" \" & UI.Button(2).Value & \" \" & (b Is UI.Button(2))")),
              QStringLiteral("TestControl 3 True"));
}

// An assignment such as TM.Flags(1) = 31 has to pass the index along with the value. Flags(0)
// still reads 0 afterwards, so the write hit only its own index, and an index of 3 fails with
// error 9.
TEST(ScriptHost, PropertyWithAnArgumentWritesThroughItsMethod)
{
    Fixture f;
    EXPECT_EQ(f.run(QStringLiteral("TM.Flags(1) = 31\nTM.Flags(2) = TM.Flags(1) - 1\nF = TM.Flags(0) & \" \" & TM.Flags(1) & \" \" & TM.Flags(2)")),
              QStringLiteral("0 31 30"));
    EXPECT_EQ(f.run(QStringLiteral("TM.Flags(3) = 1")), QStringLiteral("error 9 Script runtime error Subscript out of range at 2"));
    // A property without arguments is not written with one.
    EXPECT_EQ(f.run(QStringLiteral("TM.Volts(1) = 2")).left(9), QStringLiteral("error 438"));
}

TEST(ScriptHost, HostErrorsReachTheScript)
{
    Fixture f;
    // A KivError keeps its number, source and description; On Error catches it.
    EXPECT_EQ(f.run(QStringLiteral("On Error Resume Next\nTM.Fail -123\nF = Err.Number & \"|\" & Err.Source & \"|\" & Err.Description")),
              QStringLiteral("-123|TestHost.Fail|The host failed"));
    EXPECT_EQ(f.run(QStringLiteral("Dim x\nx = 1\nTM.Fail 30521")),
              QStringLiteral("error 30521 TestHost.Fail The host failed at 4"));
    EXPECT_EQ(f.run(QStringLiteral("x = TM.Button(7).Caption")), QStringLiteral("error 9 TestHost No button 7 at 2"));
    // A failure without a number still fails.
    EXPECT_EQ(f.run(QStringLiteral("On Error Resume Next\nTM.Fail 0\nF = Err.Number & \"|\" & Err.Description")),
              QStringLiteral("51|The host failed"));
    // A missing member is named.
    EXPECT_EQ(f.run(QStringLiteral("TM.NoSuchThing 1")),
              QStringLiteral("error 438 Script runtime error Object doesn't support this property or method: 'NoSuchThing' at 2"));
    // deleteLater is a public slot of every QObject, so a plain lookup by name would find it. A
    // script must not be able to destroy a host object, so the name is treated as a missing
    // member.
    EXPECT_EQ(f.run(QStringLiteral("x = TM.deleteLater")),
              QStringLiteral("error 438 Script runtime error Object doesn't support this property or method: 'deleteLater' at 2"));
}

// Extra doesn't exist yet when F is compiled; the first statement of F adds it. The name therefore
// has to be resolved when the second statement runs, not at compile time.
TEST(ScriptHost, ObjectAddedDuringARunIsSeenAtOnce)
{
    Fixture f;
    EXPECT_EQ(f.run(QStringLiteral("TM.Plug \"Extra\"\nF = Extra.Caption")), QStringLiteral("plugged"));
}

// The engine doesn't own the objects it is given and has to notice when one goes away. The name
// stays known but stands for Nothing: testing it with Is works, while using a member gives error
// 91 instead of touching freed memory.
TEST(ScriptHost, DeletedObjectReadsAsNothing)
{
    ScriptEngine engine;
    auto* gone = new TestControl;
    engine.addObject(QStringLiteral("Gone"), gone);
    delete gone;
    ASSERT_TRUE(engine.addCode(QStringLiteral("Function F()\nF = Gone Is Nothing\nEnd Function\nSub G()\nGone.Caption = 1\nEnd Sub")));
    QVariant r;
    ASSERT_TRUE(engine.run(QStringLiteral("F"), {}, &r));
    EXPECT_TRUE(r.toBool());
    EXPECT_FALSE(engine.run(QStringLiteral("G")));
    EXPECT_EQ(engine.error().number, 91);
}

TEST(ScriptHost, StarterScriptSetsTheResultCode)
{
    QFile file(TestEnv::sourcePath(QStringLiteral("KivManager/platform/script/tests/data/starter.vbs")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ScriptEngine engine;
    TestHost tm(&engine);
    engine.addObject(QStringLiteral("TM"), &tm);
    // One second of slack on either side keeps small differences in clock precision from failing
    // the comparison with the date set by the script.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    ASSERT_TRUE(engine.addCode(QString::fromUtf8(file.readAll()))) << engine.error().description.toStdString();
    ASSERT_TRUE(engine.run(QStringLiteral("ScriptMain"))) << engine.error().description.toStdString();
    EXPECT_EQ(tm.runErrCode(), 4);
    EXPECT_EQ(tm.progress().caption(), QStringLiteral("Hello World!"));
    EXPECT_GE(tm.runErrDate(), before);
    EXPECT_LE(tm.runErrDate(), QDateTime::currentDateTime().addSecs(1));

    // When the run was stopped, the script returns at once.
    engine.reset();
    engine.addObject(QStringLiteral("TM"), &tm);
    // The first readAll left the file at its end. Without going back, the second one would return
    // nothing and ScriptMain would be missing.
    file.seek(0);
    // Replaces the 4 left by the first run. The script must leave this 3 alone; a full run would
    // set 4 again.
    tm.setRunErrCode(3);
    tm.progress().setCaption(QString());
    ASSERT_TRUE(engine.addCode(QString::fromUtf8(file.readAll())));
    ASSERT_TRUE(engine.run(QStringLiteral("ScriptMain")));
    EXPECT_EQ(tm.runErrCode(), 3);
}

#include "ScriptHostValue.h"

namespace {

// One row for the way from Qt into a script. For arrays the text is the upper bound, for objects
// the word "object".
struct FromQt {
    QVariant qt;
    const char* script;  // TypeName and text of the value a script sees
};

// One row for the way back: a script expression and the Qt type it has to be turned into.
struct ToQt {
    const char* expr;
    QMetaType::Type type;
    QVariant expected;  // invalid: the conversion fails with error 13
};

} // namespace

// Tests both directions without a host member in between, so a failure here points at the
// conversion itself.
TEST(ScriptHost, ConversionsBetweenScriptAndQtValues)
{
    TestControl control;
    // The chosen type depends on the range: 70000 fits a 32-bit Long, while 5000000000 doesn't and
    // becomes a Double. A list of three strings shows 2, its upper bound, and a null object
    // pointer stays an object value named Nothing.
    const FromQt from[] = {
        {QVariant(), "Empty "},
        {QVariant(true), "Boolean True"},
        {QVariant::fromValue(short(-5)), "Integer -5"},
        {QVariant::fromValue(uchar(200)), "Byte 200"},
        {QVariant(70000), "Long 70000"},
        {QVariant(qlonglong(5000000000LL)), "Double 5000000000"},
        {QVariant(1.5f), "Single 1.5"},
        {QVariant(2.25), "Double 2.25"},
        {QVariant(QStringLiteral("text")), "String text"},
        {QVariant(QDateTime(QDate(2024, 3, 14), QTime(10, 15, 2))), "Date 3/14/2024 10:15:02 AM"},
        {QVariant(QDate(2024, 3, 14)), "Date 3/14/2024"},
        {QVariant(QVariantList {1, QStringLiteral("a")}), "Variant() 1"},
        {QVariant(QStringList {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")}), "Variant() 2"},
        {QVariant::fromValue(static_cast<QObject*>(&control)), "TestControl object"},
        {QVariant::fromValue(static_cast<QObject*>(nullptr)), "Nothing object"},
    };
    for (const auto& c : from) {
        const KivScript::Value v = KivScript::fromVariant(c.qt);
        QString text;
        if (v.type == KivScript::VType::Array)
            text = QString::number(v.arr->upper[0]);
        else if (v.type == KivScript::VType::Object)
            text = QStringLiteral("object");
        else if (v.type != KivScript::VType::Null)
            text = KivScript::toString(v);
        EXPECT_EQ((KivScript::typeName(v) + u' ' + text).toStdString(), std::string(c.script)) << c.qt.typeName();
    }

    // Halves round to the even neighbour, so 2.5 becomes 2 and 3.5 becomes 4. True turns into -1,
    // the script's own number for it, not into the 1 of C++. A single number isn't wrapped into a
    // list but fails.
    const ToQt to[] = {
        {"1.5", QMetaType::Double, QVariant(1.5)},
        {"\"2.5\"", QMetaType::Double, QVariant(2.5)},
        {"\"x\"", QMetaType::Double, QVariant()},
        {"2.5", QMetaType::Int, QVariant(2)},
        {"3.5", QMetaType::Int, QVariant(4)},
        {"True", QMetaType::Int, QVariant(-1)},
        {"1", QMetaType::Bool, QVariant(true)},
        {"12.5", QMetaType::QString, QVariant(QStringLiteral("12.5"))},
        {"DateSerial(2024, 3, 14)", QMetaType::QDateTime, QVariant(QDateTime(QDate(2024, 3, 14), QTime(0, 0)))},
        {"\"2024-03-14\"", QMetaType::QDate, QVariant(QDate(2024, 3, 14))},
        {"Array(1, \"a\")", QMetaType::QVariantList, QVariant(QVariantList {1, QStringLiteral("a")})},
        {"Array(1, 2)", QMetaType::QStringList, QVariant(QStringList {QStringLiteral("1"), QStringLiteral("2")})},
        {"5", QMetaType::QVariantList, QVariant()},
    };
    for (const auto& c : to) {
        ScriptEngine engine;
        QVariant value;
        ASSERT_TRUE(engine.addCode(QStringLiteral("Function F()\nF = ") + QString::fromUtf8(c.expr) + QStringLiteral("\nEnd Function")));
        // The value as the script made it, then as a member of that type takes it.
        ASSERT_TRUE(engine.run(QStringLiteral("F"), {}, &value)) << c.expr;
        // run hands out a QVariant, so the value is brought back into script form before it is
        // converted to the type under test.
        const KivScript::Value v = KivScript::fromVariant(value);
        QVariant got;
        try {
            got = KivScript::toVariantOf(v, QMetaType(c.type));
        } catch (const KivScript::RuntimeError& e) {
            // A throw is right only for rows without an expected value, and it must be a type
            // mismatch. The loop then moves on, since there is no converted value to compare.
            EXPECT_FALSE(c.expected.isValid()) << c.expr << " failed with " << e.number;
            EXPECT_EQ(e.number, 13) << c.expr;
            continue;
        }
        EXPECT_TRUE(c.expected.isValid()) << c.expr << " should fail";
        EXPECT_EQ(got, c.expected) << c.expr;
    }
}

// Members of a host object are reached only through its name. Option Explicit is needed here,
// because without it the bare RunErrCode would be read as a new, Empty variable and F would
// succeed.
TEST(ScriptHost, ObjectMembersAreNotGlobal)
{
    ScriptEngine engine;
    TestHost host(&engine);
    engine.addObject(QStringLiteral("TM"), &host);
    ASSERT_TRUE(engine.addCode(QStringLiteral("Option Explicit\nFunction F()\nF = RunErrCode\nEnd Function")));
    EXPECT_FALSE(engine.run(QStringLiteral("F")));
    EXPECT_EQ(engine.error().number, 500);
    EXPECT_EQ(engine.error().description, QStringLiteral("Variable is undefined: 'RunErrCode'"));
}
