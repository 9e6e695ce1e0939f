#pragma once

#include <QString>
#include <QStringList>

class PrinterPage;
class QTextDocument;

// The printing steps that every printed page of the program shares.

// The position of a font in the printer's font list, compared exactly
// (letter case counts); -1 when the printer has no font of that name.
int SelectPrinterFont(const PrinterPage& printer, const QString& name);

// The names tried in turn for printed text.
const QStringList& PrintFontNames();

// Sets the printer's font to the first of PrintFontNames() that it has;
// throws KivError when it has none of them (the caller reports it as a
// printing error).
void SelectListedPrinterFont(PrinterPage& printer);

// Prints the title centred in bold 12 pt at the top of the current page,
// followed by an empty line. The font size comes back rounded to whole
// points and bold is off afterwards.
void PrintPageTitle(PrinterPage& printer, const QString& title);

// Prints the text of a rich-text document paragraph by paragraph from the
// current position on: each paragraph on one line at its left indent,
// bold when the paragraph is bold, each tab moving to the paragraph's next
// tab stop. A page that has no room for two more lines is followed by a
// new page headed by the title. Window messages run at most every 0.5 s.
void PrintTextPage(PrinterPage& printer, const QString& title, const QTextDocument& doc);
