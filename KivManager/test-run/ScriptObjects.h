#pragma once

// Objects scripts reach besides TM: a rich-text document as a rich-text box
// shows it to a script (TM.RtfProgress, TM.RtfTemp), and the file dialog FD.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTextCharFormat>
#include <QVariant>

class QTextDocument;

// A document with a selection: the whole text plain or as rich text, the
// selected text, and the selection's bold, colour and size. Positions count
// characters from 0; a paragraph break counts as CR LF in Text and as one
// position in the selection, as a rich-text box has it. Colours are the
// language's: red + 256 × green + 65536 × blue.
class ScriptRichText : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Text READ text WRITE setText)
    Q_PROPERTY(QString TextRTF READ textRtf WRITE setTextRtf)
    Q_PROPERTY(QString SelText READ selText WRITE setSelText)
    Q_PROPERTY(int SelStart READ selStart WRITE setSelStart)
    Q_PROPERTY(int SelLength READ selLength WRITE setSelLength)
    Q_PROPERTY(bool SelBold READ selBold WRITE setSelBold)
    Q_PROPERTY(int SelColor READ selColor WRITE setSelColor)
    Q_PROPERTY(double SelFontSize READ selFontSize WRITE setSelFontSize)
public:
    explicit ScriptRichText(QTextDocument* document, QObject* parent = nullptr);
    void setDocument(QTextDocument* document);
    QTextDocument* document() const { return mDoc; }

    QString text() const;
    void setText(const QString& text);
    QString textRtf() const;
    void setTextRtf(const QString& rtf);
    QString selText() const;
    void setSelText(const QString& text);
    int selStart() const;
    void setSelStart(int start);
    int selLength() const;
    void setSelLength(int length);
    bool selBold() const;
    void setSelBold(bool bold);
    int selColor() const;
    void setSelColor(int color);
    double selFontSize() const;
    void setSelFontSize(double points);

private:
    QTextDocument& doc() const;
    // The number of positions of the document.
    int end() const;
    // The format of the selection's first character (the caret's when none).
    QTextCharFormat selFormat() const;
    // Applies a format to the selection, or keeps it for the next text
    // written at the caret.
    void applyFormat(const QTextCharFormat& format);

    QPointer<QTextDocument> mDoc;
    int mStart = 0;
    int mLength = 0;
    QTextCharFormat mPending;
};

// The file dialog of scripts: its settings as properties, ShowOpen and
// ShowSave through the program's dialogs. With CancelError set, Cancel
// raises error 32755.
class ScriptFileDialog : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString FileName MEMBER FileName)
    Q_PROPERTY(QString Filter MEMBER Filter)
    Q_PROPERTY(int FilterIndex MEMBER FilterIndex)
    Q_PROPERTY(QString DialogTitle MEMBER DialogTitle)
    Q_PROPERTY(QString InitDir MEMBER InitDir)
    Q_PROPERTY(QString DefaultExt MEMBER DefaultExt)
    Q_PROPERTY(int Flags MEMBER Flags)
    Q_PROPERTY(bool CancelError MEMBER CancelError)
public:
    using QObject::QObject;

    // Flags: ask before a file is replaced (save); the file must exist
    // (open); no read-only box (open).
    enum : int { OverwritePrompt = 0x2, HideReadOnly = 0x4, FileMustExist = 0x1000 };

    Q_INVOKABLE void ShowOpen();
    Q_INVOKABLE void ShowSave();

    QString FileName;
    QString Filter;
    int FilterIndex = 1;
    QString DialogTitle;
    QString InitDir;
    QString DefaultExt;
    int Flags = 0;
    bool CancelError = false;

private:
    void show(bool save);
};
