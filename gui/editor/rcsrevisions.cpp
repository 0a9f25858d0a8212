/*
 * Asks the appliance for the history of an RCS file and shows it as a list of revisions under a
 * lock state. The constructor queues three shell commands as one task on a connection of its own.
 * The answer, or the end of the session, leads to gotRlogOutput(), which hands rlog's lines to
 * fill() and then emits headVersion with the first row and a checksum. Without a connection
 * nothing is queued, and the caller passes the lines to fill() itself. The answered flag lets just
 * one outcome through; after a failed download the widget deletes itself.
 */
#include "gui/editor/rcsrevisions.h"

#include "gui/editor/gcmlwidget.h"
#include "gui/kit/ownedloop.h"
#include "gui/transport/shellquote.h"
#include "gui/transport/sshconnection.h"
#include "gui/transport/sshtask.h"

#include <QApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QVBoxLayout>

// Compares part by part as numbers, the first difference deciding. When one revision is the
// beginning of the other, the shorter sorts first: 1.2 comes before 1.2.1.1. A part that is not a
// number counts as 0, so "unknown" sorts before 1.1.
int compareRcsRevisions(const QString &a, const QString &b)
{
    const QStringList x = a.split(QLatin1Char('.')), y = b.split(QLatin1Char('.'));
    for (int i = 0; i < qMin(x.size(), y.size()); ++i) {
        const qlonglong p = x[i].toLongLong(), q = y[i].toLongLong();
        if (p != q)
            return p < q ? -1 : 1;
    }
    return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
}

// Text and tooltip are read from the fields at each call, so a field filled in after construction
// needs no copy into the item. Other roles, the check state among them, stay with the base class.
QVariant Rev::data(int column, int role) const
{
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (column) {
        case 0: return revision;
        case 1: return date;
        case 2: return author;
        case 3: return lines;
        case 4:
            // The row shows the message on one line, while the tooltip keeps its line breaks.
            return logLines.join(QLatin1Char(role == Qt::DisplayRole ? ' ' : '\n'));
        default: break;
        }
    }
    return QTreeWidgetItem::data(column, role);
}

// A name that already ends in ",v" is left alone, so applying this twice changes nothing.
QString RCS1File::rcsFileName(const QString &fileName)
{
    return fileName.endsWith(QLatin1String(",v")) ? fileName : fileName + QLatin1String(",v");
}

RCS1File::RCS1File(QWidget *parent, const QString &systemNameArg, const QString &hostNameArg,
                   SSHConnection *connectionArg, const QString &fileNameArg)
    : QWidget(parent), systemName(systemNameArg), hostName(hostNameArg), fileName(fileNameArg)
{
    setObjectName("RCS1File");
    auto *grid = new QGridLayout(this);
    auto *form = new QFormLayout();
    lblFn = new QLabel(fileName, this);
    lblLockState = new QLabel(tr("N/A"), this);
    form->addRow(tr("Filename:"), lblFn);
    form->addRow(tr("Lock:"), lblLockState);
    auto *vbox = new QVBoxLayout();
    vbox->addLayout(form);
    grid->addLayout(vbox, 0, 0, 1, 2);
    lblWaiting = new QLabel(this);
    lblWaiting->setObjectName("lblWaiting");
    lblWaiting->setTextFormat(Qt::PlainText);
    lblWaiting->setWordWrap(true);
    lblWaiting->hide();
    grid->addWidget(lblWaiting, 1, 0, 1, 2);
    versionList = new QTreeWidget(this);
    versionList->setObjectName("versionList");
    grid->addWidget(versionList, 2, 0, 1, 2);
    setAttribute(Qt::WA_DeleteOnClose);
    // A widget moved under another parent no longer dies with the one given here; this connection
    // still removes it.
    if (parent)
        connect(parent, &QObject::destroyed, this, &QObject::deleteLater);

    versionList->setHeaderLabels({tr("Rev"), tr("Date"), tr("Author"), tr("Lines"), tr("Log Message")});
    versionList->setRootIsDecorated(false);
    versionList->setSelectionMode(QAbstractItemView::SingleSelection);
    versionList->setSelectionBehavior(QAbstractItemView::SelectRows);

    if (!connectionArg)
        return;  // filled by the caller
    connection = connectionArg->create(this, false, nullptr, 5);
    // The paths come from the caller and may hold anything: each is quoted.
    const QString rcsFile = shellQuotePath(rcsFileName(fileName));
    // The order matters: gotRlogOutput() reads results and output by position, 0 for the listing,
    // 1 for the time stamp of the ",v" file and 2 for the MD5 of the head revision's text, which
    // co -p writes to standard output.
    const QStringList commands{QStringLiteral("rlog -zLT %1").arg(shellQuotePath(fileName)),
                               QStringLiteral("ls -l -TD '%F %T' %1").arg(rcsFile),
                               QStringLiteral("co -q -p %1 | md5").arg(rcsFile)};
    // Raw: the listing reaches the parser byte for byte.
    rlogTask = new SSHTaskEnBlock(systemName, commands, this, true);
    connect(rlogTask, qOverload<QStringList, int>(&SSHTaskEnBlock::done), this, &RCS1File::gotRlogOutput);
    // A session that ends before the listing (its task kept for a restart that never comes)
    // is a failed download too.
    connect(connection, &SSHConnection::finished, this, [this] {
        if (!answered)
            gotRlogOutput(QStringList(), 1);
    });
    connection->addTask(rlogTask);
    setCursor(Qt::WaitCursor);
    // A hung link answers nothing for minutes: the tab says what it waits for.
    lblWaiting->setText(tr("Waiting for Velkor to list the revisions of %1 ... Close gives it up.").arg(fileName));
    lblWaiting->show();
}

