/*
 * Empties a document and sets its margins for a test window to fill; refreshing stays off from
 * construction until save() turns it on and writes the RTF.
 */
#include "ComposedExport.h"

#include "RichText.h"
#include "RtfFormat.h"
#include "StepPictures.h"

#include <QTextCursor>

ComposedExport::ComposedExport(RichAppender* windowText) : mOut(windowText)
{
    // Without a window's text, mOut points into this object's own member, so a copy would refer to
    // the original; copying is therefore deleted.
    if (!mOut)
        mOut = &mOwn.emplace(&mOwnDoc, nullptr, RichAppender::composedOptions());
    QTextDocument& doc = *mOut->document();
    doc.clear();
    mOut->caret() = QTextCursor(&doc);
    Rtf::PageSetup page = Rtf::pageSetup(doc);
    page.marginLeft = 720;
    page.marginRight = 432;
    page.marginTop = 720;
    page.marginBottom = 720;
    Rtf::setPageSetup(doc, page);
    mOut->setEnableRefresh(false);
}

void ComposedExport::icon(const QString& key)
{
    auto it = mPictures.find(key);
    if (it == mPictures.end())
        it = mPictures.insert(key, StepPictures::picture(key));
    mOut->AppendIcon(*it);
}

bool ComposedExport::save(const QString& path)
{
    mOut->setEnableRefresh(true);
    QString error;
    return SaveRtfFile(*mOut->document(), path, &error);
}
