/*
 * Builds the command that reads the Velkor log, its statistics log or its debug log on the
 * appliance. What the appliance can do, asked through CapabilityRegistry, decides both the look of
 * the form and the tool in the command, so initFields and buildCommand test the same GREP_STATS
 * capability and have to stay in agreement. The constructor sets the group name and then calls
 * initFields, which wires the form to the base dialog. Each later change runs buildCommand through
 * the base's somethingChanged to refresh the preview.
 */
#include "gui/status/openremotevelkorlogdialog.h"

#include "gui/transport/capabilityregistry.h"
#include "gui/transport/boundedread.h"
#include "gui/transport/shellquote.h"

#include <QCompleter>
#include <QLineEdit>
#include <QRegularExpression>

#include <cstdio>
#include <cstdlib>

namespace {

// buildCommand compares the file name with these two exactly. Another spelling of the same path is
// treated as an ordinary log file.
const QString statsLog = QStringLiteral("/var/log/velkor-stats");
const QString debugLog = QStringLiteral("/var/log/velkor-debug");

// Tooltip text for both time fields, shown when the appliance has GREP_STATS. It is converted with
// fromLatin1, so it has to stay within Latin-1; the tabs line up the explanations.
const char *timeExamples =
    "Examples:\n(empty)   \t\t... leave empty for today\n2015/11/28\t\t... 2015, Nov 28 00:00:00\n151128    "
    "\t\t... 2015, Nov 28 00:00:00\n1128      \t\t\t... the last Nov 28 00:00:00\n\n2016-05-05 11:15 \t\t... date "
    "and time\nT11:15    \t\t\t... today at 11:15\n2016/05/05 13:07:27 \t... the format used in Velkor error pages\n";
const char *proxyExamples =
    "Examples:\nHTTP \t\t\t... the name of proxy\nHTTP[61070.2037.1]\t... the format used in Velkor error "
    "pages\nHTTP[61070 \t\t... All sessions and requests in proxy named HTTP with PID=61070\nHTTP[61070.2037\t... "
    "all requests in proxy named HTTP with PID=61070, SessionID=2037\n\nHTTP,FTP\t\t...one of the HTTP or FTP proxy";
const char *levelExamples =
    "Examples:\n-C \t... levels C and higher (X, A and C)\nC- \t... levels C and lower (C, E, W, N, K, I, D, T, "
    "F)\nCEW\t... levels C, E, W";

}  // namespace

// OPTIONS go in unquoted and so must be fixed text, while PATTERN becomes one quoted word. Both
// places are filled by a single arg call, so a "%1" inside the pattern is not taken for a
// placeholder. "|| true" hides grep's exit status 1 for "no line matches".
QString serverSideGrep(const QString &options, const QString &pattern)
{
    return QStringLiteral(" | ( grep %1 -e %2 || true )").arg(options, shellQuote(pattern));
}

OpenRemoteVelkorLogDialog::OpenRemoteVelkorLogDialog(const QString &defaultFile, const QString &proxy,
                                                     QObject *ownerConnection, QWidget *parent)
    : OpenRemoteLogDialog(ownerConnection, parent), Geom(QStringLiteral("OpenRemoteVelkorLogDialog"), this),
      defaultFile(defaultFile)
{
    // Needed before initFields, which ends the program on an empty group name. The member
    // defaultFile is already set by the initializer list, and initFields reads it too.
    groupName = QStringLiteral("VelkorLog");
    initFields();
    // Has to wait until initFields has cleared the combo boxes, or the given proxy would be lost.
    if (!proxy.isEmpty()) {
        limitToProxyCombo->insertItem(0, proxy);
        limitToProxyCombo->setCurrentIndex(0);
        somethingChanged();
    }
    restoreGeom(0, 0);
}

