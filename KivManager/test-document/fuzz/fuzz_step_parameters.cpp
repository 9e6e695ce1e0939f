// libFuzzer target of the step parameter readers: the bytes, read as code
// page 1252 text, go through the User Input, VISA, time limit and script
// readers. Each must end with a value; a text written from what was read
// must read back the same.

#include "Cp1252.h"
#include "StepParameters.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace {

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "step parameter readers: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    (void)argc, (void)argv;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int qtArgc = 1;
    static char name[] = "fuzz_step_parameters";
    static char* qtArgv[] = {name, nullptr};
    static QApplication app(qtArgc, qtArgv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace StepParameters;
    const QString text = KivText::fromCp1252(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));

    // User Input: what was read, written and read again, is the same.
    const UserInputText input = readUserInput(text);
    check(input.items.size() <= kMaxUserInputItems, "too many user input items");
    for (const UserInputItem& item : input.items) {
        const int type = readType(item.type);
        check(type >= -1 && type <= 2, "user input type out of range");
    }
    const QString inputText = writeUserInput(input);
    // Texts past the readers' 32767 positions end early; below that every
    // read is kept exactly.
    if (inputText.size() < 32000)
        check(readUserInput(inputText) == input, "user input changed on the way back");

    // VISA: every attribute reads, and a text written from the values reads
    // back the same values.
    QList<std::pair<QString, QString>> pairs;
    for (const char* n : kVisaAttributeNames) {
        const VisaValue v = readVisaValue(text, QString::fromLatin1(n));
        check(v.found || v.value.isEmpty(), "value of an absent attribute");
        pairs.append({QString::fromLatin1(n), v.value});
    }
    const QString written = writeVisaPairs(pairs);
    for (const auto& [n, value] : pairs) {
        const VisaValue v = readVisaValue(written, n);
        check(v.found, "written attribute not found");
        // A value holding an attribute's name hides that attribute from the
        // name search; any other value comes back as it went.
        bool plain = true;
        for (const auto& p : pairs)
            plain = plain && !p.second.contains(n);
        if (plain)
            check(v.value == value, "VISA value changed on the way back");
    }

    // Transient time limit: two numbers (a part that is a negative number
    // of seconds reads as that number; the entry box refuses it).
    const auto [lower, upper] = readTimeLimit(text);
    check(lower == lower && upper == upper, "time limit is not a number");

    // Script.
    const QString script = scriptText(text);
    const double seconds = scriptSeconds(script);
    check(seconds == seconds, "script time is not a number");
    (void)assignedValue(script, QStringLiteral("kTimeOut"));
    return 0;
}
