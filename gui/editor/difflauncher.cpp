#include "gui/editor/difflauncher.h"

#include "gui/kit/appdir.h"
#include "gui/kit/ownedloop.h"
#include "gui/kit/preferences.h"
#include "runtime/qt/codec.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSettings>
#include <QVBoxLayout>

void initEditorFileIcons()
{
    static bool done = false;
    if (!done) {
        done = true;
        Q_INIT_RESOURCE(editorfiles);
    }
}

Diff::Diff(const QString &first, const QString &second, QObject *parent, bool keepFirst, bool keepSecond)
    : QObject(parent), firstName(first), secondName(second)
{
    // Asked from a modal window in front of the one it belongs to (a wizard over its editor),
    // the view is that window's: behind it, it would take no input.
    if (QWidget *front = QApplication::activeModalWidget()) {
        bool within = false;
        for (QObject *o = parent; o && !within; o = o->parent())
            within = o == front;
        if (!within)
            viewParent = front;
    }
    QSettings settings("zev", "gui");
    const bool custom = settings.value("diff/customDiff", 0).toInt() != 0;
    if (!keepFirst)
        toDelete << first;
    if (!keepSecond)
        toDelete << second;

    if (custom) {
        const QString program = settings.value("diff/programName", QString()).toString();
        const QStringList args = arguments(settings.value("diff/programArgs", "%1 %2").toString(), first, second);
        if (program.isEmpty() || !QProcess::startDetached(program, args))
            OwnedMsgBox::critical(nullptr, tr("Velkor GUI"), tr("Failed to start the diff application (%1)").arg(program),
                                  QMessageBox::Ok);
        return;
    }

    // The output is read before the files can go: the process is this object's child.
    process = new QProcess(this);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    connect(process, &QProcess::finished, this, &Diff::showOutput);
    connect(process, &QProcess::errorOccurred, this, [](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            OwnedMsgBox::critical(nullptr, tr("Velkor GUI"), tr("Failed to start the diff application (%1)").arg("diff"),
                                  QMessageBox::Ok);
    });
    // Never a "diff" of the current folder, which an empty or "." entry of PATH names.
    const QString diff = executableOnPath(QStringLiteral("diff"));
    if (diff.isEmpty()) {
        OwnedMsgBox::critical(nullptr, tr("Velkor GUI"), tr("Failed to start the diff application (%1)").arg("diff"),
                              QMessageBox::Ok);
        return;
    }
    process->start(diff, arguments("-u %1 %2", first, second));
}

Diff::~Diff()
{
    if (process && process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(1000);
    }
    delete viewWindow.data();
    for (const QString &file : std::as_const(toDelete))
        if (!file.isEmpty())
            QFile::remove(file);
}

QStringList Diff::arguments(const QString &argTemplate, const QString &first, const QString &second)
{
    // The preferences' line shows a line break as a blank: it parts words as one does. An
    // empty pattern gives no argument at all.
    QString pattern = argTemplate;
    pattern.replace(QLatin1String("\r\n"), QLatin1String(" "));
    pattern.replace(QLatin1Char('\r'), QLatin1Char(' '));
    pattern.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (pattern.isEmpty())
        return {};
    // One pass over each word: a file name holding "%1" or "%2" is put in as it is.
    QStringList words = pattern.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    for (QString &word : words) {
        QString out;
        for (qsizetype i = 0; i < word.size(); ++i) {
            if (word[i] == QLatin1Char('%') && i + 1 < word.size()
                && (word[i + 1] == QLatin1Char('1') || word[i + 1] == QLatin1Char('2'))) {
                out += word[i + 1] == QLatin1Char('1') ? first : second;
                ++i;
            } else {
                out += word[i];
            }
        }
        word = out;
    }
    return words;
}

void Diff::execPreferences(QWidget *wdg)
{
    Preferences dialog(wdg, {Preferences::DiffPage});
    execOwned(dialog);
}

void Diff::showOutput()
{
    // diff exits 0 without differences, 1 with them, 2 on trouble.
    const int status = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : 2;
    // The files are printed configurations: read in their 8-bit set, as the tree reads them.
    QString text = fromEightBit(process->readAllStandardOutput());
    if (status == 0)
        text = tr("The files do not differ.");
    else if (status > 1)
        text = tr("The files could not be compared:\n%1").arg(QString::fromLocal8Bit(process->readAllStandardError()))
               + text;
    auto *parentWidget = viewParent ? viewParent.data() : qobject_cast<QWidget *>(parent());
    auto *window = new QWidget(parentWidget, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName("DiffView");
    window->setWindowTitle(tr("Differences: %1 - %2").arg(QFileInfo(firstName).fileName(), QFileInfo(secondName).fileName()));
    auto *layout = new QVBoxLayout(window);
    auto *edit = new QPlainTextEdit(window);
    edit->setReadOnly(true);
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    edit->setPlainText(text);
    layout->addWidget(edit);
    window->resize(800, 600);
    window->show();
    viewWindow = window;
}
