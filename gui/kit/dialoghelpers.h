#pragma once

#include <QFileDialog>
#include <QString>
#include <QStringList>

class QTreeWidget;

class FileDialog : public QFileDialog
{
    Q_OBJECT
};

Qt::WindowFlags withoutHelpButton(Qt::WindowFlags &flags);
QString htmlEscape(QString &text);
QStringList htmlEscape(QStringList &list);
QString formatByteSize(qint64 bytes);
void dumpWindowFlags(Qt::WindowFlags flags);
// An error box under the program's own title.
void showCritical(QWidget *parent, const QString &text);
// From now on every message box of the process is wide enough for its title beside the
// title bar's buttons. Installed once; later calls do nothing.
void fitMessageBoxesToTitles();
// The width a message box is given for its title.
int messageBoxTitleWidth(const QWidget *box);

QString rememberedPath(const QString &key, const QString &defaultPath);
void storeRememberedPath(const QString &key, const QString &chosenPath);
QString getOpenFileNameRemembered(QWidget *parent, const QString &caption, const QString &defaultPath,
                                  const QString &filter = QString(), QString *selectedFilter = nullptr,
                                  QFileDialog::Options options = QFileDialog::Options());
// The one question for the name of a local file the client writes: Qt's own save dialog,
// never the desktop's, whose question about a file that is there comes before anything the
// client could add to the name. SUFFIX (".cml"), when given, ends the name: added where the
// name does not end with it (case-sensitive) before the dialog asks whether to replace a file
// of that name, so that the name returned is the one asked about. A name typed with double
// quotes is taken as typed (Qt's dialog reads quoted text as a list of names). Empty when
// cancelled, or when the parent went meanwhile (the dialog goes with it).
QString askSaveFileName(QWidget *parent, const QString &caption, const QString &start,
                        const QString &filter = QString(), const QString &suffix = QString());
// The same, starting where the last name asked with this caption was.
QString getSaveFileNameRemembered(QWidget *parent, const QString &caption, const QString &defaultPath,
                                  const QString &filter = QString(), const QString &suffix = QString());

// A list that was not read: TREE holds only the line "Not read: TEXT", which cannot be chosen,
// and takes no input (no button acts on a row), its signals quiet while it is emptied.
void showNotRead(QTreeWidget *tree, const QString &text);
