#pragma once

// Qt reads any text that looks like markup as rich text, and rich text opens the pictures it
// names among the workstation's files (a FIFO there blocks the thread that reads it). The
// appliance's names, lines and pages reach every window, so every application that links the
// kit shows its texts as plain text unless the window marked them as its own rich text:
// - a label or a message box by the format Qt::RichText set on it (the automatic format is
//   taken as plain);
// - a widget's tooltips and what's-this texts by markRichToolTips().
// A text so marked holds the client's own words; whatever it takes from outside is escaped in it
// by richEscaped. A view given HTML is the kit's inert one (inerttext.h), and every widget's own
// document, whatever widget and text, is put under the kit's inert document: no rich text of
// the client loads anything its HTML names.

class QWidget;

// The widget's tooltips and what's-this texts are rich texts of the client's own (for an item
// view: those of its model).
void markRichToolTips(QWidget *widget);

class QString;

// An outside text for the client's own rich text, as element text or as an attribute's value
// quoted either way: "&", "<", ">", '"' and "'" escaped. The one escape of the client.
QString richEscaped(const QString &text);

// An outside word in a menu entry or on a button, shown as it is: each "&" doubled, so that
// none marks a mnemonic.
QString withoutMnemonics(const QString &text);

// The text with its middle left out for "…" when it is longer than `length`: both ends show.
QString elidedInTheMiddle(const QString &text, int length);
