#pragma once

#include "gui/status/statustables.h"

class QMenu;
class QTextBrowser;

// The mail queue of one mail component: delete, send now and show, for the selected
// messages, each after a confirmation.
class PostQueueWidget : public StatusTable
{
    Q_OBJECT

public:
    PostQueueWidget(TIRUVOBase *item, const SSHConnectionParameters &parameters, const QString &componentName,
                    int frequency, bool actionsEnabled, QWidget *owner);

    QMenu *buildRowMenu(const QPoint &pos) override;
    void perform(QAction *chosen) override;
    // The ids of the selection, or of the row at pos, without their "*" marks.
    QStringList queueIds(const QPoint &pos) const;
    // What the menu's entries send for mails IDS of the component: VERB "delete", "send" or
    // "show" (which reads, and works on nothing).
    static ChangeForm queueForm(TIRUVOBase *item, const QString &componentName, const QString &verb,
                                const QStringList &ids);

public slots:
    void tearOff() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString componentName;
    bool actionsEnabled;
};

QString stripAsterisks(QString text);