// The flag is set and the signals are cut first, because the task or the connection could still
// emit while the base classes are torn down, when this class's members are already gone.
RCS1File::~RCS1File()
{
    answered = true;
    if (connection)
        disconnect(connection, nullptr, this, nullptr);
    if (rlogTask)
        disconnect(rlogTask, nullptr, this, nullptr);
}

void RCS1File::gotRlogOutput(QStringList, int)
{
    if (answered)
        return;
    // Set before close() below: should closing end the session at once, its finished signal comes
    // back in here and must find the answer already taken.
    answered = true;
    lblWaiting->hide();
    if (connection)
        connection->close(true, 0);
    unsetCursor();
    if (!rlogTask)
        return;
    // An empty list is treated below as no answer at all, as when the task did not exit.
    const QList<int> results = rlogTask->exited() ? rlogTask->subTaskResults() : QList<int>();
    // A failed checksum only leaves the hash empty; the history is still shown.
    const QString hash = results.size() >= 3 && results[2] == 0 ? rlogTask->subTaskOutput(2).join(QString()) : QString();
    if (results.isEmpty() || results[0] != 0) {
        // The reason: the answer lost with its session, or rlog's own words.
        const QString listing = QStringLiteral("rlog -zLT ") + fileName;
        const QString said = results.isEmpty() ? QString() : rlogTask->subTaskOutput(0).join(QLatin1Char('\n')).trimmed();
        const QString reason = results.isEmpty()
                                   ? rlogTask->noAnswerText(listing)
                                   : tr("Velkor could not answer \"%1\" (exit code %2).").arg(listing).arg(results[0]) +
                                         (said.isEmpty() ? QString() : QStringLiteral("\n") + said);
        QMessageBox box(QMessageBox::Critical, tr("Velkor GUI"),
                        tr("Failed to download the rcs history.") + QStringLiteral("\n\n") + reason, QMessageBox::Ok,
                        this);
        // The text holds a file name and rlog's output, in which a "<" must not be read as markup.
        box.setTextFormat(Qt::PlainText);
        execOwned(box);
        // Receivers get a null revision here and have to check for it. The widget goes by
        // deleteLater() because this runs in a slot called from the task or the connection.
        emit headVersion(nullptr, QString());
        deleteLater();
        return;
    }
    // A missing ls result is passed as -1, which only costs the time shown beside the lock holder.
    fill(rlogTask->subTaskOutput(0), results.size() >= 2 ? results[1] : -1, rlogTask->subTaskOutput(1));
    if (versionList->topLevelItemCount() > 0)
        emit headVersion(revisionAt(0), hash);
}

