#include "ZadResultsBox.h"

ZadResultsBox::ZadResultsBox(QTextDocument* document, QWidget* parent)
    : QTextEdit(parent)
{
    setDocument(document);
    setObjectName(QStringLiteral("rtfResults"));
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    setFocusPolicy(Qt::StrongFocus);
}
