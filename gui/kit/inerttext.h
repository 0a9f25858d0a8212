#pragma once

#include <QTextBrowser>
#include <QTextDocument>
#include <QTextEdit>
#include <QVariant>

class QUrl;

// A rich text names pictures, style sheets and pages by path or address, and Qt's document
// opens them among the workstation's files on its own (a FIFO there blocks the thread for
// good). Whatever the text's source, the client's rich views load nothing a text names:
// a picture shows as a placeholder, a style sheet or page as nothing.

// What every rich text of the client gets for a resource it names: never read from anywhere.
QVariant inertResource(int type);

// A document that loads nothing. As another document's parent it answers for that one too:
// Qt asks a document's parent first and, when the parent is a document, reads no file itself.
// Every widget's own document (a label's, a tooltip's, a message box's, a text view's) is put
// under one of these by the kit's rules (plaintext.h) before it is given any text.
class InertDocument : public QTextDocument
{
    Q_OBJECT

public:
    explicit InertDocument(QObject *parent = nullptr);

protected:
    QVariant loadResource(int type, const QUrl &name) override;
};

// The rich view of every window. It follows no link to another page (a click still emits
// anchorClicked); a link to an anchor of its own page scrolls there.
class InertTextBrowser : public QTextBrowser
{
    Q_OBJECT

public:
    explicit InertTextBrowser(QWidget *parent = nullptr);

    QVariant loadResource(int type, const QUrl &name) override;

protected:
    void doSetSource(const QUrl &name, QTextDocument::ResourceType type) override;
};

// An editable text with the same loader, for an editor that may be given rich text.
class InertTextEdit : public QTextEdit
{
    Q_OBJECT

public:
    explicit InertTextEdit(QWidget *parent = nullptr);

    QVariant loadResource(int type, const QUrl &name) override;
};
