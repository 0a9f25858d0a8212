#pragma once

#include "gui/kit/geom.h"
#include "ui_findbox.h"

#include <QWidget>

class QTimer;

// The find window: holds the search text and options and asks its owner to search.
class FindBox : public QWidget, public Geom, public Ui_FindBox
{
    Q_OBJECT
public:
    explicit FindBox(QWidget *parent = nullptr);

    QString text() const;
    bool matches(const QString &text) const;
    void setNotFound(bool notFound);
    void clearText();
    void appendText(const QString &typed);
    void removeLastChar();
    void selectAllText();

signals:
    // find() is find(false): the typing search, from the current position inclusive.
    void find(bool skipCurrent = false);
    void hideMe();

public slots:
    void findNext();
    void searchWhileTypingStateChanged(int state);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    QTimer *typingTimer;
};
