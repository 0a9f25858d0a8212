#pragma once

#include <QList>
#include <QPointer>
#include <QRegExp>
#include <QString>
#include <QWidget>

#include "gui/transport/changeform.h"
#include "gui/transport/changingcommand.h"

class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLayout;
class QPushButton;
class QTextBrowser;
class RestartProgress;
class RUVOWidget;
class SSHConnection;
class TIRUVOBase;

// What one control action on an item runs: the question asked first (null: none), the
// command, and the progress window it gets.
struct ControlCommand
{
    enum Progress { NoProgress, Abortable, Background };

    QString action;         // the action word, with the prompt flag where it belongs
    QString question;       // rich text; null when the action runs unasked
    QString command;        // empty for the blocklist address actions until the address is known
    Progress progress = NoProgress;
    QString closeQuestion;  // of a background progress window
    bool asksAddress = false;
    QString touches;        // what the command works on, named for the user
};

// The control panel heading an item's detail: the standard buttons, the rows its kind of
// item adds, the appliance's tag selector, and the log of every command it runs on the
// administration window's command connection.
class ApplControllerWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool frequencyIsEnabled READ isFrequencyEnabled)

public:
    ApplControllerWidget(TIRUVOBase *item, QObject *window, QWidget *parent);
    ~ApplControllerWidget() override;

    void setNotInConfiguration(bool notInConfiguration);
    bool isNotInConfiguration() const { return notInConfiguration; }
    void updateButtons();
    void performAction(const QString &action, const QString &label);
    // The appliance's tag selector follows the tags of its latest poll.
    void refreshTags() { refreshTagCombo(); }

    // The rule of the item's kind for the action (the tag: the selector's, or null).
    static ControlCommand commandFor(TIRUVOBase *item, const QString &action, const QString &label,
                                     const QString &tag, bool promptCapability);
    // The blocklist's add and delete commands for a typed address.
    static QString blocklistCommand(const QString &action, const QString &address);
    // What the item's action works on, the first named by WORDS: a group's command names the
    // components below it too, a tag's (TAG not null) those that carry it.
    static QList<Touched> touchedBy(TIRUVOBase *item, const QString &action, const QString &words,
                                    const QString &tag = QString());
    // What the door is given: C's command (for the blocklist's, with the address filled in)
    // and what it works on.
    static ChangeForm formFor(TIRUVOBase *item, const ControlCommand &c, const QString &action,
                              const QString &tag = QString());
    // One component (or group) as the door looks for it, with the groups and tags that select it.
    static Touched componentTouched(TIRUVOBase *item);

    static const QString connectionWarning;
    static const QString clusterWarning;

    QTextBrowser *logPane() const { return log; }
    QComboBox *tagSelector() const { return tagCombo; }
    QList<QPushButton *> allButtons() const { return buttons; }
    QPushButton *button(const QString &text) const;
    RestartProgress *progressWindow() const;
    bool isBusy() const { return busy; }
    // The door of the command under way (null when none is).
    ChangingCommand *command() const { return door; }

signals:
    void stateLikelyChanged();

public slots:
    virtual void start();
    virtual void stop();
    virtual void synchronize();
    virtual void reload();
    virtual void restart();
    virtual void console();
    virtual void appendText(const QStringList &lines);
    virtual void taskDone();
    virtual void kill();
    virtual void usr1();
    virtual void usr2();
    virtual void clearTheLogWindow();
    virtual void refreshTagCombo();
    virtual void afBlacklistAdd();
    virtual void afBlacklistDel();
    virtual void afBlacklistFlush();
    virtual void idsAgentRefreshRules();
    virtual void clusterDrop();
    virtual void clusterTake();
    virtual void kavhttpdUpdateBases();
    virtual void kavhttpdTestAV();
    virtual void iftop();
    bool isFrequencyEnabled() { return false; }

private:
    QPushButton *addButton(QLayout *row, const QString &text, const QString &toolTip, void (ApplControllerWidget::*slot)(),
                           bool configuration);
    QHBoxLayout *addRow(int row);
    void logContextMenu(const QPoint &pos);
    bool isRootUser() const;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void progressFinished();
    // Ends the operation with its last log line; the progress window stays open unless the
    // command's own exit was a success.
    void finish(const QString &html, bool succeeded);
    // What the log says of an end other than an exit: after an abort, after the user's
    // Reconnect, or the door's own words.
    QString endText(const CommandEnd &end) const;

    QTextBrowser *log = nullptr;
    QPointer<TIRUVOBase> item;
    QGridLayout *grid = nullptr;
    QRegExp lineExpression;
    QList<QPushButton *> buttons;
    QList<QPushButton *> configurationButtons;
    QPointer<ChangingCommand> door;
    QPointer<RestartProgress> progress;
    bool aborting = false;
    bool reconnected = false;
    QPointer<RUVOWidget> window;
    bool busy = false;
    bool notInConfiguration = false;
    QComboBox *tagCombo = nullptr;
    QPushButton *trafficButton = nullptr;
    bool bridge = false;
};
