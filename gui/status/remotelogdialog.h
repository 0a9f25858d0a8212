#pragma once

#include <QDialog>
#include <QMap>
#include <QPointer>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTextBrowser;
class SSHConnection;

// The common part of the dialogs that compose a remote log command: the input histories
// (at most 10 per field, newest first, under "remoteLog/<group>/<field>"), the live
// preview, remote and local browsing, and the rule that enables OK. A subclass builds its
// form, points the widget pointers at it, registers its fields and gives the grammar.
class OpenRemoteLogDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int historySize = 10;

    OpenRemoteLogDialog(QObject *ownerConnection, QWidget *parent);

    virtual QString buildCommand() = 0;
    virtual void initFields();
    void done(int result) override;

    // What the opener reads after an accepted exec().
    bool localCopyWanted() const;
    QString localFileName() const;
    // The remote file as the command names it: a typed name the 8-bit set cannot hold is
    // carried in UTF-8 (typedApplianceName), as a name on the appliance may be.
    QString remoteFileName() const;
    bool deleteUponExit() const;
    QStringList history(const QString &field) const { return histories.value(field); }
    QComboBox *fieldCombo(const QString &field) const { return combos.value(field); }
    QTextBrowser *preview() const { return myCmdPreview; }
    QPushButton *okButton() const { return myOkButton; }

protected slots:
    void somethingChanged();
    void browseLocalFilename();
    void enableDisableOK();
    void browseRemoteFilename();

protected:
    QString settingsKey(const QString &field) const;

    QString groupName;
    QMap<QString, QStringList> histories;
    QMap<QString, QComboBox *> combos;
    QStringList fieldNames;
    // Each field as a refusal names it ("The server side filter").
    static QString fieldWords(const QString &field);
    QPointer<SSHConnection> ownerConnection;
    QPointer<QPushButton> myBtnBrowse;
    QPointer<QPushButton> myBtnBrowseLocalFilename;
    QPointer<QTextBrowser> myCmdPreview;
    QPointer<QPushButton> myOkButton;
    QPointer<QComboBox> myFileNameCombo;
    QPointer<QLineEdit> myLocalFileName;
    QPointer<QGroupBox> myLocalCopySpecified;
    QPointer<QCheckBox> myDeleteLocalFile;
};
