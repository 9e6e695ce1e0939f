// libFuzzer target: any bytes through the RTF reader (whole document and
// insertion at a cursor), and whatever it read through the writer and back.
// A document read from our own output must write the same bytes again.

#include "RtfReader.h"
#include "RtfWriter.h"

#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int qtArgc = 1;
    static char name[] = "fuzz_rtf";
    static char* qtArgv[] = {name, nullptr};
    static QGuiApplication app(qtArgc, qtArgv);
    (void)argc;
    (void)argv;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    RtfLimits limits;
    limits.maxPictureBytes = 4 << 20;
    limits.maxTotalPictureBytes = 16 << 20;
    limits.maxImagePixels = 4 * 1000 * 1000;
    limits.maxTableCells = 20000;

    QTextDocument doc;
    RtfReadResult r = RtfReader::read(input, &doc, limits);
    if (r.ok) {
        QByteArray once = RtfWriter::write(doc);
        QTextDocument again;
        RtfReadResult r2 = RtfReader::read(once, &again, limits);
        if (!r2.ok || !r2.warnings.isEmpty()) {
            fprintf(stderr, "our own output did not read cleanly: %s\n", qPrintable(r2.warnings.join('|')));
            abort();
        }
        QByteArray twice = RtfWriter::write(again);
        if (twice != once) {
            fprintf(stderr, "writing what was read changed the document\n--- first\n%s\n--- second\n%s\n",
                    once.constData(), twice.constData());
            abort();
        }
    }

    QTextDocument host;
    host.setPlainText(QStringLiteral("before|after"));
    QTextCursor c(&host);
    c.setPosition(6);
    RtfReader::insert(input, c, limits);
    if (c.document() != &host || c.position() > host.characterCount())
        abort();
    return 0;
}
