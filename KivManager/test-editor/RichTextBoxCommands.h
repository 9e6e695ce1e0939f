#pragma once

// The commands of a rich-text box's popup menu, the same in every test
// window: Load a file into the box, Save the box to a file, and Goto a line
// and column. The files are chosen in the test sequence folder, which
// remembers the folder of the choice.

class QTextEdit;

namespace RichTextBoxCommands {

// Asks "Line, Column:" (the caret's place as the default) and moves the
// caret there. An answer whose line is no number, or a line past the end,
// leaves the caret where it was; false then.
bool Goto(QTextEdit* box);
// Asks for a rich-text, Word or text file and replaces the box's content by
// it. A file that cannot be read leaves the box as it was, after a message;
// false then, and when the user cancelled.
bool Load(QTextEdit* box);
// Asks for a file and writes the box into it, as rich text or plain text by
// the chosen type; a failure is told to the user.
void Save(const QTextEdit* box);

} // namespace RichTextBoxCommands
