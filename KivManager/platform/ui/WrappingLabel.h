#pragma once

#include <QLabel>

// A label for a status line: a text too long for its width goes on over more
// lines, broken between words where it can be and anywhere else (a long
// path), so the whole text is always readable. It asks the layout for the
// height its text needs at its width, and for one line while it is empty.
// The text is plain; line breaks in it start new lines.
class WrappingLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    int mLaidOutHeight = -1;
};
