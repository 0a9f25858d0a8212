#pragma once

// The document viewer: appliance files (the release notes and the change list) in a web
// view, over a connection its caller gives it.

#include "gui/monitor/webdocumentwindow.h"

#include "ui_fileview.h"

#include <QList>
#include <QPair>
#include <QString>

class QLabel;
class SSHConnection;

class FileView : public WebDocumentWindow, public Ui_FileView
{
    Q_OBJECT

public:
    // A title and an appliance path.
    using Document = QPair<QString, QString>;

    FileView(QObject *connection, QWidget *parent, const QList<Document> &documents, bool noSave);

    static void execReleaseNotes(QObject *connection, QWidget *parent, bool modal, const QList<Document> &documents);
    static void execReleaseNotes(QObject *connection, QWidget *parent, bool modal, const QString &title,
                                 const QString &path = QString());
    static QList<Document> releaseNotesDocuments(const QString &root);

protected:
    bool &historyClearedOnce() override;
    void fileChosen(QTreeWidgetItem *item) override;

private slots:
    void pageLoaded(bool ok);

private:
    // The window's own word on a document that could not be fetched; made at the first failure.
    QLabel *failureLabel = nullptr;
};