void OpenRemoteVelkorLogDialog::initFields()
{
    setupUi(this);
    // The base dialog works through its own pointers of the same names. All eight must be set
    // before its initFields runs, which ends the program on a null one.
    OpenRemoteLogDialog::myBtnBrowse = Ui_OpenRemoteVelkorLogDialog::myBtnBrowse;
    OpenRemoteLogDialog::myBtnBrowseLocalFilename = Ui_OpenRemoteVelkorLogDialog::myBtnBrowseLocalFilename;
    OpenRemoteLogDialog::myCmdPreview = Ui_OpenRemoteVelkorLogDialog::myCmdPreview;
    OpenRemoteLogDialog::myOkButton = Ui_OpenRemoteVelkorLogDialog::myOkButton;
    OpenRemoteLogDialog::myFileNameCombo = Ui_OpenRemoteVelkorLogDialog::myFileNameCombo;
    OpenRemoteLogDialog::myLocalFileName = Ui_OpenRemoteVelkorLogDialog::myLocalFileName;
    OpenRemoteLogDialog::myLocalCopySpecified = Ui_OpenRemoteVelkorLogDialog::myLocalCopySpecified;
    OpenRemoteLogDialog::myDeleteLocalFile = Ui_OpenRemoteVelkorLogDialog::myDeleteLocalFile;
    // The names are settings keys, and the base also uses them to choose the words of a refusal.
    // "filename" has a special role there, so it can't be renamed here alone. The list's order is
    // the order in which done() checks the fields.
    const QList<QPair<QString, QComboBox *>> fields = {
        {QStringLiteral("filename"), Ui_OpenRemoteVelkorLogDialog::myFileNameCombo},
        {QStringLiteral("grepfilter"), serverSideFilterCombo},
        {QStringLiteral("date"), dateCombo},
        {QStringLiteral("timeFrom"), timeFromCombo},
        {QStringLiteral("timeTo"), timeToCombo},
        {QStringLiteral("limitToProxy"), limitToProxyCombo},
        {QStringLiteral("logLevel"), logLevelCombo},
    };
    for (const auto &field : fields) {
        fieldNames << field.first;
        combos.insert(field.first, field.second);
    }
    // With GREP_STATS the time fields take a date as well, so the separate date field is hidden.
    // It stays registered and empty, and that branch of buildCommand doesn't use it. The
    // lineEdit() calls need editable combo boxes, since Qt returns null for others.
    if (CapabilityRegistry::hasCapability(QStringLiteral("GREP_STATS"))) {
        const QString t1 = QString::fromLatin1(timeExamples);
        const QString t2 = QString::fromLatin1(proxyExamples);
        const QString t3 = QString::fromLatin1(levelExamples);
        lblTimeFrom->setText(tr("From Date/Time"));
        lblTimeFrom->setToolTip(t1);
        timeFromCombo->lineEdit()->setPlaceholderText(QStringLiteral("YYYYMMDD HHMMSS"));
        timeFromCombo->setToolTip(t1);
        lblTimeTo->setText(tr("To Date/Time"));
        lblTimeTo->setToolTip(t1);
        timeToCombo->lineEdit()->setPlaceholderText(QStringLiteral("YYYYMMDD HHMMSS"));
        timeToCombo->lineEdit()->setToolTip(t1);
        lblDate->hide();
        dateCombo->hide();
        lblLimitToProxy->setText(tr("Proxy / Session"));
        lblLimitToProxy->setToolTip(t2);
        limitToProxyCombo->lineEdit()->setPlaceholderText(QStringLiteral("PROXY[PID.SID.RID], ..."));
        limitToProxyCombo->setToolTip(t2);
        lblLogLevel->setToolTip(t3);
        logLevelCombo->lineEdit()->setPlaceholderText(QStringLiteral("X-F (XACEWNKIDTF)"));
        logLevelCombo->setToolTip(t3);
    }
    // Completion in an editable combo box ignores case by default and could offer an earlier
    // pattern that differs only in case, which matters once the case-sensitive box is checked.
    if (QCompleter *completer = serverSideFilterCombo->completer())
        completer->setCaseSensitivity(Qt::CaseSensitive);
    // Called only now because it builds a first preview, and buildCommand reads the widgets set up
    // above.
    OpenRemoteLogDialog::initFields();
    QComboBox *file = combos.value(QStringLiteral("filename"));
    if (!file) {
        std::fputs("OpenRemoteVelkorLogDialog: no file field\n", stderr);
        std::exit(1);
    }
    // The file asked for by the caller is used only if the appliance has LOG_DEBUG_STATS;
    // otherwise the dialog starts with the main log.
    file->insertItem(0, CapabilityRegistry::hasCapability(QStringLiteral("LOG_DEBUG_STATS"))
                            ? defaultFile
                            : QStringLiteral("/var/log/velkor"));
    file->setCurrentIndex(0);
    // Both boxes get their start values before they are connected, so setting them rebuilds
    // nothing; the call at the end brings the preview up to date once.
    lineBufferedGrep->setChecked(true);
    caseSensitive->setChecked(false);
    connect(lineBufferedGrep, &QCheckBox::stateChanged, this, &OpenRemoteVelkorLogDialog::somethingChanged);
    connect(caseSensitive, &QCheckBox::stateChanged, this, &OpenRemoteVelkorLogDialog::somethingChanged);
    somethingChanged();
}

