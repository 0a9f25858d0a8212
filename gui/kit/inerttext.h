#pragma once

#include <QTextBrowser>
#include <QTextEdit>
#include <QVariant>

class QUrl;

// A rich text names pictures, style sheets and pages by path or address, and Qt's document
// opens them among the workstation's files on its own (a FIFO there blocks the thread for
// good). Whatever the text's source, the client's rich views load nothing a text names:
// a picture shows as a placeholder, a style sheet or page as nothing.

// What every rich text of the client gets for a resource it names: never read from anywhere.
QVariant inertResource(int type);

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
