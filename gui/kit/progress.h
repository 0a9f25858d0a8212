#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

class QCheckBox;
class QGridLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QTextBrowser;
class QToolButton;

// A compact progress bar for a status bar, with an optional text and abort button.
class ProgressBar : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int minimum READ minimum WRITE setMinimum)
    Q_PROPERTY(int maximum READ maximum WRITE setMaximum)
    Q_PROPERTY(int value READ value WRITE setValue)

public:
    explicit ProgressBar(QWidget *parent = nullptr, bool barVisible = true);

    void setAbortVisible(bool visible);
    void setText(const QString &text);
    void setRange(int minimum, int maximum);
    int minimum() const;
    void setMinimum(int minimum);
    int maximum() const;
    void setMaximum(int maximum);
    int value() const;
    void setValue(int value);
    bool isAborted() const { return m_aborted; }

    QProgressBar *bar() const { return m_bar; }
    QLabel *label() const { return m_label; }
    QToolButton *abortButton() const { return m_abort; }

public slots:
    void setAborted();

signals:
    void aborted();

private:
    bool m_aborted = false;
    QProgressBar *m_bar;
    QLabel *m_label;
    QToolButton *m_abort;
};

// A small modal dialog polled by long searches; closing it in any way cancels.
class SearchProgress : public QDialog
{
    Q_OBJECT

public:
    explicit SearchProgress(QWidget *parent = nullptr);

    void setText(const QString &text);
    void setProgress(int value, int maximum);
    bool isCancelled() const { return cancelled; }

    QGridLayout *gridLayout;
    QLabel *label;
    QProgressBar *progressBar;
    QPushButton *cancelButton;

public slots:
    void cancelClicked();

private:
    bool cancelled = false;
};

// Follows one long command on the appliance and closes when the user has asked for it.
class RestartProgress : public QWidget
{
    Q_OBJECT

public:
    explicit RestartProgress(QWidget *parent = nullptr);

    void setLabelVisible(bool visible);
    void setLabelText(const QString &text);
    QTextBrowser *textEdit() const { return textBrowser; }
    void append(const QString &html);
    void setValue(int value);
    void setRange(int minimum, int maximum);
    void setAutoCloseVisible(bool visible);
    void setButtonText(const QString &text, const QString &closeQuestion);
    void setFinished(bool buttonEnabled, bool succeeded);

    // Set while the window decides whether it goes away; read by the owners.
    bool closing = false;
    // What the close question asks about has ended: the question goes as if answered No.
    void endQuestion();

    QGridLayout *gridLayout;
    QLabel *label;
    QTextBrowser *textBrowser;
    QProgressBar *progressBar;
    QCheckBox *cbCloseAutomatically;
    QPushButton *pbOk;

public slots:
    void autoCloseToggled(bool state);
    bool reallyDelete();

signals:
    void finished();
    // The close question was answered No: the window stays.
    void stayed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QString closeQuestion;
    QPointer<QMessageBox> question;
};
