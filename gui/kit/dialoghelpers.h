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
QString getSaveFileNameRemembered(QWidget *parent, const QString &caption, const QString &defaultPath,
                                  const QString &filter = QString(), QString *selectedFilter = nullptr,
                                  QFileDialog::Options options = QFileDialog::Options());

// A list that was not read: TREE holds only the line "Not read: TEXT", which cannot be chosen,
// and takes no input (no button acts on a row), its signals quiet while it is emptied.
void showNotRead(QTreeWidget *tree, const QString &text);
