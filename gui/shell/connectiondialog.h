#pragma once
// Where to connect: host, user, port, key file and agent forwarding, with the
// connection history ("connecting/...") that the connection processes read back.
#include "gui/transport/sshconnection.h"
#include "ui_connectiondialog.h"

#include <QDialog>
#include <QHash>

class QComboBox;
class QTimer;

class ConnectionDialog : public QDialog, public Ui_ConnectionDialog
{
    Q_OBJECT
public:
    explicit ConnectionDialog(QWidget *parent);
    ~ConnectionDialog() override;

    // The accepted values, trimmed.
    QString hostName() const;
    QString portText() const;
    QString userName_() const;
    bool agentForwarding() const;
    // Key authentication through the agent, from the trimmed fields.
    SSHConnectionParameters connectionParameters() const;

    void done(int result) override;

public slots:
    void hostChanged(const QString &text);
    void sshKeyChanged();
    void browse();
    void initNewFW();

private:
    QStringList fieldNames;
    QHash<QString, QComboBox *> fieldBoxes;
    QHash<QString, QStringList *> storedLists;
    QList<bool> forwardAgentFlags;
    QTimer *keyCheckTimer = nullptr;
    quint64 keyChecks = 0;
};

class QSettings;

// The records the history keeps: the most recent ones. A longer history (a settings file
// grown or written by hand) would fill the menus for minutes; the rest is left out.
constexpr qsizetype connectionHistoryLength = 50;

// The most recent entries of one list of the history ("host", "port", ...).
QStringList connectionHistory(const QSettings &settings, const QString &field);

// Writes one record at the front of the history, replacing the host's older one.
void saveConnectionHistory(const QString &host, const QString &port, const QString &user, const QString &key,
                           bool forwardAgent);

// Why a host, user or key file cannot be used (it would be taken as an option), or empty.
QString refusedConnectionField(const QString &host, const QString &user, const QString &key);

// Runs the dialog; the arguments of the connection process to start, or none.
QStringList runConnectionDialog(QWidget *parent);
