/*
 * Builds the shell command that reads an OpenVPN log on the appliance and keeps its preview in
 * step with the form. The constructor names the settings group and calls initFields, which hands
 * the form's widgets to the base dialog and registers the combo boxes as named fields. From then
 * on a change in a field reaches the base's somethingChanged, which calls buildCommand here and
 * shows the result.
 */
#include "gui/status/openremoteovpnlogdialog.h"

#include "gui/transport/boundedread.h"
#include "gui/transport/shellquote.h"

#include <cstdio>
#include <cstdlib>

OpenRemoteOvpnLogDialog::OpenRemoteOvpnLogDialog(const QString &instance, QObject *ownerConnection, QWidget *parent)
    : OpenRemoteLogDialog(ownerConnection, parent), Geom(QStringLiteral("OpenRemoteOvpnLogDialog"), this)
{
    // Must be set before initFields: the base dialog ends the program when the group name is
    // empty. It becomes part of the settings keys, as in "remoteLog/OvpnLog/timeFrom".
    groupName = QStringLiteral("OvpnLog");
    initFields();
    // Follows initFields, which empties the text of each registered combo box and would wipe an
    // instance put in earlier.
    if (!instance.isEmpty()) {
        limitToInstanceCombo->insertItem(0, instance);
        limitToInstanceCombo->setCurrentIndex(0);
        somethingChanged();
    }
    restoreGeom(0, 0);
}

void OpenRemoteOvpnLogDialog::initFields()
{
    setupUi(this);
    connect(limitToLoginLogoffMessages, &QCheckBox::stateChanged, this, &OpenRemoteOvpnLogDialog::somethingChanged);
    // The form class and the base dialog each have members with these names. The base code sees
    // only its own pointers, and its initFields ends the program if one of them is null.
    OpenRemoteLogDialog::myBtnBrowse = Ui_OpenRemoteOvpnLogDialog::myBtnBrowse;
    OpenRemoteLogDialog::myBtnBrowseLocalFilename = Ui_OpenRemoteOvpnLogDialog::myBtnBrowseLocalFilename;
    OpenRemoteLogDialog::myCmdPreview = Ui_OpenRemoteOvpnLogDialog::myCmdPreview;
    OpenRemoteLogDialog::myOkButton = Ui_OpenRemoteOvpnLogDialog::myOkButton;
    OpenRemoteLogDialog::myFileNameCombo = Ui_OpenRemoteOvpnLogDialog::myFileNameCombo;
    OpenRemoteLogDialog::myLocalFileName = Ui_OpenRemoteOvpnLogDialog::myLocalFileName;
    OpenRemoteLogDialog::myLocalCopySpecified = Ui_OpenRemoteOvpnLogDialog::myLocalCopySpecified;
    OpenRemoteLogDialog::myDeleteLocalFile = Ui_OpenRemoteOvpnLogDialog::myDeleteLocalFile;
    const QList<QPair<QString, QComboBox *>> fields = {
        {QStringLiteral("filename"), Ui_OpenRemoteOvpnLogDialog::myFileNameCombo},
        {QStringLiteral("grepfilter"), serverSideFilterCombo},
        {QStringLiteral("timeFrom"), timeFromCombo},
        {QStringLiteral("timeTo"), timeToCombo},
        {QStringLiteral("limitToInstance"), limitToInstanceCombo},
    };
    for (const auto &field : fields) {
        fieldNames << field.first;
        combos.insert(field.first, field.second);
    }
    // Runs after the widgets and fields are in place: it loads the histories by field name and
    // already calls buildCommand, which reads these combo boxes.
    OpenRemoteLogDialog::initFields();
    QComboBox *file = combos.value(QStringLiteral("filename"));
    if (!file) {
        std::fputs("OpenRemoteOvpnLogDialog: no file field\n", stderr);
        std::exit(1);
    }
    // The base has just cleared the text, so this gives the dialog a file to start with. The entry
    // goes into the combo box only, not into the stored history.
    file->insertItem(0, QStringLiteral("/var/log/openvpn"));
    file->setCurrentIndex(0);
    somethingChanged();
}

QString OpenRemoteOvpnLogDialog::buildCommand()
{
    const QString file = remoteFileName();
    const QString pattern = serverSideFilterCombo->currentText().trimmed();
    const QString from = timeFromCombo->currentText().trimmed();
    const QString to = timeToCombo->currentText().trimmed();
    const QString instance = limitToInstanceCombo->currentText().trimmed();
    const bool connectionsOnly = limitToLoginLogoffMessages->isChecked();
    QString command;
    // A plain read is enough when nothing has to be cut by time, instance or message kind and the
    // file is not bzip2-compressed. Otherwise greplog does the work: a start time alone gives
    // "ovpnuvo greplog" with -f and -t. An empty file name also lands there, without -f.
    if (instance.isEmpty() && to.isEmpty() && from.isEmpty() && !file.isEmpty() &&
        !file.endsWith(QLatin1String(".bz2")) && !connectionsOnly) {
        command = BoundedRead::command(file, BoundedRead::documentBound(), BoundedRead::Log);
    } else {
        command = QStringLiteral("ovpnuvo greplog ");
        if (!file.isEmpty())
            command += QStringLiteral(" -f ") + shellQuote(file);
        if (connectionsOnly)
            command += QStringLiteral(" -s");
        if (!from.isEmpty())
            command += QStringLiteral(" -t ") + shellQuote(from);
        if (!to.isEmpty())
            command += QStringLiteral(" -T ") + shellQuote(to);
        if (!instance.isEmpty())
            command += QStringLiteral(" -i ") + shellQuote(instance);
    }
    // Applies to both kinds of command. grep exits with 1 when no line matches; "|| true" keeps an
    // empty result from looking like a failed command.
    if (!pattern.isEmpty())
        command += QStringLiteral(" | ( grep -e ") + shellQuote(pattern) + QStringLiteral(" || true )");
    return command;
}