// Reads the output in one pass with "at" as the cursor: a header up to the first separator, then
// for each revision a number line, a date line and log lines up to the next separator or the
// closing row of "=" signs. Rows are appended without clearing the old ones, so the list is
// expected to be empty.
void RCS1File::fill(const QStringList &lines, int lsResult, const QStringList &lsLines)
{
    static const QRegularExpression separator("^-{28}$");
    static const QRegularExpression locks("^locks: (.*)$");
    static const QRegularExpression holder("^\\s+(\\S+)+:\\s*(.*)$");
    static const QRegularExpression stamp("(\\d\\d\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d)");
    static const QRegularExpression revisionLine("^revision\\s+(\\S+)\\s*.*");
    // The first revision has no "lines:" part.
    static const QRegularExpression dateLine("^date:\\s+(\\S+\\s+[^;+-]+)[^;]*;(\\s+author:\\s+([^;\\s]+);\\s+state:\\s+"
                                             "([^;\\s]+);?(\\s+lines:\\s+(\\S+\\s+\\S+))?)?.*");
    const QString terminator(70, QLatin1Char('='));
    auto isSeparator = [&](const QString &line) { return separator.match(line).hasMatch(); };

    lblLockState->setText(tr("(not locked)"));
    lblLockState->setStyleSheet(QString());
    locked = false;
    int at = 0;
    for (; at < lines.size() && !isSeparator(lines[at]); ++at) {
        // The holder stands on the line after "locks:", so a "locks:" line that ends the output is
        // passed over.
        if (!locks.match(lines[at]).hasMatch() || at + 1 >= lines.size())
            continue;
        QString lockTime;
        if (lsResult == 0 && !lsLines.isEmpty()) {
            const QRegularExpressionMatch m = stamp.match(lsLines[0]);
            if (m.hasMatch())
                lockTime = tr(" (%1)").arg(m.captured(1));
        }
        // An indented "admin: 1.5" makes admin the holder. A following line that is not indented
        // does not match, and the label stays at "(not locked)".
        const QRegularExpressionMatch m = holder.match(lines[at + 1]);
        if (m.hasMatch()) {
            locked = true;
            // Plain, as the holder's name came: the tab's tooltip repeats it.
            lblLockState->setText(m.captured(1) + lockTime);
            lblLockState->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
        }
    }
    ++at;  // the separator
    int count = 0;
    while (at < lines.size()) {
        auto *rev = new Rev(this);
        // From "revision 1.5 locked by: admin;" only 1.5 is taken.
        const QRegularExpressionMatch r = revisionLine.match(lines[at++]);
        rev->revision = r.hasMatch() ? r.captured(1) : QStringLiteral("unknown");
        // A revision goes into co's command line later: only digits and dots are taken.
        if (!GCMLWidget::isValidRevision(rev->revision))
            rev->revision = QStringLiteral("unknown");
        if (at < lines.size()) {
            const QString line = lines[at++];
            const QRegularExpressionMatch d = dateLine.match(line);
            // Group 1 is the date and time without the zone offset, so 09:30:00+02 is kept as
            // 09:30:00. Group 3 is the author and group 6 the line counts, such as "+2 -1". A line
            // that does not match is used up all the same and leaves these fields empty.
            if (d.hasMatch()) {
                rev->dateLines << line;
                rev->date = d.captured(1);
                rev->lines = d.captured(6);
                rev->author = d.captured(3);
            }
        }
        bool closed = false, last = false;
        while (at < lines.size()) {
            const QString &line = lines[at];
            if (isSeparator(line) || line.startsWith(terminator)) {
                closed = true;
                // Tells the closing row from a separator: after the closing row nothing more is
                // read.
                last = !isSeparator(line);
                break;
            }
            rev->logLines << line;
            ++at;
        }
        // The output broke off inside this revision, so the half-read entry is dropped. It must be
        // deleted by hand, as the tree owns an item only after addTopLevelItem().
        if (!closed) {
            delete rev;
            break;
        }
        rev->index = count++;
        versionList->addTopLevelItem(rev);
        rev->setData(0, Qt::CheckStateRole, Qt::Unchecked);
        // Two entries that both became "unknown" share one key: the later one replaces the earlier
        // in the hash, while both keep their rows.
        revisions.insert(rev->revision, rev);
        if (last)
            break;
        ++at;
    }
    // Columns 0 to 3 only: a long log message would stretch its column far beyond the view.
    for (int c = 0; c < 4; ++c)
        versionList->resizeColumnToContents(c);
}

// Null when the row lies outside the list.
Rev *RCS1File::revisionAt(int row) const
{
    return dynamic_cast<Rev *>(versionList->topLevelItem(row));
}