// Besides returning the command, this enables or disables the two grep check boxes, so a call has
// an effect on the form. The file, day, times, proxy and level choose and fill the log command,
// and the pattern is added last as a pipe.
QString OpenRemoteVelkorLogDialog::buildCommand()
{
    const QString file = remoteFileName();
    const QString day = dateCombo->currentText().trimmed();
    const QString from = timeFromCombo->currentText().trimmed();
    const QString to = timeToCombo->currentText().trimmed();
    const QString proxy = limitToProxyCombo->currentText().trimmed();
    const QString level = logLevelCombo->currentText().trimmed();
    // Not trimmed, unlike the other fields: blanks at either end are part of the pattern.
    const QString pattern = serverSideFilterCombo->currentText();
    QString command;
    if (CapabilityRegistry::hasCapability(QStringLiteral("GREP_STATS"))) {
        QStringList words;
        QString rest = file;
        // The statistics and debug logs have a tool of their own and get no file operand, hence
        // the cleared rest. A start of 1128 gives "grep-stats -d" and the quoted time for the
        // statistics log, but "log-ts grep -d", the time and then the file name for
        // /var/log/velkor.
        if (file == statsLog) {
            words << QStringLiteral("grep-stats");
            rest.clear();
        } else if (file == debugLog) {
            words << QStringLiteral("grep-debug");
            rest.clear();
        } else {
            words << QStringLiteral("log-ts") << QStringLiteral("grep");
        }
        if (!from.isEmpty())
            words << QStringLiteral("-d") << shellQuote(from);
        if (!to.isEmpty())
            words << QStringLiteral("-D") << shellQuote(to);
        if (!proxy.isEmpty()) {
            // Each name gets a -r of its own: "HTTP, FTP" becomes -r HTTP -r FTP. The comma and
            // the blank make an empty part between them, which is skipped. "HTTP[61070.2037]" has
            // no separator and stays whole.
            static const QRegularExpression separators(QStringLiteral("[ ,]"));
            for (const QString &part : proxy.split(separators, Qt::SkipEmptyParts))
                words << QStringLiteral("-r") << shellQuote(part);
        }
        if (!level.isEmpty())
            words << QStringLiteral("-l") << shellQuote(level);
        if (!rest.isEmpty())
            words << shellQuote(rest);
        command = words.join(QLatin1Char(' '));
    } else if (proxy.isEmpty() && level.isEmpty() && to.isEmpty() && from.isEmpty() && day.isEmpty() &&
               !file.isEmpty() && !file.endsWith(QLatin1String(".bz2"))) {
        command = BoundedRead::command(file, BoundedRead::documentBound(), BoundedRead::Log);
    } else {
        command = QStringLiteral("uvo greplog ");
        if (!file.isEmpty())
            command += QStringLiteral(" -f ") + shellQuote(file);
        // Each option carries its own blanks, and an empty field leaves its option out. Here the
        // proxy text goes to -a as one word, without being split at commas.
        const QList<QPair<const char *, QString>> options = {
            {" -d ", day}, {" -t ", from}, {" -T ", to}, {" -a ", proxy}, {" -l ", level}};
        for (const auto &option : options)
            if (!option.second.isEmpty())
                command += QLatin1String(option.first) + shellQuote(option.second);
    }
    // Without a pattern no grep is added, so its two options have nothing to act on and are greyed
    // out.
    const bool filtered = !pattern.isEmpty();
    lineBufferedGrep->setEnabled(filtered);
    caseSensitive->setEnabled(filtered);
    if (filtered) {
        // grep collects its output in blocks when it writes to a pipe; --line-buffered passes each
        // match on at once. Case is ignored unless the box is checked, so a fresh dialog with a
        // pattern uses both options.
        QString grepOptions = lineBufferedGrep->isChecked() ? QStringLiteral("--line-buffered ") : QString();
        if (!caseSensitive->isChecked())
            grepOptions += QStringLiteral(" --ignore-case ");
        command += serverSideGrep(grepOptions, pattern);
    }
    return command;
}
