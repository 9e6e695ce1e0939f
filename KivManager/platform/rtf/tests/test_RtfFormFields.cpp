/*
 * Loads a template with form fields, reads and changes them, and checks that they survive being
 * written and read again; a second test keeps text highlighting apart from cell shading. The list
 * from Rtf::formFields describes the document as it was when asked for, so it is fetched again
 * once a text field has changed length.
 */
#include "RtfFormFields.h"
#include "RtfReader.h"
#include "RtfTestUtil.h"
#include "RtfWriter.h"

#include <gtest/gtest.h>

using namespace RtfTest;

TEST(RtfFormFields, TemplateFieldsAreFoundReadAndFilledIn)
{
    QTextDocument doc;
    ASSERT_TRUE(RtfReader::read(readFile(dataPath("word.rtf")), &doc).ok);
    QList<Rtf::FormField> fields = Rtf::formFields(doc);
    // Stops the test here on a wrong count, since the lines below index the list.
    ASSERT_EQ(fields.size(), 2);
    EXPECT_EQ(fields[0].name, QStringLiteral("Operator"));
    EXPECT_EQ(fields[0].type, Rtf::FormFieldText);
    EXPECT_EQ(fields[1].name, QStringLiteral("Passed"));
    EXPECT_EQ(fields[1].type, Rtf::FormFieldCheckBox);
    EXPECT_EQ(Rtf::formFieldValue(doc, fields[1]), QStringLiteral("On"));

    ASSERT_TRUE(Rtf::setFormFieldText(doc, fields[0], QStringLiteral("Jane Doe")));
    // positions after the changed field have moved: find them again
    fields = Rtf::formFields(doc);
    EXPECT_EQ(Rtf::formFieldValue(doc, fields[0]), QStringLiteral("Jane Doe"));
    ASSERT_TRUE(Rtf::setFormFieldChecked(doc, fields[1], false));
    EXPECT_EQ(Rtf::formFieldValue(doc, fields[1]), QStringLiteral("Off"));
    // a check box is not a text field and the reverse
    EXPECT_FALSE(Rtf::setFormFieldText(doc, fields[1], QStringLiteral("x")));
    // A call of the wrong kind must report false rather than change the field.
    EXPECT_FALSE(Rtf::setFormFieldChecked(doc, fields[0], true));

    // the filled-in report keeps its fields through a save and a load
    QTextDocument copy;
    ASSERT_TRUE(RtfReader::read(RtfWriter::write(doc), &copy).ok);
    QList<Rtf::FormField> again = Rtf::formFields(copy);
    ASSERT_EQ(again.size(), 2);
    EXPECT_EQ(Rtf::formFieldValue(copy, again[0]), QStringLiteral("Jane Doe"));
    EXPECT_EQ(Rtf::formFieldValue(copy, again[1]), QStringLiteral("Off"));

    // emptied, a text field keeps a place holder and stays findable
    ASSERT_TRUE(Rtf::setFormFieldText(copy, again[0], QString()));
    EXPECT_EQ(Rtf::formFields(copy).size(), 2);
}

TEST(RtfTables, HighlightedTextGivesACellNoBackground)
{
    QTextDocument doc;
    // The empty first entry of the colour table is colour 0, so yellow is colour 1. The \clcbpat1
    // stands after the last \cellx, among the cell text, where no cell definition follows to take
    // it.
    ASSERT_TRUE(RtfReader::read("{\\rtf1{\\colortbl;\\red255\\green255\\blue0;}\\trowd\\cellx1000\\cellx2000"
                                "\\pard\\intbl\\highlight1 x\\cell\\highlight0\\clcbpat1 y\\cell\\row}",
                                &doc)
                    .ok);
    QTextTable* t = nullptr;
    // Blocks of the root frame give a null frame, which the cast passes on as null, so the loop
    // runs to the first table or to the end.
    for (auto it = doc.rootFrame()->begin(); !it.atEnd() && !t; ++it)
        t = qobject_cast<QTextTable*>(it.currentFrame());
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(t->cellAt(0, 0).format().hasProperty(QTextFormat::BackgroundBrush));
    QByteArray rtf = RtfWriter::write(doc);
    // Checked in the written file too: the colour must stay with the text and not turn into
    // shading of the cell.
    EXPECT_FALSE(rtf.contains("\\clcbpat")) << rtf.constData();
    EXPECT_TRUE(rtf.contains("\\highlight1 x"));
}
