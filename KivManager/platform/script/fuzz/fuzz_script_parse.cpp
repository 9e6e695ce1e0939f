// libFuzzer target: any text through the script reader. A script that
// reads must read again from its printed form into the same tree.

#include "ScriptParser.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString src = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    KivScript::Module first;
    try {
        first = KivScript::Parser::parse(src);
    } catch (const ScriptError& e) {
        // Refusing a text is a normal outcome, but the error must carry a number other than 0 and
        // a place without negative parts. The abort makes libFuzzer keep the input as a failure.
        if (e.number == 0 || e.line < 0 || e.column < 0)
            abort();
        return 0;
    }
    const QString printed = KivScript::printSource(first);
    try {
        KivScript::Module second = KivScript::Parser::parse(printed);
        // The dumps are compared, not the source texts, so the printed form may differ from the
        // input as long as both read into the same tree.
        if (KivScript::dumpTree(second) != KivScript::dumpTree(first)) {
            fprintf(stderr, "the printed script reads into another tree\n--- printed\n%s\n--- first\n%s\n--- second\n%s\n",
                    qPrintable(printed), qPrintable(KivScript::dumpTree(first)),
                    qPrintable(KivScript::dumpTree(second)));
            abort();
        }
    } catch (const ScriptError& e) {
        // The printed text comes from a tree the parser has already accepted, so an error here
        // counts as a failure, unlike one in the first parse.
        fprintf(stderr, "the printed script does not read: %ld %s at %d:%d\n%s\n", e.number,
                qPrintable(e.description), e.line, e.column, qPrintable(printed));
        abort();
    }
    return 0;
}
